quandrel_add_test(rdf_jsonld_processor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonLdW3cToRdfTest.cpp ${CMAKE_CURRENT_LIST_DIR}/JsonLdProcessorTests.cpp
  LIBS quandrel::rdf)
