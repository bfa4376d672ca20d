quandrel_add_test(values_dates_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DateFormatTest.cpp LIBS quandrel::values)
quandrel_add_test(values_numbers_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/NumberFormatTest.cpp LIBS quandrel::values)
pkg_check_modules(VALUES_TEST_PQ REQUIRED IMPORTED_TARGET libpq)
quandrel_add_test(values_database_agreement_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseAgreementTest.cpp
  LIBS quandrel::values PkgConfig::VALUES_TEST_PQ)
