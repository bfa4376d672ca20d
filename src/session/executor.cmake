target_sources(quandrel_session PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConvertSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConvertSessionExecutor.cpp)
