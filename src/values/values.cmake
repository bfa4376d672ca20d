# Value parsing: dates (detection, formats, reading), numbers and defined values.
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
target_sources(quandrel_values PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ValueText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Regex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DatePattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateFormatDetector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateLocaleTranslator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateFormatParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PostgresDateFormatParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DateFormatMatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberFormatParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DefinedValuesParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValuesClasses.cpp)
target_link_libraries(quandrel_values PRIVATE PkgConfig::PCRE2)
