# The plug-in (VST3, LV2, Standalone), its shared code, the command-line
# renderer and the JUCE-based tests.
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE leaves these codecs unlinked; the standalone needs them.
pkg_check_modules(KOV3X_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
# Debian's juce_graphics uses the system image libraries.
pkg_check_modules(KOV3X_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg zlib freetype2)

set(KOV3X_LV2_URI "https://github.com/kov3x/kov3x")

juce_add_plugin(KOV3x
    PRODUCT_NAME "KOV3x"
    COMPANY_NAME "Quorvane"
    COMPANY_WEBSITE "https://github.com/kov3x"
    COMPANY_EMAIL "mailto:kov3x@users.noreply.github.com"
    BUNDLE_ID "com.quorvane.kov3x"
    PLUGIN_MANUFACTURER_CODE Qrvn
    PLUGIN_CODE Kov3
    DESCRIPTION "Acid bass-line synthesizer with step sequencer"
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Instrument Synth
    LV2URI ${KOV3X_LV2_URI}
    FORMATS VST3 LV2 Standalone)

file(GLOB KOV3X_PLUGIN_SOURCES processor/*.cpp files/juce/*.cpp editor/*.cpp)
target_sources(KOV3x PRIVATE ${KOV3X_PLUGIN_SOURCES})
target_include_directories(KOV3x PUBLIC ${CMAKE_SOURCE_DIR})

target_compile_definitions(KOV3x PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JucePlugin_LV2URI="${KOV3X_LV2_URI}")

target_link_libraries(KOV3x
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        kov3_core
        PkgConfig::KOV3X_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Executables that reuse the plug-in's compiled shared code (JUCE modules
# included) instead of compiling the modules again.
function(kov3x_use_shared_code target)
    target_link_libraries(${target} PRIVATE KOV3x)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:KOV3x,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:KOV3x,COMPILE_DEFINITIONS>)
endfunction()

add_executable(kov3-render tools/render/kov3-render.cpp tools/render/RenderOptions.cpp)
kov3x_use_shared_code(kov3-render)

# The processor, engine and the JUCE modules compiled once more into one
# executable with sanitizer flags (they must not mix with the plug-in's
# optimised shared code).
function(kov3x_add_sanitized_processor target source sanitizers)
  add_executable(${target} ${source} ${KOV3X_CORE_SOURCES} ${KOV3X_EMBED_SOURCE} ${KOV3X_PLUGIN_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
      JucePlugin_VersionString="${PROJECT_VERSION}"
      JucePlugin_LV2URI="${KOV3X_LV2_URI}"
      JUCE_STANDALONE_APPLICATION=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0
      JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_MODAL_LOOPS_PERMITTED=1)
  target_compile_options(${target} PRIVATE -O1 -g -fno-omit-frame-pointer ${sanitizers}
      -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE ${sanitizers})
  target_link_libraries(${target} PRIVATE juce::juce_audio_utils juce::juce_dsp
      PkgConfig::KOV3X_CODECS PkgConfig::KOV3X_IMAGES ${CMAKE_DL_LIBS})
endfunction()

if(KOV3X_BUILD_TESTS)
  file(GLOB KOV3X_PROCESSOR_TESTS tests/processor/*.cpp)
  add_executable(kov3_processor_tests ${KOV3X_PROCESSOR_TESTS} tools/render/RenderOptions.cpp)
  kov3x_use_shared_code(kov3_processor_tests)
  target_link_libraries(kov3_processor_tests PRIVATE GTest::gtest GTest::gtest_main)
  add_test(NAME processor COMMAND kov3_processor_tests)
  set_tests_properties(processor PROPERTIES ENVIRONMENT "KOV3X_RENDER=$<TARGET_FILE:kov3-render>;KOV3X_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

  # Loads the built plug-ins through JUCE's own hosting code: this needs
  # the audio-processors module compiled with the plug-in hosts enabled.
  add_executable(kov3_host_tests tests/host/HostTests.cpp)
  target_link_libraries(kov3_host_tests PRIVATE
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
  get_target_property(KOV3X_ARTEFACTS KOV3x JUCE_PLUGIN_ARTEFACT_FILE)
  set(KOV3X_ARTEFACT_DIR "${CMAKE_CURRENT_BINARY_DIR}/KOV3x_artefacts/${CMAKE_BUILD_TYPE}")
  add_test(NAME plugin_hosting COMMAND kov3_host_tests)
  set_tests_properties(plugin_hosting PROPERTIES ENVIRONMENT
      "KOV3X_VST3=${KOV3X_ARTEFACT_DIR}/VST3/KOV3x.vst3;KOV3X_LV2=${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2")

  # The processor, engine and JUCE compiled once more with Address- and
  # UndefinedBehaviorSanitizer for the random-input robustness run.
  option(KOV3X_SANITIZED_ROBUSTNESS "Build the sanitized robustness test" ON)
  if(KOV3X_SANITIZED_ROBUSTNESS)
    kov3x_add_sanitized_processor(kov3_robustness_tests tests/robustness/ProcessorRobustness.cpp
        "-fsanitize=address,undefined")
    target_link_libraries(kov3_robustness_tests PRIVATE GTest::gtest GTest::gtest_main)
    add_test(NAME robustness_sanitized COMMAND kov3_robustness_tests)
    set_tests_properties(robustness_sanitized PROPERTIES ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  endif()

  # libFuzzer target of the state reader (configure with clang and
  # -DKOV3X_FUZZ=ON; tools/fuzz.sh does this).
  option(KOV3X_FUZZ "Build the libFuzzer target of the state reader" OFF)
  if(KOV3X_FUZZ)
    kov3x_add_sanitized_processor(fuzz_state tests/fuzz/fuzz_state.cpp "-fsanitize=fuzzer,address,undefined")
  endif()

  add_test(NAME lv2_jalv COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_jalv.sh
      "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" "${KOV3X_LV2_URI}")
  add_test(NAME lv2_bundle COMMAND ${CMAKE_SOURCE_DIR}/tests/host/check_lv2.sh
      "${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2" "${KOV3X_LV2_URI}")
endif()
