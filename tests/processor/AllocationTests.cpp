// Counts heap allocations made inside processBlock: the audio thread must
// never allocate, whatever notes, slides and parameter changes arrive.
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(AudioThread, ProcessBlockNeverAllocates)
{
    for (int engine : { 1, 2, 3, 4, 5, 6, 7, 9 })
        for (int mode : { 0, 1 })
        {
            auto p = kov3test::makeProcessor(44100.0, 256);
            p->EmulationEngine = engine;
            p->MidiMode = mode;
            p->MidiOutput = 1;
            juce::AudioBuffer<float> buffer(2, 256);
            // Reserve the MIDI buffer as a host does before playback.
            juce::MidiBuffer midi;
            midi.ensureSize(4096);
            auto* cutoff = p->parameters.getParameter("kParameterCutoff");
            const int notes[] = { 36, 48, 43, 39, 41 };
            allocations = 0;
            counting = true;
            for (int block = 0; block < 400; ++block)
            {
                buffer.clear();
                midi.clear();
                const int n = notes[block % 5];
                if (block % 8 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, n, static_cast<juce::uint8>(block % 16 == 0 ? 120 : 90)), 17);
                if (block % 8 == 3)
                    midi.addEvent(juce::MidiMessage::noteOn(1, n + 7, static_cast<juce::uint8>(100)), 0); // slide
                if (block % 8 == 6)
                {
                    midi.addEvent(juce::MidiMessage::noteOff(1, n), 100);
                    midi.addEvent(juce::MidiMessage::noteOff(1, n + 7), 100);
                }
                if (block % 5 == 0)
                    midi.addEvent(juce::MidiMessage::pitchWheel(1, 4000 + block * 20), 40);
                cutoff->setValueNotifyingHost(static_cast<float>(block % 10) / 10.0f);
                p->processBlock(buffer, midi);
            }
            counting = false;
            EXPECT_EQ(allocations.load(), 0) << "engine " << engine << " MIDI mode " << mode;
        }
}
