#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "processor/Programs.h"
#include "sequencer/PatternOperations.h"
#include "files/ReadableFile.h"
#include "processor/DataFolder.h"
#include "files/PatternFile.h"
#include "files/PatternImport.h"
#include "files/PatternExport.h"
#include "files/SettingsFiles.h"
#include "editor/PluginEditor.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace kov3;

namespace {
void resetPosition(juce::AudioPlayHead::CurrentPositionInfo& info)
{
    info.resetToDefault();
    info.bpm = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
}
}

PluginProcessor::PluginProcessor()
    // The voice never reads its input: the standalone opens none by
    // default, so it asks for no input device and warns of no feedback.
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(),
                                          juce::PluginHostType::getPluginLoadedAs()
                                              != juce::AudioProcessor::wrapperType_Standalone)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, "state", createParameterLayout())
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        parameterValues[static_cast<size_t>(i)] = parameters.getRawParameterValue(parameterTable[i].id);
        controllerValues[i].store(std::numeric_limits<float>::quiet_NaN());
    }

    for (int n = 0; n < 128; ++n)
        tuningFrequencies[n] = 0.0;
    mtsClient = new MtsClient();
    useMTS = 0;
    resetPosition(lastPosInfo);

    formatManager.registerBasicFormats();

    synth = new Synth303();
    synth->initialize();
    synth->random.seed(static_cast<unsigned>(std::time(nullptr)));
    synth->initialize();
    synth->running = 0;
    synth->runningEcho = 0;
    synth->mtsClient = mtsClient;

    outputStage = new OutputStage();

    oversampleBuffer = new float[oversampleCapacity]();
    std::memset(heldVelocity, 0, sizeof(heldVelocity));
    std::memset(heldOrder, 0, sizeof(heldOrder));
    heldCounter = 0;
    for (int n = 0; n < 128; ++n)
        midiCCMap[n] = midiKeyMap[n] = -1;
    midiLearnTarget = -1;
    lastMidiData1 = -1;
    midiLearnActive = midiKeyLearnActive = 0;
    for (int i = 0; i < 256; ++i)
        legacyDefaults[i] = legacyValues[i] = 0.0;
    for (int i = 0; i < kNumParameters; ++i)
        legacyDefaults[i] = legacyValues[i] = parameterTable[i].legacyDefault;
    std::snprintf(dataFolder, sizeof(dataFolder), "%s", defaultDataFolder().c_str());
    patternFolder = juce::File(juce::String::fromUTF8(dataFolder)).getChildFile("Patterns");

    setSettingsDefaults();
    if (auto* pregain = parameters.getParameter(parameterTable[kPregain].id))
        pregain->setValueNotifyingHost(0.0f);

    // Only what the configuration file names is taken from it.
    ConfigFileSettings config;
    if (readConfigFile((std::string(dataFolder) + "Config.ini").c_str(), config))
    {
        if (config.hasLockToPresetLengths)
            LockToPresetLengths = config.lockToPresetLengths;
        if (config.hasEmulationEngine)
            EmulationEngine = config.emulationEngine;
        if (config.hasProgrammingMode)
            ProgrammingMode = config.programmingMode;
    }
    setMessageBoxHook([](const char* title, const char* message) {
        const juce::String t(title), m(message);
        juce::MessageManager::callAsync([t, m] {
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, t, m);
        });
    });

    TuningMode = 0;
    double f = 8.175798915636872;
    for (int n = 0; n < 128; ++n)
    {
        tuningFrequencies[n] = f;
        f *= 1.059463094359;
    }
    midiActivity = 0;
    generator.setSeed(12141221u);

    const auto now = juce::Time::getCurrentTime();
    isAnniversary = now.getMonth() == 2 && now.getDayOfMonth() == 3;

    // In a host or the standalone the message thread picks up what the
    // audio thread deferred; a processor driven directly (tools, tests)
    // has no message loop and calls handleDeferredWork itself.
    if (wrapperType != wrapperType_Undefined)
        startTimer(20);

    // The standalone's first start plays a line worth hearing; a saved
    // session, restored after construction, replaces it whole. Hosts keep
    // the defaults they and their automation rely on.
    if (wrapperType == wrapperType_Standalone)
        applyProgram(1);
}

