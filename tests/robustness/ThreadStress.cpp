// The audio thread and the message thread at once, as a host runs them:
// one thread renders under a playing transport with notes and automation,
// the other restores states, loads pattern files and recordings, switches
// engine models, runs pattern operations and moves parameters. Built with
// ThreadSanitizer, so any data race between the two fails the run; the test
// itself checks that the output stays finite and within full scale.
#include "tests/processor/TestHelpers.h"
#include "sequencer/PatternOperations.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

TEST(ThreadStress, AudioAndMessageThreadsShareTheEngineSafely)
{
    const double rate = 48000.0;
    const int block = 128;
    PluginProcessor p;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    p.MidiOutput = 1;
    p.midiCCMap[74] = 1;   // a learned controller on Cutoff
    p.midiKeyMap[60] = 42; // a learned key that randomizes
    p.midiKeyMap[61] = 48; // and one that copies
    kov3::SimulatedTransport transport(140.0, rate);
    p.setPlayHead(&transport);

    // States to restore: this one as it is, and one with other settings.
    juce::MemoryBlock plain, changed;
    p.getStateInformation(plain);
    {
        PluginProcessor other;
        other.EmulationEngine = 4;
        other.VCOMode = 2;
        for (auto& pattern : other.synth->patterns)
            pattern.setLength(7);
        other.getStateInformation(changed);
    }
    const char* source = std::getenv("KOV3X_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const juce::File patterns = juce::File(source).getChildFile("data/patterns");
    const juce::File tone = kov3test::writeTone(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                                    .getChildFile("kov3x-stress-tone.wav"),
                                                4410, 0.005f);
    p.wavePlayer.PlayWaveBuffer = 1;

    float peak = 0.0f;
    bool finite = true;
    std::mt19937 audioRng(7);
    kov3test::AudioThread audio(
        p, transport, block, std::chrono::microseconds(400),
        [&](int b, juce::AudioBuffer<float>&, juce::MidiBuffer& midi) {
            const int note = 36 + static_cast<int>(audioRng() % 24);
            if (b % 6 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(80 + audioRng() % 47)), 5);
            if (b % 6 == 4)
                midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
            if (b % 9 == 0)
                midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, static_cast<int>(audioRng() % 128)), 20);
            if (b % 97 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60 + b % 2, static_cast<juce::uint8>(100)), 30);
        },
        [&](int, juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float v = buffer.getSample(ch, i);
                    finite = finite && std::isfinite(v);
                    peak = std::max(peak, std::fabs(v));
                }
        });

    std::mt19937 rng(11);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        switch (rng() % 8)
        {
            case 0:
            {
                const auto& blob = rng() % 2 ? plain : changed;
                p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
                break;
            }
            case 1:
                p.loadPatch(static_cast<int>(rng() % 128),
                            patterns.getChildFile("acid-0" + juce::String(1 + rng() % 5) + ".pat"));
                break;
            case 2:
            {
                const int engines[] = { 2, 4, 5 };
                p.changeEngineModel(engines[rng() % 3]);
                break;
            }
            case 3:
            {
                const int codes[] = { 13, 42, 43, 44, 45, 46, 47, 48, 49 };
                p.runPatternOperation(codes[rng() % 9]);
                break;
            }
            case 4:
                p.getParameters()[static_cast<int>(rng() % kov3::kNumParameters)]->setValueNotifyingHost(
                    static_cast<float>(rng() % 1000) / 999.0f);
                break;
            case 5:
                p.synth->currentPattern = static_cast<int>(rng() % 128);
                p.synth->patterns[rng() % 128].steps[rng() % 64] = static_cast<std::uint16_t>(rng() & 0x1fff);
                break;
            case 6:
                p.loadFileIntoTransport(tone);
                break;
            default:
                p.handleDeferredWork();
                p.VCAClicks = static_cast<int>(rng() % 2);
                p.Tempo = 100.0 + rng() % 60;
                break;
        }
        ++rounds;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    audio.stop();
    p.setPlayHead(nullptr);
    tone.deleteFile();

    EXPECT_GT(audio.blocks(), 500);
    EXPECT_GT(rounds, 10);
    EXPECT_TRUE(finite);
    EXPECT_LE(peak, 1.0f);
}

