# Tests of the processor and of the built plug-ins in real hosting code.
file(GLOB KOV3X_PROCESSOR_TESTS CONFIGURE_DEPENDS tests/processor/*.cpp)
add_executable(kov3_processor_tests ${KOV3X_PROCESSOR_TESTS} tools/render/RenderOptions.cpp)
kov3x_use_shared_code(kov3_processor_tests)
target_link_libraries(kov3_processor_tests PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME processor COMMAND kov3_processor_tests)
set_tests_properties(processor PROPERTIES ENVIRONMENT
    "KOV3X_RENDER=$<TARGET_FILE:kov3-render>;KOV3X_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

pkg_check_modules(KOV3X_X11 REQUIRED IMPORTED_TARGET x11)

# The editor on a virtual X display, driven with synthetic mouse events.
file(GLOB KOV3X_EDITOR_TESTS CONFIGURE_DEPENDS tests/editor/*.cpp)
add_executable(kov3_editor_tests ${KOV3X_EDITOR_TESTS})
kov3x_use_shared_code(kov3_editor_tests)
target_link_libraries(kov3_editor_tests PRIVATE GTest::gtest PkgConfig::KOV3X_X11)
add_test(NAME editor COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:kov3_editor_tests>)
set_tests_properties(editor PROPERTIES ENVIRONMENT
    "KOV3X_SOURCE_DIR=${CMAKE_SOURCE_DIR};KOV3X_ARTEFACTS=${CMAKE_CURRENT_BINARY_DIR}/editor-screenshots")

# The device types the standalone offers, with a JACK server running.
add_test(NAME standalone_jack COMMAND ${CMAKE_SOURCE_DIR}/tests/host/with_jack.sh
    $<TARGET_FILE:kov3_processor_tests> --gtest_filter=StandaloneDevices.*)

# Loads the built plug-ins through JUCE's own hosting code: this needs
# the audio-processors module compiled with the plug-in hosts enabled.
add_executable(kov3_host_tests tests/host/HostTests.cpp)
target_include_directories(kov3_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kov3_host_tests PRIVATE
    PkgConfig::KOV3X_X11
    juce::juce_audio_processors
    GTest::gtest
    PkgConfig::KOV3X_IMAGES
    juce::juce_recommended_config_flags)
target_compile_definitions(kov3_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0)
add_dependencies(kov3_host_tests KOV3x_VST3 KOV3x_LV2)
# On a virtual X display, since the test opens the plug-ins' editors too.
add_test(NAME plugin_hosting COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:kov3_host_tests>)
set_tests_properties(plugin_hosting PROPERTIES ENVIRONMENT
    "KOV3X_VST3=${KOV3X_ARTEFACT_DIR}/VST3/KOV3x.vst3;KOV3X_LV2=${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2;KOV3X_ARTEFACTS=${CMAKE_CURRENT_BINARY_DIR}/editor-screenshots;KOV3X_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# Reads a recorded WAV file and prints where notes start (for host scripts).
add_executable(kov3-onsets tests/host/onsets.cpp)
# Records a JACK port on the server's frame clock, reporting xruns.
pkg_check_modules(KOV3X_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(kov3-jack-rec tests/host/jack_clock_rec.cpp)
target_link_libraries(kov3-jack-rec PRIVATE PkgConfig::KOV3X_JACK)

add_test(NAME lv2_jalv COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_jalv.sh
    "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" "${KOV3X_LV2_URI}" $<TARGET_FILE:kov3-onsets> $<TARGET_FILE:kov3-jack-rec>)
add_test(NAME lv2_bundle COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_lv2.sh
    "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" "${KOV3X_LV2_URI}" "${CMAKE_SOURCE_DIR}")
add_test(NAME lv2_jalv_presets COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_jalv_presets.sh
    "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" "${KOV3X_LV2_URI}" "${CMAKE_SOURCE_DIR}"
    $<TARGET_FILE:kov3-onsets> $<TARGET_FILE:kov3-jack-rec>)
add_test(NAME lv2_validate COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_lv2_validate.sh
    "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2")

# Installing for a user and uninstalling again; the Debian package built,
# installed into this machine, used from the system folders and removed.
add_test(NAME install_user COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
add_test(NAME debian_package COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_package.sh ${CMAKE_BINARY_DIR}
    $<TARGET_FILE:kov3_host_tests>)
set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
