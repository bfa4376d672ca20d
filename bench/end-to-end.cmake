# A whole session run by the quandrel program next to psql \copy of the same rows.
add_executable(bench_end_to_end ${CMAKE_CURRENT_LIST_DIR}/EndToEndBench.cpp)
target_link_libraries(bench_end_to_end PRIVATE quandrel_bench_support)
target_compile_definitions(bench_end_to_end PRIVATE
  QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_end_to_end quandrel quandrel-rdf)
