// Pattern chains through the whole processor: under a host transport, in
// the panel's free run and started by Pattern-mode keys; leaving a chain by
// selecting a pattern; the chain in the saved state and in the MIDI export.
#include "tests/processor/TestHelpers.h"
#include "files/PatternExport.h"
#include <gtest/gtest.h>
#include <cmath>

using kov3test::makeProcessor;

namespace {

constexpr double rate = 44100.0;
constexpr double samplesPerStep = 5512.5;  // a sixteenth at 120 bpm
constexpr int bar = 88200;

// Every step a plain gated note, so every step starts a note; the pitches
// tell the lines apart (slot 0 plays MIDI notes 36..40, slot 1 48..52).
// A tied step continues the note before it.
void setLine(kov3::Ver303Pattern& p, int length, int firstPitch, bool triplet = false, int shuffle = 0,
             int tiedStep = -1)
{
    p.setLength(length);
    p.setTriplet(triplet);
    p.setShuffle(shuffle);
    for (int i = 0; i < kov3::Ver303Pattern::maxSteps; ++i)
        p.steps[i] = static_cast<std::uint16_t>(kov3::StepBits::gate | (firstPitch + i % 5));
    if (tiedStep > 0)
        p.steps[tiedStep] = kov3::StepBits::tie;
}

struct Onset
{
    double sample;
    int slot, step, entry, note;
};

int soundingNote(const kov3::Synth303& s)
{
    for (int n = 0; n < 128; ++n)
        if (s.soundingNotes[n] != 0)
            return n;
    return -1;
}

// Renders in blocks and lists every note onset (the voice's trigger) with
// what the processor says plays then: slot, step, lit chain entry and note.
// Blocks are much shorter than a step, so the state at the end of a block
// still belongs to the onset inside it.
std::vector<Onset> play(PluginProcessor& p, int from, int frames, int block = 64,
                        kov3::SimulatedTransport* host = nullptr, const std::vector<kov3test::TimedMidi>& events = {})
{
    std::vector<Onset> out;
    // The onsets are read from the probe, which the voice records only while
    // the scope is on screen.
    p.scopeVisible = 1;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int pos = from, n = 0; pos < from + frames; pos += n)
    {
        // Each rendered segment writes the probe from its own start, so a
        // block ends where an event is due and the event opens the next.
        n = std::min(block, from + frames - pos);
        for (const auto& e : events)
            if (e.sample > pos && e.sample < pos + n)
                n = e.sample - pos;
        if (host != nullptr)
            host->samplePosition = pos;
        kov3test::processSpan(p, buffer, midi, events, pos, n);
        const float* trigger = p.synth->probe.channel(4);
        for (int i = 0; p.synth->running && i < n; ++i)
            if (trigger[i] != 0.0f)
                out.push_back({ static_cast<double>(pos + i), p.synth->currentPattern, p.synth->playStep,
                                p.getPlayingChainEntry(), soundingNote(*p.synth) });
    }
    return out;
}

// Where the chain's notes belong: each entry's steps in its own step length,
// odd steps late by its shuffle, tied steps no new note, the next entry's
// first step right after the last step (never late: it is an even step).
std::vector<Onset> grid(const PluginProcessor& p, const std::vector<int>& chain, double until, double start = 0.0)
{
    std::vector<Onset> out;
    double t = start;
    for (size_t e = 0; t < until; e = (e + 1) % chain.size())
    {
        const auto& pat = p.synth->patterns[chain[e]];
        const double stepLength = samplesPerStep / (pat.triplet() ? 0.75 : 1.0);
        for (int k = 0; k < pat.length(); ++k)
        {
            if (pat.has(k, kov3::StepBits::tie))
                continue;
            const double at = t + k * stepLength + (k % 2 ? samplesPerStep * pat.shuffle() / 127.0 : 0.0);
            if (at < until)
                out.push_back({ at, chain[e], k, static_cast<int>(e), 36 + pat.pitch(k) });
        }
        t += pat.length() * stepLength;
    }
    return out;
}

void expectOnsets(const std::vector<Onset>& played, const std::vector<Onset>& expected)
{
    ASSERT_EQ(played.size(), expected.size());
    for (size_t i = 0; i < played.size(); ++i)
    {
        SCOPED_TRACE("onset " + std::to_string(i));
        EXPECT_NEAR(played[i].sample, expected[i].sample, 1.5);
        EXPECT_EQ(played[i].slot, expected[i].slot);
        EXPECT_EQ(played[i].step, expected[i].step);
        EXPECT_EQ(played[i].entry, expected[i].entry);
        EXPECT_EQ(played[i].note, expected[i].note);
    }
}

