quandrel_add_test(rdf_rdfxml_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RdfXmlW3cTests.cpp ${CMAKE_CURRENT_LIST_DIR}/XmlLoaderTests.cpp
  LIBS quandrel::rdf)
