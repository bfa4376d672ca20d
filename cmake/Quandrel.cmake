# quandrel_subsystem(<name> [DEPS <targets>...])
# Creates the static library quandrel_<name> (alias quandrel::<name>) of the folder it is called from.
# Sources come from the folder's *.cmake parts, each of which calls target_sources() on the target
# and links its own third-party libraries, so several pieces of work never edit the same list.
function(quandrel_subsystem name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  set(tgt quandrel_${name})
  add_library(${tgt} STATIC)
  add_library(quandrel::${name} ALIAS ${tgt})
  target_include_directories(${tgt} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${tgt} PUBLIC quandrel::base ${Q_DEPS})
  file(GLOB parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT parts)
  foreach(part IN LISTS parts)
    include(${part})
  endforeach()
  get_target_property(srcs ${tgt} SOURCES)
  if(NOT srcs)
    target_sources(${tgt} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
endfunction()

# quandrel_add_test(<name> SOURCES <files>... LIBS <targets>...)
# A GoogleTest executable registered with ctest. Tests find the shared corpora through
# QUANDREL_SHARED_DIR and the project's own fixtures through QUANDREL_TEST_DATA.
function(quandrel_add_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUANDREL_SHARED_DIR="${QUANDREL_SHARED_DIR}"
    QUANDREL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endfunction()
