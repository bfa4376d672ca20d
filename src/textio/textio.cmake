# Block text reader, character sets, line counting and file helpers.
target_sources(quandrel_textio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CharsetUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockTextReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TxtFileLineCounter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileUtil.cpp)
