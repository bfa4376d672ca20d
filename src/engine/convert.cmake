target_sources(quandrel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConvertStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConvertOutputer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlatFileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TxtWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BadFileCreator.cpp)
target_sources(quandrel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IterativeConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GridDataConverter.cpp)
