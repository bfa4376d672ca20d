target_sources(quandrel_mainwindow PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainForm.cpp
)
