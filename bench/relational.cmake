# Reading a 20 MiB N-Triples file in the relational mode, as a ratio to the S-P-O mode.
add_executable(bench_relational ${CMAKE_CURRENT_LIST_DIR}/relational_bench.cpp)
target_link_libraries(bench_relational PRIVATE quandrel::rdf)
target_compile_definitions(bench_relational PRIVATE
  QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
quandrel_use_generator(bench_relational)
