/*
 * Gives the processor a playing 4/4 host position at a constant tempo. The position is derived on
 * each call from samplePosition, which the render loop sets before each block.
 */
#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

namespace kov3 {

// A host transport at a fixed tempo in 4/4; the caller moves samplePosition
// before each block.
class SimulatedTransport : public juce::AudioPlayHead
{
public:
    SimulatedTransport(double bpmToUse, double rateToUse) : bpm(bpmToUse), rate(rateToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(static_cast<double>(samplePosition) / rate);
        // Counts quarter notes as seconds times beats per second: 44100 samples at 44100 Hz and
        // 120 BPM give 2.0.
        info.setPpqPosition(static_cast<double>(samplePosition) / rate * bpm / 60.0);
        // The bar start stays 0 whatever the position.
        info.setPpqPositionOfLastBarStart(0.0);
        info.setIsPlaying(playing);
        return info;
    }

    juce::int64 samplePosition = 0;
    bool playing = true;

private:
    double bpm;
    double rate;
};

}
