if(TARGET quandrel_wizard)
  quandrel_add_qtest(wizard_pages_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardTest.cpp
    LIBS quandrel::wizard
    SCREENSHOTS)
  # The saved session is run by the command-line program too.
  if(TARGET quandrel)
    add_dependencies(wizard_pages_tests quandrel)
  endif()
  # The same pages laid out at twice the scale: every page fits (scrolls) and stays accessible.
  quandrel_add_qtest(wizard_scale_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/WizardScaleTest.cpp
    LIBS quandrel::wizard
    SCREENSHOTS)
  set_tests_properties(wizard_scale_tests PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=2")
endif()
# "Import 1 File to a Schema": its models without a window, then the wizard from file to tables.
if(TARGET quandrel_wizard)
  quandrel_add_qtest(schema_wizard_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/SchemaWizardTest.cpp
    LIBS quandrel::wizard
    SCREENSHOTS)
  # The saved session is run by the command-line program too.
  if(TARGET quandrel)
    add_dependencies(schema_wizard_tests quandrel)
  endif()
endif()