struct Lines
{
    const char* name;
    std::function<void(PluginProcessor&)> set;
};

// Slot 0 and slot 1 hold different lines.
const Lines chainLines[] = {
    { "plain", [](PluginProcessor& p) {
          setLine(p.synth->patterns[0], 16, 0);
          setLine(p.synth->patterns[1], 16, 12);
      } },
    { "triplet first", [](PluginProcessor& p) {
          setLine(p.synth->patterns[0], 12, 0, true);
          setLine(p.synth->patterns[1], 16, 12);
      } },
    { "shuffled, each its own amount", [](PluginProcessor& p) {
          setLine(p.synth->patterns[0], 16, 0, false, 40);
          setLine(p.synth->patterns[1], 16, 12, false, 20);
      } },
    { "odd length, shuffled, a tie", [](PluginProcessor& p) {
          setLine(p.synth->patterns[0], 15, 0, false, 30, 6);
          setLine(p.synth->patterns[1], 16, 12, true, 0, 3);
      } },
};

std::unique_ptr<PluginProcessor> chainProcessor(const Lines& lines, std::vector<int> chain = { 0, 1 })
{
    auto p = makeProcessor(rate, 64);
    lines.set(*p);
    p->setPatternChain(chain);
    p->synth->currentPattern = 5;  // the chain, not the selection, decides
    return p;
}

}

TEST(PatternChain, HostPlaysEachEntryForItsLengthWithNoGapAtTheJoins)
{
    for (const auto& lines : chainLines)
    {
        SCOPED_TRACE(lines.name);
        auto p = chainProcessor(lines);
        kov3::SimulatedTransport host(120.0, rate);
        p->setPlayHead(&host);
        // Three bars and the first step of the fourth: slot 0, 1, 0, then 1.
        const int frames = 3 * bar + 2000;
        expectOnsets(play(*p, 0, frames, 64, &host), grid(*p, { 0, 1 }, frames));
        p->setPlayHead(nullptr);
    }
}

TEST(PatternChain, FreeRunFromTheRunKeyAdvancesOnTheSameGrid)
{
    for (const auto& lines : chainLines)
    {
        SCOPED_TRACE(lines.name);
        auto p = chainProcessor(lines);
        p->runPatternOperation(14);  // the panel's run key, no host
        const int frames = 3 * bar + 2000;
        expectOnsets(play(*p, 0, frames), grid(*p, { 0, 1 }, frames));
    }
}

TEST(PatternChain, HostBlockSizeDoesNotMoveTheJoin)
{
    // The host half corrects the clock at every block start; at the joins it
    // must agree with where the clock moved the chain by itself. At 127.3
    // bpm no step boundary of these bars falls exactly on a sample, where
    // rounding alone may start a step one sample apart.
    auto render = [](int block) {
        auto p = chainProcessor(chainLines[1]);
        p->VCAClicks = 0;
        kov3::SimulatedTransport host(127.3, rate);
        p->setPlayHead(&host);
        std::vector<float> left;
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        const int frames = 2 * bar + 12000;
        for (int pos = 0; pos < frames; pos += block)
        {
            const int n = std::min(block, frames - pos);
            buffer.setSize(2, n, false, false, true);
            buffer.clear();
            host.samplePosition = pos;
            p->processBlock(buffer, midi);
            left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        }
        p->setPlayHead(nullptr);
        return left;
    };
    const auto reference = render(1);
    for (int block : { 64, 4096 })
        EXPECT_EQ(render(block), reference) << "block " << block;
}

TEST(PatternChain, HostLocateLandsInTheRightEntryAndStep)
{
    // Entry 0 is a bar of 12 triplet steps, entry 1 a bar of 16 sixteenths:
    // the chain loops every 8 quarters.
    auto p = chainProcessor(chainLines[1]);
    kov3::SimulatedTransport host(120.0, rate);
    p->setPlayHead(&host);
    play(*p, 0, 1024, 64, &host);
    struct Case { double ppq; int entry, step; };
    const Case cases[] = {
        { 5.3, 1, 5 },    // 1.3 quarters into entry 1
        { 9.1, 0, 3 },    // the loop: 1.1 quarters into entry 0, triplet steps
        { -0.4, 1, 14 },  // a pre-roll: the end of the chain leads into bar 1
        { 1.1, 0, 3 },
        { 7.95, 1, 15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ppq);
        const auto at = static_cast<int>(std::lround(c.ppq * 22050.0));
        play(*p, at, 64, 64, &host);
        EXPECT_EQ(p->getPlayingChainEntry(), c.entry);
        EXPECT_EQ(p->synth->currentPattern, c.entry);
        EXPECT_EQ(p->synth->playStep, c.step);
    }
    p->setPlayHead(nullptr);
}

