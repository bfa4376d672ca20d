# Turtle, RDF/XML and NDJSON files of 1M triples through their loaders: time and peak memory,
# Turtle next to serdi -i turtle.
add_executable(bench_turtle_loaders ${CMAKE_CURRENT_LIST_DIR}/TurtleLoadersBench.cpp)
target_link_libraries(bench_turtle_loaders PRIVATE quandrel::rdf)
target_compile_definitions(bench_turtle_loaders PRIVATE
  QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
quandrel_use_generator(bench_turtle_loaders)
