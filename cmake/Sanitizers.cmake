# The processor, engine and the JUCE modules compiled once more into one
# executable with sanitizer flags (they must not mix with the plug-in's
# optimised shared code). Each sanitizer build is one more JUCE compile, so
# every executable here is a single test program.
function(kov3x_add_sanitized_processor target source sanitizers)
  add_executable(${target} ${source} ${KOV3X_CORE_SOURCES} ${KOV3X_EMBED_SOURCE} ${KOV3X_PLUGIN_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
      JucePlugin_VersionString="${PROJECT_VERSION}"
      JucePlugin_LV2URI="${KOV3X_LV2_URI}"
      JUCE_STANDALONE_APPLICATION=1 JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0
      JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_MODAL_LOOPS_PERMITTED=1)
  target_compile_options(${target} PRIVATE -O1 -g -fno-omit-frame-pointer ${sanitizers})
  target_link_options(${target} PRIVATE ${sanitizers})
  target_link_libraries(${target} PRIVATE juce::juce_audio_utils
      PkgConfig::KOV3X_CODECS PkgConfig::KOV3X_IMAGES ${CMAKE_DL_LIBS})
endfunction()

# Random automation, MIDI, state blobs, rates and block sizes under
# Address- and UndefinedBehaviorSanitizer.
option(KOV3X_SANITIZED_ROBUSTNESS "Build the sanitized robustness test" ON)
if(KOV3X_SANITIZED_ROBUSTNESS)
  kov3x_add_sanitized_processor(kov3_robustness_tests tests/robustness/ProcessorRobustness.cpp
      "-fsanitize=address,undefined;-fno-sanitize-recover=undefined")
  target_link_libraries(kov3_robustness_tests PRIVATE GTest::gtest GTest::gtest_main)
  add_test(NAME robustness_sanitized COMMAND kov3_robustness_tests)
  set_tests_properties(robustness_sanitized PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endif()

# The audio thread and the message thread at once under ThreadSanitizer.
option(KOV3X_THREAD_SANITIZER "Build the ThreadSanitizer stress test" ON)
if(KOV3X_THREAD_SANITIZER)
  kov3x_add_sanitized_processor(kov3_thread_tests tests/robustness/ThreadStress.cpp "-fsanitize=thread")
  target_link_libraries(kov3_thread_tests PRIVATE GTest::gtest GTest::gtest_main)
  add_test(NAME threads_sanitized COMMAND kov3_thread_tests)
  set_tests_properties(threads_sanitized PROPERTIES ENVIRONMENT
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1;KOV3X_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()

# libFuzzer target of the state reader (configure with clang and
# -DKOV3X_FUZZ=ON; tools/fuzz.sh does this).
option(KOV3X_FUZZ "Build the libFuzzer target of the state reader" OFF)
if(KOV3X_FUZZ)
  kov3x_add_sanitized_processor(fuzz_state tests/fuzz/fuzz_state.cpp
      "-fsanitize=fuzzer,address,undefined;-fno-sanitize-recover=undefined")
endif()
