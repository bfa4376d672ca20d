quandrel_add_test(postgres_dialect_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialectTest.cpp
  LIBS quandrel::postgres)
