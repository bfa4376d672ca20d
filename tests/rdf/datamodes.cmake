quandrel_add_test(rdf_datamodes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataModesTest.cpp
  LIBS quandrel::rdf)
quandrel_add_test(rdf_datamodes_stream_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataModesStreamTest.cpp
  LIBS quandrel::rdf)
quandrel_add_test(rdf_compressed_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompressedRdfTest.cpp
  LIBS quandrel::rdf quandrel_testdata)
quandrel_add_test(rdf_read_ahead_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReadAheadTest.cpp
  LIBS quandrel::rdf quandrel_testdata)
