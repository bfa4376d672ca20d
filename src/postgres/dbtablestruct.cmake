# The destination table's structure read from the catalogue.
target_sources(quandrel_postgres PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DBTableStruct.cpp
)
