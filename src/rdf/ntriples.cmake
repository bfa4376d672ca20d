# Triple table and its SQL store, loader contract and text rules, the N-Triples/N-Quads reader
# and loaders, and the loader factory.
find_package(SQLite3 REQUIRED)
target_sources(quandrel_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RdfTerm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqliteStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TripleTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfProjection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NTriplesReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NtLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NqLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfLoaderFactory.cpp)
target_link_libraries(quandrel_rdf PUBLIC SQLite::SQLite3)
