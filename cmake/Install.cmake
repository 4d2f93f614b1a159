# Installing: `cmake --install build` puts the plug-ins where hosts look for
# them and the programs on the PATH. Without a prefix it is a user install
# (~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share); with --prefix /usr, and in
# the Debian package, the system folders (/usr/lib/vst3, /usr/lib/lv2,
# /usr/bin, /usr/share). `cmake --build build --target uninstall` removes
# exactly what the last install wrote.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()

# The plug-in folders follow the prefix the install actually runs with (the
# package overrides it), so they are chosen when installing, not here.
install(CODE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "/\\.local/?$")
    set(KOV3X_VST3_SUBDIR "../.vst3")
    set(KOV3X_LV2_SUBDIR "../.lv2")
  else()
    set(KOV3X_VST3_SUBDIR "lib/vst3")
    set(KOV3X_LV2_SUBDIR "lib/lv2")
  endif()
]])

install(DIRECTORY "${KOV3X_ARTEFACT_DIR}/VST3/KOV3x.vst3" DESTINATION "\${KOV3X_VST3_SUBDIR}" USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" DESTINATION "\${KOV3X_LV2_SUBDIR}" USE_SOURCE_PERMISSIONS)
install(PROGRAMS "${KOV3X_ARTEFACT_DIR}/Standalone/KOV3x" DESTINATION bin RENAME kov3x)
install(TARGETS kov3-render kov3-pattern RUNTIME DESTINATION bin)
# The bundles and the standalone are copied, not installed as targets, so
# a stripping install (the package's) strips them here.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(f bin/kov3x \${KOV3X_LV2_SUBDIR}/KOV3x.lv2/libKOV3x.so
              \${KOV3X_VST3_SUBDIR}/KOV3x.vst3/Contents/x86_64-linux/KOV3x.so)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${f}\")
    endforeach()
  endif()
")
install(FILES packaging/kov3x.desktop DESTINATION share/applications)
install(FILES data/icons/kov3x.png DESTINATION share/icons/hicolor/256x256/apps)
# The demo lines, and the factory set with its companions (the program carries
# and installs the same set itself; this copy serves the command-line tools).
install(DIRECTORY data/patterns/ DESTINATION share/kov3x/patterns FILES_MATCHING PATTERN "*.pat" PATTERN "*.param")
install(FILES packaging/copyright DESTINATION share/doc/kov3x)

# Debian wants the changelog compressed with no time stamp in it; made when
# configuring, so an install after any partial build finds it.
set(KOV3X_CHANGELOG_GZ "${CMAKE_CURRENT_BINARY_DIR}/changelog.gz")
execute_process(COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog
    OUTPUT_FILE ${KOV3X_CHANGELOG_GZ} RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress packaging/changelog")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)

# Manual pages of the three programs, compressed the same way.
foreach(page kov3x kov3-render kov3-pattern)
  execute_process(COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/${page}.1
      OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz RESULT_VARIABLE gzip_result)
  if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress packaging/${page}.1")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page}.1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.1.gz DESTINATION share/man/man1)
endforeach()
install(FILES ${KOV3X_CHANGELOG_GZ} DESTINATION share/doc/kov3x)

add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake)

# ---------------------------------------------------------------- package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kov3x)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KOV3x developers")
set(CPACK_PACKAGE_CONTACT "The KOV3x developers <kov3x@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "acid bass-line synthesizer with step sequencer (LV2, VST3)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"KOV3x renders a per-sample analog model of the classic 303 bass voice and
plays 303 patterns from a bank of 128, following the host transport or
triggered by MIDI. This package holds the LV2 and VST3 plug-ins, the
standalone program with a desktop entry, the command-line renderer
kov3-render and the pattern tool kov3-pattern, and demo patterns.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kov3x/kov3x")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_STRIP_FILES ON)
include(CPack)
