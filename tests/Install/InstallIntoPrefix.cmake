# Installs the build into an empty prefix, lists what is there and compares it with the
# files a desktop needs; each PNG must be a PNG of the size its folder names.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

file(GLOB_RECURSE installed RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
list(SORT installed)
message(STATUS "Installed under the prefix:")
foreach(file IN LISTS installed)
  message(STATUS "  ${file}")
endforeach()

set(expected
  bin/vantel
  bin/vantel-mailsim
  lib/mozilla/native-messaging-hosts/app.vantel.mail.json
  lib/thunderbird/extensions/mail@vantel.app.xpi
  share/vantel/thunderbird/mail@vantel.app.xpi
  share/applications/vantel.desktop
  share/icons/hicolor/scalable/apps/vantel.svg
  share/icons/hicolor/symbolic/apps/vantel-symbolic.svg
  share/metainfo/app.vantel.Vantel.metainfo.xml
  share/doc/vantel/copyright
  share/doc/vantel/changelog.gz
  share/man/man1/vantel.1.gz
  share/man/man1/vantel-mailsim.1.gz)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/vantel.png)
endforeach()
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "Installed files differ.\nExpected: ${expected}\nInstalled: ${installed}")
endif()

foreach(program vantel vantel-mailsim)
  execute_process(COMMAND test -x "${WORK_DIR}/bin/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "bin/${program} is not executable")
  endif()
endforeach()

file(READ "${WORK_DIR}/share/applications/vantel.desktop" entry)
foreach(line "Exec=vantel %u" "Icon=vantel" "MimeType=x-scheme-handler/vantel;")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks \"${line}\"")
  endif()
endforeach()

# The host manifest names our own installed program, and only our add-on may use it.
file(READ "${WORK_DIR}/lib/mozilla/native-messaging-hosts/app.vantel.mail.json" manifest)
foreach(expected_text "\"path\": \"${WORK_DIR}/bin/vantel\"" "\"allowed_extensions\": [\"mail@vantel.app\"]"
        "\"name\": \"app.vantel.mail\"")
  string(FIND "${manifest}" "${expected_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the host manifest lacks ${expected_text}:\n${manifest}")
  endif()
endforeach()
# The add-on is a zip holding its manifest and background script.
file(READ "${WORK_DIR}/lib/thunderbird/extensions/mail@vantel.app.xpi" zip LIMIT 4 HEX)
if(NOT zip STREQUAL "504b0304")
  message(FATAL_ERROR "the add-on is not a zip file")
endif()
file(REMOVE_RECURSE "${WORK_DIR}/../addon")
file(ARCHIVE_EXTRACT INPUT "${WORK_DIR}/share/vantel/thunderbird/mail@vantel.app.xpi" DESTINATION "${WORK_DIR}/../addon")
foreach(part manifest.json background.js vantel.svg)
  if(NOT EXISTS "${WORK_DIR}/../addon/${part}")
    message(FATAL_ERROR "the add-on lacks ${part}")
  endif()
endforeach()

# A PNG starts with its 8-byte signature, then the IHDR chunk: width and height, 4 bytes each.
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png "${WORK_DIR}/share/icons/hicolor/${size}x${size}/apps/vantel.png")
  file(READ "${png}" header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${png} is not a ${size}x${size} PNG (${signature}, ${width}x${height})")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
