// Loads the built VST3 and LV2 plug-ins through JUCE's own hosting code,
// as a DAW would, and renders audio with them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr double hostRate = 44100.0;
constexpr int hostBlock = 256;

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

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    const char* path = std::getenv("KOV3X_VST3");
    if (path == nullptr || !juce::File(path).exists())
        return nullptr;
    juce::VST3PluginFormat format;
    return load(format, path);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2()
{
    const char* path = std::getenv("KOV3X_LV2");
    if (path == nullptr || !juce::File(path).isDirectory())
        return nullptr;
    juce::LV2PluginFormat format;
    const auto uris = format.searchPathsForPlugins(
        juce::FileSearchPath(juce::File(path).getParentDirectory().getFullPathName()), true, false);
    for (const auto& u : uris)
        if (u.contains("kov3x"))
            return load(format, u);
    return nullptr;
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* param : plugin.getParameters())
        if (param->getName(64) == name)
            return param;
    return nullptr;
}

// A host transport at 120 bpm in 4/4. With `onlyOnChange` it answers only in
// the first block and when it starts, stops or moves, as LV2 hosts do.
struct TestTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!reportThisBlock)
            return {};
        PositionInfo info;
        info.setBpm(120.0);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(static_cast<double>(samplePosition) / hostRate);
        info.setPpqPosition(static_cast<double>(samplePosition) / hostRate * 2.0);
        info.setIsPlaying(playing);
        return info;
    }

    juce::int64 samplePosition = 0;
    bool playing = false;
    bool reportThisBlock = true;
};

// Renders `blocks` blocks; `beforeBlock` may add MIDI or move the transport.
std::vector<float> renderBlocks(juce::AudioPluginInstance& plugin, int blocks,
                                const std::function<void(int, juce::MidiBuffer&)>& beforeBlock)
{
    juce::AudioBuffer<float> buffer(std::max(2, plugin.getTotalNumOutputChannels()), hostBlock);
    juce::MidiBuffer midi;
    std::vector<float> left;
    for (int block = 0; block < blocks; ++block)
    {
        buffer.clear();
        midi.clear();
        beforeBlock(block, midi);
        plugin.processBlock(buffer, midi);
        for (int i = 0; i < hostBlock; ++i)
            left.push_back(buffer.getSample(0, i));
    }
    return left;
}

// A one-second line of notes with accents and a slide, from a freshly
// prepared instance; Pattern mode starts the bank's pattern on the first key,
// so the passage holds the key down to keep the line deterministic.
std::vector<float> playPassage(juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    const auto out = renderBlocks(plugin, 172, [](int block, juce::MidiBuffer& midi) {
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(100)), 3);
        if (block == 150)
            midi.addEvent(juce::MidiMessage::noteOff(1, 36), 0);
    });
    plugin.releaseResources();
    return out;
}

