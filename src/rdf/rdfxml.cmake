# RDF/XML reader (libxml2 pull parser), the parsed-document cache and the loader.
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
target_sources(quandrel_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RdfXmlReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlDocCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmlLoader.cpp)
target_link_libraries(quandrel_rdf PRIVATE PkgConfig::LIBXML2)
