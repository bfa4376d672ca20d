quandrel_add_test(postgres_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriterTest.cpp
  LIBS quandrel::postgres)
