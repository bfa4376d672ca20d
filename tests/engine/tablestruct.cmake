quandrel_add_test(engine_tablestruct_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableStructTest.cpp LIBS quandrel::engine)