PluginProcessor::~PluginProcessor()
{
    stopTimer();
    delete synth;
    synth = nullptr;
    delete outputStage;
    outputStage = nullptr;
    delete[] oversampleBuffer;
    oversampleBuffer = nullptr;
    delete mtsClient; // deregisters from the tuning master
    mtsClient = nullptr;
    // The plug-in's version lines for a host's log; tools that drive the
    // processor directly keep their standard output to themselves.
    if (wrapperType != wrapperType_Undefined)
    {
        std::printf("JucePlugin_VersionString: %s\n", JucePlugin_VersionString);
        std::printf("Version: %s %s\n", "KOV3x", JucePlugin_VersionString " Linux 64-bit");
    }
}

void PluginProcessor::setSettingsDefaults()
{
    std::size_t count = 0;
    const IntSettingRow* rows = intSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        this->*(rows[i].member) = rows[i].defaultValue;
    const RealSettingRow* reals = realSettingRows(count);
    for (std::size_t i = 0; i < count; ++i)
        this->*(reals[i].member) = reals[i].defaultValue;
    midiLearnActive = 0;
    midiKeyLearnActive = 0;
}

const juce::String PluginProcessor::getName() const { return "KOV3x"; }

void PluginProcessor::prepareToPlay(double sampleRate, int)
{
    synth->setSampleRate(sampleRate);
    matchPathPowers();
    wavePlayer.setHostSampleRate(sampleRate);
    settleKnobsPending = true;
    // JUCE's LV2 wrapper tells the host a parameter's value only after it
    // changes, and hosts do not take the defaults from the plug-in's
    // description, so until then they show every control at 0. Announcing
    // each value once the wrapper listens (it does by activation) fixes that.
    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void PluginProcessor::releaseResources() {}
void PluginProcessor::reset() {}
double PluginProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProcessor::acceptsMidi() const { return true; }
bool PluginProcessor::producesMidi() const { return true; }
juce::AudioProcessorEditor* PluginProcessor::createEditor() { return new PluginEditor(*this); }
bool PluginProcessor::hasEditor() const { return true; }
const juce::String PluginProcessor::getInputChannelName(int i) const { return juce::String(i + 1); }
const juce::String PluginProcessor::getOutputChannelName(int i) const { return juce::String(i + 1); }
bool PluginProcessor::isInputChannelStereoPair(int) const { return true; }
bool PluginProcessor::isOutputChannelStereoPair(int) const { return true; }
bool PluginProcessor::silenceInProducesSilenceOut() const { return false; }

int PluginProcessor::runHostSync()
{
    kov3::HostReport report;
    resetPosition(lastPosInfo);
    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (position.hasValue())
    {
        // Fields a host leaves unset keep the defaults (120 bpm, 4/4, zero).
        lastPosInfo.bpm = position->getBpm().orFallback(lastPosInfo.bpm);
        if (const auto sig = position->getTimeSignature())
        {
            lastPosInfo.timeSigNumerator = sig->numerator;
            lastPosInfo.timeSigDenominator = sig->denominator;
        }
        lastPosInfo.timeInSamples = position->getTimeInSamples().orFallback(0);
        lastPosInfo.timeInSeconds = position->getTimeInSeconds().orFallback(0.0);
        lastPosInfo.ppqPosition = position->getPpqPosition().orFallback(0.0);
        lastPosInfo.ppqPositionOfLastBarStart = position->getPpqPositionOfLastBarStart().orFallback(0.0);
        lastPosInfo.isPlaying = position->getIsPlaying();
        lastPosInfo.isRecording = position->getIsRecording();
        lastPosInfo.isLooping = position->getIsLooping();
        report.hasPosition = true;
        report.hasPpq = position->getPpqPosition().hasValue();
        report.ppqPosition = lastPosInfo.ppqPosition;
        report.hasTimeInSamples = position->getTimeInSamples().hasValue();
        report.timeInSamples = lastPosInfo.timeInSamples;
        report.hasBpm = position->getBpm().hasValue();
        report.bpm = lastPosInfo.bpm;
        report.isPlaying = lastPosInfo.isPlaying;
    }
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const kov3::HostTransport transport = transportFollower.next(report, rate);
    double hostTempo = Tempo;
    const int playing = kov3::runHostSync(*synth, hostSync, transport, SyncMode, &hostTempo);
    // Without a host position the clock runs at Tempo: the setup view's
    // knob, or the one restored with the project.
    Tempo = hostTempo;
    return playing;
}

void PluginProcessor::synchroniseParameters()
{
    Synth303& s = *synth;
    OutputStage& o = *outputStage;
    // Raw values of integer parameters are in their own range (0..1 here),
    // which coincides with the normalised one.
    for (int i = 0; i < kNumParameters; ++i)
        parameterTable[i].route(s, o, parameterValue(i));

    s.useVibrato = UseVibrato;
    s.vcaClicks = VCAClicks;
    s.vcaNoise = VCANoise;
    s.vcoMode = VCOMode;
    s.outputClipping = OutputClipping;
    s.defectSlide = DefectSlide;
    s.defectAccent = DefectAccent;
    s.reducedAccent = ReducedAccent;
    s.vcoPhaseReset = VCOPhaseReset;
    s.tuningMode = TuningMode;

    const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    s.setSampleRate(rate);
    s.useMTS = useMTS != 0 ? 1 : 0;

    o.rateFactor = 44100.0 / rate;
    o.outputClipping = OutputClipping;
    o.sampleRate = rate;
    o.improvedEmulation = ImprovedEmulation;
    o.vcaNoise = VCANoise;
}

float PluginProcessor::parameterValue(int index) const
{
    const float learned = controllerValues[index].load(std::memory_order_relaxed);
    return std::isnan(learned) ? parameterValues[static_cast<size_t>(index)]->load() : learned;
}

void PluginProcessor::timerCallback()
{
    handleDeferredWork();
}

void PluginProcessor::handleDeferredWork()
{
    wavePlayer.collectGarbage();
    if (const int program = pendingProgram.exchange(-1); program >= 0)
        loadProgram(program);
    // A restored state or a setting may have chosen the model directly.
    matchPathPowers();
    for (int i = 0; i < kNumParameters; ++i)
    {
        float learned = controllerValues[i].load(std::memory_order_relaxed);
        if (std::isnan(learned))
            continue;
        getParameters()[i]->setValueNotifyingHost(learned);
        // A newer value that arrived meanwhile stays for the next round.
        controllerValues[i].compare_exchange_strong(learned, std::numeric_limits<float>::quiet_NaN());
    }
    const int code = deferredPatternOperation.exchange(-1);
    if (code >= 0)
        runPatternOperation(code);
}

void PluginProcessor::runPatternOperation(int code)
{
    kov3::Ver303Pattern clipboard = kov3::_copyPattern;
    handOver.apply([this, code, &clipboard] { synth->SwitchBoard(code, &clipboard); });
    if (code == kov3::opCopy)
        kov3::_copyPattern = clipboard;
}

juce::String PluginProcessor::importPatternFile(const juce::File& file, int slotToFill)
{
    // Read and decode here; only the finished records cross over.
    auto bank = std::make_unique<kov3::Ver303Pattern[]>(kov3::importBankSize);
    for (int i = 0; i < kov3::importBankSize; ++i)
        bank[i] = synth->patterns[i];
    const int slot = slotToFill < 0 ? (int) synth->currentPattern : juce::jlimit(0, 127, slotToFill);
    kov3::Ver303Pattern target = synth->patterns[slot];
    const kov3::ImportResult result = kov3::importPattern(target, bank.get(), file.getFullPathName().toRawUTF8());
    if (result.status == kov3::ImportStatus::audio)
        loadFileIntoTransport(file);
    if (result.changedSomething())
        handOver.apply([&] {
            if (result.targetWritten)
                synth->patterns[slot] = target;
            for (int i = result.firstSlot; i < result.firstSlot + result.slotCount; ++i)
                synth->patterns[i] = bank[i];
        });
    if (result.knobSets > 0 && PatternLock == 0)
        for (int k = 0; k < 7; ++k)
            getParameters()[kov3::rbsKnobParameters[k]]->setValueNotifyingHost(result.knobs[0][k]);
    if (result.targetWritten)
        patternNames[slot] = file.getFullPathName();
    return result.message;
}

void PluginProcessor::renderSegment(float* left, float* right, int start, int length, double hostRate)
{
    // `left` and `start` are relative to the current chunk (see processBlock).
    const int mode = EmulationEngine;
    if (mode == 4)
    {
        synth->renderSegment(4, left + start, length);
    }
    else if (mode == 5)
    {
        // The double-rate buffer holds oversampleCapacity values; a segment
        // is rendered in pieces so no host block size can overrun it.
        synth->setSampleRate(2.0 * hostRate);
        synth->renderSegment(5, oversampleBuffer + 2 * start, 2 * length);
    }
    else if (mode >= 0 && mode <= 8)
    {
        synth->renderSegment(mode, left + start, length);
    }
    juce::ignoreUnused(right);
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const double rateNow = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    // A change of many values from the message thread lands here, whole.
    if (!handOver.beginBlock(numSamples / rateNow))
    {
        // The message thread is applying a change while the audio seemed
        // idle: this one block stays silent rather than wait for it, and its
        // events play at the start of the next one.
        for (const auto event : midi)
            deferredMidi.keep(event.data, event.numBytes);
        buffer.clear();
        midi.clear();
        return;
    }
    struct EndBlock
    {
        kov3::EngineHandOver& h;
        ~EndBlock() { h.endBlock(); }
    } endBlock { handOver };
    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear(ch, 0, numSamples);

    // Note mode never reads the host position or tempo.
    const int hostPlaying = MidiMode == 0 ? runHostSync() : 0;

    if (buffer.getNumChannels() < 1 || numSamples <= 0)
    {
        // Hosts flush events with empty blocks too; there is nothing to
        // render them into, so they wait for the next one.
        for (const auto event : midi)
            deferredMidi.keep(event.data, event.numBytes);
        midi.clear();
        return;
    }
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    synchroniseParameters();
    synth->probe.recording = scopeVisible != 0;
    // After a prepare, a restore or a loaded sound the voice starts at the
    // knob values: hosts deliver parameter changes just before this block.
    if (settleKnobsPending.exchange(false, std::memory_order_acq_rel))
        synth->settleKnobs();
    synth->mergeRunning(hostPlaying);
    const double hostRate = synth->sampleRate;
    deferredMidi.playAll([this](const juce::uint8* bytes, int size) { handleMidiEvent(bytes, size, 0); });

    // Engine 5 renders at twice the host rate into a fixed buffer; longer
    // host blocks are cut into chunks that fit it, each with its own events.
    const int chunkLimit = EmulationEngine == 5 ? oversampleCapacity / 2 : numSamples;
    auto it = midi.findNextSamplePosition(0);
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLimit)
    {
        const int chunkEnd = std::min(numSamples, chunkStart + chunkLimit);
        int segmentStart = chunkStart;
        int remaining = chunkEnd - chunkStart;
        for (;;)
        {
            bool due = false;
            juce::MidiMessageMetadata event;
            if (it != midi.cend())
            {
                const auto candidate = *it;
                if (candidate.samplePosition < chunkEnd)
                {
                    event = candidate;
                    due = true;
                    ++it;
                }
            }
            const int length = due ? event.samplePosition - segmentStart : remaining;
            if (length > 0)
            {
                renderSegment(left + chunkStart, right, segmentStart - chunkStart, length, hostRate);
                recordScope(length);
            }
            if (due)
                handleMidiEvent(event.data, event.numBytes, event.samplePosition);
            remaining -= length;
            if (remaining <= 0)
                break;
            segmentStart += length;
        }
        if (EmulationEngine == 5)
        {
            const int n = chunkEnd - chunkStart;
            for (int i = 0; i < n; ++i)
            {
                const float v = 0.5f * (oversampleBuffer[2 * i] + oversampleBuffer[2 * i + 1]);
                left[chunkStart + i] = v;
                if (right != nullptr)
                    right[chunkStart + i] = v;
            }
            // Back to the host rate after every chunk (see blockProcess2013):
            // the doubled rate never outlives the render that needs it.
            synth->setSampleRate(hostRate);
        }
    }

    outputStage->process(left, right, numSamples);

    ++hostSync.stepBlockCounter;
    transportFollower.advance(numSamples);
    if (midiActivity > 0)
        --midiActivity;

    midi.clear();
    if (MidiOutput)
        writeMidiOutput(midi);
    wavePlayer.render(left, right, numSamples);
}

