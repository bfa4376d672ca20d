quandrel_add_test(engine_datareader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataReaderTest.cpp
  LIBS quandrel::engine)
