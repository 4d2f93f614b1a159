/*
 * Builds the engine's lookup tables, sets its defaults and resets its voice, turns note events
 * into the voice inputs, and sends each render call to the loop for its engine mode. initialize
 * must run once before any render: it fills the zeroed tables, stores the defaults and then clears
 * every voice state. NoteOn, SlideTo and NoteOff only set the gate, trigger, accent, slide and
 * target-frequency fields, which the render loops read each sample.
 */
#include "engine/Synth303.h"
#include <cmath>
#include <cstring>

namespace kov3 {

namespace {
}

// The trailing () zero-fills each table, so nothing reads garbage before initialize fills them.
Synth303::Synth303()
    : equalTemperedTable(new double[128]()),
      tuningTable(new double[128]()),
      bendTable(new double[16384]()),
      cutoffTable(new float[2048]())
{
    wavetables = createWavetables();
    filterTables = &embeddedFilterTables();
}

Synth303::~Synth303()
{
    delete[] equalTemperedTable;
    delete[] tuningTable;
    delete[] bendTable;
    delete[] cutoffTable;
    releaseWavetables(wavetables);
}

void Synth303::settleKnobs()
{
    smoothed.cutoff = cutoff;
    smoothed.resonance = resonance;
    smoothed.envMod = envMod;
    smoothed.decay = decay;
    smoothed.accent = accentLevel;
    smoothed.tuning = tuning;
    smoothed.waveform = waveform;
    smoothed.volume = volume;
    smoothed.bassBoost = bassBoost;
    smoothed.highpass = highpass;
    // From 0 instead, every load would glide the first note up from an
    // octave below (the tuning knob) with the filter sweeping open.
    const float knobValues[KnobSmoothers::kNumKnobs] = { tuning, cutoff, resonance, decay, envMod, accentLevel, distort, volume };
    for (int i = 0; i < KnobSmoothers::kNumKnobs; ++i)
        knobSmooth[i].y = knobValues[i];
}

// Each model's running state goes back to its default, but the cached rate coefficients are kept;
// renderMode2 prepares them again only when its timing inputs change.
void Synth303::clearVoiceStates()
{
    voice = VoiceControls();
    smoothed = SmoothedParameters();
    const Mode2Rate keepRate = mode2.rate;
    mode2 = Mode2State();
    mode2.rate = keepRate;
    knobSmooth = KnobSmoothers();
    // This must follow the KnobSmoothers reset, or the smoothers would stay at zero and the first
    // note would glide in.
    settleKnobs();
    const Model2013Rate keep2013Rate = model2013.rate;
    model2013 = Model2013State();
    model2013.rate = keep2013Rate;
    const ClassicRate keepClassicRate = classic.rate;
    classic = ClassicState();
    classic.rate = keepClassicRate;
    mode08 = Mode08State();
    filter.zeroStagesAndFeedback();
    filter.outputGain.y = 0.0;
    filter.cutoff.y = 0.0;
    decimator.reset();
    noiseBeforeFilter = VcaNoise();
    noiseAfterVca = VcaNoise();
    samplesInStep = 0;
    stepVibrato = 0;
}

// The mixLow branch reads sampleRate as it stands when this is called.
void Synth303::storeVoiceDefaults()
{
    vcoLevel = 2.0f;
    modelConstant045 = 0.45f;
    filter.resonanceScale = 3.985f;
    knobRate = 0.002f;
    pitchBendIndex = 8192;
    tempo = 120.0;
    modelConstants = ModelConstants();

    cutoff = 0.5f; resonance = 0.0f; envMod = 0.2f; decay = 0.1f;
    accentLevel = 0.0f; volume = 0.75f; tuning = 0.5f; waveform = 0.0f;
    distort = 0.0f; distortMode = 0.0f; highpass = 0.0f;
    bassBoost = 0.5f; trebleBoost = 0.0f; pregain = 0.0f;
    vcaNoiseLevel = 0.0f; vcoFlutter = 0.0f; vcoOffset = 0.0f;
    resoTrim = 0.5; vcfTrim = 0.5; gateTrim = 0.5; detune = 0.0;

    // The first model constant only applies its low-rate value up to 48 kHz.
    if (sampleRate > 48000.0)
        modelConstants.mixLow = 0.08f;
}

void Synth303::initialize()
{
    sampleRate = 44100.0;
    timeScale = 1.0f;
    noteHeld = 0;
    noteNumber = 0;
    noteVelocity = 0;
    targetFrequency = 110.0f;
    previousTargetFrequency = 110.0f;

    // Repeated multiplication, not pow(): stored tunings were made this way.
    double f = 8.175798915636872;
    // The equal-tempered series starts at MIDI note 0 and steps by a semitone ratio, so entry 69
    // comes to about 440 Hz.
    double t = 8.22218793583489;
    for (int n = 0; n < 128; ++n)
    {
        equalTemperedTable[n] = f;
        tuningTable[n] = t;
        f *= 1.059463094359;
        t *= 1.061463094359;
    }

    // Index 8192 gives a ratio of 1, and the table spans two octaves each way: k = 0 gives 0.25
    // and k = 16383 gives just under 4.
    for (int k = 0; k < 16384; ++k)
        bendTable[k] = std::exp2((k - 8192) * 4.0 / 16384.0);

    // x runs from 0 to about 2. At k = 0, v = e^5 / 22050 - 0.0015, about 0.0052. v reaches 1 near
    // k = 1025, so every entry above that is clamped to 1.
    for (int k = 0; k < 2048; ++k)
    {
        const double x = k / 1024.0;
        double v = std::exp(5.0 * x + 5.0) / 22050.0 - 0.0015;
        cutoffTable[k] = static_cast<float>(v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v));
    }

