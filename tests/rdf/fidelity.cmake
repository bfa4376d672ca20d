quandrel_add_test(rdf_fidelity_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FidelityTests.cpp
  LIBS quandrel::rdf)
