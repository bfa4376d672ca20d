quandrel_add_test(session_choices_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionFromChoicesTest.cpp
  LIBS quandrel::session)
