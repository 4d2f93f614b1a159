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

    // While off, the render loops neither form nor store the probe values;
    // the write counter still moves. Only the probe scope shows them, and
    // recording costs a good part of a sample's time, so the processor
    // turns it on while the scope is visible. Set on the audio thread.
    bool recording = true;

    // One sample n of a render loop: every channel with a name gets its
    // value at n (channels named nullptr keep theirs), and the write
    // counter moves past n. Names are set on every recorded sample so the
    // scope always labels the model that wrote last.
    void recordSample(int n, const char* const (&channelNames)[numChannels], const float (&values)[numChannels])
    {
        if (!recording)
        {
            writeCounter = n + 1;
            return;
        }
        const int pos = n % channelLength;
        for (int c = 0; c < numChannels; ++c)
        {
            if (channelNames[c] == nullptr)
                continue;
            names[c] = channelNames[c];
            channel(c)[pos] = values[c];
        }
        writeCounter = n + 1;
    }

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
