# Catalogue, column type map and the class registrations of the PostgreSQL side.
target_sources(quandrel_postgres PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DBDictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColumnTypeMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PostgresClasses.cpp
)
