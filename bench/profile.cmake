# The profile of a generated graph (several classes, links, languages, datatypes): time and peak
# memory next to reading the same file through the N-Triples reader alone.
add_executable(bench_profile ${CMAKE_CURRENT_LIST_DIR}/ProfileBench.cpp)
target_link_libraries(bench_profile PRIVATE quandrel::rdf)
quandrel_use_generator(bench_profile)
