# JSON-LD walker and loader, JSON layouts (one object per line, multi-line objects, whole
# document) with their readers and cache, on simdjson.
find_package(simdjson REQUIRED)
target_sources(quandrel_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/JsonValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonObjectReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonLdLoader.cpp)
target_link_libraries(quandrel_rdf PRIVATE simdjson::simdjson)
