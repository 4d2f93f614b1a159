#pragma once
#include "engine/Relaxed.h"
#include <atomic>
#include <cstddef>
#include <vector>

namespace kov3 {

// One loaded audio file: channels of equal length as floats, and the file's
// own sample rate. Built and filled on the message thread only.
class WaveBuffer
{
public:
    WaveBuffer(int numChannels, int frames, double sampleRate);

    int channels() const { return numChannels; }
    int frames() const { return numFrames; }
    double sampleRate() const { return rate; }
    const float* channel(int c) const { return samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(numFrames); }
    float* channel(int c) { return samples.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(numFrames); }
    // One pointer per channel, for readers that fill all channels in one
    // call (juce::AudioFormatReader::read takes exactly this).
    float* const* writePointers() { return pointers.data(); }

    // The player adds the recording after the output stage and its limiter,
    // so what a file holds must be made playable first: NaN and infinity
    // read as silence, and levels are held within maxLevel (12 dB above
    // full scale, more than a float recording that was not damaged carries).
    static constexpr float maxLevel = 4.0f;
    void bound() noexcept;

    WaveBuffer(const WaveBuffer&) = delete;
    WaveBuffer& operator=(const WaveBuffer&) = delete;

private:
    int numChannels;
    int numFrames;
    double rate;
    std::vector<float> samples;
    std::vector<float*> pointers;
};

// The analyzer's wave player: a one-shot sample that notes restart at the
// left marker and transpose, added to the block's output.
//
// Buffers move between the threads through two single-slot mailboxes:
// `pending` (message -> audio: the next wave) and `retired` (audio ->
// message: the wave the audio thread stopped playing). The audio thread only
// swaps pointers; every allocation and every free happens on the message
// thread. A wave is adopted only while `retired` is empty, so the audio
// thread never has a buffer it cannot hand back; until the message thread
// collects, a newer wave simply waits in `pending` and the old one plays on.
//
// Thread use:
//   message thread: prepareLoad / load, handOver, clear, collectGarbage,
//                   wave, seek, setHostSampleRate; the markers and
//                   PlayWaveBuffer are plain shared words either side writes.
//   audio thread:   startAt, render, playing.
class WavePlayer
{
public:
    WavePlayer();
    // The owner destroys the player only when no block runs.
    ~WavePlayer();

    // ---- message thread
    // A new back buffer of the given shape for the caller to fill (through
    // channel() or writePointers()) before handOver(). Replaces a back buffer
    // that was prepared but never handed over.
    WaveBuffer& prepareLoad(int numChannels, int frames, double sampleRate);
    // Publishes the back buffer: the audio thread plays it from its next
    // block or note on, from position 0 at ratio 1, and the markers return
    // to the whole file.
    void handOver();
    // prepareLoad + copy + handOver, for callers that hold decoded channels.
    void load(const float* const* channels, int numChannels, int frames, double sampleRate);
    // A file nobody could read: nothing to play or analyse, markers kept.
    void clear();
    // Frees the buffer the audio thread has stopped using. Call it from a
    // timer as well: a wave handed over while the previous one is still
    // uncollected waits until then.
    void collectGarbage();
    // The newest wave handed over; what the analyzer reads. Both threads may
    // read it at once; neither writes it.
    const WaveBuffer& wave() const { return *newest; }
    // Moves the play position (a click in the waveform, "Play Wave").
    void seek(double position);
    void setHostSampleRate(double sampleRate);

    // ---- audio thread
    // A note restarts the wave at the left marker, transposed by
    // (note - 48) semitones. The MIDI-output path also closes the smoothing.
    void startAt(int note, bool closeSmoothing = false) noexcept;
    // Adds the wave to the block; either pointer may be null for a missing
    // output channel.
    void render(float* left, float* right, int n) noexcept;
    const WaveBuffer& playing() const noexcept { return *front; }

    // ---- shared words
    Relaxed<double> WaveLeftMarkerPos { 0.0 }, WaveRightMarkerPos { 1.0 };
    Relaxed<int> PlayWaveBuffer { 0 };
    // Written by the audio thread, shown by the views.
    Relaxed<double> playPosition { 0.0 };

    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

private:
    void publish(bool resetMarkers);
    void adoptPending() noexcept;

    // message thread
    WaveBuffer* back = nullptr;
    WaveBuffer* newest = nullptr;
    // shared mailboxes
    std::atomic<WaveBuffer*> pending { nullptr };
    std::atomic<WaveBuffer*> retired { nullptr };
    // A seek waits here (negative: none) so the audio thread's own position
    // updates cannot overwrite it.
    std::atomic<double> seekRequest { -1.0 };
    Relaxed<double> hostSampleRate { 44100.0 };

    // audio thread
    WaveBuffer* front = nullptr;
    double lastPlayPosition = 0.0;
    double playRatio = 1.0;
    double playSmoothing = 0.0;
    double smoothedLeft = 0.0, smoothedRight = 0.0;
    double offsetLeft = 0.00001, offsetRight = 0.00001, offsetSmoothing = 0.00001;
};

}
