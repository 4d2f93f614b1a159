// Loads the built VST3 and LV2 plug-ins through JUCE's own hosting code,
// as a DAW would, and renders audio with them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

namespace {

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormat& format, const juce::String& fileOrId)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, fileOrId);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], 44100.0, 256, error);
    if (instance == nullptr)
        ADD_FAILURE() << "instantiation failed: " << error;
    return instance;
}

// Plays a few blocks with a held note and checks what a host would check.
void exercise(juce::AudioPluginInstance& plugin, bool hostShowsTexts)
{
    EXPECT_EQ(plugin.getName(), "KOV3x");
    EXPECT_TRUE(plugin.acceptsMidi());
    // Wrappers add parameters of their own (VST3 MIDI-controller emulation,
    // the LV2 enable port) and may reorder them; ours must all be there.
    const char* const names[] = { "Tuning", "Cutoff", "Resonance", "Envmod", "Decay", "Accent", "Volume",
                                  "Waveform", "Highpass", "Drive", "Distort", "Dist Mode", "Reso Trim",
                                  "Gate Trim", "Detune", "Bass Boost", "VCF Trim", "Treble Boost", "Pregain",
                                  "Noise Level", "VCO Shift", "VCO Base" };
    auto find = [&plugin](const juce::String& name) -> juce::AudioProcessorParameter* {
        for (auto* param : plugin.getParameters())
            if (param->getName(64) == name)
                return param;
        return nullptr;
    };
    for (const char* name : names)
        EXPECT_NE(find(name), nullptr) << name;
    // VST3 hosts show our text converters (LV2 control ports are plain numbers).
    if (auto* tuning = find("Tuning"); tuning != nullptr && hostShowsTexts)
        EXPECT_EQ(tuning->getText(0.25f, 64), "-6.0 semitones");

    plugin.enableAllBuses();
    plugin.prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(std::max(2, plugin.getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    bool finite = true;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        midi.clear();
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(110)), 10);
        if (block == 30)
            midi.addEvent(juce::MidiMessage::noteOff(1, 48), 0);
        plugin.processBlock(buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                finite = finite && std::isfinite(buffer.getSample(ch, i));
    }
    EXPECT_TRUE(finite);
    plugin.releaseResources();
}

}

TEST(PluginHosting, Vst3LoadsAndRenders)
{
    const char* path = std::getenv("KOV3X_VST3");
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(juce::File(path).exists()) << path;
    juce::VST3PluginFormat format;
    auto plugin = load(format, path);
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->getPluginDescription().isInstrument);
    exercise(*plugin, true);
}

TEST(PluginHosting, Lv2LoadsAndRenders)
{
    const char* path = std::getenv("KOV3X_LV2");
    ASSERT_NE(path, nullptr);
    const juce::File bundle(path);
    ASSERT_TRUE(bundle.isDirectory()) << path;
    juce::LV2PluginFormat format;
    const auto uris = format.searchPathsForPlugins(juce::FileSearchPath(bundle.getParentDirectory().getFullPathName()), true, false);
    ASSERT_FALSE(uris.isEmpty());
    juce::String uri;
    for (const auto& u : uris)
        if (u.contains("kov3x"))
            uri = u;
    ASSERT_TRUE(uri.isNotEmpty());
    auto plugin = load(format, uri);
    ASSERT_NE(plugin, nullptr);
    exercise(*plugin, false);
}

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI init;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
