#pragma once

namespace kov3 {

// Sixteen named signal channels that the render loops fill while the
// sequencer runs, so the probe scope can show what the voice did over the
// last two seconds at 44.1 kHz. Storage is fixed at construction.
struct ProbeRecorder
{
    static constexpr int numChannels = 16;
    static constexpr int channelLength = 88200;

    ProbeRecorder() : samples(new float[numChannels * channelLength]()) {}
    ~ProbeRecorder() { delete[] samples; }
    ProbeRecorder(const ProbeRecorder&) = delete;
    ProbeRecorder& operator=(const ProbeRecorder&) = delete;

    float* channel(int c) { return samples + c * channelLength; }
    const float* channel(int c) const { return samples + c * channelLength; }

    void record(int c, int position, float value) { channel(c)[position % channelLength] = value; }

    void clear()
    {
        for (int i = 0; i < numChannels * channelLength; ++i)
            samples[i] = 0.0f;
        writeCounter = 0;
    }

    float* samples;
    const char* names[numChannels] = {};
    int writeCounter = 0;
};

}
