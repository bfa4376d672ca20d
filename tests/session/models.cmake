quandrel_add_test(session_models_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionModelsTest.cpp LIBS quandrel::session)
