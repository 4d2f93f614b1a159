#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "engine/Synth303.h"
#include "engine/OutputStage.h"
#include "sequencer/HostSync.h"
#include "sequencer/Randomizer.h"
#include "sequencer/WavePlayer.h"
#include "files/MtsClient.h"
#include "processor/Parameters.h"
#include "processor/DeferredMidi.h"
#include "processor/EngineHandOver.h"
#include "processor/EditHistory.h"
#include "engine/Relaxed.h"

class PluginProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    const juce::String getInputChannelName(int channelIndex) const override;
    const juce::String getOutputChannelName(int channelIndex) const override;
    bool isInputChannelStereoPair(int index) const override;
    bool isOutputChannelStereoPair(int index) const override;
    bool silenceInProducesSilenceOut() const override;

    void handleMidiCC(int id, int value);
    // Message thread: the voice returns to silence before the new model
    // renders its first segment.
    void changeEngineModel(int mode);
    // Reads a .tun file into the tuning table and switches to it; a file
    // that cannot be read is reported and changes nothing.
    bool loadTuningFile(const juce::File& file);
    bool saveMidiMap(const juce::File& file) const;
    bool loadMidiMap(const juce::File& file);
    void loadPatch(int slot, juce::File file);
    // Loads an audio file into the wave player (message thread). A file no
    // format can read leaves the player empty; AudioFilename names it anyway.
    // Loads a recording for the analyzer and wave player; false (and an
    // empty player) when the file is not a readable recording within the
    // limits below.
    bool loadFileIntoTransport(const juce::File& file);
    static constexpr juce::int64 maxRecordingFileBytes = 1LL << 30;
    static constexpr juce::int64 maxRecordingSamples = 64LL * 1024 * 1024;  // frames × channels
    static constexpr int maxRecordingChannels = 8;
    // Compressed formats hold no fixed bytes per frame; digital silence in
    // FLAC or Vorbis packs a few hundred frames into a byte, so this keeps
    // every real file while a header that lies costs little.
    static constexpr juce::int64 maxCompressedFramesPerByte = 2048;
    // Deepest element nesting a restored state may have (ours nest three).
    static constexpr int maxStateNesting = 8;
    // How many values the last restored state held out of their range (they
    // took their defaults); the editor tells the user once and clears it.
    std::atomic<int> stateRepairs { 0 };
    // A key-style pattern operation (a SwitchBoard code) from the message
    // thread: whole-pattern codes land between two blocks, and copy and
    // paste use the process-wide clipboard here, never on the audio thread.
    void runPatternOperation(int code);
    // Imports another program's pattern file into the current slot or the
    // bank ranges the format fills (a given slot instead of the current one
    // when slotToFill is 0..127); returns the text for the panel display.
    juce::String importPatternFile(const juce::File& file, int slotToFill = -1);
    // Pattern mode (0) or Note mode (1); entering Note mode stops the
    // sequencer, which no longer follows the host.
    void setMidiMode(int mode);

    // ---- pattern chain
    // Message thread. Replaces the chain of bank slots played in order,
    // looping (an empty list removes it): slots are clamped to 0..127 and
    // entries past maxChainLength dropped. Lands between two blocks; a
    // chain that is playing carries on with the new list (see
    // CommonSequencer::setChain). Saved with the state.
    static constexpr int maxChainLength = kov3::CommonSequencer::maxChainLength;
    void setPatternChain(const std::vector<int>& slots);
    // Message thread: the chain as stored (what setPatternChain kept).
    std::vector<int> getPatternChain() const;
    // Message thread: a pattern chosen by hand (rocker, pattern digits,
    // menus). It plays from here on; a playing chain stops driving the
    // sequencer until the next start, which plays the chain from its first
    // entry again.
    void selectPattern(int slot);
    // Any thread, lock-free, one word: the index of the chain entry that
    // plays now, or -1 when no chain plays (none set, stopped, or left by a
    // pattern selected by hand). For the editor's timer.
    int getPlayingChainEntry() const;
    // Message thread: the Standard MIDI File that "Export Pattern as MIDI"
    // writes: the whole chain in order when one is set, else the current
    // pattern.
    std::vector<std::uint8_t> exportMidiBytes() const;

    // Message-thread work the audio thread asked for: learned controllers'
    // parameter values reach the host, and MIDI-learned copy and paste run.
    // Called by a timer in a host; tests call it directly.
    void handleDeferredWork();
    // Engine modes 4 and 5 keep 3 MiB of path powers, the other models none:
    // makes (or, for models without them, takes back) what `mode` needs, off
    // the audio thread. False when the engine already has it right.
    bool pathPowersFor(int mode, kov3::PathPowers::Entries& sustain, kov3::PathPowers::Entries& shape) const;
    // Brings the engine's path powers in line with EmulationEngine.
    void matchPathPowers();

    // Every change of many engine values at once goes through this; see
    // processor/EngineHandOver.h.
    kov3::EngineHandOver handOver;

    // Handles one due MIDI event between two rendered segments.
    void handleMidiEvent(const juce::uint8* bytes, int size, int samplePosition);

    // Host position half of the step clock; returns whether the host drives it.
    int runHostSync();

    // Copies parameters and settings into the engine once per block.
    void synchroniseParameters();

    // The engine-mode-5 work buffer holds this many host samples at double rate.
    static constexpr int oversampleCapacity = 44100;

    // ---- members (order of meaning kept from the processor's design)
    juce::AudioPlayHead::CurrentPositionInfo lastPosInfo;
    int uiWidth = 0, uiHeight = 0;
    juce::AudioProcessorValueTreeState parameters;
    double legacyValues[256] = {};
    double legacyDefaults[256] = {};

    // Settings: written whole on the message thread, read by the audio
    // thread once per block (see engine/Relaxed.h).
    using Int = kov3::Relaxed<int>;
    using Real = kov3::Relaxed<double>;
    Int SyncMode = 1, MidiMode = 0, MidiOutput = 0, midiLearnActive = 0, midiKeyLearnActive = 0;
    Int UseVibrato = 0, VCAClicks = 1, VCANoise = 0, VCOMode = 1, OutputClipping = 1;
    Int PatternLock = 0, DefectSlide = 0, DefectAccent = 0, ReducedAccent = 0, Oversampling = 0;
    Int VCOPhaseReset = 0, ImprovedEmulation = 1;
    Real ResoTrim = 0.5, GateTrim = 0.5, TuningTrim = 0.5;

    kov3::Synth303* synth = nullptr;
    kov3::OutputStage* outputStage = nullptr;
    float* oversampleBuffer = nullptr;

    int heldVelocity[128] = {};
    int heldOrder[128] = {};
    int heldCounter = 0;
    int sentNotes[128] = {};
    kov3::DeferredMidi deferredMidi;  // audio thread only

    // Host step tracking (step fraction, block counter, last host position
    // and whether the host drove the clock in the previous block).
    kov3::HostSyncState hostSync;
    kov3::TransportFollower transportFollower;

    Int midiLearnTarget = -1, midiLearnLastCC = 0, lastMidiData1 = -1;
    // Learned maps: MIDI learn writes them on the audio thread, files and
    // the editor on the message thread, one entry at a time.
    Int midiCCMap[128];
    Int midiKeyMap[128];

    Int TuningMode = 0;
    // The message thread's copy; the engine's own table changes only through
    // the hand-over.
    double tuningFrequencies[128] = {};

    Real Tempo = 120.0;

    // Set off the audio thread; the next block puts the engine's knob
    // smoothers at the knob values before it renders.
    std::atomic<bool> settleKnobsPending { false };

    std::atomic<int> midiActivity { 0 };
    // Counts changes of the bank, the current pattern, the learn state and
    // what else the views show, from either thread; each view keeps its own
    // last-seen value (kov3::ChangeReader).
    std::atomic<std::uint32_t> changeGeneration { 0 };
    void noteChange() noexcept { changeGeneration.fetch_add(1, std::memory_order_acq_rel); }

    Int SelectedView = 0, EmulationEngine = 2, ProgrammingMode = 0, LockToPresetLengths = 0;
    Int useMTS = 0;
    kov3::MtsClient* mtsClient = nullptr;

    kov3::AdvancedRandom_s randomizerSettings;
    kov3::RandomGenerator generator;

    char dataFolder[1024] = {};
    bool isAnniversary = false;

    juce::String LastSkinName, LastFolder, AudioFilename;
    // The analyzer's recording: loaded on the message thread, played at the
    // end of each block; its markers and switch are the player's words.
    juce::AudioFormatManager formatManager;
    kov3::WavePlayer wavePlayer;
    // The probe scope: one bar of the chosen probe channel, recorded while
    // the sequencer runs.
    static constexpr int scopeLength = 441000;
    std::unique_ptr<kov3::Relaxed<float>[]> scopeBuffer { new kov3::Relaxed<float>[scopeLength] };
    Int scopeWriteIndex = 0, scopeChannel = 0;
    // Nonzero while the probe scope is on screen (the editor sets it). The
    // engine's probe recorder runs only then: read once per block.
    Int scopeVisible = 0;
    juce::String patternNames[128];
    // The folder of the option menu's pattern list; the pattern file
    // dialogs move it to where the user last saved or loaded.
    juce::File patternFolder;
    Int ShowSticker = 1, StickerX = 649, StickerY = 47;

    // Every edit from the message thread, undoable (processor/EditHistory.h).
    kov3::EditHistory edits { *this };

    // ---- programs (processor/Programs.h)
    // Message thread: puts program `index` (its sound and its pattern) into
    // the current slot and makes it the host's current program, without an
    // undo entry (setCurrentProgram makes one).
    void applyProgram(int index);
    // The program a restored state names (out of range: "Default"); a
    // choice still waiting is dropped, the state having replaced it.
    void restoreProgram(int index);
    std::atomic<int> currentProgram { 0 };
    // A program a host chose off the message thread, until the timer loads
    // it; -1 when none.
    std::atomic<int> pendingProgram { -1 };

private:
    void setSettingsDefaults();
    void pressKey(int note, int velocity);
    void playKey(int note, int velocity);
    void releaseKey(int note);
    void applyControl(int id, int value);
    void runLearnedKey(int code);
    void writeMidiOutput(juce::MidiBuffer& midi);
    void renderSegment(float* left, float* right, int start, int length, double hostRate);
    void recordScope(int length);

    void timerCallback() override;
    // Message thread: program `index` into the current slot, one undoable edit.
    void loadProgram(int index);
    // The value a learned controller gave a parameter, until the message
    // thread has passed it to the host (NaN when none is waiting). The audio
    // thread renders with it at once.
    float parameterValue(int index) const;

    std::array<std::atomic<float>*, kov3::kNumParameters> parameterValues {};
    std::atomic<float> controllerValues[kov3::kNumParameters];
    // A copy or paste code (kov3::opCopy, opPaste) from a learned key, for the message
    // thread; -1 when none.
    std::atomic<int> deferredPatternOperation { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
