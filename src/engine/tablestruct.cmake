# Table structure and sampling; the destination table's date format matcher.
target_sources(quandrel_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TableStruct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableDateFormatMatcher.cpp)
