# The Tables data mode (a generated graph of several classes into a schema) end to end, next to
# the Quads load of the same file and to its profile pass alone; peak memory of the load.
add_executable(bench_tables ${CMAKE_CURRENT_LIST_DIR}/TablesBench.cpp)
target_link_libraries(bench_tables PRIVATE quandrel_bench_support)
target_compile_definitions(bench_tables PRIVATE QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_tables quandrel quandrel-rdf)
