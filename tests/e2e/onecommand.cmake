# The one-command load (source= table=) run as users type it, and the README's examples of it,
# against the private server; the Tables data mode (a graph into a schema) the same way.
quandrel_add_test(e2e_one_command_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OneCommandLoadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ReadmeExamplesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TablesLoadTest.cpp
  LIBS quandrel::postgres)
add_dependencies(e2e_one_command_tests quandrel quandrel-rdf)
