quandrel_add_test(rdf_tables_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TablesTest.cpp
  LIBS quandrel::rdf)
if(TARGET quandrel-rdf)
  add_dependencies(rdf_tables_tests quandrel-rdf)
endif()
quandrel_add_test(rdf_tables_pg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TablesPgTest.cpp
  LIBS quandrel::rdf quandrel::postgres)
