// The standalone application's first start: no saved session, so it plays
// the first factory line with its sound; a later start restores the session
// the first one saved. Run through JUCE's standalone holder and its player,
// the code the application itself runs.
#include "tests/processor/TestHelpers.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

// The sound card the player is driven by.
struct OfflineDevice : juce::AudioIODevice
{
    OfflineDevice() : juce::AudioIODevice("offline", "offline") {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

// A start of the application with `settings` as its settings file: the
// holder makes the processor and restores the saved session from it.
struct Start
{
    explicit Start(juce::PropertySet& settings) : holder(&settings, false)
    {
        // The holder sets the wrapper type process-wide; other tests make
        // processors as a tool does.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }
    PluginProcessor& processor() { return *static_cast<PluginProcessor*>(holder.processor.get()); }

    // Space on the panel, then `seconds` of what the player sends the card.
    std::vector<float> pressSpaceAndListen(double seconds)
    {
        processor().synth->random.seed(5);
        processor().handOver.apply([s = processor().synth] { s->startSequencer(); });
        OfflineDevice device;
        holder.player.audioDeviceAboutToStart(&device);
        std::vector<float> left;
        juce::AudioBuffer<float> out(2, 512);
        for (int done = 0; done < seconds * 44100.0; done += 512)
        {
            out.clear();
            holder.player.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
            for (int i = 0; i < 512; ++i)
                left.push_back(out.getSample(0, i));
        }
        holder.player.audioDeviceStopped();
        return left;
    }

    juce::StandalonePluginHolder holder;
};

double rms(const std::vector<float>& v)
{
    double sum = 0.0;
    for (float x : v)
        sum += static_cast<double>(x) * x;
    return v.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(v.size()));
}

juce::File firstFactoryLine()
{
    const char* src = std::getenv("KOV3X_SOURCE_DIR");
    auto files = juce::File(src != nullptr ? src : ".").getChildFile("data/patterns/factory")
                     .findChildFiles(juce::File::findFiles, false, "*.pat");
    files.sort();
    return files.isEmpty() ? juce::File() : files[0];
}

}

TEST(StandaloneFirstStart, PlaysTheFirstFactoryLineThenTheSavedSession)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto line = firstFactoryLine();
    ASSERT_TRUE(line.existsAsFile());
    juce::PropertySet settings;  // an empty settings file: the first start

    // The first factory line as the menu loads it into slot 0 of an
    // instance that starts with the defaults.
    auto reference = kov3test::makeProcessor();
    reference->loadPatch(0, line);
    juce::MemoryBlock referenceState;
    reference->getStateInformation(referenceState);

    std::vector<float> firstSound;
    {
        Start first(settings);
        auto& p = first.processor();
        ASSERT_EQ(p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ(p.synth->currentPattern, 0);
        EXPECT_EQ(p.getCurrentProgram(), 1);
        EXPECT_FALSE(p.edits.canUndo()) << "the first sound is where the session starts";
        for (int i = 0; i < kov3::kNumParameters; ++i)
            EXPECT_EQ(p.getParameters()[i]->getValue(), reference->getParameters()[i]->getValue()) << i;
        for (int step = 0; step < kov3::Ver303Pattern::maxSteps; ++step)
            EXPECT_EQ(p.synth->patterns[0].steps[step].load(), reference->synth->patterns[0].steps[step].load()) << step;
        EXPECT_EQ(p.synth->patterns[0].header.load(), reference->synth->patterns[0].header.load());

        firstSound = first.pressSpaceAndListen(3.0);
        EXPECT_GT(rms(firstSound), 0.01) << "Space plays the line";

        // The user picks another line and quits; the window saves the session.
        p.setCurrentProgram(4);
        first.holder.savePluginState();
    }
    ASSERT_TRUE(settings.containsKey("filterState"));

    juce::MemoryBlock saved;
    saved.fromBase64Encoding(settings.getValue("filterState"));
    {
        Start second(settings);
        juce::MemoryBlock restored;
        second.processor().getStateInformation(restored);
        EXPECT_EQ(restored, saved) << "the second start is the session the first one saved";
        EXPECT_NE(restored, referenceState);
        EXPECT_FALSE(second.pressSpaceAndListen(3.0) == firstSound);
    }
}

// A host's fresh instance keeps the defaults: no factory line, nothing
// loaded into any slot.
TEST(StandaloneFirstStart, PluginInstancesKeepTheDefaults)
{
    auto p = kov3test::makeProcessor();
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 0.0f);
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ(p->synth->patterns[0].steps[step].load(), kov3::StepBits::gate) << step;
}
