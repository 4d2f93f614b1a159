// The program list a host offers: "Default" and the factory lines. Choosing
// a line is loading its file from the option menu's pattern list, with the
// same undo entry; choosing "Default" brings a fresh instance's sound back.
#include "tests/processor/TestHelpers.h"
#include "processor/Programs.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>

namespace {

juce::File factoryFolder()
{
    const char* src = std::getenv("KOV3X_SOURCE_DIR");
    return juce::File(src != nullptr ? src : ".").getChildFile("data/patterns/factory");
}

juce::Array<juce::File> factoryLines()
{
    auto files = factoryFolder().findChildFiles(juce::File::findFiles, false, "*.pat");
    files.sort();
    return files;
}

juce::MemoryBlock stateOf(PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

// Hosts choose programs on their message thread; this test's thread is it.
struct OnMessageThread
{
    juce::ScopedJuceInitialiser_GUI gui;
    OnMessageThread() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
};

struct ScratchFolder
{
    const juce::File path = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                .getNonexistentChildFile("kov3x-programs", {}, false);
    ~ScratchFolder() { path.deleteRecursively(); }
};

// The state as text without the host's program number.
juce::String withoutProgram(const juce::MemoryBlock& state)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr)
        return {};
    xml->removeAttribute("Program");
    return xml->toString();
}

// Four seconds of the current pattern under a rolling host transport.
std::vector<float> play(PluginProcessor& p)
{
    p.synth->random.seed(11);
    kov3::SimulatedTransport transport(120.0, 44100.0);  // the setting Tempo follows a host: kept at its default
    p.setPlayHead(&transport);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < 44100 * 4; pos += 512)
    {
        transport.samplePosition = pos;
        buffer.clear();
        midi.clear();
        p.processBlock(buffer, midi);
        for (int i = 0; i < 512; ++i)
            out.push_back(buffer.getSample(0, i));
    }
    p.setPlayHead(nullptr);
    return out;
}

// An instance someone has worked with: pattern 5 selected, knobs moved,
// and its pattern folder the copy of the factory set the menu lists.
std::unique_ptr<PluginProcessor> workedOn(const juce::File& patternFolder)
{
    auto p = kov3test::makeProcessor();
    p->patternFolder = patternFolder;
    p->selectPattern(5);
    p->parameters.getParameter("kParameterCutoff")->setValueNotifyingHost(0.2f);
    p->parameters.getParameter("kParameterDrive")->setValueNotifyingHost(0.7f);
    return p;
}

}

TEST(Programs, AreDefaultThenTheFactoryLinesByFileName)
{
    const OnMessageThread messageThread;
    auto p = kov3test::makeProcessor();
    const auto lines = factoryLines();
    ASSERT_FALSE(lines.isEmpty());
    ASSERT_EQ(p->getNumPrograms(), 1 + lines.size());
    EXPECT_EQ(p->getProgramName(0), "Default");
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(p->getProgramName(i + 1), lines[i].getFileNameWithoutExtension()) << i;
    EXPECT_EQ(p->getProgramName(20), "");
    EXPECT_EQ(p->getProgramName(-1), "");
    // A fresh instance is the Default program and sounds like it.
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(p->parameters.getParameter("kParameterCutoff")->getValue(), 0.0f);
}

TEST(Programs, ChoosingALineIsLoadingItsFileFromTheMenu)
{
    const OnMessageThread messageThread;
    const ScratchFolder folder;
    ASSERT_TRUE(factoryFolder().copyDirectoryTo(folder.path));
    const auto soundBefore = play(*workedOn(folder.path));
    for (const int program : { 1, 7, 19 })
    {
        SCOPED_TRACE(program);
        auto viaHost = workedOn(folder.path);
        auto viaMenu = workedOn(folder.path);
        const auto before = stateOf(*viaHost);

        viaHost->setCurrentProgram(program);
        // What the menu's pattern list item does with the file.
        const auto file = folder.path.getChildFile(viaHost->getProgramName(program) + ".pat");
        ASSERT_TRUE(file.existsAsFile());
        auto& proc = *viaMenu;
        proc.edits.editOnMessageThread("Load Pattern", [&proc, file] { proc.loadPatch(proc.synth->currentPattern, file); },
                                       true);

        EXPECT_EQ(viaHost->getCurrentProgram(), program);
        EXPECT_EQ(viaHost->synth->currentPattern, 5) << "the line goes into the current slot";
        EXPECT_EQ(stateOf(*viaHost), stateOf(*viaMenu));
        EXPECT_EQ(viaHost->edits.undoName(), viaMenu->edits.undoName());
        const auto chosen = play(*viaHost);
        EXPECT_TRUE(chosen == play(*viaMenu)) << "the two renders differ";
        EXPECT_FALSE(chosen == soundBefore) << "the line did not change the sound";

        // Undo puts the sound and the pattern back as they were; the host
        // keeps showing the program last chosen.
        ASSERT_TRUE(viaHost->edits.undo());
        EXPECT_EQ(withoutProgram(stateOf(*viaHost)), withoutProgram(before));
        EXPECT_EQ(viaHost->getCurrentProgram(), program);
    }
}

TEST(Programs, AnEditedOrDeletedFileInThePatternFolderDoesNotChangeTheProgram)
{
    const OnMessageThread messageThread;
    const ScratchFolder scratch;
    const auto& folder = scratch.path;
    ASSERT_TRUE(factoryFolder().copyDirectoryTo(folder));
    auto pristine = workedOn(folder);
    pristine->setCurrentProgram(3);

    const auto name = pristine->getProgramName(3);
    folder.getChildFile(name + ".pat").replaceWithText("0\n0 0 0 0 0 1\n");
    folder.getChildFile(name + ".param").deleteFile();
    auto afterEdit = workedOn(folder);
    afterEdit->setCurrentProgram(3);
    EXPECT_EQ(stateOf(*afterEdit), stateOf(*pristine));
}

TEST(Programs, DefaultBringsAFreshInstancesSoundAndPatternBack)
{
    const OnMessageThread messageThread;
    auto fresh = kov3test::makeProcessor();
    auto p = kov3test::makeProcessor();
    p->setCurrentProgram(4);
    ASSERT_NE(stateOf(*p), stateOf(*fresh));
    p->setCurrentProgram(0);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_EQ(stateOf(*p), stateOf(*fresh));
    EXPECT_EQ(play(*p), play(*fresh));
}

TEST(Programs, OutOfRangeChoicesChangeNothing)
{
    const OnMessageThread messageThread;
    auto p = kov3test::makeProcessor();
    const auto before = stateOf(*p);
    for (const int program : { -1, 20, 1 << 30 })
        p->setCurrentProgram(program);
    EXPECT_EQ(stateOf(*p), before);
    EXPECT_EQ(p->getCurrentProgram(), 0);
    EXPECT_FALSE(p->edits.canUndo());
}

// An LV2 host restores a program preset from a thread of its own: the
// choice is the host's at once and loads on the message thread.
TEST(Programs, AChoiceFromAnotherThreadLoadsOnTheMessageThread)
{
    const OnMessageThread messageThread;
    auto reference = kov3test::makeProcessor();
    reference->setCurrentProgram(2);
    auto p = kov3test::makeProcessor();
    std::thread host([&] { p->setCurrentProgram(2); });
    host.join();
    EXPECT_EQ(p->getCurrentProgram(), 2);
    p->handleDeferredWork();
    EXPECT_EQ(stateOf(*p), stateOf(*reference));
    EXPECT_EQ(p->pendingProgram.load(), -1);
}
