# Offering to save changed sessions and the checks of the save dialog (no window here).
target_sources(quandrel_session PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SessionManager.cpp)
