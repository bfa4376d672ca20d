# The Turtle/N3 reader under libFuzzer.
quandrel_add_fuzzer(fuzz_turtle ${CMAKE_CURRENT_LIST_DIR}/TurtleFuzz.cpp LIBS quandrel::rdf)
