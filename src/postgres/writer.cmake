# Statements, table creation, the database writer and the SQL script writer.
target_sources(quandrel_postgres PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SqlCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UniSqlExecutor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqlScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DBWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UniDBWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PostgresWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SqlWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PostgresTableCreator.cpp
)
