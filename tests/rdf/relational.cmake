quandrel_add_test(rdf_relational_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RelationalRowsTest.cpp
  LIBS quandrel::rdf)
