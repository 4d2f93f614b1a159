// Counts heap allocations made inside processBlock: the audio thread must
// never allocate, whatever notes, slides and parameter changes arrive.
#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <chrono>

namespace {
// counting is on only around the rendering under test, so setup allocations are left out.
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
// Only allocations on the thread that renders count.
thread_local bool renderingThread = true;
}

// Replaces the global operator new for the whole test binary. An allocation counts when counting
// is on and the calling thread's renderingThread is true. That flag starts true on every thread,
// so an audio thread a test starts counts by default. A zero-byte request asks malloc for 1 byte,
// so a null return means the memory ran out.
void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed) && renderingThread)
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// The array form goes through the scalar form, so each array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Every delete frees with std::free, matching the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// Ten engine values and both MIDI modes, each with a fresh processor and 400 blocks of 256
// samples.
TEST(AudioThread, ProcessBlockNeverAllocates)
{
    for (int engine : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
        for (int mode : { 0, 1 })
        {
            auto p = kov3test::makeProcessor(44100.0, 256);
            p->EmulationEngine = engine;
            p->MidiMode = mode;
            p->MidiOutput = 1;
            juce::AudioBuffer<float> buffer(2, 256);
            // Reserve the MIDI buffer as a host does before playback.
            juce::MidiBuffer midi;
            // Without this reserve, addEvent would allocate on this thread, and that counts here
            // because this thread renders.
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
                // In each run of 8 blocks, a note-on comes at block 0, a note 7 semitones up at
                // block 3, and both are released at block 6. Velocity is 120 every 16 blocks and
                // 90 otherwise, so block 16 plays notes[1], 48, at 120.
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
                // Cutoff steps through 0.0 to 0.9, so every block carries a parameter change.
                cutoff->setValueNotifyingHost(static_cast<float>(block % 10) / 10.0f);
                p->processBlock(buffer, midi);
            }
            counting = false;
            EXPECT_EQ(allocations.load(), 0) << "engine " << engine << " MIDI mode " << mode;
        }
}

// The changes the message thread hands over run on the audio thread at a
// block boundary, and learned controllers and keys are handled there: none
// of it may allocate there.
TEST(AudioThread, HandedOverChangesAndLearnedControlsNeverAllocateThere)
{
    auto p = kov3test::makeProcessor(48000.0, 64);
    p->MidiOutput = 1;
    p->midiCCMap[74] = 1;   // Cutoff
    p->midiKeyMap[60] = 42; // randomize
    p->midiKeyMap[61] = 48; // copy: deferred to the message thread
    p->setPatternChain({ 3, 0, 1 });
    juce::MemoryBlock state;
    p->getStateInformation(state);
    const juce::File pat = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR")) + "/data/patterns/acid-01.pat");
    ASSERT_TRUE(pat.existsAsFile());
    const juce::File tone = kov3test::writeTone(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                                    .getChildFile("kov3x-alloc-tone.wav"));
    ASSERT_TRUE(tone.existsAsFile());
    p->wavePlayer.PlayWaveBuffer = 1;  // MIDI-output notes restart it
    kov3::SimulatedTransport transport(130.0, 48000.0);
    p->setPlayHead(&transport);

    // This thread is the message thread; only the audio thread counts.
    struct NotRendering
    {
        // Stops counting on this thread for the test's scope and restores it when the scope ends.
        NotRendering() { renderingThread = false; }
        ~NotRendering() { renderingThread = true; }
    } here;
    allocations = 0;
    kov3test::AudioThread audio(*p, transport, 64, std::chrono::microseconds(300),
                                [](int b, juce::AudioBuffer<float>&, juce::MidiBuffer& midi) {
                                    // Set from inside the audio thread's callback, so counting
                                    // starts with the first rendered block. Each block sends CC
                                    // 74, which is learned to cutoff. Every 50th block plays key
                                    // 60, then key 61 fifty blocks later, alternating.
                                    counting = true;
                                    midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, b % 128), 3);
                                    if (b % 50 == 0)
                                        midi.addEvent(juce::MidiMessage::noteOn(1, 60 + (b / 50) % 2,
                                                                                static_cast<juce::uint8>(100)), 10);
                                });
    audio.waitForBlocks(20);
    for (int round = 0; round < 4; ++round)
    {
        // Each round repeats the message-thread work that hands changes over: state reload, patch
        // load, an engine switch between 4 and 2, pattern operations, chain and selection, a file
        // load, then deferred work.
        p->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        p->loadPatch(round, pat);
        p->changeEngineModel(round % 2 == 0 ? 4 : 2);
        p->runPatternOperation(42);
        p->runPatternOperation(round % 2 == 0 ? 48 : 49);
        p->setPatternChain({ round, 2, round + 1 });
        p->runPatternOperation(14);
        p->selectPattern(round + 4);
        p->loadFileIntoTransport(tone);
        p->handleDeferredWork();
    }
    // The audio thread is stopped before the tone file is removed and before counting ends.
    audio.stop();
    tone.deleteFile();
    counting = false;
    p->setPlayHead(nullptr);
    // Checks that blocks kept rendering beyond the 20 waited for.
    EXPECT_GT(audio.blocks(), 20);
    EXPECT_EQ(allocations.load(), 0);
}
