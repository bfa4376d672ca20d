quandrel_add_test(e2e_fault_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FaultsTest.cpp
  LIBS quandrel::postgres)
# The tests run the program; build it first.
add_dependencies(e2e_fault_tests quandrel)
