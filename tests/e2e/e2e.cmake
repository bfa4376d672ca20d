quandrel_add_test(e2e_session_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EndToEndTest.cpp
  LIBS quandrel::session quandrel::postgres quandrel_testdata)
# The tests run the two programs; build them first.
add_dependencies(e2e_session_tests quandrel quandrel-rdf)
