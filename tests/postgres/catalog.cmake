quandrel_add_test(postgres_catalog_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CatalogTest.cpp
  LIBS quandrel::postgres)
