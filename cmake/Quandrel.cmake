# quandrel_subsystem(<name> [DEPS <targets>...])
# Creates the static library quandrel_<name> (alias quandrel::<name>) of the folder it is called from.
# Its sources are every .cpp/.h below the folder (subfolders group the stages of larger subsystems);
# the folder's CMakeLists.txt links the third-party libraries it needs.
function(quandrel_subsystem name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  set(tgt quandrel_${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(SORT srcs)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${tgt} STATIC ${srcs})
  add_library(quandrel::${name} ALIAS ${tgt})
  target_include_directories(${tgt} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(NOT name STREQUAL "base")
    target_link_libraries(${tgt} PUBLIC quandrel::base)
  endif()
  target_link_libraries(${tgt} PUBLIC ${Q_DEPS})
endfunction()

# quandrel_use_generator(<target>)
# Builds the test data generator before <target> and tells it where the program is
# (QUANDREL_GEN_RDF) and where the project's test corpora are (QUANDREL_CORPORA).
function(quandrel_use_generator target)
  add_dependencies(${target} quandrel-gen-rdf)
  target_compile_definitions(${target} PRIVATE
    QUANDREL_GEN_RDF="$<TARGET_FILE:quandrel-gen-rdf>"
    QUANDREL_CORPORA="${CMAKE_SOURCE_DIR}/tests/corpora")
endfunction()

# quandrel_add_test(<name> SOURCES <files>... LIBS <targets>...)
# A GoogleTest executable registered with ctest. Tests find the project's fixtures through
# QUANDREL_TEST_DATA and built programs through QUANDREL_BINARY_DIR.
function(quandrel_add_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${Q_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUANDREL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUANDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quandrel_use_generator(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 900)
endfunction()

# quandrel_add_qtest(<name> SOURCES <files>... LIBS <targets>... [SCREENSHOTS])
# A QtTest executable (QTEST_MAIN) for the windows.
# With SCREENSHOTS it is also one of the programs scripts/screenshots.sh runs under Xvfb: such a
# test saves PNGs of its windows into $QUANDREL_SCREENSHOT_DIR when that is set (see
# tests/support/GuiTestSupport.h).
function(quandrel_add_qtest name)
  cmake_parse_arguments(Q "SCREENSHOTS" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${Q_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE ${Q_LIBS} Qt6::Widgets Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    QUANDREL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUANDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QUANDREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(labels gui)
  if(Q_SCREENSHOTS)
    list(APPEND labels screenshots)
  endif()
  # The platform comes from the environment: ./test.sh exports QT_QPA_PLATFORM=offscreen,
  # scripts/screenshots.sh runs the same tests on Xvfb.
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "${labels}")
endfunction()
