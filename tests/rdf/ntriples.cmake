quandrel_add_test(rdf_ntriples_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RdfUtilTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TripleTableTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/NtLoaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RdfFormatsTest.cpp
  LIBS quandrel::rdf)
quandrel_add_test(rdf_ntriples_w3c_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NTriplesW3cTest.cpp
  LIBS quandrel::rdf)
quandrel_add_test(rdf_ntriples_cli_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QuandrelRdfCliTest.cpp
  LIBS quandrel::base)
if(TARGET quandrel-rdf)
  add_dependencies(rdf_ntriples_cli_tests quandrel-rdf)
endif()
