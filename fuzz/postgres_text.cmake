quandrel_add_fuzzer(postgres_text_fuzz ${CMAKE_CURRENT_LIST_DIR}/postgres_text_fuzz.cpp LIBS quandrel::postgres)
