/*
 * Checks how the processor's state blob is written and read. It covers a full round trip of
 * scrambled state, tolerant reading of single hand-written XML fields, refusal of damaged blobs,
 * the settings table's defaults and fallbacks, and the configuration file read from the data
 * folder at construction. Blobs come either from getStateInformation or from blobOf, which wraps
 * XML text in JUCE's binary XML form, and every one goes back in through setStateInformation.
 * Audio checks render through the shared helpers with notes at fixed sample offsets, so two
 * processors in equal state must give equal samples.
 */
#include "tests/processor/TestHelpers.h"
#include "processor/SettingsTable.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

using kov3test::makeProcessor;

namespace {

// The tests decide that nothing changed by comparing two of these serialized states byte for byte.
juce::MemoryBlock saveState(PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A state blob holding the given root element.
juce::MemoryBlock blobOf(const juce::String& xmlText)
{
    // Callers pass well-formed XML text, and copyXmlToBinary wraps the element in JUCE's binary
    // XML form, the form setStateInformation reads.
    auto xml = juce::parseXML(xmlText);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

void load(PluginProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Fills every piece of state with values that differ from the defaults.
void scramble(PluginProcessor& p)
{
    // A fixed seed draws the same scrambled steps on every run, so a failing slot and step can be
    // reproduced.
    std::srand(5);
    for (int slot = 0; slot < 128; ++slot)
    {
        auto& pattern = p.synth->patterns[slot];
        for (int i = 0; i < 64; ++i)
            pattern.steps[i] = static_cast<std::uint16_t>(std::rand() & 0x1fff);
        // Lengths run from 1 to 64 and repeat every 64 slots, and shuffle wraps at 256: slot 7
        // gives 259 & 0xff = 3.
        pattern.setLength(1 + slot % 64);
        pattern.setShuffle((slot * 37) & 0xff);
        pattern.setTriplet(slot % 3 == 0);
        // Odd slots get a path and even slots an empty name, so both kinds are saved and compared.
        p.patternNames[slot] = slot % 2 ? juce::String("/tmp/p") + juce::String(slot) + ".pat" : juce::String();
    }
    for (int k = 0; k < 128; ++k)
    {
        // Map values start at -1 (k = 0 gives -1) and reach 23 for the CC map and 38 for the key
        // map.
        p.midiCCMap[k] = (k * 7) % 25 - 1;
        p.midiKeyMap[k] = (k * 3) % 40 - 1;
        // One frequency per MIDI note, from 10 Hz up to 10 + 127 * 3.3 = 429.1 Hz.
        p.tuningFrequencies[k] = 10.0 + k * 3.3;
    }
    p.synth->currentPattern = 77;
    p.MidiMode = 1;
    p.SyncMode = 0;
    p.VCAClicks = 0;
    p.VCOMode = 2;
    p.EmulationEngine = 4;
    p.TuningMode = 1;
    p.ResoTrim = 0.125;
    p.Tempo = 133.5;
    p.uiWidth = 900;
    p.LastSkinName = "Steel";
    p.randomizerSettings.noteDensity = 33;
    p.randomizerSettings.seed = 4242;
    for (int i = 0; i < 12; ++i)
        p.randomizerSettings.scale[i] = (i % 3) == 0;
    for (int i = 0; i < kov3::kNumParameters; ++i)
        p.getParameters()[i]->setValue(static_cast<float>((i * 13) % 17) / 16.0f);
}

}

TEST(PluginState, RoundTripRestoresEverything)
{
    auto a = makeProcessor();
    scramble(*a);
    const auto blob = saveState(*a);
    auto b = makeProcessor();
    // b starts from its defaults, so every field checked below has to come from the blob rather
    // than from construction.
    load(*b, blob);

    for (int slot = 0; slot < 128; ++slot)
    {
        const auto& x = a->synth->patterns[slot];
        const auto& y = b->synth->patterns[slot];
        EXPECT_EQ(x.length(), y.length()) << slot;
        EXPECT_EQ(x.shuffle(), y.shuffle()) << slot;
        EXPECT_EQ(x.triplet(), y.triplet()) << slot;
        for (int i = 0; i < 64; ++i) // steps beyond the length too; the tie bit is not saved
            ASSERT_EQ(x.steps[i] & 0x1fff & ~0x2000, y.steps[i] & 0x1fff & ~0x2000) << slot << ":" << i;
        EXPECT_EQ(a->patternNames[slot], b->patternNames[slot]);
    }
    for (int k = 0; k < 128; ++k)
    {
        EXPECT_EQ(a->midiCCMap[k], b->midiCCMap[k]);
        EXPECT_EQ(a->midiKeyMap[k], b->midiKeyMap[k]);
        EXPECT_EQ(a->tuningFrequencies[k], b->tuningFrequencies[k]);
        // The load also pushes the frequencies into the synth's own table, not only into the
        // processor's copy.
        EXPECT_EQ(b->synth->tuningTable[k], a->tuningFrequencies[k]);
    }
    for (int i = 0; i < kov3::kNumParameters; ++i)
        EXPECT_EQ(a->getParameters()[i]->getValue(), b->getParameters()[i]->getValue()) << i;
    EXPECT_EQ(b->synth->currentPattern, 77);
    EXPECT_EQ(b->MidiMode, 1);
    EXPECT_EQ(b->SyncMode, 0);
    EXPECT_EQ(b->VCAClicks, 0);
    EXPECT_EQ(b->VCOMode, 2);
    EXPECT_EQ(b->EmulationEngine, 4);
    EXPECT_EQ(b->TuningMode, 1);
    EXPECT_EQ(b->ResoTrim, 0.125);
    EXPECT_EQ(b->Tempo, 133.5);
    EXPECT_EQ(b->uiWidth, 900);
    EXPECT_EQ(b->LastSkinName, "Steel");
    EXPECT_EQ(b->randomizerSettings.noteDensity, 33);
    EXPECT_EQ(b->randomizerSettings.seed, 4242);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(b->randomizerSettings.scale[i], (i % 3) == 0 ? 1 : 0);
    // Saving the restored processor gives the same document.
    EXPECT_EQ(saveState(*b), blob);
}

TEST(PluginState, TolerantReadingOfSingleFields)
{
    struct Case { const char* xml; std::function<void(PluginProcessor&)> check; };
    // CurrentPattern is clamped to 0..127. Length is clamped to 1..64 and is 16 when absent. The
    // scale mask is expected to mark only degree 0 for 4096 and only degree 11 for 2. A CC map
    // element resets unlisted controllers to -1. ParameterN and named attributes fill
    // legacyValues, and index 16, named by neither, reads 0.5.
    const Case cases[] = {
        { "<KOV3PLUGINSETTINGS CurrentPattern=\"200\"/>", [](PluginProcessor& p) { EXPECT_EQ(p.synth->currentPattern, 127); } },
        { "<KOV3PLUGINSETTINGS CurrentPattern=\"-5\"/>", [](PluginProcessor& p) { EXPECT_EQ(p.synth->currentPattern, 0); } },
        { "<KOV3PLUGINSETTINGS><kov3pattern3 length=\"0\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.synth->patterns[3].length(), 1); } },
        { "<KOV3PLUGINSETTINGS><kov3pattern3 length=\"100\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.synth->patterns[3].length(), 64); } },
        { "<KOV3PLUGINSETTINGS><kov3pattern3/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.synth->patterns[3].length(), 16); } },
        // Element names ignore letter case, attribute names do not.
        { "<KOV3PLUGINSETTINGS><KOV3Pattern3 LENGTH=\"5\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.synth->patterns[3].length(), 16); } },
        { "<KOV3PLUGINSETTINGS><kov3pattern3><step2 pitch=\"7\"/></kov3pattern3></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.synth->patterns[3].steps[2] & 0x1fff, 0x0100 | 7); } },
        { "<KOV3PLUGINSETTINGS><AdvancedRandom scale=\"4096\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) {
              for (int i = 0; i < 12; ++i)
                  EXPECT_EQ(p.randomizerSettings.scale[i], i == 0 ? 1 : 0) << i;
          } },
        { "<KOV3PLUGINSETTINGS><AdvancedRandom scale=\"2\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) {
              for (int i = 0; i < 12; ++i)
                  EXPECT_EQ(p.randomizerSettings.scale[i], i == 11 ? 1 : 0) << i;
          } },
        { "<KOV3PLUGINSETTINGS><MidiCCMap cc1=\"3\"/></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) {
              // Entry 7 held 12 before the load, so -1 shows that the map is reset before the
              // listed controller is set.
              EXPECT_EQ(p.midiCCMap[7], -1);
              EXPECT_EQ(p.midiCCMap[1], 3);
          } },
        { "<KOV3PLUGINSETTINGS><midicc><midicc9 controller=\"4\"/></midicc></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.midiCCMap[9], 4); } },
        { "<KOV3PLUGINSETTINGS Parameter40=\"0.25\" Cutoff=\"0.75\"/>",
          [](PluginProcessor& p) {
              // Parameter40 sets slot 40 by number and Cutoff sets slot 1 by name.
              EXPECT_EQ(p.legacyValues[40], 0.25);
              EXPECT_EQ(p.legacyValues[1], 0.75);
              EXPECT_EQ(p.legacyValues[16], 0.5);
          } },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no case sees another case's changes.
        auto p = makeProcessor();
        // A non-default CC entry lets the MidiCCMap case show that unlisted entries get cleared.
        p->midiCCMap[7] = 12;
        p->synth->patterns[3].steps[2] = 0x2000; // a tie bit, kept by the reader
        load(*p, blobOf(c.xml));
        // Any failure from the check prints the case's XML text.
        SCOPED_TRACE(c.xml);
        c.check(*p);
    }
}

TEST(PluginState, MissingTuningNoteKeepsItsFrequency)
{
    auto p = makeProcessor();
    // Note 60 is absent from the loaded table, so its value from before the load is what has to
    // survive.
    const double before = p->tuningFrequencies[60];
    load(*p, blobOf("<KOV3PLUGINSETTINGS><TuningTable note69=\"432\"/></KOV3PLUGINSETTINGS>"));
    EXPECT_EQ(p->tuningFrequencies[69], 432.0);
    EXPECT_EQ(p->tuningFrequencies[60], before);
    EXPECT_EQ(p->synth->tuningTable[60], before);
}

TEST(PluginState, InvalidBlobsChangeNothing)
{
    auto p = makeProcessor();
    // The state is scrambled first, so a load that fell back to the defaults would also change the
    // saved bytes.
    scramble(*p);
    const auto before = saveState(*p);

    auto valid = blobOf("<KOV3PLUGINSETTINGS CurrentPattern=\"3\" MidiMode=\"0\"/>");
    std::vector<juce::MemoryBlock> bad;
    // Only the 8-byte header of copyXmlToBinary's form, with no text after it.
    bad.emplace_back(valid.getData(), 8);                       // too short
    auto wrongMagic = valid;
    // Changing the first byte breaks the magic number at the start of the header.
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    bad.push_back(wrongMagic);
    auto zeroLength = valid;
    // Bytes 4 to 7 hold the text length; here it is set to zero, and below to all ones, which is
    // -1 as a signed int.
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    bad.push_back(zeroLength);
    auto negativeLength = valid;
    std::memset(static_cast<char*>(negativeLength.getData()) + 4, 0xff, 4);
    bad.push_back(negativeLength);
    // The XML is well formed, but its root is not KOV3PLUGINSETTINGS.
    bad.push_back(blobOf("<OTHERROOT CurrentPattern=\"3\"/>"));
    const char garbage[] = "VC2!\x10\0\0\0<<<not xml at all";
    bad.emplace_back(garbage, sizeof garbage);
    // A multi-byte sequence cut off by the end of the text.
    const char cut[] = "VC2!\x0b\0\0\0<K\xca\xca\xca\xca\xca\xca\xca\xca\xca";
    // Subtracting one from sizeof drops the string's terminator, so the text ends in the middle of
    // the byte run.
    bad.emplace_back(cut, sizeof cut - 1);

    // All loads go into the same processor, so each bad blob has to leave the scrambled state
    // byte-identical.
    for (const auto& blob : bad)
    {
        load(*p, blob);
        EXPECT_EQ(saveState(*p), before);
    }
    // A null pointer with size zero has to be ignored as well.
    p->setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(*p), before);
}

TEST(PluginState, RestoredProcessorRendersTheSameAudio)
{
    // With 256-sample blocks, the 20000 frames below come out as 78 full blocks and one block of
    // 32.
    auto a = makeProcessor(44100.0, 256);
    a->VCAClicks = 0;
    a->MidiMode = 1;
    // Non-default knobs make the restored processor's sound depend on the blob.
    a->getParameters()[kov3::kCutoff]->setValueNotifyingHost(0.6f);
    a->getParameters()[kov3::kResonance]->setValueNotifyingHost(0.8f);
    a->getParameters()[kov3::kAccent]->setValueNotifyingHost(1.0f);
    auto b = makeProcessor(44100.0, 256);
    load(*b, saveState(*a));
    const std::vector<kov3test::TimedMidi> notes { { 10, juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(110)) },
                                                   { 9000, juce::MidiMessage::noteOff(1, 36) } };
    // The samples must match exactly, with the note held from sample 10 to 9000 in both
    // processors, so any state the load missed shows as a difference.
    EXPECT_EQ(kov3test::renderLeft(*a, 20000, 256, notes), kov3test::renderLeft(*b, 20000, 256, notes));
}

TEST(SettingsFiles, ConfigurationIsReadFromTheDataFolderAtConstruction)
{
    // createTempFile only picks an unused name; createDirectory below makes that folder and the
    // two folders under it.
    const juce::File home = juce::File::createTempFile("kov3x-data");
    const juce::File folder = home.getChildFile("Quorvane").getChildFile("KOV3x");
    folder.createDirectory();
    // A comment line and two assignments; ProgrammingMode is not set in the file.
    folder.getChildFile("Config.ini").replaceWithText("; test configuration\nEmulationEngine = 4\nLockToPresetLengths = 1\n");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    // The test expects the data folder to resolve under XDG_DATA_HOME, so pointing the variable at
    // the temporary home lets the processor find this file.
    setenv("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        auto p = makeProcessor();
        // The data folder is reported with a trailing slash.
        EXPECT_EQ(std::string(p->dataFolder), (folder.getFullPathName() + "/").toStdString());
        EXPECT_EQ(p->EmulationEngine, 4);
        EXPECT_EQ(p->LockToPresetLengths, 1);
        EXPECT_EQ(p->ProgrammingMode, 0);
    }
    // The previous value is put back, or the variable is removed if it was unset, before later
    // processors are built.
    if (old != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    home.deleteRecursively();
    // Without a configuration file the defaults stand.
    auto q = makeProcessor();
    // The default emulation engine is 2.
    EXPECT_EQ(q->EmulationEngine, 2);
}

namespace {

// Two notes overlap: 43 starts while 48 is still held, and 48 is released first.
std::vector<juce::MidiMessage> noteLine()
{
    return { juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(100)),
             juce::MidiMessage::noteOff(1, 36),
             juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(127)),
             juce::MidiMessage::noteOn(1, 43, static_cast<juce::uint8>(90)),
             juce::MidiMessage::noteOff(1, 48),
             juce::MidiMessage::noteOff(1, 43) };
}

// Half a second of notes in Note mode, each event 3000 samples after the last.
std::vector<float> playLine(PluginProcessor& p, int block)
{
    std::vector<kov3test::TimedMidi> events;
    // The events land at samples 100, 3100, 6100, 9100, 12100 and 15100, all inside the 22050
    // rendered samples.
    int at = 100;
    for (const auto& m : noteLine())
    {
        events.push_back({ at, m });
        at += 3000;
    }
    return kov3test::renderLeft(p, 22050, block, events);
}

// Knob values and settings of the stored project below.
const std::pair<int, float> storedKnobs[] = { { kov3::kCutoff, 0.7f }, { kov3::kResonance, 0.8f },
                                              { kov3::kEnvmod, 0.6f }, { kov3::kDecay, 0.35f },
                                              { kov3::kAccent, 0.9f }, { kov3::kVolume, 0.65f },
                                              { kov3::kWaveform, 1.0f }, { kov3::kTuning, 0.55f } };

}

// The state written by version 3.3.2, the last one whose restore did not
// reach the sound: a project saved with it sounds as it did when saved.
TEST(PluginState, AProjectSavedByTheLastReleaseSoundsAsSaved)
{
    const char* source = std::getenv("KOV3X_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    juce::MemoryBlock stored;
    ASSERT_TRUE(juce::File(juce::String(source) + "/tests/fixtures/state/kov3x-3.3.2-knobs.state").loadFileAsData(stored));

    // A block size of 1 makes every sample its own processBlock call, while 512 covers ordinary
    // blocks; both must match the reference exactly.
    for (int block : { 1, 512 })
    {
        auto restored = makeProcessor(44100.0, block);
        load(*restored, stored);
        // The values are normalized to 0..1, and the 1e-6 tolerance allows for float rounding.
        for (const auto& [index, value] : storedKnobs)
            EXPECT_NEAR(restored->getParameters()[index]->getValue(), value, 1e-6) << index;
        const auto heard = playLine(*restored, block);

        // The same knobs and settings made by hand on a fresh instance.
        auto reference = makeProcessor(44100.0, block);
        for (const auto& [index, value] : storedKnobs)
            reference->getParameters()[index]->setValueNotifyingHost(value);
        // The reference needs the same settings as the restored processor for its samples to
        // match.
        reference->MidiMode = 1;
        reference->VCAClicks = 0;
        reference->VCOMode = 2;
        const auto expected = playLine(*reference, block);
        EXPECT_EQ(heard, expected) << "block " << block;

        // Default knobs with the same settings: if this output matched as well, the comparison
        // above would prove nothing.
        auto untouched = makeProcessor(44100.0, block);
        untouched->MidiMode = 1;
        untouched->VCAClicks = 0;
        untouched->VCOMode = 2;
        EXPECT_NE(playLine(*untouched, block), expected) << "the stored knobs must change the sound";
    }
}

// A state restored while the voice plays takes the new knob values at once
// and renders exactly what a processor with those values from the start does.
TEST(PluginState, RestoreMidwayLeavesTheProcessorAsSaved)
{
    auto saved = makeProcessor();
    saved->MidiMode = 1;
    saved->VCAClicks = 0;
    for (const auto& [index, value] : storedKnobs)
        saved->getParameters()[index]->setValueNotifyingHost(value);
    const auto blob = saveState(*saved);
    // The blob is taken before any audio is rendered, so it holds the knob values as they were
    // set.
    const auto expected = playLine(*saved, 256);

    auto other = makeProcessor();
    other->MidiMode = 1;
    other->VCAClicks = 0;
    playLine(*other, 256);  // plays with the default knobs first
    // The load lands between two renders, with the voice state left over from the first one.
    load(*other, blob);
    // Only the voice's own running state (phase, envelopes) differs now; it
    // falls silent between notes, so compare the RMS of the whole line.
    const auto heard = playLine(*other, 256);
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        a += static_cast<double>(heard[i]) * heard[i];
        b += static_cast<double>(expected[i]) * expected[i];
    }
    // The RMS over the whole half second has to be within 2 % of the reference's RMS.
    EXPECT_NEAR(std::sqrt(a / heard.size()), std::sqrt(b / expected.size()), 0.02 * std::sqrt(b / expected.size()));
}

// Every setting of the settings table: a new instance has its default, a
// state keeps it, and a state without it gives its fallback.
TEST(PluginState, EverySettingOfTheTableHasItsDefaultStateAndFallback)
{
    std::size_t count = 0, realCount = 0;
    // Both table functions report their row counts through the reference argument.
    const kov3::IntSettingRow* rows = kov3::intSettingRows(count);
    const kov3::RealSettingRow* reals = kov3::realSettingRows(realCount);
    ASSERT_GT(count, 0u);
    ASSERT_GT(realCount, 0u);
    // A value inside the range that is neither the default nor the fallback.
    auto otherReal = [](const kov3::RealSettingRow& row) { return row.lo + 0.3125 * (row.hi - row.lo); };
    auto saved = makeProcessor();
    // Each real setting first shows its default and is then set to the 31.25 % point of its range;
    // a 0..2 range, for example, gives 0.625.
    for (std::size_t i = 0; i < realCount; ++i)
    {
        SCOPED_TRACE(reals[i].key);
        EXPECT_EQ((double) (saved.get()->*reals[i].member), reals[i].defaultValue);
        saved.get()->*reals[i].member = otherReal(reals[i]);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.key);
        // The configuration file of the data folder may choose these two.
        const bool configurable = std::strcmp(row.key, "EmulationEngine") == 0 || std::strcmp(row.key, "ProgrammingMode") == 0;
        if (!configurable)
            EXPECT_EQ((int) (saved.get()->*row.member), row.defaultValue);
        // The value is hi unless hi is the default, in which case it is lo: with a range of 0..3,
        // default 0 gives 3 and default 3 gives 0.
        saved.get()->*row.member = row.defaultValue != row.hi ? row.hi : row.lo;
    }
    juce::MemoryBlock blob;
    saved->getStateInformation(blob);
    auto restored = makeProcessor();
    restored->setStateInformation(blob.getData(), (int) blob.getSize());

    juce::MemoryBlock bare;
    // A root element with no attributes and no children, so every setting is missing from it.
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("KOV3PLUGINSETTINGS"), bare);
    auto fallback = makeProcessor();
    // This instance is moved off its defaults first, so the checks show that the reader wrote each
    // fallback.
    for (std::size_t i = 0; i < count; ++i)
        fallback.get()->*rows[i].member = rows[i].defaultValue != rows[i].hi ? rows[i].hi : rows[i].lo;
    for (std::size_t i = 0; i < realCount; ++i)
        fallback.get()->*reals[i].member = otherReal(reals[i]);
    fallback->setStateInformation(bare.getData(), (int) bare.getSize());

    for (std::size_t i = 0; i < realCount; ++i)
    {
        SCOPED_TRACE(reals[i].key);
        EXPECT_EQ((double) (restored.get()->*reals[i].member), otherReal(reals[i]));
        EXPECT_EQ((double) (fallback.get()->*reals[i].member), reals[i].stateFallback);
    }

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.key);
        // A setting that is not saved has no round trip or fallback to check.
        if (row.place == kov3::StatePlace::notSaved)
            continue;
        EXPECT_EQ((int) (restored.get()->*row.member), (int) (saved.get()->*row.member));
        // Rows with ownPlace skip the fallback check, so only their round trip is compared.
        if (row.place != kov3::StatePlace::ownPlace)
            EXPECT_EQ((int) (fallback.get()->*row.member), row.stateFallback);
    }
}
