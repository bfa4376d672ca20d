# The profile of a generated graph (several classes, links, languages, datatypes): time and peak
# memory next to reading the same file through the N-Triples reader alone and to quandrel-rdf's
# S-P-O rows; and the Tables mode's engine (profile, plan, rows in COPY text) without a server.
add_executable(bench_profile ${CMAKE_CURRENT_LIST_DIR}/ProfileBench.cpp)
target_link_libraries(bench_profile PRIVATE quandrel::rdf)
target_compile_definitions(bench_profile PRIVATE QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(bench_profile quandrel-rdf)
quandrel_use_generator(bench_profile)