TEST(PatternChain, PatternModeKeyStartsTheChainAndAnotherKeyLeavesIt)
{
    auto p = chainProcessor(chainLines[0]);
    setLine(p->synth->patterns[40], 16, 24);
    setLine(p->synth->patterns[41], 16, 24);
    auto on = [](int sample, int note) { return kov3test::TimedMidi { sample, juce::MidiMessage::noteOn(1, note, (juce::uint8) 90) }; };
    auto off = [](int sample, int note) { return kov3test::TimedMidi { sample, juce::MidiMessage::noteOff(1, note) }; };

    // Key 40 starts the chain, not pattern 40: a bar of slot 0, then slot 1.
    const int t1 = bar + 20000;
    expectOnsets(play(*p, 0, t1, 64, nullptr, { on(0, 40) }), grid(*p, { 0, 1 }, t1));

    // A second key selects its pattern: it restarts there and keeps playing
    // it past its end, the chain no longer lit.
    const int second = t1 + 32;
    const int t2 = second + bar + 2000;
    const auto afterSelect = play(*p, t1, t2 - t1, 64, nullptr, { on(second, 41) });
    ASSERT_EQ(afterSelect.size(), 17u);
    EXPECT_EQ(afterSelect.front().sample, second);
    for (size_t i = 0; i < afterSelect.size(); ++i)
    {
        EXPECT_EQ(afterSelect[i].slot, 41);
        EXPECT_EQ(afterSelect[i].step, static_cast<int>(i % 16));
        EXPECT_EQ(afterSelect[i].entry, -1);
    }

    // Both keys up: stopped. The next key plays the chain from its first entry.
    play(*p, t2, 10000, 64, nullptr, { off(t2, 41), off(t2, 40) });
    EXPECT_EQ(p->synth->running, 0);
    const int restart = t2 + 10000;
    const auto again = play(*p, restart, 12000, 64, nullptr, { on(restart, 9) });
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].sample, restart);
    EXPECT_EQ(again[0].slot, 0);
    EXPECT_EQ(again[0].entry, 0);
    EXPECT_EQ(again[0].step, 0);
}

TEST(PatternChain, SelectingByHandLeavesTheChainUntilTheNextStart)
{
    auto p = chainProcessor(chainLines[0]);
    setLine(p->synth->patterns[7], 16, 24);
    p->runPatternOperation(14);
    play(*p, 0, bar + 20000);
    ASSERT_EQ(p->getPlayingChainEntry(), 1);

    p->selectPattern(7);
    EXPECT_EQ(p->synth->currentPattern, 7);
    EXPECT_EQ(p->getPlayingChainEntry(), -1);
    EXPECT_EQ(p->getPatternChain(), (std::vector<int> { 0, 1 }));  // kept for the next start
    for (const auto& o : play(*p, bar + 20000, 2 * bar))
        EXPECT_EQ(o.slot, 7);

    // A view that writes the index directly counts as a selection too: the
    // chain lets go at the next step instead of taking the slot back.
    p->runPatternOperation(14);
    p->runPatternOperation(14);
    auto restarted = play(*p, 0, 3000);
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_EQ(restarted[0].slot, 0);
    EXPECT_EQ(restarted[0].entry, 0);
    play(*p, 3000, 10000);
    p->synth->currentPattern = 9;
    for (const auto& o : play(*p, 13000, 2 * bar))
    {
        EXPECT_EQ(o.slot, 9);
        EXPECT_EQ(o.entry, -1);
    }
}

