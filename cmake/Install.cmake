# What `cmake --install` puts under the prefix, and the .deb that CPack makes of it:
# the two programs, the desktop entry (which also makes vantel:// links open Vantel),
# the icon in the hicolor theme, the AppStream metainfo and the Thunderbird add-on.
include(GNUInstallDirs)

install(TARGETS vantel vantel-mailsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES share/applications/vantel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file(share/metainfo/app.vantel.Vantel.metainfo.xml.in
               "${PROJECT_BINARY_DIR}/share/metainfo/app.vantel.Vantel.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/share/metainfo/app.vantel.Vantel.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The PNG sizes are rendered from the SVG while building.
find_package(Qt6 REQUIRED COMPONENTS Svg)
set(VANTEL_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(VANTEL_ICON_SVG "${PROJECT_SOURCE_DIR}/share/icons/vantel.svg")
set(VANTEL_ICON_DIR "${PROJECT_BINARY_DIR}/share/icons/hicolor")
add_executable(vantel-render-icon share/icons/RenderIcon.cpp)
target_compile_options(vantel-render-icon PRIVATE ${VANTEL_WARNINGS})
target_link_libraries(vantel-render-icon PRIVATE Qt6::Svg Qt6::Gui)
set(icon_pngs)
foreach(size IN LISTS VANTEL_ICON_SIZES)
  list(APPEND icon_pngs "${VANTEL_ICON_DIR}/${size}x${size}/apps/vantel.png")
endforeach()
add_custom_command(
  OUTPUT ${icon_pngs}
  # A build tool, not the app: leak reports from Qt's platform plugin would only fail the build.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:vantel-render-icon> "${VANTEL_ICON_SVG}" "${VANTEL_ICON_DIR}" ${VANTEL_ICON_SIZES}
  DEPENDS vantel-render-icon "${VANTEL_ICON_SVG}"
  COMMENT "Rendering the application icon"
  VERBATIM)
add_custom_target(vantel-icons ALL DEPENDS ${icon_pngs})
install(FILES "${VANTEL_ICON_SVG}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The tray's one-colour glyph, which panels draw in their own colours.
install(FILES "${PROJECT_SOURCE_DIR}/share/icons/vantel-symbolic.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)
foreach(size IN LISTS VANTEL_ICON_SIZES)
  install(FILES "${VANTEL_ICON_DIR}/${size}x${size}/apps/vantel.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Our Thunderbird add-on, zipped from share/thunderbird/addon with the icon, beside the
# build's programs (where "Add Vantel to Thunderbird" finds it). The .deb puts it where
# Debian's Thunderbird loads add-ons installed for every user, and registers the host
# (our own executable) where Thunderbird looks for native-messaging hosts.
set(VANTEL_ADDON_FILES manifest.json background.js)
set(VANTEL_ADDON_STAGE "${PROJECT_BINARY_DIR}/share/thunderbird/addon")
set(VANTEL_ADDON "${PROJECT_BINARY_DIR}/share/thunderbird/mail@vantel.app.xpi")
set(addon_sources)
foreach(file IN LISTS VANTEL_ADDON_FILES)
  list(APPEND addon_sources "${PROJECT_SOURCE_DIR}/share/thunderbird/addon/${file}")
endforeach()
add_custom_command(
  OUTPUT "${VANTEL_ADDON}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VANTEL_ADDON_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E copy ${addon_sources} "${VANTEL_ICON_SVG}" "${VANTEL_ADDON_STAGE}"
  COMMAND ${CMAKE_COMMAND} -E chdir "${VANTEL_ADDON_STAGE}"
          ${CMAKE_COMMAND} -E tar cf "${VANTEL_ADDON}" --format=zip --mtime=2026-01-01 ${VANTEL_ADDON_FILES} vantel.svg
  DEPENDS ${addon_sources} "${VANTEL_ICON_SVG}"
  COMMENT "Packing the Thunderbird add-on"
  VERBATIM)
add_custom_target(vantel-thunderbird-addon ALL DEPENDS "${VANTEL_ADDON}")
add_dependencies(vantel vantel-thunderbird-addon)
install(FILES "${VANTEL_ADDON}" DESTINATION ${CMAKE_INSTALL_DATADIR}/vantel/thunderbird)
install(FILES "${VANTEL_ADDON}" DESTINATION lib/thunderbird/extensions)
install(CODE "
  set(VANTEL_HOST \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantel\")
  configure_file(\"${PROJECT_SOURCE_DIR}/share/thunderbird/app.vantel.mail.json.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/mozilla/native-messaging-hosts/app.vantel.mail.json\" @ONLY)
")

# What Debian asks of every package: its copyright, its changelog (compressed, without a
# time stamp) and a manual page for each program.
find_program(VANTEL_GZIP gzip REQUIRED)
set(VANTEL_DOC_DIR "${PROJECT_BINARY_DIR}/share/doc")
configure_file(share/doc/changelog.in "${VANTEL_DOC_DIR}/changelog" @ONLY)
foreach(page vantel vantel-mailsim)
  configure_file(share/man/${page}.1 "${VANTEL_DOC_DIR}/${page}.1" @ONLY)
endforeach()
add_custom_command(OUTPUT "${VANTEL_DOC_DIR}/changelog.gz" "${VANTEL_DOC_DIR}/vantel.1.gz"
                          "${VANTEL_DOC_DIR}/vantel-mailsim.1.gz"
  COMMAND ${VANTEL_GZIP} -9nkf changelog vantel.1 vantel-mailsim.1
  WORKING_DIRECTORY "${VANTEL_DOC_DIR}"
  DEPENDS "${VANTEL_DOC_DIR}/changelog" "${VANTEL_DOC_DIR}/vantel.1" "${VANTEL_DOC_DIR}/vantel-mailsim.1"
  VERBATIM)
add_custom_target(vantel-docs ALL DEPENDS "${VANTEL_DOC_DIR}/changelog.gz" "${VANTEL_DOC_DIR}/vantel.1.gz"
                                          "${VANTEL_DOC_DIR}/vantel-mailsim.1.gz")
add_dependencies(vantel vantel-docs)
install(FILES share/doc/copyright "${VANTEL_DOC_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantel)
install(FILES "${VANTEL_DOC_DIR}/vantel.1.gz" "${VANTEL_DOC_DIR}/vantel-mailsim.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The .deb: `scripts/package` builds it. Its dependencies are the packages that hold the
# libraries the programs really link, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantel)
set(CPACK_PACKAGE_VENDOR Vantel)
set(CPACK_PACKAGE_CONTACT "Vantel <support@vantel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Private notes beside every email")
set(CPACK_PACKAGE_DESCRIPTION "Vantel keeps private Markdown notes beside each email,\nand an organiser for the work they lead to.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not library dependencies: links, problem reports and calendar files go through
# xdg-open and xdg-email; Qt's Wayland platform is a plugin, loaded on a Wayland desktop.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, qt6-wayland")
# Add Selection reads another program's selection on Wayland through wl-paste.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wl-clipboard")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)
