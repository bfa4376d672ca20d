# The Quads data mode end to end, one generated graph per syntax, next to psql \copy of its rows.
add_executable(bench_quads ${CMAKE_CURRENT_LIST_DIR}/QuadsBench.cpp)
target_link_libraries(bench_quads PRIVATE quandrel_bench_support)
target_compile_definitions(bench_quads PRIVATE QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_compile_definitions(bench_quads PRIVATE QUANDREL_JSONLD_PROCESSOR=1)
add_dependencies(bench_quads quandrel quandrel-rdf)
