# Rejected rows among many: the database writer's narrowing of a refused COPY against a clean load.
add_executable(bench_rejects ${CMAKE_CURRENT_LIST_DIR}/RejectsBench.cpp)
target_link_libraries(bench_rejects PRIVATE quandrel_bench_support)
