# The source page of the wizard: from choosing a 100 MB N-Triples file until its row preview is filled.
if(TARGET quandrel_wizard)
  add_executable(bench_wizard_preview ${CMAKE_CURRENT_LIST_DIR}/WizardPreviewBench.cpp)
  target_link_libraries(bench_wizard_preview PRIVATE quandrel::wizard)
  set_target_properties(bench_wizard_preview PROPERTIES AUTOMOC ON)
endif()
