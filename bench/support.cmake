# What the benchmarks share (BenchSupport.h): the server from the environment, a database per run,
# child processes timed with their peak memory, psql, sessions written and run.
add_library(quandrel_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_include_directories(quandrel_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quandrel_bench_support PUBLIC quandrel::session)
target_compile_definitions(quandrel_bench_support PRIVATE QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
quandrel_use_generator(quandrel_bench_support)
