quandrel_add_test(engine_convert_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConvertTest.cpp
  LIBS quandrel::engine)
