// The program list: "Default" and the factory lines, and how the processor
// loads one of them into the current slot.
#include "processor/Programs.h"
#include "processor/PluginProcessor.h"
#include <stdlib.h>
#include <string>
#include "processor/ParameterTable.h"
#include <cstring>
#include <vector>

namespace kov3 {

namespace {
constexpr const char* defaultProgramName = "Default";

bool endsWith(const char* text, const char* tail)
{
    const std::size_t n = std::strlen(text), t = std::strlen(tail);
    return n >= t && std::strcmp(text + n - t, tail) == 0;
}

// The factory set's ".pat" files in name order (the table is sorted).
const std::vector<const FactoryFile*>& factoryLines()
{
    static const std::vector<const FactoryFile*> lines = [] {
        std::vector<const FactoryFile*> found;
        for (const FactoryFile* f = factoryPatternFiles(); f->name != nullptr; ++f)
            if (endsWith(f->name, ".pat"))
                found.push_back(f);
        return found;
    }();
    return lines;
}

const FactoryFile* findFile(const juce::String& name)
{
    for (const FactoryFile* f = factoryPatternFiles(); f->name != nullptr; ++f)
        if (name == f->name)
            return f;
    return nullptr;
}
}

int programCount() { return 1 + static_cast<int>(factoryLines().size()); }

juce::String programName(int index)
{
    if (index == 0)
        return defaultProgramName;
    if (index < 1 || index >= programCount())
        return {};
    return juce::String(factoryLines()[static_cast<std::size_t>(index - 1)]->name).dropLastCharacters(4);
}

bool programFiles(int index, const FactoryFile*& pattern, const FactoryFile*& companion)
{
    if (index < 1 || index >= programCount())
        return false;
    pattern = factoryLines()[static_cast<std::size_t>(index - 1)];
    companion = findFile(programName(index) + ".param");
    return true;
}

int programOfFile(const juce::File& patternFile)
{
    const auto sameBytes = [](const juce::File& file, const FactoryFile* carried) {
        if (carried == nullptr)
            return !file.exists();
        juce::MemoryBlock bytes;
        const auto size = static_cast<size_t>(carried->end - carried->begin);
        return file.getSize() == static_cast<juce::int64>(size) && file.loadFileAsData(bytes)
               && std::memcmp(bytes.getData(), carried->begin, size) == 0;
    };
    for (int index = 1; index < programCount(); ++index)
    {
        if (patternFile.getFileNameWithoutExtension() != programName(index) || patternFile.getFileExtension() != ".pat")
            continue;
        const FactoryFile* pattern = nullptr;
        const FactoryFile* companion = nullptr;
        programFiles(index, pattern, companion);
        return sameBytes(patternFile, pattern) && sameBytes(patternFile.withFileExtension(".param"), companion) ? index : -1;
    }
    return -1;
}

}

using namespace kov3;

int PluginProcessor::getNumPrograms() { return programCount(); }

int PluginProcessor::getCurrentProgram()
{
    // A choice still waiting for the message thread is already the host's.
    const int pending = pendingProgram.load();
    return pending >= 0 ? pending : currentProgram.load();
}

const juce::String PluginProcessor::getProgramName(int index) { return programName(index); }

void PluginProcessor::changeProgramName(int, const juce::String&) {}

void PluginProcessor::setCurrentProgram(int index)
{
    if (index < 0 || index >= programCount())
        return;
    // Hosts may choose a program from a thread of their own (an LV2 host
    // restoring a preset); the load reads files and allocates, so it runs
    // on the message thread, at the next timer tick.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        pendingProgram = index;
        return;
    }
    pendingProgram = -1;
    loadProgram(index);
}

void PluginProcessor::loadProgram(int index)
{
    // Named as the menu's load of the same file, which it is.
    edits.editOnMessageThread("Load Pattern", [this, index] { applyProgram(index); }, true);
}

void PluginProcessor::restoreProgram(int index)
{
    pendingProgram = -1;
    currentProgram = index >= 0 && index < programCount() ? index : 0;
}

void PluginProcessor::applyProgram(int index)
{
    const int slot = juce::jlimit(0, 127, static_cast<int>(synth->currentPattern));
    const FactoryFile* pattern = nullptr;
    const FactoryFile* companion = nullptr;
    if (programFiles(index, pattern, companion))
    {
        // The line is loaded the way the menu loads its file, from a copy of
        // the two files as the program carries them, so an edited or deleted
        // file in the pattern folder does not change the program.
        // A fresh private folder (mkdtemp), never a name a link planted in
        // the shared temporary folder could redirect.
        std::string made = (juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName()
                            + "/kov3x-program-XXXXXX").toStdString();
        if (::mkdtemp(made.data()) == nullptr)
            return;
        const juce::File folder(juce::String::fromUTF8(made.c_str()));
        const auto name = programName(index);
        const auto file = folder.getChildFile(name + ".pat");
        bool written = file.replaceWithData(pattern->begin, static_cast<size_t>(pattern->end - pattern->begin));
        if (written && companion != nullptr)
            written = folder.getChildFile(name + ".param")
                          .replaceWithData(companion->begin, static_cast<size_t>(companion->end - companion->begin));
        if (written)
            loadPatch(slot, file);
        folder.deleteRecursively();
        if (!written)
            return;
        // Named as the same line in the pattern folder, where Save offers to put it.
        patternNames[slot] = patternFolder.getChildFile(name + ".pat").getFullPathName();
    }
    else if (index == 0)
    {
        for (int i = 0; i < kNumParameters; ++i)
            if (auto* p = getParameters()[i])
                p->setValueNotifyingHost(i == kPregain ? 0.0f : parameterTable[i].defaultValue);
        Ver303Pattern fresh;
        fresh.clearToDefault();
        handOver.apply([&] { synth->patterns[slot] = fresh; });
        patternNames[slot] = {};
        settleKnobsPending = true;
    }
    else
        return;
    currentProgram = index;
    updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true).withParameterInfoChanged(false));
    noteChange();
}
