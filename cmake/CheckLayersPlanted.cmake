# cmake -DCHECK=<CheckLayers.cmake> -DWORK=<folder> [-DREAL=<the real check's -D arguments, |-joined>
#       -DREAL_FILE=<a file of a model library> -DREAL_PART_FILE=<a file of vantel_sqlite>]
#       -P CheckLayersPlanted.cmake
# The layer check on a tree of two libraries, low below high, where low also compiles the
# files of a folder of its own beside it (Extra, as another CMakeLists.txt adds to a
# library): it passes as written, and fails once low includes a header of high although it
# links nothing of it, from its own folder or from the added one, written "…" or <…>, or a
# header of Qt Widgets (low is a model library; high may use Widgets). With REAL, the real
# tree's check too: it fails for Home's model, or for a Qt Widgets header, included by
# REAL_FILE (the organizer's store), and for the migrations included by REAL_PART_FILE, a
# file of the library made of a few files of the notes database's folder, below the rest.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(WRITE "${WORK}/src/Low/Low.h" "#pragma once\n")
file(WRITE "${WORK}/src/Low/Low.cpp" "#include \"Low/Low.h\"\n")
file(WRITE "${WORK}/src/Extra/Extra.cpp" "#include \"Low/Low.h\"\n")
file(WRITE "${WORK}/src/High/High.h" "#pragma once\n#include \"Low/Low.h\"\n#include \"Extra/Extra.h\"\n")
file(WRITE "${WORK}/src/Extra/Extra.h" "#pragma once\n")
file(WRITE "${WORK}/src/High/High.cpp" "#include \"High/High.h\"\n#include <QWidget>\n#include <QtWidgets/QWidget>\n")
file(APPEND "${WORK}/src/Low/Low.cpp" "#include <QString>\n#include <QAction>\n#include <Low/Low.h>\n#include <vector>\n")
file(WRITE "${WORK}/Layers.txt" "vantel_low\nvantel_high:widgets\n")
# Qt's headers as the check reads them: QWidget only in QtWidgets, QAction in QtGui.
foreach(header IN ITEMS QtWidgets/QWidget QtWidgets/QtWidgets QtWidgets/QAction QtGui/QAction QtCore/QString)
  file(WRITE "${WORK}/qt/${header}" "")
endforeach()
file(WRITE "${WORK}/links.cmake"
  "set(VANTEL_LIBRARIES \"vantel_low;vantel_high\")\n"
  "set(VANTEL_LINKS_vantel_low \"\")\n"
  "set(VANTEL_FOLDERS_vantel_low \"${WORK}/src/Low;${WORK}/src/Extra\")\n"
  "set(VANTEL_LINKS_vantel_high \"vantel_low\")\nset(VANTEL_FOLDERS_vantel_high \"${WORK}/src/High\")\n")

function(run_check out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${WORK}/links.cmake -DLAYERS=${WORK}/Layers.txt
                          -DSOURCE_ROOT=${WORK}/src -DQT_HEADERS=${WORK}/qt -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${output}" PARENT_SCOPE)
endfunction()

run_check(result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the check failed a tree that keeps the layers:\n${text}")
endif()

# Each planted line with what the check must say of it.
set(plants
  "#include \"High/High.h\"|vantel_low \\(level 1\\) includes High/High.h of vantel_high"
  "#include <High/High.h>|vantel_low \\(level 1\\) includes High/High.h of vantel_high"
  "#include <QtWidgets/QWidget>|model library vantel_low includes the Qt Widgets header QtWidgets/QWidget"
  "#include <QWidget>|model library vantel_low includes the Qt Widgets header QWidget")
foreach(planted IN ITEMS "Low/Low.cpp" "Extra/Extra.cpp")
  file(READ "${WORK}/src/${planted}" kept)
  foreach(plant IN LISTS plants)
    string(REPLACE "|" ";" plant "${plant}")
    list(GET plant 0 line)
    list(GET plant 1 said)
    file(WRITE "${WORK}/src/${planted}" "#include \"Low/Low.h\"\n${line}\n")
    run_check(result text)
    if(result EQUAL 0)
      message(FATAL_ERROR "the check passed ${line} in ${planted}:\n${text}")
    endif()
    if(NOT text MATCHES "${said}[^\n]*\\(${planted}\\)")
      message(FATAL_ERROR "the check failed without naming ${line} planted in ${planted}:\n${text}")
    endif()
  endforeach()
  file(WRITE "${WORK}/src/${planted}" "${kept}")
endforeach()

if(DEFINED REAL)
  string(REPLACE "|" ";" REAL "${REAL}")  # the real check's arguments, joined by |
  execute_process(COMMAND ${CMAKE_COMMAND} ${REAL} -P ${CHECK} RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the real tree fails the check before anything is planted:\n${text}")
  endif()
  foreach(plant IN ITEMS
      "${REAL_FILE}|#include <Home/Model/HomeModel.h>|vantel_organizer \\(level [0-9]+\\) includes Home/Model/HomeModel.h of vantel_home"
      "${REAL_FILE}|#include <QtWidgets/QWidget>|model library vantel_organizer includes the Qt Widgets header QtWidgets/QWidget"
      "${REAL_PART_FILE}|#include \"Notes/Database/Migrations.h\"|vantel_sqlite \\(level [0-9]+\\) includes Notes/Database/Migrations.h of vantel_notes_database")
    string(REPLACE "|" ";" plant "${plant}")
    list(GET plant 0 file)
    list(GET plant 1 line)
    list(GET plant 2 said)
    execute_process(COMMAND ${CMAKE_COMMAND} ${REAL} -DPLANT_FILE=${file} "-DPLANT_LINE=${line}" -P ${CHECK}
                    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
    if(result EQUAL 0 OR NOT text MATCHES "${said}")
      message(FATAL_ERROR "the real tree's check did not refuse ${line} in ${file}:\n${text}")
    endif()
  endforeach()
endif()
message(STATUS "the planted includes were caught")
