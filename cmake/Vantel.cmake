# Helpers shared by every area. A library or test target takes every source file of
# its own folder (not of sub-folders), so adding a file needs no edit here.

set(VANTEL_WARNINGS -Wall -Wextra -Werror)
# Unity builds: each target's .cpp files are compiled a batch at a time, every file of a
# batch included into one generated file, so the headers they share are read and their
# templates instantiated once a batch. The generated files name their members from the
# checkout's root, so a compiler cache serves them in any clone of it.
option(VANTEL_UNITY "Compile each target's sources in batches (off: one file at a time, for quick edits)" ON)
set(VANTEL_UNITY_BATCH 32 CACHE STRING "How many .cpp files one batch of a unity build holds")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  if(VANTEL_UNITY)
    # Included into a batch, a .cpp file's anonymous namespace looks to GCC like a header's.
    list(APPEND VANTEL_WARNINGS -Wno-subobject-linkage)
  endif()
  # GCC 12 reports std::optional members as maybe uninitialized once enough of a batch is
  # inlined together at -O3 (a known false positive); it stays a warning, not an error.
  list(APPEND VANTEL_WARNINGS -Wno-error=maybe-uninitialized)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Clang flags libstdc++ 12's own use of std::get_temporary_buffer inside std::stable_sort,
  # even from its system header; a GCC build still reports our own uses.
  list(APPEND VANTEL_WARNINGS -Wno-deprecated-declarations)
endif()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
function(vantel_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  # A folder the top level added already (tests/Doubles, which benchmarks need too).
  get_directory_property(added DIRECTORY "${PROJECT_SOURCE_DIR}" SUBDIRECTORIES)
  foreach(child IN LISTS children)
    if("${CMAKE_CURRENT_SOURCE_DIR}/${child}" IN_LIST added)
      continue()
    endif()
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

# Runs moc over the files of `sources` that declare a Q_OBJECT, Q_GADGET or Q_NAMESPACE:
# a header gives <target>_moc/moc_<name>.cpp, a .cpp file gives <target>_moc/<name>.moc,
# which that file includes. The commands belong to a target of their own, <target>_moc,
# that depends on nothing: CMake runs a target's own generators (AUTOMOC among them) only
# once every library the target links is built, which compiled the libraries one layer at
# a time. `out`: a file that includes the moc files of the headers, to compile.
function(_vantel_moc target sources out)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
  set(parameters "${dir}/parameters")
  set(headers "")
  set(generated "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(h|cpp)$")
      continue()
    endif()
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(STRINGS "${source}" declares REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)")
    if(NOT declares)
      continue()
    endif()
    get_filename_component(name "${source}" NAME_WE)
    if(source MATCHES "\\.h$")
      set(output "${dir}/moc_${name}.cpp")
      string(APPEND headers "#include \"moc_${name}.cpp\"\n")
    else()
      set(output "${dir}/${name}.moc")
    endif()
    add_custom_command(OUTPUT "${output}"
                       COMMAND Qt6::moc "@${parameters}" -o "${output}" "${source}"
                       DEPENDS "${source}" "${parameters}"
                       COMMENT "moc ${name}" VERBATIM)
    list(APPEND generated "${output}")
  endforeach()
  set(${out} "" PARENT_SCOPE)
  if(NOT generated)
    return()
  endif()
  set(includes "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>>")
  set(definitions "$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>>")
  file(GENERATE OUTPUT "${parameters}" CONTENT
       "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>\n>")
  add_custom_target(${target}_moc DEPENDS ${generated})
  add_dependencies(${target} ${target}_moc)
  target_include_directories(${target} PRIVATE "${dir}")
  if(headers)
    set(mocs "${dir}/mocs.cpp")
    file(CONFIGURE OUTPUT "${mocs}" CONTENT "// Generated: the moc files of ${target}'s headers.\n${headers}" @ONLY)
    set(${out} "${mocs}" PARENT_SCOPE)
  endif()
endfunction()

# Gives `target` its unity batches: the .cpp files of `sources` stay in the target (for
# editors) but are compiled through the batches. A file with a Q_OBJECT class of its own
# includes its generated .moc, so it batches like any other. The moc files of the
# target's headers (`mocs`, from _vantel_moc) join the last batch instead of a translation
# unit of their own that would read every header again.
function(_vantel_unity target sources mocs)
  if(NOT VANTEL_UNITY)
    if(mocs)
      target_sources(${target} PRIVATE "${mocs}")
    endif()
    return()
  endif()
  set(batched "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND batched "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 1)
    if(mocs)
      target_sources(${target} PRIVATE "${mocs}")
    endif()
    return()
  endif()
  set(index 0)
  set(batch 0)
  set(content "")
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR full "${index} % ${VANTEL_UNITY_BATCH}")
    if(full EQUAL 0 OR index EQUAL count)
      if(index EQUAL count AND mocs)
        # Relative to the batch file, so the text is the same in every clone.
        file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity" "${mocs}")
        string(APPEND content "#include \"${relative}\"\n")
      endif()
      set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch${batch}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated: the sources of ${target} compiled together.\n${content}" @ONLY)
      target_sources(${target} PRIVATE "${file}")
      set(content "")
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

