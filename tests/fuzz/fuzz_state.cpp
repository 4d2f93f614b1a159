// Feeds arbitrary bytes to the plug-in's state reader. Whatever arrives, the
// processor must keep its invariants and still render finite audio.
#include "processor/PluginProcessor.h"
#include <cmath>
#include <cstdlib>

namespace {
PluginProcessor& processor()
{
    // Made once and never destroyed: tearing JUCE down from static
    // destructors at process exit runs in an unspecified order.
    static juce::ScopedJuceInitialiser_GUI* init = new juce::ScopedJuceInitialiser_GUI();
    (void) init;
    static PluginProcessor* p = [] {
        auto* created = new PluginProcessor();
        created->setRateAndBufferSizeDetails(44100.0, 64);
        created->prepareToPlay(44100.0, 64);
        return created;
    }();
    return *p;
}
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    PluginProcessor& p = processor();
    p.setStateInformation(data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));

    if (p.synth->currentPattern < 0 || p.synth->currentPattern > 127)
        std::abort();
    for (const auto& pattern : p.synth->patterns)
        if (pattern.length() < 1 || pattern.length() > 64)
            std::abort();
    for (auto* param : p.getParameters())
        if (!(param->getValue() >= 0.0f && param->getValue() <= 1.0f))
            std::abort();

    // Writing a whole state is slow under the sanitizers; now and then is
    // enough to catch a reader that left something the writer chokes on.
    static int runs = 0;
    if ((++runs & 63) == 0)
    {
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
    }

    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 40, static_cast<juce::uint8>(120)), 3);
    buffer.clear();
    p.processBlock(buffer, midi);
    for (int i = 0; i < 64; ++i)
        if (!std::isfinite(buffer.getSample(0, i)))
            std::abort();
    return 0;
}