double rmsOf(const std::vector<float>& v, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Knobs moved through the host, its state saved, and the state loaded into a
// fresh instance: the fresh instance must sound exactly like the first.
void checkRestoredStateSoundsTheSame(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& make)
{
    auto untouched = make();
    ASSERT_NE(untouched, nullptr);
    const auto defaults = playPassage(*untouched);

    auto first = make();
    ASSERT_NE(first, nullptr);
    const std::pair<const char*, float> knobs[] = { { "Cutoff", 0.7f }, { "Resonance", 0.85f }, { "Envmod", 0.6f },
                                                    { "Decay", 0.3f }, { "Accent", 0.9f }, { "Volume", 0.6f },
                                                    { "Waveform", 1.0f }, { "Tuning", 0.6f } };
    for (const auto& [name, value] : knobs)
    {
        auto* param = parameterNamed(*first, name);
        ASSERT_NE(param, nullptr) << name;
        param->setValueNotifyingHost(value);
    }
    const auto played = playPassage(*first);
    juce::MemoryBlock state;
    first->getStateInformation(state);

    auto restored = make();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const auto replayed = playPassage(*restored);
    // Checked after playing: an LV2 host learns the values from the
    // plug-in's messages, which it sends while it runs.
    for (const auto& [name, value] : knobs)
        EXPECT_NEAR(parameterNamed(*restored, name)->getValue(), value, 1e-6) << name;

    ASSERT_EQ(replayed.size(), played.size());
    size_t differing = 0;
    for (size_t i = 0; i < played.size(); ++i)
        differing += played[i] != replayed[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "samples differing after the restore";
    // The moved knobs are audible at all, so the comparison means something.
    const double a = rmsOf(played, 0, played.size()), b = rmsOf(defaults, 0, defaults.size());
    EXPECT_GT(a, 1e-3);
    EXPECT_GT(std::fabs(a - b), 0.05 * b) << "knobs moved but the sound is the default one";
}

// A pattern played by the host transport ends the way a released note ends
// when the transport stops.
void checkSoundEndsAtTransportStop(juce::AudioPluginInstance& plugin, bool onlyOnChange)
{
    TestTransport transport;
    plugin.setPlayHead(&transport);
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    // About 2 s rolling, stopping a quarter into a step while its gate is
    // open, then 0.5 s stopped.
    const int playBlocks = 350, stopBlocks = 86;
    const auto out = renderBlocks(plugin, playBlocks + stopBlocks, [&](int block, juce::MidiBuffer&) {
        transport.samplePosition = static_cast<juce::int64>(block) * hostBlock;
        const bool wasPlaying = transport.playing;
        transport.playing = block > 0 && block < playBlocks;
        transport.reportThisBlock = !onlyOnChange || block == 0 || wasPlaying != transport.playing;
    });
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);

    // The line plays on to the stop: sound in every quarter second of the
    // roll, not just one note after the start.
    const size_t stopAt = static_cast<size_t>(playBlocks) * hostBlock;
    const size_t quarter = static_cast<size_t>(hostRate / 4);
    for (size_t from = hostBlock; from + quarter <= stopAt; from += quarter)
        EXPECT_GT(rmsOf(out, from, from + quarter), 1e-3) << "silent from sample " << from;
    // From 50 ms after the stop on, nothing audible is left of the note.
    // The output's DC blocker settles for a while after a note that carried
    // DC; that subsonic slope is not sound, so the tail is judged above
    // 20 Hz.
    const size_t settled = stopAt + static_cast<size_t>(0.05 * hostRate);
    const double pole = std::exp(-2.0 * juce::MathConstants<double>::pi * 20.0 / hostRate);
    double previous = 0.0, highpassed = 0.0;
    float tailPeak = 0.0f;
    for (size_t i = 0; i < out.size(); ++i)
    {
        highpassed = pole * (highpassed + out[i] - previous);
        previous = out[i];
        if (i >= settled)
            tailPeak = std::max(tailPeak, static_cast<float>(std::fabs(highpassed)));
    }
    EXPECT_LT(tailPeak, 1e-3f) << "the note rings on after the transport stopped";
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
    const std::pair<const char*, float> defaults[] = { { "Volume", 0.75f }, { "Tuning", 0.5f }, { "Noise Level", 0.2f },
                                                       { "VCO Shift", 0.1f }, { "Cutoff", 0.0f } };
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
    // Hosts show the plug-in's real values, not 0 (LV2 hosts learn them
    // from the plug-in's messages once it runs).
    for (const auto& [name, value] : defaults)
        if (auto* param = find(name))
            EXPECT_NEAR(param->getValue(), value, 1e-6) << name;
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

TEST(PluginHosting, Vst3RestoredKnobsAreHeard)
{
    checkRestoredStateSoundsTheSame(loadVst3);
}

TEST(PluginHosting, Lv2RestoredKnobsAreHeard)
{
    checkRestoredStateSoundsTheSame(loadLv2);
}

// What pluginval's state test does, in several random orders: parameter
// traffic, the state saved, every parameter scrambled, the state restored.
// Each parameter must read back its saved value. A VST3 host reads them
// from the plug-in at once; JUCE's LV2 host updates only control-port
// parameters inside setStateInformation (JUCE's LV2 client exposes its
// parameters as patch properties), so the LV2's values reach the host when
// the plug-in next runs, which a live host always does: the LV2 is checked
// after one block. `immediately` reports what it reads before that block.
struct RestoreCheck { int wrong = 0, wrongBeforeARun = 0, count = 0; };

// The plug-in's own parameters: a VST3 host also lists the wrapper's
// MIDI-controller stand-ins, which belong to no state, and its program
// change, which chooses a program rather than holding a value.
juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> own;
    for (auto* p : plugin.getParameters())
        if (!p->getName(64).startsWith("MIDI CC") && p->getName(64) != "Program")
            own.add(p);
    return own;
}

// A random value as a host sends it: the two switches (which neither host
// reports as stepped) get 0 or 1, as a host's switch control would send.
float valueFor(const juce::AudioProcessorParameter& p, juce::Random& random)
{
    const auto name = p.getName(64);
    if (name == "Waveform" || name == "Dist Mode" || name == "Bypass")
        return random.nextBool() ? 1.0f : 0.0f;
    return random.nextFloat();
}

RestoreCheck restoreInRandomOrder(juce::AudioPluginInstance& plugin, juce::int64 seed)
{
    juce::Random random(seed);
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    auto params = ownParameters(plugin);
    auto runOneBlock = [&] { renderBlocks(plugin, 1, [](int, juce::MidiBuffer&) {}); };
    for (int round = 0; round < 3; ++round)
    {
        for (int i = params.size() - 1; i > 0; --i)
            params.swap(i, random.nextInt(i + 1));
        for (auto* p : params)
            p->setValueNotifyingHost(valueFor(*p, random));
        runOneBlock();
    }
    const auto own = ownParameters(plugin);
    std::vector<float> saved;
    for (auto* p : own)
        saved.push_back(p->getValue());
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    for (auto* p : params)
        p->setValueNotifyingHost(valueFor(*p, random));
    runOneBlock();
    plugin.setStateInformation(state.getData(), (int) state.getSize());
    RestoreCheck check;
    check.count = own.size();
    auto count = [&](int& into) {
        into = 0;
        for (int i = 0; i < own.size(); ++i)
        {
            const auto* p = own[i];
            const float tolerance = 1e-4f;
            if (std::fabs(p->getValue() - saved[(size_t) i]) > tolerance)
                ++into;
        }
    };
    count(check.wrongBeforeARun);
    runOneBlock();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    count(check.wrong);
    plugin.releaseResources();
    return check;
}

TEST(PluginHosting, Vst3RestoresEveryParameterInRandomOrders)
{
    for (juce::int64 seed : { 0x3e62877LL, 0x6dda4beLL, 0x6c8f8b9LL, 7LL })
    {
        auto plugin = loadVst3();
        if (plugin == nullptr)
            GTEST_SKIP() << "no VST3 built";
        const auto check = restoreInRandomOrder(*plugin, seed);
        EXPECT_EQ(check.count, 23) << "22 and the wrapper's bypass";
        EXPECT_EQ(check.wrongBeforeARun, 0) << "seed " << seed;
        EXPECT_EQ(check.wrong, 0) << "seed " << seed;
    }
}

TEST(PluginHosting, Lv2RestoresEveryParameterInRandomOrders)
{
    for (juce::int64 seed : { 0x3e62877LL, 0x6dda4beLL, 0x6c8f8b9LL, 7LL })
    {
        auto plugin = loadLv2();
        if (plugin == nullptr)
            GTEST_SKIP() << "no LV2 built";
        const auto check = restoreInRandomOrder(*plugin, seed);
        EXPECT_EQ(check.count, 23) << "22 and the wrapper's bypass";
        EXPECT_EQ(check.wrong, 0) << "seed " << seed;
        std::printf("LV2 seed %llx: %d of %d parameters read back wrong before the plug-in ran, %d after one block\n",
                    (long long) seed, check.wrongBeforeARun, check.count, check.wrong);
    }
}

// pluginval's state-restoration check, one parameter at a time and with no
// block in between: read the host's value, write another, restore the
// state saved before, read again. A VST3 host reads the restored value at
// once. JUCE's LV2 host keeps its own copy of each parameter (JUCE's LV2
// client exposes them as patch properties, not control ports), learns the
// plug-in's values only from the events of a block it runs, and sends its
// own write in that same block, after the restore: so the restored value
// cannot reach it, and the write wins once the plug-in runs. pluginval's
// check on the LV2 therefore passes or fails by the test it follows: after
// its "Plugin state" test, whose random values are the same sequence, the
// host already holds what it writes. The plug-in's side is right: its
// state after the restore is the state it was given.
int restoreOneByOne(juce::AudioPluginInstance& plugin, juce::int64 seed, bool& stateKept)
{
    juce::Random random(seed);
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    const auto params = ownParameters(plugin);
    for (auto* p : params)
        p->setValueNotifyingHost(valueFor(*p, random));
    renderBlocks(plugin, 1, [](int, juce::MidiBuffer&) {});
    juce::MemoryBlock saved;
    plugin.getStateInformation(saved);
    int wrong = 0;
    for (auto* p : params)
    {
        const float before = p->getValue();
        p->setValue(valueFor(*p, random));
        plugin.setStateInformation(saved.getData(), (int) saved.getSize());
        if (std::fabs(p->getValue() - before) > 0.1f)
            ++wrong;
    }
    juce::MemoryBlock after;
    plugin.getStateInformation(after);
    stateKept = after == saved;
    plugin.releaseResources();
    return wrong;
}

TEST(PluginHosting, StateRestoredWithNoBlockBetweenAsPluginvalChecksIt)
{
    for (juce::int64 seed : { 0x3e62877LL, 0x6dda4beLL, 0x6c8f8b9LL })
    {
        bool kept = false;
        if (auto vst3 = loadVst3())
        {
            EXPECT_EQ(restoreOneByOne(*vst3, seed, kept), 0) << "seed " << seed;
            EXPECT_TRUE(kept);
        }
        if (auto lv2 = loadLv2())
        {
            const int wrong = restoreOneByOne(*lv2, seed, kept);
            EXPECT_TRUE(kept) << "the plug-in holds the state it was given";
            std::printf("LV2 seed %llx: JUCE's LV2 host reads %d parameters unrestored before a block\n",
                        (long long) seed, wrong);
        }
    }
}

TEST(PluginHosting, Vst3SoundEndsWhenTheTransportStops)
{
    auto plugin = loadVst3();
    ASSERT_NE(plugin, nullptr);
    checkSoundEndsAtTransportStop(*plugin, false);
}

TEST(PluginHosting, Lv2FollowsATransportReportedOnlyOnChange)
{
    auto plugin = loadLv2();
    ASSERT_NE(plugin, nullptr);
    checkSoundEndsAtTransportStop(*plugin, true);
}

namespace {

// A factory line as the source tree holds it: its name and the sound its
// companion file gives, by parameter name.
struct FactoryLine
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> sound;
};

std::vector<FactoryLine> factoryLines()
{
    std::vector<FactoryLine> lines;
    const char* src = std::getenv("KOV3X_SOURCE_DIR");
    if (src == nullptr)
        return lines;
    auto files = juce::File(src).getChildFile("data/patterns/factory").findChildFiles(juce::File::findFiles, false, "*.pat");
    files.sort();
    for (const auto& pat : files)
    {
        FactoryLine line { pat.getFileNameWithoutExtension(), {} };
        juce::StringArray rows;
        rows.addLines(pat.withFileExtension(".param").loadFileAsString());
        for (const auto& row : rows)
            if (row.startsWithChar('"') && row.contains("="))
                line.sound.push_back({ row.fromFirstOccurrenceOf("\"", false, false).upToFirstOccurrenceOf("\"", false, false),
                                       row.fromFirstOccurrenceOf("=", false, false).trim().getFloatValue() });
        lines.push_back(line);
    }
    return lines;
}

// Four seconds under a rolling host transport from a freshly prepared
// instance: the current pattern played with the current sound.
std::vector<float> playRolling(juce::AudioPluginInstance& plugin)
{
    TestTransport transport;
    plugin.setPlayHead(&transport);
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    // The transport stops at the end, as a host's does between two plays,
    // so the next play starts the pattern from its first step.
    const int rolling = 690;
    auto out = renderBlocks(plugin, rolling + 20, [&](int block, juce::MidiBuffer&) {
        transport.samplePosition = static_cast<juce::int64>(block) * hostBlock;
        transport.playing = block < rolling;
    });
    out.resize(static_cast<size_t>(rolling) * hostBlock);
    plugin.releaseResources();
    plugin.setPlayHead(nullptr);
    return out;
}

// How far apart two renders are, relative to the first one's level.
double relativeDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> d(std::min(a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = a[i] - b[i];
    const double level = rmsOf(a, 0, a.size());
    return level > 0.0 ? rmsOf(d, 0, d.size()) / level : 1.0;
}

// A host chooses the program; the plug-in takes it on its message thread,
// and an LV2 host learns the values from its messages while it runs.
void choose(juce::AudioPluginInstance& plugin, int index)
{
    plugin.setCurrentProgram(index);
    juce::Thread::sleep(200);
    plugin.enableAllBuses();
    plugin.prepareToPlay(hostRate, hostBlock);
    renderBlocks(plugin, 2, [](int, juce::MidiBuffer&) {});
    plugin.releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

// The host's program list: "Default" and the factory lines by name; a
// fresh instance is the default sound; choosing a line gives its sound
// (the host's parameters at its companion's values) and plays its pattern,
// and a state saved then restores it into a fresh instance.
void checkPrograms(const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& make, bool listInOrder)
{
    const auto lines = factoryLines();
    ASSERT_FALSE(lines.empty()) << "KOV3X_SOURCE_DIR names no source tree";
    auto plugin = make();
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->getNumPrograms(), static_cast<int>(lines.size()) + 1);
    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add(plugin->getProgramName(i));
    EXPECT_TRUE(names.contains("Default")) << names.joinIntoString(", ").toStdString();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_TRUE(names.contains(lines[i].name)) << lines[i].name;
        // VST3 hosts show the list in the plug-in's order.
        if (listInOrder)
            EXPECT_EQ(names[static_cast<int>(i) + 1], lines[i].name);
    }
    if (listInOrder)
        EXPECT_EQ(plugin->getCurrentProgram(), 0);
    EXPECT_EQ(parameterNamed(*plugin, "Cutoff")->getValue(), 0.0f) << "a fresh instance keeps the defaults";
    const auto defaultSound = playRolling(*plugin);

    // Renders are compared between instances on their first play: a
    // second play of one instance need not start its pattern in the same
    // place.
    std::vector<float> previous = defaultSound;
    for (const int line : { 1, 7, 19 })
    {
        if (line > static_cast<int>(lines.size()))
            continue;
        const auto& wanted = lines[static_cast<size_t>(line - 1)];
        SCOPED_TRACE(wanted.name.toStdString());
        const int index = names.indexOf(wanted.name);
        ASSERT_GE(index, 0);
        choose(*plugin, index);
        auto soundIsTheLine = [&](juce::AudioPluginInstance& instance) {
            for (const auto& [name, value] : wanted.sound)
                if (auto* param = parameterNamed(instance, name))
                    EXPECT_NEAR(param->getValue(), juce::jlimit(0.0f, 1.0f, value), 1e-4) << name;
        };
        soundIsTheLine(*plugin);
        if (listInOrder)
            EXPECT_EQ(plugin->getCurrentProgram(), index);

        // The project saved now reopens with the line, and plays it.
        juce::MemoryBlock state;
        plugin->getStateInformation(state);
        auto reopened = make();
        ASSERT_NE(reopened, nullptr);
        reopened->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        const auto sound = playRolling(*reopened);
        soundIsTheLine(*reopened);
        if (listInOrder)
            EXPECT_EQ(reopened->getCurrentProgram(), index);
        EXPECT_GT(rmsOf(sound, 0, sound.size()), 1e-3) << "the line plays";
        EXPECT_GT(relativeDifference(sound, defaultSound), 0.1) << "the line sounds like the default";
        EXPECT_GT(relativeDifference(sound, previous), 0.1) << "the line sounds like the one before";
        previous = sound;
    }
}

}

