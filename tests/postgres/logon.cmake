quandrel_add_test(postgres_logon_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogonTest.cpp
  LIBS quandrel::postgres)
