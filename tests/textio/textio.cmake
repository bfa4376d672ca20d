quandrel_add_test(textio_blockreader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BlockTextReaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LineCountTest.cpp
  LIBS quandrel::textio)
quandrel_add_test(textio_compressed_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CompressedInputTest.cpp
  LIBS quandrel::textio quandrel_testdata)
