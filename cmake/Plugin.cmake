# The plug-in (VST3, LV2, Standalone) and its shared code, which also carries
# the JUCE modules for every executable that links it.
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

# The default skin rides in the binary; the editor installs it on first use.
kov3x_embed_tree(KOV3X_SKIN_SOURCE ${CMAKE_SOURCE_DIR}/data/skin)
file(GLOB KOV3X_PLUGIN_SOURCES CONFIGURE_DEPENDS processor/*.cpp files/juce/*.cpp editor/*.cpp)
list(APPEND KOV3X_PLUGIN_SOURCES ${KOV3X_SKIN_SOURCE})
target_sources(KOV3x PRIVATE ${KOV3X_PLUGIN_SOURCES})
target_include_directories(KOV3x PUBLIC ${CMAKE_SOURCE_DIR})

# JUCE_JACK: the standalone offers JACK (and PipeWire's JACK) besides ALSA;
# JUCE loads libjack at run time, so nothing links against it.
set(KOV3X_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_JACK=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

target_compile_definitions(KOV3x PUBLIC
    ${KOV3X_JUCE_DEFINITIONS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    JucePlugin_LV2URI="${KOV3X_LV2_URI}")

target_link_libraries(KOV3x
    PRIVATE
        juce::juce_audio_utils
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

set(KOV3X_ARTEFACT_DIR "${CMAKE_CURRENT_BINARY_DIR}/KOV3x_artefacts/${CMAKE_BUILD_TYPE}")

# The LV2 description JUCE writes is corrected in place right after JUCE's
# helper wrote it (cmake/Lv2Turtle.cmake says what and why).
add_custom_command(TARGET KOV3x_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=${KOV3X_ARTEFACT_DIR}/LV2/KOV3x.lv2 -DURI=${KOV3X_LV2_URI}
            -P ${CMAKE_SOURCE_DIR}/cmake/Lv2Turtle.cmake
    VERBATIM)
