# Helpers shared by every area. A library or test target takes every source file of
# its own folder (not of sub-folders), so adding a file needs no edit here.

set(VANTEL_WARNINGS -Wall -Wextra -Werror)

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(vantel_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

function(_vantel_folder_sources out)
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(_vantel_target_defaults target)
  target_compile_options(${target} PRIVATE ${VANTEL_WARNINGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS VANTEL_VERSION="${PROJECT_VERSION}")
endfunction()

# vantel_library(<name> [DEPS <targets>...])
# A static library from the current folder's sources. Libraries of src/ are recorded for
# the layer check (cmake/LayerCheck.cmake), which holds them to the order of cmake/Layers.txt.
function(vantel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  _vantel_folder_sources(sources)
  add_library(${name} STATIC ${sources})
  _vantel_target_defaults(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(relative MATCHES "^src(/|$)")
    set_property(GLOBAL APPEND PROPERTY VANTEL_SOURCE_LIBRARIES ${name})
  endif()
endfunction()

# vantel_test(<name> [GUI] [SERIAL] [DEPS <targets>...] [ENV <VAR=value>...] [TIMEOUT <seconds>])
# One GoogleTest program from the current folder's sources, each test registered with
# CTest. GUI gives the program a QApplication (offscreen) instead of a QCoreApplication.
# SERIAL runs its tests alone, for end-to-end tests whose deadlines a loaded machine would miss.
function(vantel_test name)
  cmake_parse_arguments(ARG "GUI;SERIAL" "TIMEOUT" "DEPS;ENV" ${ARGN})
  _vantel_folder_sources(sources)
  add_executable(${name} ${sources})
  _vantel_target_defaults(${name})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vantel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vantel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # gtest_discover_tests mangles lists in its properties, so the environment travels
  # in a file beside the program, which the shared test main loads before the tests run.
  set(environment "QT_QPA_PLATFORM=offscreen" "VANTEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "VANTEL_BINARY_DIR=${PROJECT_BINARY_DIR}" ${ARG_ENV})
  list(JOIN environment "\n" environment)
  file(GENERATE OUTPUT "$<TARGET_FILE:${name}>.env" CONTENT "${environment}\n")
  set(serial "")
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT ${ARG_TIMEOUT} ${serial})
endfunction()

# vantel_benchmark(<name> [SOURCES <files>...] [DEPS <targets>...])
# One Google Benchmark program from the current folder's sources.
function(vantel_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  # SOURCES: only these files, for a folder that holds several programs.
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    _vantel_folder_sources(sources)
  endif()
  add_executable(${name} ${sources})
  _vantel_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