    storeVoiceDefaults();

    gate = trigger = accent = accentStep = slide = 0;
    gateOffSamples = 0;
    envRestartCount = 0;
    osc.reset();
    // This runs after storeVoiceDefaults and osc.reset, so the knob smoothers settle on the
    // default knob values.
    clearVoiceStates();

    initSequencerDefaults(sampleRate);

    probe.writeCounter = 0;
}

// This is a lighter reset than initialize: the tables, envelopes and smoothers stay as they are,
// and only the filter stages, accent states and oscillator are cleared before the defaults are
// stored.
void Synth303::ResetAudioEngine()
{
    sampleRate = 44100.0;
    timeScale = 1.0f;
    noteHeld = 0;
    gate = trigger = accent = accentStep = slide = 0;
    targetFrequency = 110.0f;
    filter.zeroStagesAndFeedback();
    voice.resetAccent();
    mode08.resetAccent();
    osc.resetForEngineReset();
    storeVoiceDefaults();
}

// For example, 48000 Hz gives a timeScale of 44100 / 48000 = 0.91875.
void Synth303::setSampleRate(double rate)
{
    sampleRate = rate;
    timeScale = static_cast<float>(44100.0 / rate);
}

void Synth303::setTuningTable(const double* table)
{
    for (int n = 0; n < 128; ++n)
        tuningTable[n] = table[n];
}

// The index is not checked, so callers must pass 0..127. An MTS client, when present, wins over
// the tuning table, and any frequency that is not playable falls back to equal temperament.
double Synth303::noteFrequency(int note) const
{
    double hz = equalTemperedTable[note];
    if (useMTS && mtsClient != nullptr)
        hz = mtsClient->noteToFrequency(note, 0);
    else if (tuningMode != 0)
        hz = tuningTable[note];
    return isPlayableFrequency(hz) ? hz : equalTemperedTable[note];
}

void Synth303::NoteOn(int note, int velocity)
{
    // While a note is held, a new key becomes a slide to it, with no retrigger.
    if (noteHeld)
    {
        SlideTo(note, velocity);
        return;
    }
    noteNumber = note;
    noteVelocity = velocity;
    noteHeld = 1;
    if (note >= 0 && note <= 127)
        targetFrequency = static_cast<float>(noteFrequency(note));
    // With velocity 0 only the pitch and the held flag change, and the gate stays as it was.
    if (velocity > 0)
    {
        // With the default threshold of 100, velocity 101 accents and velocity 100 does not.
        accent = accentStep = velocity > accentThreshold ? 1 : 0;
        gate = 1;
        trigger = 1;
        stepGate = 1;
        stepSlide = 0;
        resetOscillatorPhase();
    }
    stepRecordNote(note, velocity, 0);
}

void Synth303::resetOscillatorPhase()
{
    oscNoteOnPhaseReset(osc, vcoPhaseReset != 0);
    // The accent capacitor's fast-charge window restarts on a new note as
    // well as at a step start: a played accent charges like a sequenced
    // one, instead of depending on how long ago the last step began.
    samplesInStep = 0;
}

void Synth303::resetVoiceForClock()
{
    voice.vcaEnv.y = 0.0;
    mode08.vcaLag.y = 0.0;
    gateOffSamples = 0;
}

void Synth303::SlideTo(int note, int velocity)
{
    if (note >= 0 && note <= 127)
        targetFrequency = static_cast<float>(noteFrequency(note));
    if (velocity > 0)
        accent = accentStep = velocity > accentThreshold ? 1 : 0;
    slide = 1;
    // This runs before noteNumber changes, as stepRecordNote requires.
    stepRecordNote(note, velocity, 1);
    noteNumber = note;
    noteVelocity = velocity;
}

void Synth303::NoteOff()
{
    noteHeld = 0;
    gate = 0;
    // Clearing slide makes the next NoteOn retrigger instead of gliding.
    slide = 0;
}

void Synth303::renderSegment(int engineMode, float* out, int count)
{
    // Paired modes share one template, and the flag picks the sibling. Modes 0 and 8 add into out,
    // while the others write it.
    switch (engineMode)
    {
        case 2:
            renderMode2(out, count);
            break;
        case 0: renderClassic08<false>(out, count); break;
        case 1: renderClassic61<true>(out, count); break;
        case 3: renderClassic73<true>(out, count); break;
        case 4: case 5: blockProcess2013(out, count, 1); break;
        case 6: renderClassic61<false>(out, count); break;
        case 7: renderClassic73<false>(out, count); break;
        case 8: renderClassic08<true>(out, count); break;
        default:
            break;
    }
}

}