function(_vantel_target_defaults target)
  target_compile_options(${target} PRIVATE ${VANTEL_WARNINGS})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS VANTEL_VERSION="${PROJECT_VERSION}")
  set_property(GLOBAL APPEND PROPERTY VANTEL_TARGETS ${target})
endfunction()

# vantel_library(<name> [FILES <names>...] [DEPS <targets>...])
# A static library from the current folder's sources. Libraries of src/ are recorded for
# the layer check (cmake/LayerCheck.cmake), which holds them to the order of cmake/Layers.txt.
# FILES (names without extension) makes a library of just those files, for a few files a
# lower layer needs without the rest of their folder (a unity batch would carry it all in);
# a later library of the same folder then takes the files left.
function(vantel_library name)
  cmake_parse_arguments(ARG "" "" "FILES;DEPS" ${ARGN})
  _vantel_folder_sources(all)
  get_directory_property(taken VANTEL_TAKEN_SOURCES)
  set(sources "")
  foreach(source IN LISTS all)
    get_filename_component(base "${source}" NAME_WE)
    if(ARG_FILES)
      if(base IN_LIST ARG_FILES)
        list(APPEND sources "${source}")
        list(APPEND taken "${source}")
      endif()
    elseif(NOT source IN_LIST taken)
      list(APPEND sources "${source}")
    endif()
  endforeach()
  set_directory_properties(PROPERTIES VANTEL_TAKEN_SOURCES "${taken}")
  add_library(${name} STATIC ${sources})
  if(ARG_FILES)
    set_property(TARGET ${name} PROPERTY VANTEL_PICKED_FILES TRUE)
  endif()
  _vantel_target_defaults(${name})
  _vantel_moc(${name} "${sources}" mocs)
  _vantel_unity(${name} "${sources}" "${mocs}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(relative MATCHES "^src(/|$)")
    set_property(GLOBAL APPEND PROPERTY VANTEL_SOURCE_LIBRARIES ${name})
  endif()
endfunction()

# vantel_test(<name> [GUI] [SERIAL] [DEPS <targets>...] [ENV <VAR=value>...] [TIMEOUT <seconds>]
#             [COST <n>] [LABELS <labels>...])
# One GoogleTest program from the current folder's sources, registered with CTest in shards
# of a few tests each (<name>/<shard>): one process runs a shard's tests in turn, so a run
# pays a sanitized program's start and exit once a shard rather than once a test. With
# VANTEL_TEST_PER_CASE each test is a CTest entry of its own instead.
# GUI gives the program a QApplication (offscreen) instead of a QCoreApplication.
# SERIAL: end-to-end tests whose deadlines a loaded machine would miss: one test a shard,
# one such shard at a time, with half the machine's share of the run kept free for it.
# LABELS: CTest labels of every entry; "gallery" marks programs that only draw pictures for
# people to look at, which scripts/test leaves out (scripts/gallery runs them).
option(VANTEL_TEST_PER_CASE "One CTest entry per test case (slower: a process each)" OFF)
set(VANTEL_TESTS_PER_SHARD 8 CACHE STRING "How many test cases one CTest entry of a program runs")
# scripts/test --stress repeats every test on a loaded machine: CTest's limits grow with it.
set(VANTEL_TEST_TIMEOUT_SCALE 1 CACHE STRING "What every test program's CTest time limit is multiplied by")

function(vantel_test name)
  cmake_parse_arguments(ARG "GUI;SERIAL" "TIMEOUT;COST" "DEPS;ENV;LABELS" ${ARGN})
  _vantel_folder_sources(sources)
  add_executable(${name} ${sources})
  _vantel_target_defaults(${name})
  _vantel_moc(${name} "${sources}" mocs)
  _vantel_unity(${name} "${sources}" "${mocs}")
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE vantel_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vantel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vantel_test_doubles GTest::gtest GTest::gmock)
  set_property(TARGET ${name} PROPERTY VANTEL_PCH_GROUP test)
  if(VANTEL_SANITIZE)
    # The code under test is instrumented by both sanitizers and the program runs with
    # their run-time (every allocation, every report); the test's own files (assertion
    # macros, fixtures) are left uninstrumented, which halves what they cost to compile.
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${VANTEL_TEST_TIMEOUT_SCALE}")
  # gtest_discover_tests mangles lists in its properties, so the environment travels
  # in a file beside the program, which the shared test main loads before the tests run.
  set(environment "QT_QPA_PLATFORM=offscreen" "VANTEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      "VANTEL_BINARY_DIR=${PROJECT_BINARY_DIR}" ${ARG_ENV})
  if(VANTEL_REAL_APP_BUILD)
    list(APPEND environment "VANTEL_RELEASE_DIR=${VANTEL_REAL_APP_BUILD}")
  endif()
  list(JOIN environment "\n" environment)
  file(GENERATE OUTPUT "$<TARGET_FILE:${name}>.env" CONTENT "${environment}\n")
  set(serial "")
  if(ARG_SERIAL)
    cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
    math(EXPR half "(${cores} + 1) / 2")
    # Half the processors kept free for them: beside the real-binary roads their deadlines
    # fail. The highest cost starts them first, one after another in their half while the
    # rest of the run fills the other; last, they would run alone after everything else.
    set(serial RESOURCE_LOCK vantel_serial_tests PROCESSORS ${half} COST 3000)
  elseif(ARG_COST)
    # A program with a long shard: started early, so it does not end the run alone.
    set(serial COST ${ARG_COST})
  endif()
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  if(VANTEL_TEST_PER_CASE)
    if(ARG_SERIAL)
      set(serial RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES
        TIMEOUT ${ARG_TIMEOUT} ${serial} ${labels})
    return()
  endif()

  # The cases are counted from the sources: a shard too many runs nothing and passes.
  set(cases 0)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      file(STRINGS "${source}" found REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH found count)
      math(EXPR cases "${cases} + ${count}")
    endif()
  endforeach()
  set(per ${VANTEL_TESTS_PER_SHARD})
  if(ARG_SERIAL)
    set(per 1)
  endif()
  math(EXPR shards "(${cases} + ${per} - 1) / ${per}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}/${shard} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}/${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT ${ARG_TIMEOUT} ${serial} ${labels})
  endforeach()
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
  # Every program allocates as the app does (see the file). Where the sources only compile,
  # bench/CMakeLists.txt compiles that file once: batched with a program that defines the
  # weak symbol it declares, the declaration would follow the definition.
  if(VANTEL_BENCH)
    list(APPEND sources "${PROJECT_SOURCE_DIR}/bench/AppAllocator.cpp")
    add_executable(${name} ${sources})
  else()
    # VANTEL_BENCH_COMPILE: the sources only, so they keep compiling where nothing runs them.
    # Nothing runs these objects, so they skip the sanitizers and debug information.
    add_library(${name} OBJECT ${sources})
    target_compile_options(${name} PRIVATE -g0 -fno-sanitize=all)
    set_property(TARGET ${name} PROPERTY VANTEL_PCH_GROUP bench)
  endif()
  _vantel_target_defaults(${name})
  _vantel_moc(${name} "${sources}" mocs)
  if(NOT VANTEL_BENCH)
    _vantel_unity(${name} "${sources}" "${mocs}")
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vantel_test_doubles vantel_support benchmark::benchmark)
endfunction()

# Precompiled headers (Clang): the standard library, Qt, QCoro, ICU and JSON headers nearly
# every file includes, compiled once per kind of target and read by every target of that kind.
# A target's kind is what it reaches through its links (Qt Core only, Qt Gui, Qt Widgets)
# and how it is compiled: a library, a test program (GoogleTest and Qt's test headers,
# without the sanitizers' instrumentation) or a benchmark's sources. Clang reads one in half
# the time the headers take to parse. (GCC's were slower to load than the headers are to
# read, so a GCC build goes without.)
#
# A precompiled header holds the path of the header it was made from, and a compiler cache
# hashes it whole: made from a header in the build tree it would differ in every clone and
# no clone would find another's objects in the cache. The header lives in one folder for the
# whole machine instead, named by its content, so every clone makes the same file.
option(VANTEL_PCH "Precompile the headers most files include (Clang)" OFF)
set(VANTEL_PCH_HEADERS "/tmp/vantel-pch-headers" CACHE PATH
    "The machine-wide folder of the headers the precompiled headers are made from")

set(_vantel_pch_core
  <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory> <optional> <stdexcept>
  <string> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList>
  <QLocale> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimeZone> <QTimer> <QUrl>
  <QUuid> <QFuture> <QPromise> <QCoroTask> <QCoroFuture>
  <nlohmann/json.hpp> <unicode/unistr.h>)
set(_vantel_pch_gui <QColor> <QFont> <QGuiApplication> <QKeyEvent> <QPainter> <QPainterPath>)
set(_vantel_pch_widgets
  <QAbstractButton> <QApplication> <QCheckBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit>
  <QMenu> <QPushButton> <QScrollArea> <QToolButton> <QVBoxLayout> <QWidget>)
set(_vantel_pch_test <gtest/gtest.h> <gmock/gmock.h> <QTest> <QSignalSpy>)

# What a target reaches through its links, our own libraries followed to the end.
function(_vantel_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    get_target_property(links ${current} LINK_LIBRARIES)
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      if(link AND NOT link IN_LIST seen AND NOT link MATCHES "^\\$<")
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The target that compiles the precompiled header of `kind` (<core|gui|widgets>_<library|
# test|bench>): an object library whose one object is that header, made with the flags of
# the files that read it (Clang refuses one made with other sanitizers, optimisation or
# threading flags).
function(_vantel_pch_host kind out)
  set(host vantel_pch_${kind})
  set(${out} ${host} PARENT_SCOPE)
  if(TARGET ${host})
    return()
  endif()
  set(headers ${_vantel_pch_core})
  set(links Qt6::Core QCoro6::Core ICU::uc ICU::i18n nlohmann_json::nlohmann_json)
  if(kind MATCHES "^(gui|widgets)_")
    list(APPEND headers ${_vantel_pch_gui})
    list(APPEND links Qt6::Gui)
  endif()
  if(kind MATCHES "^widgets_")
    list(APPEND headers ${_vantel_pch_widgets})
    list(APPEND links Qt6::Widgets)
  endif()
  if(kind MATCHES "_test$")
    list(APPEND headers ${_vantel_pch_test})
    list(APPEND links GTest::gtest GTest::gmock vantel_qt_test)
  endif()
  set(text "// Precompiled for Vantel's ${kind} targets.\n")
  foreach(header IN LISTS headers)
    string(APPEND text "#include ${header}\n")
  endforeach()
  string(SHA1 hash "${text}")
  string(SUBSTRING "${hash}" 0 16 hash)
  set(copy "${PROJECT_BINARY_DIR}/pch/${kind}.hxx")
  set(header "${VANTEL_PCH_HEADERS}/${kind}-${hash}.hxx")
  file(CONFIGURE OUTPUT "${copy}" CONTENT "${text}" @ONLY)
  # Made again should the folder be emptied (it may sit in /tmp) after the build was set up.
  add_custom_command(OUTPUT "${header}"
                     COMMAND ${CMAKE_COMMAND} -E make_directory "${VANTEL_PCH_HEADERS}"
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different "${copy}" "${header}"
                     DEPENDS "${copy}" VERBATIM)
  add_library(${host} OBJECT "${header}")
  set_source_files_properties("${header}" PROPERTIES LANGUAGE CXX COMPILE_OPTIONS "-xc++-header")
  # No timestamps, so the compiler cache can keep what reads it; the templates the headers
  # use themselves instantiated once, in the header, instead of in every file.
  target_compile_options(${host} PRIVATE ${VANTEL_WARNINGS} -pthread -Xclang -fno-pch-timestamp
                         -fpch-instantiate-templates)
  if(kind MATCHES "_bench$")
    target_compile_options(${host} PRIVATE -g0 -fno-sanitize=all)
  elseif(kind MATCHES "_test$" AND VANTEL_SANITIZE)
    target_compile_options(${host} PRIVATE -fno-sanitize=all)
  endif()
  target_compile_definitions(${host} PRIVATE QT_NO_KEYWORDS VANTEL_VERSION="${PROJECT_VERSION}")
  target_link_libraries(${host} PRIVATE ${links})
  # Ninja starts compiling a target's files before the object libraries it depends on are
  # built; a utility target is waited for, so the files wait for the header through it.
  add_custom_target(${host}_built)
  add_dependencies(${host}_built ${host})
endfunction()

# Call once, after every target is defined.
function(vantel_precompile_headers)
  if(NOT VANTEL_PCH)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "VANTEL_PCH: precompiled headers are made with Clang only; this build goes without")
    return()
  endif()
  # glib's flags give some targets -pthread (_REENTRANT), and a header compiled without a
  # flag a file is compiled with is refused: every target gets it.
  get_property(targets GLOBAL PROPERTY VANTEL_TARGETS)
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE -pthread)
    _vantel_link_closure(${target} closure)
    if("Qt6::Widgets" IN_LIST closure)
      set(kind widgets)
    elseif("Qt6::Gui" IN_LIST closure)
      set(kind gui)
    else()
      set(kind core)
    endif()
    get_target_property(group ${target} VANTEL_PCH_GROUP)
    if(NOT group)
      set(group library)
    endif()
    _vantel_pch_host(${kind}_${group} host)
    add_dependencies(${target} ${host}_built)
    target_compile_options(${target} PRIVATE "SHELL:-include-pch $<TARGET_OBJECTS:${host}>")
  endforeach()
endfunction()
