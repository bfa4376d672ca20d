target_sources(quandrel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterDataReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartColumnDataReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PartRowDataReader.cpp)
