# Session-file text through the INI layer and the session models under libFuzzer.
quandrel_add_fuzzer(fuzz_session_file ${CMAKE_CURRENT_LIST_DIR}/SessionFileFuzz.cpp LIBS quandrel::session)
