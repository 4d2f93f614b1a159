#pragma once
#include "sequencer/CommonSequencer.h"
#include "engine/ClassicState.h"
#include "engine/DspBlocks.h"
#include "engine/Filter303.h"
#include "engine/Laws08.h"
#include "engine/ModelConstants.h"
#include "engine/NoteFrequency.h"
#include "engine/Oscillator.h"
#include "engine/ProbeRecorder.h"
#include "engine/Render2013.h"
#include "engine/RenderMode2.h"
#include "engine/VoiceControls.h"
#include "engine/Wavetable.h"
#include <climits>
#include <cstdint>
#include <cstring>

namespace kov3 {

class MtsClientInterface;

// The one engine object: parameter block, option flags, the monophonic
// voice's inputs and running state, the constant tables and the probe
// recorder. Everything is allocated by the constructor; the render loops
// only read and write plain members on the audio thread.
class Synth303 : public CommonSequencer
{
public:
    Synth303();
    ~Synth303() override;

    void initialize();
    void ResetAudioEngine();
    // Puts every knob smoother at its knob's value, so a loaded or restored
    // sound starts at once instead of gliding there from the old one.
    void settleKnobs();

    void NoteOn(int note, int velocity);
    void SlideTo(int note, int velocity);
    // Last key released: the voice stops holding and closes its gate.
    void NoteOff();

    // One clock tick per rendered sample; returns the step-rate factor.
    // Every render loop calls it each sample. A standing clock (Note mode)
    // only reads the current pattern's triplet flag, and inside a step a
    // running clock only moves its phase and closes the gate when due: both
    // happen here, in the loop; a step's start and end take the whole clock
    // routine.
    double RunSequencerRE()
    {
        const double rate = current().triplet() ? tripletFactor : 1.0;
        if (!running)
        {
            rateMultiplier = rate;
            return rate;
        }
        const double phase = stepPhase + rate / samplesPerStep;
        if (triggerCountdown == 0 || phase >= gateLength)
            return runningClockSample();
        rateMultiplier = rate;
        stepPhase = phase;
        if (triggerCountdown < INT_MAX)
            ++triggerCountdown;
        if (stepSlide == 0 && stepPhase > gateLength - 0.5)
        {
            gate = 0;
            if (soundingNotesSet)
            {
                std::memset(soundingNotes, 0, sizeof(soundingNotes));
                soundingNotesSet = 0;
            }
        }
        return rate;
    }
    // ---- sequencer operations (begin)
    // Clock control: reset puts the pattern back at step 0 with phase 0;
    // start and stop also set both run flags. A start with a pattern chain
    // plays the chain from its first entry; startCurrentPattern plays the
    // selected pattern whatever the chain (a key that selected it).
    void resetSequencerClock();
    void startSequencer();
    void startCurrentPattern();
    void stopSequencer();
    // Per-block merge of the run flags with the host's transport.
    void mergeRunning(int hostIsPlaying);
    // Key-style pattern operation on the current pattern. Copy (48) and
    // paste (49) use `clipboard`, and do nothing without one: the shared
    // clipboard belongs to the message thread, which passes its copy.
    void SwitchBoard(int code, Ver303Pattern* clipboard = nullptr);
    // Step recording of a played note; call before noteNumber is updated.
    void stepRecordNote(int note, int velocity, int legato);
    // Classic-view step-record "Next" and the step-record switch.
    void stepRecordNext();
    void setStepRecord(int on);
    // ---- sequencer operations (end)

    // A new, non-slid note: the oscillator restarts its cycle when the
    // phase-reset option is on; the step's sample count starts again.
    void resetOscillatorPhase();
    // A clock reset silences the gate-driven VCA states.
    void resetVoiceForClock();

    // Renders `count` samples of the voice into out[0..count) with the
    // render case that `engineMode` selects; unknown modes leave out alone.
    void renderSegment(int engineMode, float* out, int count);

    // Rate changes come from the processor at every block start.
    void setSampleRate(double rate);

    // ---- engine parameter block (normalised 0..1, filled once per block)
    float cutoff = 0.5f, resonance = 0.0f, envMod = 0.2f, decay = 0.1f;
    float accentLevel = 0.0f, volume = 0.75f, tuning = 0.5f, waveform = 0.0f;
    float distort = 0.0f, distortMode = 0.0f, highpass = 0.0f;
    float bassBoost = 0.5f, trebleBoost = 0.0f, pregain = 0.0f;
    float vcaNoiseLevel = 0.0f, vcoFlutter = 0.0f, vcoOffset = 0.0f;
    double resoTrim = 0.5, vcfTrim = 0.5, gateTrim = 0.5, detune = 0.0;

    double sampleRate = 44100.0;
    float timeScale = 1.0f;

    // ---- option flags (copied from the processor's settings every block)
    int useVibrato = 0, vcaClicks = 0, vcaNoise = 0, vcoMode = 0;
    int outputClipping = 0, defectSlide = 0, defectAccent = 0;
    int reducedAccent = 0, vcoPhaseReset = 0, tuningMode = 0;
    std::uint8_t useMTS = 0;
    MtsClientInterface* mtsClient = nullptr;

