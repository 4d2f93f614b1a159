#pragma once
#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/Synth303.h"
#include "engine/OutputStage.h"
#include "sequencer/HostSync.h"
#include "sequencer/Randomizer.h"
#include "files/MtsClient.h"
#include "processor/Parameters.h"

class PluginProcessor : public juce::AudioProcessor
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

    // Settings
    int SyncMode = 1, MidiMode = 0, MidiOutput = 0, midiLearnActive = 0, midiKeyLearnActive = 0;
    int UseVibrato = 0, VCAClicks = 1, VCANoise = 0, VCOMode = 1, OutputClipping = 1;
    int PatternLock = 0, DefectSlide = 0, DefectAccent = 0, ReducedAccent = 0, Oversampling = 0;
    int VCOPhaseReset = 0, ImprovedEmulation = 1;
    double ResoTrim = 0.5, GateTrim = 0.5, TuningTrim = 0.5;

    kov3::Synth303* synth = nullptr;
    kov3::OutputStage* outputStage = nullptr;
    float* oversampleBuffer = nullptr;

    int heldVelocity[128] = {};
    int heldOrder[128] = {};
    int heldCounter = 0;
    int sentNotes[128] = {};

    // Host step tracking (step fraction, block counter, last host position
    // and whether the host drove the clock in the previous block).
    kov3::HostSyncState hostSync;
    kov3::TransportFollower transportFollower;

    int midiLearnTarget = -1, midiLearnLastCC = 0, lastMidiData1 = -1;
    int midiCCMap[128] = {};
    int midiKeyMap[128] = {};

    int TuningMode = 0;
    double tuningFrequencies[128] = {};

    double Tempo = 120.0;

    // Set off the audio thread; the next block puts the engine's knob
    // smoothers at the knob values before it renders.
    std::atomic<bool> settleKnobsPending { false };

    std::atomic<int> midiActivity { 0 };
    std::atomic<juce::uint8> patternChangedFlag { 0 };

    int SelectedView = 0, EmulationEngine = 2, ProgrammingMode = 0, LockToPresetLengths = 0;
    int useMTS = 0;
    kov3::MtsClient* mtsClient = nullptr;

    kov3::AdvancedRandom_s randomizerSettings;
    kov3::RandomGenerator generator;

    char dataFolder[1024] = {};
    bool isAnniversary = false;

    juce::String LastSkinName, LastFolder, AudioFilename;
    double WaveLeftMarkerPos = 0.0, WaveRightMarkerPos = 1.0;
    int PlayWaveBuffer = 0;
    juce::String patternNames[128];
    int ShowSticker = 1, StickerX = 649, StickerY = 47;

private:
    void setSettingsDefaults();
    void pressKey(int note, int velocity);
    void playKey(int note, int velocity);
    void releaseKey(int note);
    void applyControl(int id, int value);
    void writeMidiOutput(juce::MidiBuffer& midi);
    void renderSegment(float* left, float* right, int start, int length, double hostRate);

    std::array<std::atomic<float>*, kov3::kNumParameters> parameterValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
