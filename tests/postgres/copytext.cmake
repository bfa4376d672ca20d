quandrel_add_test(postgres_copytext_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CopyTextTest.cpp
  LIBS quandrel::postgres)
