if(TARGET quandrel_wizard)
  quandrel_add_qtest(wizard_pages_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardTest.cpp
    LIBS quandrel::wizard
    SCREENSHOTS)
  # The same pages laid out at twice the scale: every page fits (scrolls) and stays accessible.
  quandrel_add_qtest(wizard_scale_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardScaleTest.cpp
    LIBS quandrel::wizard
    SCREENSHOTS)
  set_tests_properties(wizard_scale_tests PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=2")
endif()
