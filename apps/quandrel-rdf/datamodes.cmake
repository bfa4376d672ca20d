# The reader's rows in either data mode: datamode=, class=, limit=, count and classes.
target_sources(quandrel-rdf PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ReaderRows.cpp)
