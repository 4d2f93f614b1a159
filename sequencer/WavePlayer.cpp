/*
 * Plays one loaded sample into the audio output, while every buffer is built and freed on the
 * message thread and the audio thread only swaps pointers. The message thread fills a back buffer
 * from prepareLoad, and publish moves it into the pending slot. On its next note or block,
 * adoptPending takes it as front, but only while retired is empty, and parks the old front there
 * for collectGarbage to free. render steps a fractional position through front by note ratio times
 * file rate over host rate. It eases the output toward each sample with a one-pole smoother that
 * restarts from zero after any position jump.
 */
#include "sequencer/WavePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov3 {

WaveBuffer::WaveBuffer(int channelCount, int frameCount, double sampleRate)
    : numChannels(std::max(channelCount, 0)), numFrames(std::max(frameCount, 0)), rate(sampleRate)
{
    // Channels lie one after another, so channel(c) starts at c * numFrames; both counts were
    // clamped to zero or more, so the product cannot go negative.
    samples.assign(static_cast<std::size_t>(numChannels) * static_cast<std::size_t>(numFrames), 0.0f);
    // Taken only after samples has its final size; samples is not resized again here, so these
    // pointers stay valid for the buffer's life.
    pointers.resize(static_cast<std::size_t>(numChannels));
    for (int c = 0; c < numChannels; ++c)
        pointers[static_cast<std::size_t>(c)] = channel(c);
}

void WaveBuffer::bound() noexcept
{
    for (float& v : samples)
        v = std::isfinite(v) ? std::clamp(v, -maxLevel, maxLevel) : 0.0f;
}

WavePlayer::WavePlayer()
{
    // An empty one-channel wave, so front and wave() have a buffer before any load; render returns
    // at once on zero frames.
    front = new WaveBuffer(1, 0, 44100.0);
    newest = front;
}

WavePlayer::~WavePlayer()
{
    delete back;
    delete pending.load();
    delete retired.load();
    delete front;
}

WaveBuffer& WavePlayer::prepareLoad(int numChannels, int frames, double sampleRate)
{
    delete back;
    // A zero, negative or NaN rate fails the test and falls back to 44100.
    back = new WaveBuffer(numChannels, frames, sampleRate > 0.0 ? sampleRate : 44100.0);
    return *back;
}

void WavePlayer::publish(bool resetMarkers)
{
    if (back == nullptr)
        return;
    // Emptying retired first lets the audio thread adopt this wave on its next block instead of
    // leaving it waiting.
    collectGarbage();
    newest = back;
    // The release half publishes the filled samples with the pointer.
    WaveBuffer* unseen = pending.exchange(back, std::memory_order_acq_rel);
    back = nullptr;
    // The audio thread never took it, so it is still ours to free.
    delete unseen;
    // Only clear passes false, so an unreadable file leaves the user's markers where they were.
    if (resetMarkers)
    {
        WaveLeftMarkerPos = 0.0;
        WaveRightMarkerPos = 1.0;
    }
}

void WavePlayer::handOver()
{
    publish(true);
}

void WavePlayer::load(const float* const* channels, int numChannels, int frames, double sampleRate)
{
    WaveBuffer& b = prepareLoad(numChannels, frames, sampleRate);
    // The caller must supply at least b.channels() pointers, each to b.frames() floats; zero
    // frames copies nothing.
    for (int c = 0; c < b.channels(); ++c)
        if (b.frames() > 0)
            std::memcpy(b.channel(c), channels[c], static_cast<std::size_t>(b.frames()) * sizeof(float));
    handOver();
}

void WavePlayer::clear()
{
    // Publishes an empty two-channel wave, which render treats as nothing to play.
    prepareLoad(2, 0, 44100.0);
    publish(false);
}

void WavePlayer::collectGarbage()
{
    // The exchange empties the mailbox again, which is what adoptPending waits for.
    delete retired.exchange(nullptr, std::memory_order_acq_rel);
}

void WavePlayer::seek(double position)
{
    // Negative values clamp to 0, so a seek never stores the -1 that render reads as no request.
    seekRequest.store(position > 0.0 ? position : 0.0, std::memory_order_relaxed);  // NaN: the start
}

