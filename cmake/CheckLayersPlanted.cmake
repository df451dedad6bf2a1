# cmake -DCHECK=<CheckLayers.cmake> -DWORK=<folder> -P CheckLayersPlanted.cmake
# The layer check on a tree of two libraries, low below high, where low also compiles the
# files of a folder of its own beside it (Extra, as another CMakeLists.txt adds to a
# library): it passes as written, and fails once low includes a header of high although it
# links nothing of it, from its own folder or from the added one.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/src/Low/Low.h" "#pragma once\n")
file(WRITE "${WORK}/src/Low/Low.cpp" "#include \"Low/Low.h\"\n")
file(WRITE "${WORK}/src/Extra/Extra.cpp" "#include \"Low/Low.h\"\n")
file(WRITE "${WORK}/src/High/High.h" "#pragma once\n#include \"Low/Low.h\"\n#include \"Extra/Extra.h\"\n")
file(WRITE "${WORK}/src/Extra/Extra.h" "#pragma once\n")
file(WRITE "${WORK}/src/High/High.cpp" "#include \"High/High.h\"\n")
file(WRITE "${WORK}/Layers.txt" "vantel_low\nvantel_high\n")
file(WRITE "${WORK}/links.cmake"
  "set(VANTEL_LIBRARIES \"vantel_low;vantel_high\")\n"
  "set(VANTEL_LINKS_vantel_low \"\")\n"
  "set(VANTEL_FOLDERS_vantel_low \"${WORK}/src/Low;${WORK}/src/Extra\")\n"
  "set(VANTEL_LINKS_vantel_high \"vantel_low\")\nset(VANTEL_FOLDERS_vantel_high \"${WORK}/src/High\")\n")

function(run_check out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${WORK}/links.cmake -DLAYERS=${WORK}/Layers.txt
                          -DSOURCE_ROOT=${WORK}/src -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

run_check(result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check failed a tree that keeps the layers:\n${text}")
endif()

foreach(planted IN ITEMS "Low/Low.cpp" "Extra/Extra.cpp")
  file(READ "${WORK}/src/${planted}" kept)
  file(WRITE "${WORK}/src/${planted}" "#include \"Low/Low.h\"\n#include \"High/High.h\"\n")
  run_check(result text)
  if(result EQUAL 0)
    message(FATAL_ERROR "the check passed an upward #include in ${planted}:\n${text}")
  endif()
  if(NOT text MATCHES "vantel_low \\(level 1\\) includes High/High.h of vantel_high[^\n]*\\(${planted}\\)")
    message(FATAL_ERROR "the check failed without naming the include planted in ${planted}:\n${text}")
  endif()
  file(WRITE "${WORK}/src/${planted}" "${kept}")
endforeach()
message(STATUS "the planted upward includes were caught")