bool PluginProcessor::loadFileIntoTransport(const juce::File& file)
{
    AudioFilename = file.getFullPathName();
    // Regular files only (a pipe would block whoever restores the project),
    // and headers are not trusted: a crafted WAV of a hundred bytes may
    // claim two billion frames or 65535 channels. The frame count is held
    // to what the file's bytes can hold, uncompressed formats exactly, and
    // the whole recording to a fixed amount of memory.
    const auto path = file.getFullPathName();
    std::FILE* probe = kov3::openReadableFile(path.toRawUTF8(), maxRecordingFileBytes);
    if (probe == nullptr)
    {
        wavePlayer.clear();
        return false;
    }
    std::fclose(probe);
    const juce::int64 fileBytes = file.getSize();
    std::unique_ptr<juce::AudioFormatReader> reader(formatManager.createReaderFor(file));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels < 1
        || reader->numChannels > maxRecordingChannels)
    {
        wavePlayer.clear();
        return false;
    }
    juce::int64 frameLimit = maxRecordingSamples / (juce::int64) reader->numChannels;
    // By what the reader is, not by the file's name: a WAV called .bwf (or
    // anything else) is held to its bytes as exactly as one called .wav.
    const juce::String format = reader->getFormatName();
    const bool uncompressed = format.startsWithIgnoreCase("WAV") || format.startsWithIgnoreCase("AIFF");
    if (uncompressed && reader->bitsPerSample > 0)
        frameLimit = std::min(frameLimit, fileBytes * 8 / ((juce::int64) reader->bitsPerSample * reader->numChannels) + 1);
    else
        frameLimit = std::min(frameLimit, fileBytes * maxCompressedFramesPerByte);
    const juce::int64 length = std::min<juce::int64>(reader->lengthInSamples, frameLimit);
    if (length <= 0)
    {
        wavePlayer.clear();
        return false;
    }
    const int frames = static_cast<int>(length);
    const int channels = static_cast<int>(reader->numChannels);
    kov3::WaveBuffer& wave = wavePlayer.prepareLoad(channels, frames, reader->sampleRate);
    if (!reader->read(wave.writePointers(), channels, 0, frames))
    {
        wavePlayer.clear();
        return false;
    }
    wave.bound();
    wavePlayer.handOver();
    return true;
}

