# The JSON layouts, object readers and JSON-LD walker under libFuzzer.
quandrel_add_fuzzer(fuzz_jsonld ${CMAKE_CURRENT_LIST_DIR}/JsonLdFuzz.cpp LIBS quandrel::rdf)
