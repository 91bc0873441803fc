# Installation in the usual places of a Linux system, and the .deb made from it.
#
#   <prefix>/bin/quillon, quillon-cli, quillon-sim
#   <prefix>/libexec/quillon3/quillon-cli-full (the CLI's commands but decode)
#   <prefix>/share/quillon3/{images,help,translations,scenarios,udev}
#   <prefix>/share/applications/quillon3.desktop
#   <prefix>/share/icons/hicolor/{scalable,256x256}/apps/quillon3.{svg,png}
#   <prefix>/share/man/man1/quillon-cli.1, quillon-sim.1
#   <prefix>/share/doc/quillon3/
#
# The programs look for their data beside themselves first (a build run in
# place: build/bin) and then in <prefix>/share/quillon3 (DataFolders()).
#
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)          # quillon3_<version>_<arch>.deb

include(GNUInstallDirs)
set(QUILLON_DATADIR "${CMAKE_INSTALL_DATADIR}/quillon3")

foreach(program quillon quillon-cli quillon-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The CLI's commands other than decode, started by quillon-cli.
if(TARGET quillon-cli-full)
  install(TARGETS quillon-cli-full RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/quillon3")
endif()

install(DIRECTORY "${CMAKE_SOURCE_DIR}/resources/images" "${CMAKE_SOURCE_DIR}/resources/help"
        DESTINATION "${QUILLON_DATADIR}")
if(TARGET quillon)
  # The compiled translations are made by the window's build.
  install(DIRECTORY "${CMAKE_BINARY_DIR}/bin/translations/" DESTINATION "${QUILLON_DATADIR}/translations"
          FILES_MATCHING PATTERN "*.qm")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/sim/scenarios/demo.json" DESTINATION "${QUILLON_DATADIR}/scenarios")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/60-quillon3-mbus.rules" DESTINATION "${QUILLON_DATADIR}/udev")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/quillon3.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/quillon3.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${CMAKE_SOURCE_DIR}/resources/icons/quillon3.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/docs/simulator.md"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/quillon3")

# Man pages of the two command-line programs, made from their --help and
# --version by help2man, so they never fall behind the programs.
find_program(HELP2MAN_PROGRAM help2man)
if(HELP2MAN_PROGRAM)
  set(man_pages)
  foreach(entry "quillon-cli|maintenance tool for wired M-Bus meters, without the window"
                "quillon-sim|simulated M-Bus with meters from a scenario file")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    if(TARGET ${program})
      set(page "${CMAKE_BINARY_DIR}/man/${program}.1")
      add_custom_command(OUTPUT "${page}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/man"
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                "${HELP2MAN_PROGRAM}" --no-info --no-discard-stderr --section=1
                "--name=${summary}" "--output=${page}" "$<TARGET_FILE:${program}>"
        DEPENDS ${program}
        COMMENT "Man page of ${program}"
        VERBATIM)
      list(APPEND man_pages "${page}")
    endif()
  endforeach()
  if(man_pages)
    add_custom_target(man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
else()
  message(WARNING "help2man not found: no man pages (scripts/setup.sh installs it)")
endif()

# The Debian package. Its dependencies come from the libraries the programs
# link (dpkg-shlibdeps); what Qt loads at run time rather than links (the
# platform plugins for the window, the JPEG reader of the meter pictures)
# ships with libqt6gui6, which the window links.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "quillon3")
set(CPACK_PACKAGE_VENDOR "Quillon 3 developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tool for wired M-Bus meters")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the wired M-Bus heat, water and energy meters and pulse-interface modules on a bus, \
reads them, decodes what they report and changes their settings, through a serial level \
converter or an Ethernet gateway. Includes the desktop window (quillon), the command-line \
tool (quillon-cli) and a bus simulator (quillon-sim) for training and tests.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillon 3 developers <developers@quillon3.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts in German (message box buttons) and a keyring for remembered
# passwords; the tool works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, gnome-keyring")
include(CPack)