TEST(PatternChain, ChangingTheChainWhileItPlays)
{
    auto p = chainProcessor(chainLines[0], { 0, 1 });
    p->runPatternOperation(14);
    play(*p, 0, bar + 20000);
    ASSERT_EQ(p->getPlayingChainEntry(), 1);

    // Slot 1 is still in the new chain: it plays on from its new entry.
    p->setPatternChain({ 3, 1, 0 });
    EXPECT_EQ(p->getPlayingChainEntry(), 1);
    EXPECT_EQ(p->synth->currentPattern, 1);
    const auto next = play(*p, bar + 20000, bar);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().slot, 0);
    EXPECT_EQ(next.back().entry, 2);

    // Slot 0 plays at entry 2; a new chain that holds it elsewhere lights
    // that entry. Ids out of the bank are held to it, entries past 64
    // dropped.
    ASSERT_EQ(p->synth->currentPattern, 0);
    std::vector<int> long_(100, 200);
    long_[0] = -4;
    p->setPatternChain(long_);
    const auto kept = p->getPatternChain();
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept[0], 0);
    EXPECT_EQ(kept[63], 127);
    EXPECT_EQ(p->getPlayingChainEntry(), 0);
    EXPECT_EQ(p->synth->currentPattern, 0);

    // Without the playing slot, the new chain's first entry takes over.
    p->setPatternChain({ 5, 6 });
    EXPECT_EQ(p->getPlayingChainEntry(), 0);
    EXPECT_EQ(p->synth->currentPattern, 5);

    p->setPatternChain({});
    EXPECT_TRUE(p->getPatternChain().empty());
    EXPECT_EQ(p->getPlayingChainEntry(), -1);
    EXPECT_EQ(p->synth->currentPattern, 5);
}

// ---------------------------------------------------------------- state

namespace {

juce::MemoryBlock saveState(PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

void load(PluginProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

juce::MemoryBlock blobOf(const juce::String& xmlText)
{
    auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

}

TEST(PatternChain, StateKeepsTheChainAndOlderStatesHaveNone)
{
    auto a = makeProcessor();
    a->setPatternChain({ 0, 1, 1, 2 });
    const auto blob = saveState(*a);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("PatternChain"), "0 1 1 2");

    auto b = makeProcessor();
    b->setPatternChain({ 9 });
    load(*b, blob);
    EXPECT_EQ(b->getPatternChain(), (std::vector<int> { 0, 1, 1, 2 }));
    EXPECT_EQ(saveState(*b), blob);

    // A project without a chain saves no attribute, as before chains.
    auto none = makeProcessor();
    const auto plain = saveState(*none);
    const auto plainXml = juce::AudioProcessor::getXmlFromBinary(plain.getData(), static_cast<int>(plain.getSize()));
    ASSERT_NE(plainXml, nullptr);
    EXPECT_FALSE(plainXml->hasAttribute("PatternChain"));
    load(*b, plain);
    EXPECT_TRUE(b->getPatternChain().empty());
}

TEST(PatternChain, DamagedChainAttributesLoadSafely)
{
    juce::String many;
    for (int i = 0; i < 200; ++i)
        many << i << ' ';
    std::string hugeText;
    for (int i = 0; i < 100000; ++i)
        hugeText += "x99999999999999999999 ";
    const juce::String huge(hugeText);
    struct Case { juce::String attribute; std::vector<int> chain; };
    std::vector<int> first64;
    for (int i = 0; i < 64; ++i)
        first64.push_back(i);
    const Case cases[] = {
        { "0 999 -3 x 5", { 0, 127, 0, 5 } },
        { many, first64 },
        { "", {} },
        { " \t7\n8  +9 1-2 - 99999999999999999999", { 7, 8, 9, 127 } },
        { huge + "3", { 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attribute.substring(0, 40));
        auto p = makeProcessor();
        p->setPatternChain({ 4, 4 });
        auto root = juce::XmlElement("KOV3PLUGINSETTINGS");
        root.setAttribute("PatternChain", c.attribute);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);
        load(*p, block);
        EXPECT_EQ(p->getPatternChain(), c.chain);
    }
    // A restored chain waits for the next start; the saved pattern is selected.
    auto p = makeProcessor();
    load(*p, blobOf("<KOV3PLUGINSETTINGS CurrentPattern=\"6\" PatternChain=\"2 3\"/>"));
    EXPECT_EQ(p->synth->currentPattern, 6);
    EXPECT_EQ(p->getPlayingChainEntry(), -1);
    p->runPatternOperation(14);
    EXPECT_EQ(p->synth->currentPattern, 2);
    EXPECT_EQ(p->getPlayingChainEntry(), 0);
}