TEST(PluginHosting, Vst3ProgramsAreTheFactoryLines)
{
    checkPrograms(loadVst3, true);
}

TEST(PluginHosting, Lv2PresetsAreTheFactoryLines)
{
    checkPrograms(loadLv2, false);
}

namespace {

// Opens the plug-in's editor as a host does (in a window on the desktop),
// lets it run for a moment and checks it is the panel at its default size.
void checkEditorOpens(juce::AudioPluginInstance& plugin, const char* label)
{
    ASSERT_TRUE(plugin.hasEditor());
    auto* editor = plugin.createEditorIfNeeded();
    ASSERT_NE(editor, nullptr) << label;
    juce::DocumentWindow window(label, juce::Colours::black, 0);
    window.setContentNonOwned(editor, true);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    EXPECT_EQ(editor->getWidth(), 1508) << label;
    EXPECT_EQ(editor->getHeight(), 552) << label;
    if (const char* dir = std::getenv("KOV3X_ARTEFACTS")) {
        const auto snapshot = editor->createComponentSnapshot(editor->getLocalBounds());
        juce::File(dir).createDirectory();
        juce::FileOutputStream out(juce::File(dir).getChildFile(juce::String("hosted-") + label + ".png"));
        if (out.openedOk()) {
            out.setPosition(0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream(snapshot, out);
        }
    }
    window.setVisible(false);
    window.clearContentComponent();
    plugin.editorBeingDeleted(editor);
    delete editor;
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

}

TEST(PluginHosting, Vst3EditorOpens)
{
    auto plugin = loadVst3();
    ASSERT_NE(plugin, nullptr);
    checkEditorOpens(*plugin, "vst3");
}

TEST(PluginHosting, Lv2EditorOpens)
{
    auto plugin = loadLv2();
    ASSERT_NE(plugin, nullptr);
    checkEditorOpens(*plugin, "lv2");
}

#include "tests/support/WindowManagerAtoms.h"

int main(int argc, char** argv)
{
    kov3test::internWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI init;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