bool PluginProcessor::loadTuningFile(const juce::File& file)
{
    double table[128];
    std::copy(std::begin(tuningFrequencies), std::end(tuningFrequencies), table);
    if (!readTuningFile(file.getFullPathName().toRawUTF8(), table))
        return false;
    handOver.apply([&] {
        std::copy(std::begin(table), std::end(table), tuningFrequencies);
        synth->setTuningTable(tuningFrequencies);
        TuningMode = 1;
    });
    return true;
}

bool PluginProcessor::saveMidiMap(const juce::File& file) const
{
    int cc[128], key[128];
    for (int k = 0; k < 128; ++k)
    {
        cc[k] = midiCCMap[k];
        key[k] = midiKeyMap[k];
    }
    return writeMidiMapFile(file.getFullPathName().toRawUTF8(), cc, key);
}

bool PluginProcessor::loadMidiMap(const juce::File& file)
{
    int cc[128], key[128];
    for (int k = 0; k < 128; ++k)
    {
        cc[k] = midiCCMap[k];
        key[k] = midiKeyMap[k];
    }
    if (!readMidiMapFile(file.getFullPathName().toRawUTF8(), cc, key))
        return false;
    handOver.apply([&] {
        for (int k = 0; k < 128; ++k)
        {
            midiCCMap[k] = cc[k];
            midiKeyMap[k] = key[k];
        }
    });
    return true;
}