    // ---- voice inputs
    int noteNumber = 0, noteVelocity = 0;
    std::uint8_t noteHeld = 0;
    int accentThreshold = 100;
    float targetFrequency = 110.0f;
    float previousTargetFrequency = 110.0f;
    int gate = 0, trigger = 0, accent = 0, accentStep = 0, slide = 0;
    int pitchBendIndex = 8192;

    // ---- model constants
    float vcoLevel = 2.0f;
    float modelConstant045 = 0.45f;  // gate threshold of the cutoff control, engine modes 0 and 8
    float knobRate = 0.002f;
    ModelConstants modelConstants;
    int gateOffSamples = 0, sleepLimit = 88200, envRestartCount = 0;

    // ---- tables computed once by initialize()
    double* equalTemperedTable;   // 128
    double* tuningTable;          // 128
    double* bendTable;            // 16384
    float* cutoffTable;           // 2048

    // ---- oscillator
    OscillatorState osc;
    Wavetables wavetables;   // wtsaw, wtsquare, wtxsaw, wtxsqu
    int stepVibrato = 0;     // the current step asks for vibrato

    // ---- filter and the half-band decimator of the double-rate models
    FilterState filter;
    const FilterTables* filterTables = nullptr;
    HalfBandDecimator decimator;

    // ---- envelopes, accent circuit, VCA and smoothed parameters
    VoiceControls voice;
    SmoothedParameters smoothed;
    VcaNoise noiseBeforeFilter, noiseAfterVca;
    int samplesInStep = 0;   // samples since the current step or note began

    // ---- knob smoothers of the models that use them (engine modes 2, 0, 8)
    KnobSmoothers knobSmooth;

    // ---- states of the classic model of engine mode 2
    Mode2State mode2;

    // ---- states of the classic models that run vcf303 (engine modes 7, 3, 6, 1)
    ClassicState classic;

    // ---- states of the classic model of engine modes 0 and 8
    Mode08State mode08;

    // ---- 2013 model (begin)
    Model2013State model2013;
    // The sustain's and the accent shape's powers along their paths from
    // each trigger (kept apart from model2013, which a voice reset
    // replaces). Their entries (3 MiB) exist only while engine mode 4 or 5
    // plays: the processor makes and frees them off the audio thread and
    // hands them over with swapPathPowers. Without them the model computes
    // every power, which gives the same output, only slower.
    PathPowers sustainPows2013, shapePows2013;
    static bool usesPathPowers(int engineMode) noexcept { return engineMode == 4 || engineMode == 5; }
    bool hasPathPowers() const noexcept { return sustainPows2013.hasEntries() && shapePows2013.hasEntries(); }
    void swapPathPowers(PathPowers::Entries& sustain, PathPowers::Entries& shape) noexcept
    {
        sustainPows2013.swapEntries(sustain);
        shapePows2013.swapEntries(shape);
    }
    // Engine modes 4 and 5: renders count samples of the 2013 model into
    // out[0..count); flag selects nothing and is kept for the callers.
    void blockProcess2013(float* out, int count, int flag);
    // ---- 2013 model (end)

    ProbeRecorder probe;

    // What the oscillator needs this sample, from the parameter block, the
    // option flags and the smoothed parameters (every render loop asks).
    OscInput oscillatorInput(double frequencyHz) const;

    // Copies 128 note frequencies into the tuning table.
    void setTuningTable(const double* table);

    // Frequency of a MIDI note under the current tuning choice (no bend).
    double noteFrequency(int note) const;

private:
    // RunSequencerRE of a running clock.
    double runningClockSample();
    void storeVoiceDefaults();
    void clearVoiceStates();
    void renderMode2(float* out, int count);
    // Segment start of the classic loops with vcf303: step length, timeScale
    // and the rate coefficients for the current sample rate.
    const ClassicRate& beginClassicSegment();
    // The parameter block's values as smoothing targets; each model adjusts
    // the ones it smooths towards something else.
    SmoothedParameters blockTargets() const;
    // Engine mode 7, or engine mode 3 when sibling is set.
    template <bool sibling>
    void renderClassic73(float* out, int count);
    // Engine mode 6, or engine mode 1 when sibling is set.
    template <bool sibling>
    void renderClassic61(float* out, int count);
    // Engine mode 0, or engine mode 8 when sibling is set; adds the voice
    // to what out already holds.
    template <bool sibling>
    void renderClassic08(float* out, int count);
};

inline OscInput Synth303::oscillatorInput(double frequencyHz) const
{
    OscInput in;
    in.frequencyHz = frequencyHz;
    in.tuning = smoothed.tuning;
    in.waveform = smoothed.waveform;
    in.vcoMode = vcoMode;
    in.vcoFlutter = vcoFlutter;
    in.vcoOffset = vcoOffset;
    in.timeScale = timeScale;
    in.sampleRate = sampleRate;
    in.vibratoActive = useVibrato != 0 && stepVibrato != 0;
    return in;
}

// Tuning source that the processor's MTS-ESP client implements; the engine
// only asks it for note frequencies.
class MtsClientInterface
{
public:
    virtual ~MtsClientInterface() = default;
    virtual double noteToFrequency(int note, int channel) = 0;
};

}
