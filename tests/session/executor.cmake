quandrel_add_test(session_executor_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecutorTest.cpp
  LIBS quandrel::session)
