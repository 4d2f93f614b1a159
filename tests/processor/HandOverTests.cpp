// Changes of many values from the message thread while an audio thread
// plays: each lands whole at one block boundary.
#include "tests/processor/TestHelpers.h"
#include "sequencer/PatternOperations.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr int block = 64;

// Every slot a 16-step run of the same gated, accented pitch.
void fillBank(PluginProcessor& p, int pitch)
{
    for (auto& pattern : p.synth->patterns)
    {
        pattern.setLength(16);
        for (int i = 0; i < kov3::Ver303Pattern::maxSteps; ++i)
            pattern.steps[i] = static_cast<std::uint16_t>(kov3::StepBits::gate | kov3::StepBits::accent | pitch);
    }
}

juce::MemoryBlock stateOf(PluginProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

// One block that starts while the message thread holds the engine for a
// hand-over (it takes the engine itself once no block has run for a while):
// the block must stay silent and keep its events for the next one.
void processBlockWhileTheMessageThreadHoldsTheEngine(PluginProcessor& p, juce::AudioBuffer<float>& buffer,
                                                      juce::MidiBuffer& midi)
{
    std::atomic<bool> inside { false }, blockDone { false };
    std::thread message([&] {
        p.handOver.apply([&] {
            inside = true;
            while (!blockDone)
                std::this_thread::yield();
        });
    });
    while (!inside)
        std::this_thread::yield();
    p.processBlock(buffer, midi);
    blockDone = true;
    message.join();
}

struct PlayedNote
{
    int block;
    int note;
};

}

TEST(HandOver, AStateLoadedWhilePlayingTakesEffectWhole)
{
    // The state to load: every step of every pattern a G.
    auto source = kov3test::makeProcessor(rate, block);
    fillBank(*source, 7);
    source->MidiOutput = 1;
    source->VCAClicks = 0;
    const juce::MemoryBlock gBank = stateOf(*source);

    for (int run = 0; run < 3; ++run)
    {
        auto p = kov3test::makeProcessor(rate, block);
        fillBank(*p, 0);  // all C
        p->MidiOutput = 1;
        p->VCAClicks = 0;
        // Fast steps, so many notes fall on either side of the load.
        kov3::SimulatedTransport transport(600.0, rate);
        p->setPlayHead(&transport);

        std::vector<PlayedNote> played;
        played.reserve(100000);
        kov3test::AudioThread audio(*p, transport, block, std::chrono::microseconds(500), {},
                                    [&](int b, juce::AudioBuffer<float>&, juce::MidiBuffer& midi) {
                                        for (const auto m : midi)
                                            if (m.getMessage().isNoteOn())
                                                played.push_back({ b, m.getMessage().getNoteNumber() });
                                    });
        audio.waitForBlocks(200);
        p->setStateInformation(gBank.getData(), static_cast<int>(gBank.getSize()));
        const int loadedBy = audio.blocks();
        audio.waitForBlocks(loadedBy + 200);
        audio.stop();
        p->setPlayHead(nullptr);

        // C notes, then G notes, with no C after the first G.
        ASSERT_FALSE(played.empty());
        size_t firstG = played.size();
        for (size_t i = 0; i < played.size(); ++i)
            if (played[i].note == 43)
            {
                firstG = i;
                break;
            }
        ASSERT_LT(firstG, played.size()) << "the loaded bank was never heard";
        EXPECT_GT(firstG, 5u) << "the old bank played before the load";
        for (size_t i = 0; i < played.size(); ++i)
            EXPECT_EQ(played[i].note, i < firstG ? 36 : 43) << "note " << i << " in block " << played[i].block;
        // The next step after the load plays the new bank (a step is 18.75
        // blocks at this tempo).
        EXPECT_LE(played[firstG].block, loadedBy + 20);

        // What is saved afterwards is the loaded bank, exactly.
        for (int slot = 0; slot < 128; ++slot)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(p->synth->patterns[slot].steps[i], source->synth->patterns[slot].steps[i]) << slot << "/" << i;
        const auto saved = juce::AudioProcessor::getXmlFromBinary(stateOf(*p).getData(), static_cast<int>(stateOf(*p).getSize()));
        const auto loaded = juce::AudioProcessor::getXmlFromBinary(gBank.getData(), static_cast<int>(gBank.getSize()));
        ASSERT_TRUE(saved != nullptr && loaded != nullptr);
        for (int slot = 0; slot < 128; ++slot)
        {
            const juce::String name = "kov3pattern" + juce::String(slot);
            ASSERT_NE(saved->getChildByName(name), nullptr);
            EXPECT_TRUE(saved->getChildByName(name)->isEquivalentTo(loaded->getChildByName(name), false)) << name;
        }
    }
}

