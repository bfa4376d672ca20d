# Loading N-Triples through TNtLoader in batches, next to serdi on the same file.
add_executable(bench_ntriples ${CMAKE_CURRENT_LIST_DIR}/NtLoaderBench.cpp)
target_link_libraries(bench_ntriples PRIVATE quandrel::rdf)
target_compile_definitions(bench_ntriples PRIVATE
  QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
quandrel_use_generator(bench_ntriples)
