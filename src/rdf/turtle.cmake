# Turtle / N3 reader and loader.
target_sources(quandrel_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TurtleReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TurtleLoader.cpp)