TEST(HandOver, WithoutAudioRunningChangesApplyAtOnce)
{
    auto p = kov3test::makeProcessor(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    p->processBlock(buffer, midi);

    // The thread that renders (tools, offline hosts) between its blocks.
    p->changeEngineModel(4);
    EXPECT_EQ(p->EmulationEngine, 4);

    // Another thread, with the audio idle.
    std::thread other([&] { p->changeEngineModel(5); });
    other.join();
    EXPECT_EQ(p->EmulationEngine, 5);
    p->processBlock(buffer, midi);
}

// Engine modes 4 and 5 keep 3 MiB of path powers: an instance holds them
// only while one of those models is chosen, however it was chosen, and
// they change nothing that is heard.
TEST(HandOver, PathPowersExistOnlyForTheModelsThatUseThem)
{
    auto p = kov3test::makeProcessor(rate, block);
    EXPECT_FALSE(p->synth->hasPathPowers()); // the default model
    const struct { int mode; bool kept; } changes[] = { { 4, true }, { 5, true }, { 2, false }, { 5, true }, { 7, false } };
    for (const auto& c : changes)
    {
        p->changeEngineModel(c.mode);
        EXPECT_EQ(p->synth->hasPathPowers(), c.kept) << "mode " << c.mode;
    }
    // Chosen directly (a restored state, the renderer): the next prepare or
    // the message thread's deferred work brings them.
    p->EmulationEngine = 4;
    p->handleDeferredWork();
    EXPECT_TRUE(p->synth->hasPathPowers());
    p->EmulationEngine = 2;
    p->prepareToPlay(rate, block);
    EXPECT_FALSE(p->synth->hasPathPowers());

    // The same notes in engine mode 4 with and without them.
    auto with = kov3test::makeProcessor(rate, block), without = kov3test::makeProcessor(rate, block);
    with->changeEngineModel(4);
    without->EmulationEngine = 4;
    with->MidiMode = 1;
    without->MidiMode = 1;
    // Each instance seeds its drift from the clock; two made across a
    // second's boundary would differ for that reason alone.
    with->synth->random.seed(1);
    without->synth->random.seed(1);
    ASSERT_TRUE(with->synth->hasPathPowers());
    ASSERT_FALSE(without->synth->hasPathPowers());
    juce::AudioBuffer<float> a(2, block), b(2, block);
    double peak = 0.0;
    for (int k = 0; k < 400; ++k)
    {
        juce::MidiBuffer ma, mb;
        if (k % 50 == 0)
        {
            ma.addEvent(juce::MidiMessage::noteOn(1, 36 + k / 50, static_cast<juce::uint8>(k % 100 == 0 ? 127 : 90)), 7);
            mb = ma;
        }
        a.clear();
        b.clear();
        with->processBlock(a, ma);
        without->processBlock(b, mb);
        for (int i = 0; i < block; ++i)
        {
            ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << "block " << k << " sample " << i;
            peak = std::max(peak, static_cast<double>(std::fabs(a.getSample(0, i))));
        }
    }
    EXPECT_GT(peak, 0.05);
}

TEST(HandOver, CopyAndPasteShareTheClipboardBetweenInstances)
{
    auto a = kov3test::makeProcessor(rate, block);
    auto b = kov3test::makeProcessor(rate, block);
    fillBank(*a, 5);
    a->synth->patterns[0].setLength(11);
    a->runPatternOperation(48);
    b->synth->currentPattern = 9;
    b->runPatternOperation(49);
    EXPECT_EQ(b->synth->patterns[9].length(), 11);
    EXPECT_EQ(b->synth->patterns[9].steps[3], a->synth->patterns[0].steps[3]);

    // From a learned key the copy waits for the message thread.
    b->synth->currentPattern = 2;
    b->midiKeyMap[60] = 49;
    b->MidiMode = 0;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    b->processBlock(buffer, midi);
    EXPECT_NE(b->synth->patterns[2].length(), 11) << "the audio thread must not touch the clipboard";
    b->handleDeferredWork();
    EXPECT_EQ(b->synth->patterns[2].length(), 11);
}

// An audio block that starts while the message thread holds the engine is
// kept silent; its events (here a learned key and a note of it) must play
// at the start of the next block instead of being lost.
TEST(HandOver, EventsOfABlockKeptSilentPlayInTheNext)
{
    auto p = kov3test::makeProcessor(rate, block);
    fillBank(*p, 12);
    p->midiKeyMap[64] = kov3::opTransposeUp;
    // No block has run: the message thread takes the engine itself.
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), 10);
    midi.addEvent(juce::MidiMessage::noteOff(1, 64), 40);
    processBlockWhileTheMessageThreadHoldsTheEngine(*p, buffer, midi);
    EXPECT_EQ(p->synth->current().pitch(0), 12) << "the block met the hand-over and left the engine alone";

    midi.clear();
    p->processBlock(buffer, midi);
    EXPECT_EQ(p->synth->current().pitch(0), 13) << "the learned key of the silent block";
    EXPECT_EQ(p->synth->current().pitch(5), 13);
}

// A silent block may carry more events than the store holds (a host
// flushing a controller sweep, a MIDI file dropped on a track). Whatever
// is dropped, the notes it ends must end and the learned controller must
// land on its newest value.
TEST(HandOver, AnOverfilledSilentBlockLeavesNoNoteHanging)
{
    for (const int sweep : { 100, 300, 5000 })
    {
        SCOPED_TRACE(sweep);
        auto p = kov3test::makeProcessor(rate, block);
        p->MidiMode = 1;  // the keys play the voice
        p->midiCCMap[74] = kov3::kCutoff;
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 48, (juce::uint8) 100), 0);
        p->processBlock(buffer, midi);
        ASSERT_EQ(p->synth->noteHeld, 1);

        midi.clear();
        for (int i = 0; i < sweep; ++i)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, i % 128), i % block);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 74, 77), block - 1);
        midi.addEvent(juce::MidiMessage::noteOff(1, 48), block - 1);
        processBlockWhileTheMessageThreadHoldsTheEngine(*p, buffer, midi);

        midi.clear();
        const auto after = kov3test::renderLeft(*p, static_cast<int>(rate), block);
        EXPECT_EQ(p->synth->noteHeld, 0) << "the note-off of the silent block was lost";
        double tail = 0.0;
        for (std::size_t i = after.size() - 4800; i < after.size(); ++i)
            tail = std::max(tail, std::fabs(static_cast<double>(after[i])));
        EXPECT_LT(tail, 1e-3) << "the voice still sounds a second after its note-off";
        p->handleDeferredWork();
        EXPECT_NEAR(p->getParameters()[kov3::kCutoff]->getValue(), 77.0f / 127.0f, 1e-6f) << "the newest controller value";
    }
}
