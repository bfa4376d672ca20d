target_sources(quandrel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataReader.cpp)
