target_sources(quandrel_textio PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProgressMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDownloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderScanner.cpp)
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(quandrel_textio PRIVATE PkgConfig::LIBCURL)
