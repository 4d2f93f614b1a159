// The saved plug-in state: one XML document inside JUCE's binary XML blob.
// Reading is tolerant — every attribute has a default and older layouts are
// still accepted — and a blob that is not a state of ours changes nothing.
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "files/XmlGuard.h"
#include <cmath>
#include <cstdio>
#include <charconv>
#include <string>
#include <cstring>
#include <iterator>
#include <memory>
#include <limits>

using namespace kov3;

namespace {

const char* const rootName = "KOV3PLUGINSETTINGS";

// The settings the state keeps in groups, from the settings table.
bool savedInGroup(StatePlace place)
{
    return place != StatePlace::notSaved && place != StatePlace::ownPlace;
}

// Element names are matched without regard to letter case.
const juce::XmlElement* findChild(const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase(name))
            return child;
    return nullptr;
}

// Reals are written as the shortest text that reads back to the same double
// and read with a correctly rounded parser, both independent of the host's
// locale, so a state saved and restored any number of times keeps every
// value bit for bit.
juce::String realText(double v)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, v);
    *result.ptr = '\0';
    return text;
}

void setReal(juce::XmlElement& e, const juce::String& name, double v)
{
    e.setAttribute(name, realText(v));
}

// Text that is not a number reads as the fallback, like a missing attribute.
double getReal(const juce::XmlElement& e, const juce::String& name, double fallback)
{
    if (!e.hasAttribute(name))
        return fallback;
    const std::string text = e.getStringAttribute(name).trimStart().toStdString();
    const char* begin = text.c_str();
    if (*begin == '+')
        ++begin;
    double v = 0.0;
    if (std::from_chars(begin, text.c_str() + text.size(), v).ec != std::errc())
        return fallback;
    return v;
}

// Every value a state brings back is checked against what it may hold: a
// project is outside input, and an engine of 99, a tempo of infinity or a
// NaN view index would leave the voice silent or the program undefined.
// A value outside its range takes the fallback, as if the state lacked it,
// and is counted, so the user hears of a damaged project once.
struct CheckedReader
{
    int repairs = 0;

    double real(const juce::XmlElement& e, const juce::String& name, double lo, double hi, double fallback)
    {
        const double v = getReal(e, name, fallback);
        if (v >= lo && v <= hi)
            return v;
        ++repairs;
        return fallback;
    }

    // Whole numbers as older states wrote them ("%d"); a fraction is cut as
    // the integer reader always did.
    int whole(const juce::XmlElement& e, const juce::String& name, int lo, int hi, int fallback)
    {
        return static_cast<int>(real(e, name, lo, hi, fallback));
    }
};

void writeSettings(const PluginProcessor& p, juce::XmlElement& root, StatePlace place)
{
    std::size_t count = 0;
    const IntSettingRow* rows = intSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].place == place)
            root.setAttribute(rows[i].key, (p.*(rows[i].member)).load());
    const RealSettingRow* reals = realSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        if (reals[i].place == place)
            setReal(root, reals[i].key, p.*(reals[i].member));
}

// The pattern chain as the root attribute "PatternChain": slot numbers
// separated by spaces. Reading keeps at most the chain's capacity, clamps
// numbers to the bank and skips anything that is not a whole number, and
// stops there: a damaged attribute of any size costs one pass at most.
juce::String chainText(const CommonSequencer& seq)
{
    juce::String text;
    for (int i = 0; i < seq.chainCount(); ++i)
    {
        if (i > 0)
            text << ' ';
        text << seq.chainSlot(i);
    }
    return text;
}

int parseChain(const juce::String& text, int (&slots)[CommonSequencer::maxChainLength])
{
    int count = 0;
    auto p = text.getCharPointer();
    while (count < CommonSequencer::maxChainLength)
    {
        while (!p.isEmpty() && juce::CharacterFunctions::isWhitespace(*p))
            ++p;
        if (p.isEmpty())
            break;
        bool negative = false;
        if (*p == '-' || *p == '+')
        {
            negative = *p == '-';
            ++p;
        }
        bool digits = false, valid = true;
        int value = 0;
        for (; !p.isEmpty() && !juce::CharacterFunctions::isWhitespace(*p); ++p)
        {
            if (!juce::CharacterFunctions::isDigit(*p))
            {
                valid = false;
                continue;
            }
            digits = true;
            // Beyond the bank, more digits change nothing.
            value = std::min(value * 10 + static_cast<int>(*p - '0'), 1000);
        }
        if (valid && digits)
            slots[count++] = juce::jlimit(0, CommonSequencer::bankSize - 1, negative ? -value : value);
    }
    return count;
}

