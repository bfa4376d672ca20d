quandrel_add_test(rdf_turtle_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TurtleW3cTests.cpp ${CMAKE_CURRENT_LIST_DIR}/TurtleLoaderTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TurtleCrossSyntaxTests.cpp
  LIBS quandrel::rdf)
