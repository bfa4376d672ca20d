quandrel_add_fuzzer(values_fuzz ${CMAKE_CURRENT_LIST_DIR}/values_fuzz.cpp LIBS quandrel::values)
