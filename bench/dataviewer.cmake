# Opening the data viewer on a 1,000,000-row table until its first rows are painted (target < 0.5 s).
if(TARGET quandrel_sqlwindow)
  add_executable(bench_dataviewer ${CMAKE_CURRENT_LIST_DIR}/DataViewerBench.cpp)
  target_link_libraries(bench_dataviewer PRIVATE quandrel::sqlwindow quandrel_bench_support)
  set_target_properties(bench_dataviewer PROPERTIES AUTOMOC ON)
endif()
