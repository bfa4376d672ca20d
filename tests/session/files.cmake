quandrel_add_test(session_files_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionFileTest.cpp LIBS quandrel::session)
