quandrel_add_test(rdf_profile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SourceProfileTest.cpp
  LIBS quandrel::rdf)
if(TARGET quandrel-rdf)
  add_dependencies(rdf_profile_tests quandrel-rdf)
endif()
