// Feeds arbitrary bytes to the plug-in's state reader. Whatever arrives, the
// processor must keep its invariants and still render finite audio.
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "engine/NoteFrequency.h"
#include <cstring>
#include <vector>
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

// Inputs are taken whole up to 8 MB, so states far larger than any saved
// one (and nesting tens of thousands deep) reach the reader. An input that
// is not a state blob is wrapped into one, so mutations of the XML text
// (tools/fuzz.sh gives a dictionary of nesting and markup) need not keep
// the blob's header intact to be read.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    PluginProcessor& p = processor();
    size = std::min<std::size_t>(size, 8u << 20);
    if (size >= 4 && std::memcmp(data, "VC2!", 4) == 0)
    {
        p.setStateInformation(data, static_cast<int>(size));
    }
    else
    {
        std::vector<unsigned char> blob(size + 9);
        std::memcpy(blob.data(), "VC2!", 4);
        const auto length = static_cast<std::uint32_t>(size + 1);
        for (int i = 0; i < 4; ++i)
            blob[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(length >> (8 * i));
        if (size > 0)
            std::memcpy(blob.data() + 8, data, size);
        p.setStateInformation(blob.data(), static_cast<int>(blob.size()));
    }

    if (p.synth->currentPattern < 0 || p.synth->currentPattern > 127)
        std::abort();
    for (const auto& pattern : p.synth->patterns)
        if (pattern.length() < 1 || pattern.length() > 64)
            std::abort();
    for (auto* param : p.getParameters())
        if (!(param->getValue() >= 0.0f && param->getValue() <= 1.0f))
            std::abort();
    std::size_t count = 0;
    const kov3::IntSettingRow* ints = kov3::intSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (p.*(ints[i].member) < ints[i].lo || p.*(ints[i].member) > ints[i].hi)
            std::abort();
    const kov3::RealSettingRow* reals = kov3::realSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!(p.*(reals[i].member) >= reals[i].lo && p.*(reals[i].member) <= reals[i].hi))
            std::abort();
    for (double hz : p.tuningFrequencies)
        if (!kov3::isPlayableFrequency(hz))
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
