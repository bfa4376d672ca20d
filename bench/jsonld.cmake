# The JSON-LD processor alone: expanded nodes with a context read node by node (statements per
# second and peak memory), up to a document of any size (QUANDREL_BENCH_JSONLD_MB).
add_executable(bench_jsonld ${CMAKE_CURRENT_LIST_DIR}/JsonLdBench.cpp)
target_link_libraries(bench_jsonld PRIVATE quandrel::rdf)
