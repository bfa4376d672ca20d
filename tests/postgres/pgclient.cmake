quandrel_add_test(postgres_pgclient_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PgConnectionTest.cpp
  LIBS quandrel::postgres)
