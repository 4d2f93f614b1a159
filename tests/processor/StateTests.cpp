#include "tests/processor/TestHelpers.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

using kov3test::makeProcessor;

namespace {

juce::MemoryBlock saveState(PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// A state blob holding the given root element.
juce::MemoryBlock blobOf(const juce::String& xmlText)
{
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
    std::srand(5);
    for (int slot = 0; slot < 128; ++slot)
    {
        auto& pattern = p.synth->patterns[slot];
        for (int i = 0; i < 64; ++i)
            pattern.steps[i] = static_cast<std::uint16_t>(std::rand() & 0x1fff);
        pattern.setLength(1 + slot % 64);
        pattern.setShuffle((slot * 37) & 0xff);
        pattern.setTriplet(slot % 3 == 0);
        p.patternNames[slot] = slot % 2 ? juce::String("/tmp/p") + juce::String(slot) + ".pat" : juce::String();
    }
    for (int k = 0; k < 128; ++k)
    {
        p.midiCCMap[k] = (k * 7) % 25 - 1;
        p.midiKeyMap[k] = (k * 3) % 40 - 1;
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
              EXPECT_EQ(p.midiCCMap[7], -1);
              EXPECT_EQ(p.midiCCMap[1], 3);
          } },
        { "<KOV3PLUGINSETTINGS><midicc><midicc9 controller=\"4\"/></midicc></KOV3PLUGINSETTINGS>",
          [](PluginProcessor& p) { EXPECT_EQ(p.midiCCMap[9], 4); } },
        { "<KOV3PLUGINSETTINGS Parameter40=\"0.25\" Cutoff=\"0.75\"/>",
          [](PluginProcessor& p) {
              EXPECT_EQ(p.legacyValues[40], 0.25);
              EXPECT_EQ(p.legacyValues[1], 0.75);
              EXPECT_EQ(p.legacyValues[16], 0.5);
          } },
    };
    for (const auto& c : cases)
    {
        auto p = makeProcessor();
        p->midiCCMap[7] = 12;
        p->synth->patterns[3].steps[2] = 0x2000; // a tie bit, kept by the reader
        load(*p, blobOf(c.xml));
        SCOPED_TRACE(c.xml);
        c.check(*p);
    }
}

TEST(PluginState, MissingTuningNoteKeepsItsFrequency)
{
    auto p = makeProcessor();
    const double before = p->tuningFrequencies[60];
    load(*p, blobOf("<KOV3PLUGINSETTINGS><TuningTable note69=\"432\"/></KOV3PLUGINSETTINGS>"));
    EXPECT_EQ(p->tuningFrequencies[69], 432.0);
    EXPECT_EQ(p->tuningFrequencies[60], before);
    EXPECT_EQ(p->synth->tuningTable[60], before);
}

TEST(PluginState, InvalidBlobsChangeNothing)
{
    auto p = makeProcessor();
    scramble(*p);
    const auto before = saveState(*p);

    auto valid = blobOf("<KOV3PLUGINSETTINGS CurrentPattern=\"3\" MidiMode=\"0\"/>");
    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back(valid.getData(), 8);                       // too short
    auto wrongMagic = valid;
    static_cast<char*>(wrongMagic.getData())[0] = 'X';
    bad.push_back(wrongMagic);
    auto zeroLength = valid;
    std::memset(static_cast<char*>(zeroLength.getData()) + 4, 0, 4);
    bad.push_back(zeroLength);
    auto negativeLength = valid;
    std::memset(static_cast<char*>(negativeLength.getData()) + 4, 0xff, 4);
    bad.push_back(negativeLength);
    bad.push_back(blobOf("<OTHERROOT CurrentPattern=\"3\"/>"));
    const char garbage[] = "VC2!\x10\0\0\0<<<not xml at all";
    bad.emplace_back(garbage, sizeof garbage);
    // A multi-byte sequence cut off by the end of the text.
    const char cut[] = "VC2!\x0b\0\0\0<K\xca\xca\xca\xca\xca\xca\xca\xca\xca";
    bad.emplace_back(cut, sizeof cut - 1);

    for (const auto& blob : bad)
    {
        load(*p, blob);
        EXPECT_EQ(saveState(*p), before);
    }
    p->setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(*p), before);
}

TEST(PluginState, RestoredProcessorRendersTheSameAudio)
{
    auto a = makeProcessor(44100.0, 256);
    a->VCAClicks = 0;
    a->MidiMode = 1;
    a->getParameters()[kov3::kCutoff]->setValue(0.6f);
    a->getParameters()[kov3::kResonance]->setValue(0.8f);
    a->getParameters()[kov3::kAccent]->setValue(1.0f);
    auto b = makeProcessor(44100.0, 256);
    load(*b, saveState(*a));
    const std::vector<kov3test::TimedMidi> notes { { 10, juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(110)) },
                                                   { 9000, juce::MidiMessage::noteOff(1, 36) } };
    EXPECT_EQ(kov3test::renderLeft(*a, 20000, 256, notes), kov3test::renderLeft(*b, 20000, 256, notes));
}

TEST(SettingsFiles, ConfigurationIsReadFromTheDataFolderAtConstruction)
{
    const juce::File home = juce::File::createTempFile("kov3x-data");
    const juce::File folder = home.getChildFile("Quorvane").getChildFile("KOV3x");
    folder.createDirectory();
    folder.getChildFile("Config.ini").replaceWithText("; test configuration\nEmulationEngine = 4\nLockToPresetLengths = 1\n");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_DATA_HOME", home.getFullPathName().toRawUTF8(), 1);
    {
        auto p = makeProcessor();
        EXPECT_EQ(std::string(p->dataFolder), (folder.getFullPathName() + "/").toStdString());
        EXPECT_EQ(p->EmulationEngine, 4);
        EXPECT_EQ(p->LockToPresetLengths, 1);
        EXPECT_EQ(p->ProgrammingMode, 0);
    }
    if (old != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    home.deleteRecursively();
    // Without a configuration file the defaults stand.
    auto q = makeProcessor();
    EXPECT_EQ(q->EmulationEngine, 2);
}
