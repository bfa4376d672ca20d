quandrel_add_test(rdf_jsonld_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonLdLoaderTests.cpp
  LIBS quandrel::rdf)