// The editor and learned MIDI keys edit the same pattern at once: the
// editor's edits go through the edit history while the audio thread runs
// the keys' operations on the same header and step words. Every edit of
// both sides must be in the result, and every one of the editor's must be
// an entry of the history.
TEST(ThreadStress, EditorEditsAndLearnedKeysOnTheSamePatternLoseNothing)
{
    const double rate = 48000.0;
    const int block = 64;
    PluginProcessor p;
    p.setRateAndBufferSizeDetails(rate, block);
    p.prepareToPlay(rate, block);
    p.midiCCMap[74] = 1;                     // a learned controller on Cutoff
    p.midiKeyMap[62] = kov3::opLengthUp;     // learned keys on the pattern
    p.midiKeyMap[63] = kov3::opLengthDown;
    p.midiKeyMap[64] = kov3::opTransposeUp;
    kov3::SimulatedTransport transport(140.0, rate);
    p.setPlayHead(&transport);
    auto& pattern = p.synth->current();
    pattern.setLength(32);
    pattern.setShuffle(0);
    for (int i = 0; i < 64; ++i)
        pattern.steps[i] = kov3::StepBits::gate;

    // Counters that never clamp: the length moves by one either way around
    // 32, the shuffle byte counts modulo 256 and a pitch that is only ever
    // transposed up cycles through 37 values.
    constexpr int keyPairs = 60, keyTransposes = 60;
    constexpr int editShuffles = 150, editTransposes = 150;
    std::atomic<int> sentLengthKeys { 0 }, sentTransposes { 0 };
    kov3test::AudioThread audio(p, transport, block, std::chrono::microseconds(200),
                                [&](int b, juce::AudioBuffer<float>&, juce::MidiBuffer& midi) {
                                    if (b % 7 == 0)
                                        midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, b % 128), 3);
                                    int note = -1;
                                    if (b % 2 == 0 && sentLengthKeys < 2 * keyPairs)
                                        note = sentLengthKeys++ % 2 == 0 ? 62 : 63;
                                    else if (b % 2 == 1 && sentTransposes < keyTransposes)
                                    {
                                        note = 64;
                                        ++sentTransposes;
                                    }
                                    if (note >= 0)
                                    {
                                        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 100), 10);
                                        midi.addEvent(juce::MidiMessage::noteOff(1, note), 40);
                                    }
                                });

    int shuffles = 0, transposes = 0, entries = 0;
    std::mt19937 rng(5);
    while (shuffles < editShuffles || transposes < editTransposes)
    {
        bool changed = false;
        if (rng() % 2 == 0 && shuffles < editShuffles)
        {
            changed = p.edits.edit("Shuffle +1", [](kov3::Synth303& s) {
                s.current().setShuffle((s.current().shuffle() + 1) & 0xFF);
            });
            ++shuffles;
        }
        else if (transposes < editTransposes)
        {
            changed = p.edits.patternOperation(kov3::opTransposeUp);
            ++transposes;
        }
        entries += changed ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(rng() % 400)));
    }
    while (sentLengthKeys < 2 * keyPairs || sentTransposes < keyTransposes)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    audio.waitForBlocks(audio.blocks() + 2);
    audio.stop();
    p.setPlayHead(nullptr);

    EXPECT_EQ(pattern.length(), 32);
    EXPECT_EQ(pattern.shuffle(), editShuffles % 256);
    EXPECT_EQ(pattern.pitch(0), (editTransposes + keyTransposes) % 37);
    EXPECT_EQ(entries, editShuffles + editTransposes);
    int undos = 0;
    while (p.edits.canUndo())
    {
        p.edits.undo();
        ++undos;
    }
    EXPECT_EQ(undos, entries);
}
