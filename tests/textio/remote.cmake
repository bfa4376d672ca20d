quandrel_add_test(textio_remote_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RemoteTest.cpp
  LIBS quandrel::textio)
