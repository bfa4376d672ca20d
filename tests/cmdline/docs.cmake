# --help of both programs, their manual pages and the README name the same parameters and formats:
# those of the command line's parameter table and the loaders' format table.
quandrel_add_test(cmdline_docs_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DocsAgreeTest.cpp LIBS quandrel::cmdline)
add_dependencies(cmdline_docs_tests quandrel quandrel-rdf)
