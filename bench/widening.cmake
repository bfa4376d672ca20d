# A Relational load into a new table whose columns widen midway, next to the same load without.
add_executable(bench_widening ${CMAKE_CURRENT_LIST_DIR}/WideningBench.cpp)
target_link_libraries(bench_widening PRIVATE quandrel_bench_support)
add_dependencies(bench_widening quandrel)
