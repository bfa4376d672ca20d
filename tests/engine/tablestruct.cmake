quandrel_add_test(engine_tablestruct_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableStructTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoadTypeTest.cpp LIBS quandrel::engine)
