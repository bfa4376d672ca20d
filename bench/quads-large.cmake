# A large JSON-LD document (2 GB by default) loaded end to end in the Quads mode: peak memory.
add_executable(bench_quads_large ${CMAKE_CURRENT_LIST_DIR}/QuadsLargeJsonLdBench.cpp)
target_link_libraries(bench_quads_large PRIVATE quandrel_bench_support)
add_dependencies(bench_quads_large quandrel)
