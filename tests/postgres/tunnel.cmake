quandrel_add_test(postgres_tunnel_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TunnelTest.cpp
  LIBS quandrel::postgres)
