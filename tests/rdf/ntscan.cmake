quandrel_add_test(rdf_ntscan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NTriplesScanTest.cpp
  LIBS quandrel::rdf)
