# Data modes, the RDF file structure and its cache, and the RDF data reader.
target_sources(quandrel_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SPOStrategy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RelationalStrategy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfFileStruct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfFileStructCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RdfReader.cpp)
