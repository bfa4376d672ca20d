# Date detection and reading, number conversion: values per second, next to libc strptime.
add_executable(bench_values ${CMAKE_CURRENT_LIST_DIR}/ValuesBench.cpp)
target_link_libraries(bench_values PRIVATE quandrel::values)
