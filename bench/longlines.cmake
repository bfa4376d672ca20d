# Single N-Triples lines of 25 to 200 MB through TNtLoader: time per MB and peak memory.
add_executable(bench_longlines ${CMAKE_CURRENT_LIST_DIR}/LongLineBench.cpp)
target_link_libraries(bench_longlines PRIVATE quandrel::rdf)
