# The database writer: COPY batches against psql's \copy, typed columns, upsert against a plain loop.
add_executable(bench_writer ${CMAKE_CURRENT_LIST_DIR}/WriterBench.cpp)
target_link_libraries(bench_writer PRIVATE quandrel_bench_support)
target_compile_definitions(bench_writer PRIVATE
  QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
