# The RDF/XML reader (streamed and from a parsed document) under libFuzzer.
quandrel_add_fuzzer(fuzz_rdfxml ${CMAKE_CURRENT_LIST_DIR}/RdfXmlFuzz.cpp LIBS quandrel::rdf)