void WavePlayer::setHostSampleRate(double sampleRate)
{
    if (sampleRate > 0.0)
        hostSampleRate = sampleRate;
}

void WavePlayer::adoptPending() noexcept
{
    // With the mailbox back to the message thread still full, the old wave
    // plays on rather than being dropped here, where it could not be freed.
    if (retired.load(std::memory_order_acquire) != nullptr)
        return;
    // The exchange tells publish whether the audio thread took the buffer: once it is null here,
    // publish cannot delete it.
    WaveBuffer* next = pending.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    retired.store(front, std::memory_order_release);
    front = next;
    playPosition = 0.0;
    playRatio = 1.0;
}

static double unitClamped(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;  // NaN reads as 0
}

void WavePlayer::startAt(int note, bool closeSmoothing) noexcept
{
    adoptPending();
    // For example, 88200 frames with the left marker at 0.25 start at frame 22050.
    playPosition = static_cast<double>(front->frames()) * unitClamped(WaveLeftMarkerPos);
    // Note 48 plays at file speed; note 60 gives 2^(12/12) = 2, one octave up.
    playRatio = std::pow(2.0, static_cast<double>(static_cast<float>(note - 48) / 12.0f));
    if (closeSmoothing)
        playSmoothing = 0.0;
}

void WavePlayer::render(float* left, float* right, int n) noexcept
{
    adoptPending();
    // Swapping in -1 consumes the request, so each seek moves the position once.
    const double requested = seekRequest.exchange(-1.0, std::memory_order_relaxed);
    if (requested >= 0.0)
        playPosition = requested;

    const WaveBuffer& w = *front;
    const int frames = w.frames();
    // The pending wave and any seek were already taken above, so they apply even while stopped.
    if (PlayWaveBuffer == 0 || frames <= 0 || n <= 0)
        return;

    const int channels = w.channels();
    // Layouts other than one or two channels play silence; a mono file feeds both sides.
    const float* srcLeft = channels == 1 || channels == 2 ? w.channel(0) : nullptr;
    const float* srcRight = channels == 2 ? w.channel(1) : srcLeft;
    // Past the right marker the player is silent: holding the sample found
    // there would put a constant offset on the output until the next note.
    const double end = static_cast<double>(frames) * unitClamped(WaveRightMarkerPos);
    // For example, ratio 1, a 48000 Hz file and a 44100 Hz host advance about 1.088 frames per
    // output sample.
    const double inc = playRatio * w.sampleRate() / hostSampleRate;

    double p = playPosition, q = lastPlayPosition, c = playSmoothing;
    double yL = smoothedLeft, yR = smoothedRight;
    double dL = offsetLeft, dR = offsetRight, dC = offsetSmoothing;
    for (int i = 0; i < n; ++i)
    {
        // q equals p after every sample, so a jump is seen only on the first sample of a block
        // whose position was moved since the last one.
        const bool jump = std::fabs(p - q) > 0.001;
        // Held at end, the position stops there and everything after reads as silence.
        p = std::min(p, end);
        double sL = 0.0, sR = 0.0;
        if (srcLeft != nullptr && p >= 0.0 && p < end)
        {
            // Truncation picks the frame at or below p; samples are not interpolated.
            const int k = static_cast<int>(p);  // end <= frames keeps k inside
            sL = srcLeft[k];
            sR = srcRight[k];
        }
        if (jump)
            c = 0.0;
        // A ±0.00001 offset that flips sign each sample is added to the target.
        yL += c * (sL + dL - yL);
        yR += c * (sR + dR - yR);
        if (left != nullptr)
            left[i] += static_cast<float>(yL);
        if (right != nullptr)
            right[i] += static_cast<float>(yR);
        dL = -dL;
        dR = -dR;
        p += inc;
        q = p;
        // From 0 after a jump, c reaches about 1 - 0.99^100, roughly 0.63, after 100 samples.
        c += 0.01 * (1.0 + dC - c);
        dC = -dC;
    }
    playPosition = p;
    lastPlayPosition = p;
    playSmoothing = c;
    smoothedLeft = yL;
    smoothedRight = yR;
    offsetLeft = dL;
    offsetRight = dR;
    offsetSmoothing = dC;
}

}
