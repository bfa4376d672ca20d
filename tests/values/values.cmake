quandrel_add_test(values_dates_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DateFormatTest.cpp LIBS quandrel::values)
quandrel_add_test(values_numbers_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/NumberFormatTest.cpp LIBS quandrel::values)