struct RandomField { const char* name; Relaxed<int> AdvancedRandom_s::*member; int lo, hi; };
constexpr int anyInt = std::numeric_limits<int>::max();
constexpr double anyReal = std::numeric_limits<double>::max();
const RandomField randomFields[] = {
    { "patLength", &AdvancedRandom_s::patLength, 1, 64 }, { "upperRange", &AdvancedRandom_s::upperRange, 0, 1 },
    { "lowerRange", &AdvancedRandom_s::lowerRange, 0, 1 }, { "upperRange2", &AdvancedRandom_s::upperRange2, 0, 1 },
    { "lowerRange2", &AdvancedRandom_s::lowerRange2, 0, 1 }, { "noteDensity", &AdvancedRandom_s::noteDensity, 0, 100 },
    { "gateDensity", &AdvancedRandom_s::gateDensity, 0, 100 }, { "slideDensity", &AdvancedRandom_s::slideDensity, 0, 100 },
    { "accentDensity", &AdvancedRandom_s::accentDensity, 0, 100 }, { "fixedScale", &AdvancedRandom_s::fixedScale, 0, 1 },
    { "randomizeNote", &AdvancedRandom_s::randomizeNote, 0, 1 }, { "randomizeGate", &AdvancedRandom_s::randomizeGate, 0, 1 },
    { "randomizeSlide", &AdvancedRandom_s::randomizeSlide, 0, 1 }, { "randomizeAccent", &AdvancedRandom_s::randomizeAccent, 0, 1 },
    { "root", &AdvancedRandom_s::root, 0, 11 }, { "mode", &AdvancedRandom_s::mode, 0, anyInt },
    { "seed", &AdvancedRandom_s::seed, -anyInt, anyInt }, { "apply", &AdvancedRandom_s::apply, 0, 1 },
};

