# The N-Triples/N-Quads reader, its projections and the block reader under libFuzzer.
quandrel_add_fuzzer(fuzz_ntriples ${CMAKE_CURRENT_LIST_DIR}/NTriplesFuzz.cpp LIBS quandrel::rdf)
