quandrel_add_test(postgres_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriterTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SqlWriterTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TableCreatorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ColumnWidenerTest.cpp
  LIBS quandrel::postgres)
