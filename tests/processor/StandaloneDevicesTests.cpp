// The device types the standalone application offers: its device manager is
// the one built from this same shared code.
#include <juce_audio_utils/juce_audio_utils.h>
#include <gtest/gtest.h>
#include <cstdlib>

TEST(StandaloneDevices, JackIsOfferedAndReachesARunningServer)
{
    // Only whether the variable is set matters; its value is never read.
    if (std::getenv("KOV3X_JACK_SERVER") == nullptr)
        GTEST_SKIP() << "needs a JACK server: run through tests/host/with_jack.sh";
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioDeviceManager manager;
    juce::AudioIODeviceType* jack = nullptr;
    juce::StringArray typeNames;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        typeNames.add(type->getTypeName());
        // Every type name is collected so that, if JACK is missing, the failure prints what was
        // offered instead.
        if (type->getTypeName() == "JACK")
            jack = type;
    }
    ASSERT_NE(jack, nullptr) << "device types: " << typeNames.joinIntoString(", ");
    EXPECT_TRUE(typeNames.contains("ALSA"));

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames(false);
    ASSERT_FALSE(outputs.isEmpty()) << "the JACK type sees no server";
    // Output names come from getDeviceNames(false) and inputs from getDeviceNames(true); the first
    // of each is paired.
    std::unique_ptr<juce::AudioIODevice> device(jack->createDevice(outputs[0], jack->getDeviceNames(true)[0]));
    ASSERT_NE(device, nullptr);
    juce::BigInteger channels;
    // Bits 0 and 1 select two output channels, opened with no inputs at 48 kHz in 256-frame
    // buffers.
    channels.setRange(0, 2, true);
    const auto error = device->open({}, channels, 48000.0, 256);
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
    device->close();
}