// What a learned controller or key may be bound to: nothing (-1), or one of
// the learn targets (parameters, pattern length and randomizer controls,
// key-style operations), all below 300. A target no control answers to
// does nothing, so only values outside that space are refused.
bool validControllerTarget(int v)
{
    return v >= -1 && v < 300;
}
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement root(rootName);
    root.setAttribute("uiWidth", uiWidth);
    root.setAttribute("uiHeight", uiHeight);
    root.setAttribute("LastSkinName", LastSkinName);
    writeSettings(*this, root, StatePlace::beforePattern);
    root.setAttribute("CurrentPattern", synth->currentPattern);
    // Written only for a chain, so a project without one saves as before.
    if (synth->chainCount() > 0)
        root.setAttribute("PatternChain", chainText(*synth));
    root.setAttribute("SelectedView", SelectedView);
    writeSettings(*this, root, StatePlace::afterView);
    writeSettings(*this, root, StatePlace::trims);
    // Older readers take these knobs from the root; the values are the ones
    // a state carried in (the parameters themselves are saved below).
    for (int i : { kVCFTrim, kBassBoost, kTrebleBoost, kPregain })
        setReal(root, parameterTable[i].stateKey, legacyValues[i]);
    writeSettings(*this, root, StatePlace::engine);
    writeSettings(*this, root, StatePlace::afterEngine);
    root.setAttribute("AudioFilename", AudioFilename);
    setReal(root, "WaveLeftMarkerPos", wavePlayer.WaveLeftMarkerPos);
    setReal(root, "WaveRightMarkerPos", wavePlayer.WaveRightMarkerPos);
    root.setAttribute("PlayWaveBuffer", wavePlayer.PlayWaveBuffer.load());

    auto* params = root.createNewChildElement("Parameters");
    for (int i = 0; i < kNumParameters; ++i)
        setReal(*params, parameterTable[i].id, static_cast<double>(getParameters()[i]->getValue()));

    for (int slot = 0; slot < 128; ++slot)
    {
        const Ver303Pattern& pattern = synth->patterns[slot];
        auto* e = root.createNewChildElement("kov3pattern" + juce::String(slot));
        e->setAttribute("triplet", pattern.triplet() ? 1 : 0);
        e->setAttribute("length", pattern.length());
        e->setAttribute("shuffle", pattern.shuffle());
        for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        {
            const std::uint16_t w = pattern.steps[i];
            auto* step = e->createNewChildElement("step" + juce::String(i));
            step->setAttribute("pitch", static_cast<int>(static_cast<std::int8_t>(w & StepBits::pitchMask)));
            step->setAttribute("gate", (w & StepBits::gate) ? 1 : 0);
            step->setAttribute("down", (w & StepBits::down) ? 1 : 0);
            step->setAttribute("up", (w & StepBits::up) ? 1 : 0);
            step->setAttribute("accent", (w & StepBits::accent) ? 1 : 0);
            step->setAttribute("slide", (w & StepBits::slide) ? 1 : 0);
        }
    }

    auto* ccMap = root.createNewChildElement("MidiCCMap");
    for (int k = 0; k < 128; ++k)
        ccMap->setAttribute("cc" + juce::String(k), midiCCMap[k]);
    auto* keyMap = root.createNewChildElement("MidiKeyMap");
    for (int k = 0; k < 128; ++k)
        keyMap->setAttribute("key" + juce::String(k), midiKeyMap[k]);
    auto* tuningTableElement = root.createNewChildElement("TuningTable");
    for (int k = 0; k < 128; ++k)
        setReal(*tuningTableElement, "note" + juce::String(k), tuningFrequencies[k]);

    auto* random = root.createNewChildElement("AdvancedRandom");
    for (const auto& f : randomFields)
        random->setAttribute(f.name, (randomizerSettings.*(f.member)).load());
    int scale = 0;
    for (int i = 0; i < 12; ++i)
        if (randomizerSettings.scale[i])
            scale |= 1 << (12 - i);
    random->setAttribute("scale", scale);

    auto* names = root.createNewChildElement("PatternNames");
    for (int k = 0; k < 128; ++k)
        names->setAttribute("PatternName" + juce::String(k), patternNames[k]);
    // A reopened project shows the host the program it was saved with.
    root.setAttribute("Program", currentProgram.load());

    copyXmlToBinary(root, destData);
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The blob: more than 8 bytes, the magic, a positive stored length (cut
    // to the bytes present), then the text. The text must be valid UTF-8
    // before it reaches the XML parser, which reads past the end of a
    // truncated multi-byte sequence.
    if (data == nullptr || sizeInBytes <= 8)
        return;
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356)
        return;
    const int storedLength = static_cast<int>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (storedLength <= 0)
        return;
    const int textLength = std::min(storedLength, sizeInBytes - 8);
    if (!juce::CharPointer_UTF8::isValidString(bytes + 8, textLength))
        return;
    // Three levels are all a state ever nests; the room above that is for a
    // later version's additions, still far below what any host thread's
    // stack can take in the parser.
    if (kov3::checkXmlShape(bytes + 8, static_cast<std::size_t>(textLength), maxStateNesting) != kov3::XmlShape::fine)
        return;
    const std::unique_ptr<juce::XmlElement> xml = juce::parseXML(juce::String::fromUTF8(bytes + 8, textLength));
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(rootName))
        return;
    const juce::XmlElement& root = *xml;

    // Everything is read into plain records here, on the calling thread,
    // and lands in the engine in one piece through the hand-over below.
    struct Restored
    {
        int settings[32];  // by row of the settings table
        double reals[8];   // by row of the real settings
        int currentPattern;
        int chain[CommonSequencer::maxChainLength];
        int chainCount;
        Ver303Pattern bank[CommonSequencer::bankSize];
        bool slotPresent[CommonSequencer::bankSize];
        int ccMap[128], keyMap[128];
        double tuning[128];
        AdvancedRandom_s random;
    };
    auto restored = std::make_unique<Restored>();
    Restored& r = *restored;
    CheckedReader checked;

    uiWidth = root.getIntAttribute("uiWidth", uiWidth);
    uiHeight = root.getIntAttribute("uiHeight", uiHeight);
    LastSkinName = root.getStringAttribute("LastSkinName", LastSkinName);

    // Older states kept the knobs as root attributes, by the table's keys.
    for (int i = 0; i < kNumParameters; ++i)
        if (const char* key = parameterTable[i].stateKey)
            legacyValues[i] = checked.real(root, key, -anyReal, anyReal, parameterTable[i].stateFallback);
    for (int i = 0; i < 256; ++i)
        legacyValues[i] = checked.real(root, "Parameter" + juce::String(i), -anyReal, anyReal, legacyValues[i]);

    if (const auto* params = findChild(root, "Parameters"))
        for (int i = 0; i < kNumParameters; ++i)
        {
            // Normalised values only: a value just outside (a rounding of
            // another program's) is held to the range, NaN and infinity
            // take the fallback.
            const double fallback = parameterTable[i].parametersFallback;
            double v = checked.real(*params, parameterTable[i].id, -anyReal, anyReal, fallback);
            v = juce::jlimit(0.0, 1.0, v);
            // Notifying keeps the values the audio thread reads (and the
            // host's display) in step with the parameter itself.
            getParameters()[i]->setValueNotifyingHost(static_cast<float>(v));
        }

    std::size_t settingCount = 0;
    const IntSettingRow* settingRows = intSettingRows(settingCount);
    jassert(settingCount <= std::size(r.settings));
    settingCount = std::min(settingCount, std::size(r.settings));
    for (std::size_t i = 0; i < settingCount; ++i)
        if (savedInGroup(settingRows[i].place))
            r.settings[i] = checked.whole(root, settingRows[i].key, settingRows[i].lo, settingRows[i].hi,
                                         settingRows[i].stateFallback);
    std::size_t realCount = 0;
    const RealSettingRow* realRows = realSettingRows(realCount);
    jassert(realCount <= std::size(r.reals));
    realCount = std::min(realCount, std::size(r.reals));
    for (std::size_t i = 0; i < realCount; ++i)
        if (savedInGroup(realRows[i].place))
            r.reals[i] = checked.real(root, realRows[i].key, realRows[i].lo, realRows[i].hi, realRows[i].stateFallback);
    const double current = getReal(root, "CurrentPattern", 0.0);
    r.currentPattern = std::isnan(current) ? 0 : static_cast<int>(juce::jlimit(0.0, CommonSequencer::bankSize - 1.0, current));
    // A state from before chains has none.
    r.chainCount = parseChain(root.getStringAttribute("PatternChain"), r.chain);
    SelectedView = checked.whole(root, "SelectedView", -1, 4, 0);
    const double vcfTrim = checked.real(root, "VCFTrim", -anyReal, anyReal, 0.5);

    // The recording comes back with the project; a file that is gone leaves
    // the player empty and the name stored.
    AudioFilename = root.getStringAttribute("AudioFilename", {});
    if (AudioFilename.isNotEmpty() && juce::File::isAbsolutePath(AudioFilename)
        && juce::File(AudioFilename).existsAsFile())
        loadFileIntoTransport(juce::File(AudioFilename));
    wavePlayer.WaveLeftMarkerPos = checked.real(root, "WaveLeftMarkerPos", 0.0, 1.0, 0.0);
    wavePlayer.WaveRightMarkerPos = checked.real(root, "WaveRightMarkerPos", 0.0, 1.0, 1.0);
    wavePlayer.PlayWaveBuffer = checked.whole(root, "PlayWaveBuffer", 0, 1, 0);

    legacyValues[kVCFTrim] = vcfTrim;

    for (int slot = 0; slot < CommonSequencer::bankSize; ++slot)
    {
        const auto* e = findChild(root, "kov3pattern" + juce::String(slot));
        r.slotPresent[slot] = e != nullptr;
        if (e == nullptr)
            continue;
        // Steps the state leaves out keep what the slot holds now.
        Ver303Pattern& pattern = r.bank[slot];
        pattern = synth->patterns[slot];
        const double length = getReal(*e, "length", 16.0);
        pattern.setLength(length >= 1.0 ? static_cast<int>(std::min(length, 64.0)) : (std::isnan(length) ? 16 : 1));
        pattern.setTriplet((e->getIntAttribute("triplet", 0) & 1) != 0);
        pattern.setShuffle(e->getIntAttribute("shuffle", 0) & 0xff);
        for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        {
            const auto* step = findChild(*e, "step" + juce::String(i));
            if (step == nullptr)
                continue;
            std::uint16_t w = pattern.steps[i] & (StepBits::tie | StepBits::reserved);
            w |= static_cast<std::uint16_t>(step->getIntAttribute("pitch", 0) & 0xff);
            if (step->getIntAttribute("gate", 1) & 1)
                w |= StepBits::gate;
            if (step->getIntAttribute("down", 0) & 1)
                w |= StepBits::down;
            if (step->getIntAttribute("up", 0) & 1)
                w |= StepBits::up;
            if (step->getIntAttribute("accent", 0) & 1)
                w |= StepBits::accent;
            if (step->getIntAttribute("slide", 0) & 1)
                w |= StepBits::slide;
            pattern.steps[i] = w;
        }
    }

    for (int k = 0; k < 128; ++k)
    {
        r.ccMap[k] = midiCCMap[k];
        r.keyMap[k] = midiKeyMap[k];
    }
    if (const auto* old = findChild(root, "midicc"))
        for (int k = 0; k < 128; ++k)
            if (const auto* c = findChild(*old, "midicc" + juce::String(k)))
                r.ccMap[k] = c->getIntAttribute("controller", -1);
    if (const auto* ccMap = findChild(root, "MidiCCMap"))
        for (int k = 0; k < 128; ++k)
            r.ccMap[k] = ccMap->getIntAttribute("cc" + juce::String(k), -1);
    if (const auto* keyMap = findChild(root, "MidiKeyMap"))
        for (int k = 0; k < 128; ++k)
            r.keyMap[k] = keyMap->getIntAttribute("key" + juce::String(k), -1);
    for (int k = 0; k < 128; ++k)
    {
        if (!validControllerTarget(r.ccMap[k]))
        {
            r.ccMap[k] = -1;
            ++checked.repairs;
        }
        if (!validControllerTarget(r.keyMap[k]))
        {
            r.keyMap[k] = -1;
            ++checked.repairs;
        }
    }
    // A note missing from the table keeps its frequency: a -1 Hz default
    // would make that key silent or unstable. One the voice cannot play
    // takes equal temperament.
    std::copy(std::begin(tuningFrequencies), std::end(tuningFrequencies), r.tuning);
    if (const auto* table = findChild(root, "TuningTable"))
        for (int k = 0; k < 128; ++k)
            r.tuning[k] = checked.real(*table, "note" + juce::String(k), minNoteFrequency, maxNoteFrequency,
                                        isPlayableFrequency(r.tuning[k]) ? r.tuning[k] : synth->equalTemperedTable[k]);

    r.random = randomizerSettings;
    if (const auto* random = findChild(root, "AdvancedRandom"))
    {
        const AdvancedRandom_s defaults;
        for (const auto& f : randomFields)
            if (std::strcmp(f.name, "apply") != 0)
            {
                // A missing field reads 0, as it always has, where 0 is a value it takes.
                const double v = getReal(*random, f.name, 0.0);
                const bool valid = v >= f.lo && v <= f.hi;
                checked.repairs += valid ? 0 : 1;
                r.random.*(f.member) = valid ? static_cast<int>(v) : (defaults.*(f.member)).load();
            }
        const int scale = random->getIntAttribute("scale", 0);
        for (int i = 0; i < 12; ++i)
            r.random.scale[i] = (scale >> (12 - i)) & 1;
    }

    if (const auto* names = findChild(root, "PatternNames"))
        for (int k = 0; k < 128; ++k)
            patternNames[k] = names->getStringAttribute("PatternName" + juce::String(k), {});

    // Copies only: this may run on the audio thread at a block boundary.
    handOver.apply([this, &r, settingRows, settingCount, realRows, realCount] {
        for (std::size_t i = 0; i < settingCount; ++i)
            if (savedInGroup(settingRows[i].place))
                this->*(settingRows[i].member) = r.settings[i];
        for (std::size_t i = 0; i < realCount; ++i)
            if (savedInGroup(realRows[i].place))
                this->*(realRows[i].member) = r.reals[i];
        for (int slot = 0; slot < CommonSequencer::bankSize; ++slot)
            if (r.slotPresent[slot])
                synth->patterns[slot] = r.bank[slot];
        // The saved pattern is selected; the chain plays from the next start.
        synth->selectPattern(r.currentPattern);
        synth->setChain(r.chain, r.chainCount);
        for (int k = 0; k < 128; ++k)
        {
            midiCCMap[k] = r.ccMap[k];
            midiKeyMap[k] = r.keyMap[k];
        }
        std::copy(std::begin(r.tuning), std::end(r.tuning), tuningFrequencies);
        synth->setTuningTable(tuningFrequencies);
        randomizerSettings = r.random;
        // A reopened project sounds like the one saved from its first sample.
        settleKnobsPending = true;
    });
    noteChange();
    if (checked.repairs > 0)
    {
        std::printf("state: %d damaged values restored as defaults\n", checked.repairs);
        stateRepairs.store(checked.repairs);
    }
    restoreProgram(root.getIntAttribute("Program", 0));
    // The history's entries hold slots of the bank just replaced: undoing
    // one would mix the old project into the new one. It belongs to the
    // message thread, so a restore from elsewhere leaves it be.
    if (juce::MessageManager::existsAndIsCurrentThread())
        edits.clear();
}
