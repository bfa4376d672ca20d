# A gzipped 1,000,000-triple N-Triples file end to end next to the plain file (target <= 1.3x),
# and the reader alone over .gz, .bz2, .xz and .zst.
add_executable(bench_compressed ${CMAKE_CURRENT_LIST_DIR}/CompressedBench.cpp)
target_link_libraries(bench_compressed PRIVATE quandrel_bench_support quandrel_testdata)
target_compile_definitions(bench_compressed PRIVATE QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_compressed quandrel quandrel-rdf)
