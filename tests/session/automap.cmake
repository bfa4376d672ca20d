quandrel_add_test(session_automap_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/FieldAutoMapTest.cpp LIBS quandrel::session)