void PluginProcessor::changeEngineModel(int mode)
{
    // The reset, the new model and its path powers land together between
    // two blocks; powers the new model does not use are freed on return.
    kov3::PathPowers::Entries sustain, shape;
    const bool swap = pathPowersFor(mode, sustain, shape);
    handOver.apply([this, mode, swap, &sustain, &shape] {
        synth->ResetAudioEngine();
        outputStage->resetNoise();
        EmulationEngine = mode;
        if (swap)
            synth->swapPathPowers(sustain, shape);
    });
}

bool PluginProcessor::pathPowersFor(int mode, kov3::PathPowers::Entries& sustain,
                                    kov3::PathPowers::Entries& shape) const
{
    const bool wanted = kov3::Synth303::usesPathPowers(mode);
    if (wanted == synth->hasPathPowers())
        return false;
    if (wanted)
    {
        sustain = kov3::PathPowers::makeEntries();
        shape = kov3::PathPowers::makeEntries();
    }
    return true;
}

void PluginProcessor::matchPathPowers()
{
    kov3::PathPowers::Entries sustain, shape;
    if (pathPowersFor(EmulationEngine, sustain, shape))
        handOver.apply([this, &sustain, &shape] { synth->swapPathPowers(sustain, shape); });
}

void PluginProcessor::loadPatch(int slot, juce::File file)
{
    slot = juce::jlimit(0, 127, slot);
    const std::string path = file.getFullPathName().toStdString();
    kov3::Ver303PatternMetaData meta;
    // The file is read into a copy; the slot changes whole, between blocks.
    kov3::Ver303Pattern loaded = synth->patterns[slot];
    if (!kov3::loadPatternFile(loaded, path.c_str(), meta))
        return;

    auto setParameter = [this](int index, float value) {
        if (auto* p = getParameters()[index])
            p->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, value));
    };

    if (PatternLock == 0)
    {
        for (const auto& t : kov3::metaParameterTags)
        {
            float v = 0.0f;
            if (meta.getValue(t.tag, v))
                setParameter(t.parameterIndex, v);
        }
        updateHostDisplay();
    }

    kov3::applyHeaderMeta(loaded, meta);
    handOver.apply([&] { synth->patterns[slot] = loaded; });

    const char* names[kNumParameters];
    for (int i = 0; i < kNumParameters; ++i)
        names[i] = parameterTable[i].name;
    float values[kNumParameters] = {};
    bool assigned[kNumParameters] = {};
    kov3::readParamFile(path.c_str(), names, kNumParameters, values, assigned);
    for (int i = 0; i < kNumParameters; ++i)
        if (assigned[i])
            setParameter(i, values[i]);

    // The loaded sound starts at once instead of gliding there.
    settleKnobsPending = true;

    patternNames[slot] = file.getFullPathName();

    // A factory line's file loaded into the current slot is that program,
    // for the host too.
    if (slot == juce::jlimit(0, 127, static_cast<int>(synth->currentPattern)))
        if (const int program = kov3::programOfFile(file); program > 0 && program != currentProgram)
        {
            currentProgram = program;
            updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withProgramChanged(true));
        }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}

