# Bulk loading through the libpq layer (COPY and prepared INSERT) next to psql's \copy.
add_executable(bench_pgload ${CMAKE_CURRENT_LIST_DIR}/PgLoadBench.cpp)
target_link_libraries(bench_pgload PRIVATE quandrel_bench_support)
