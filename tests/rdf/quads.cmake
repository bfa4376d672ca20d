quandrel_add_test(rdf_quads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuadsModeTest.cpp
  LIBS quandrel::rdf quandrel_testdata)
target_compile_definitions(rdf_quads_tests PRIVATE QUANDREL_JSONLD_PROCESSOR=1)