void PluginProcessor::recordScope(int length)
{
    // The render loops write the probe from index 0 of each segment.
    if (synth->running == 0 || length <= 0 || !synth->probe.recording)
        return;
    const int channel = juce::jlimit(0, kov3::ProbeRecorder::numChannels - 1, (int) scopeChannel);
    const float* probe = synth->probe.channel(channel);
    const int limit = static_cast<int>(synth->samplesPerStep * 16.0);
    const int size = scopeLength;
    int index = scopeWriteIndex;
    for (int i = 0; i < length && i < kov3::ProbeRecorder::channelLength; ++i)
    {
        if (index >= limit || index >= size)
            index = 0;
        scopeBuffer[static_cast<size_t>(index)] = probe[i];
        ++index;
    }
    scopeWriteIndex = index;
}

void PluginProcessor::setMidiMode(int mode)
{
    const int old = MidiMode;
    MidiMode = mode != 0 ? 1 : 0;
    if (old == 0 && mode != 0)
        handOver.apply([this] { synth->stopSequencer(); });
}

void PluginProcessor::setPatternChain(const std::vector<int>& slots)
{
    int chain[maxChainLength];
    const int count = static_cast<int>(std::min<size_t>(slots.size(), maxChainLength));
    for (int i = 0; i < count; ++i)
        chain[i] = juce::jlimit(0, 127, slots[static_cast<size_t>(i)]);
    handOver.apply([this, &chain, count] { synth->setChain(chain, count); });
}

std::vector<int> PluginProcessor::getPatternChain() const
{
    std::vector<int> chain;
    const int count = juce::jlimit(0, maxChainLength, synth->chainCount());
    chain.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        chain.push_back(synth->chainSlot(i));
    return chain;
}

void PluginProcessor::selectPattern(int slot)
{
    // The index and the chain's state change together, between two blocks,
    // so the clock never moves the chain on over a fresh selection.
    const int s = juce::jlimit(0, 127, slot);
    handOver.apply([this, s] { synth->selectPattern(s); });
}

int PluginProcessor::getPlayingChainEntry() const
{
    return synth->chainEntry;
}

std::vector<std::uint8_t> PluginProcessor::exportMidiBytes() const
{
    const std::vector<int> chain = getPatternChain();
    kov3::MidiTrack track;
    if (chain.empty())
    {
        kov3::buildMidiTrack(synth->current(), track);
        return kov3::midiFileBytes(track);
    }
    std::vector<kov3::Ver303Pattern> patterns;
    patterns.reserve(chain.size());
    for (int slot : chain)
        patterns.push_back(synth->patterns[slot]);
    kov3::buildChainMidiTrack(patterns.data(), static_cast<int>(patterns.size()), track);
    return kov3::midiFileBytes(track);
}
