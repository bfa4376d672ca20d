# The value parsers are compiled into the target itself so that they are instrumented too.
pkg_check_modules(VALUES_FUZZ_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
file(GLOB values_fuzz_sources ${CMAKE_SOURCE_DIR}/src/values/*.cpp)
quandrel_add_fuzzer(values_fuzz ${CMAKE_CURRENT_LIST_DIR}/values_fuzz.cpp ${values_fuzz_sources}
  LIBS quandrel::base PkgConfig::VALUES_FUZZ_PCRE2)
target_include_directories(values_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/src)
