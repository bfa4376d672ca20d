target_sources(quandrel_textio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProgressMonitor.cpp)
