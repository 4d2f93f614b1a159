// Handling of one due MIDI event between two rendered segments, the
// learned-controller actions and the MIDI output of the sequencer's notes.
#include "processor/PluginProcessor.h"
#include "sequencer/PatternOperations.h"
#include <cstdlib>

using namespace kov3;

namespace {
// The most recently pressed key that is still held, or -1.
int newestHeldKey(const int* heldVelocity, const int* heldOrder)
{
    // heldOrder stamps grow with each press, so the largest stamp among keys with nonzero velocity
    // wins. For example, with 60 pressed at stamp 3 and 64 at stamp 5, both held, the result is
    // 64.
    int best = -1;
    for (int n = 0; n < 128; ++n)
        if (heldVelocity[n] > 0 && (best < 0 || heldOrder[n] > heldOrder[best]))
            best = n;
    return best;
}

int countHeld(const int* heldVelocity)
{
    int count = 0;
    for (int n = 0; n < 128; ++n)
        if (heldVelocity[n] > 0)
            ++count;
    return count;
}

// The first entry (lowest index) of a map holding `value`, cleared.
void unbindFirst(kov3::Relaxed<int>* map, int value)
{
    // Only the first match is cleared, so a map that held each value at most once still does after
    // the caller rebinds that value.
    for (int i = 0; i < 128; ++i)
        if (map[i] == value)
        {
            map[i] = -1;
            return;
        }
}
}

void PluginProcessor::pressKey(int note, int velocity)
{
    heldVelocity[note] = velocity;
    // Pressing a key that is already held gives it a fresh stamp, so it becomes the newest.
    heldOrder[note] = heldCounter++;
}

void PluginProcessor::playKey(int note, int velocity)
{
    pressKey(note, velocity);
    // The count includes the key just pressed, so 1 means no other key was held and the note
    // starts fresh; otherwise the voice slides, which gives legato.
    if (countHeld(heldVelocity) == 1)
        synth->NoteOn(note, velocity);
    else
        synth->SlideTo(note, velocity);
    wavePlayer.startAt(note);
}

void PluginProcessor::releaseKey(int note)
{
    heldVelocity[note] = 0;
    // Falls back to the newest key still held, with that key's velocity. For example, hold 60,
    // then 64, then release 64: the voice slides back to 60.
    const int next = newestHeldKey(heldVelocity, heldOrder);
    if (next >= 0)
        synth->SlideTo(next, heldVelocity[next]);
    else
        synth->NoteOff();
}

void PluginProcessor::runLearnedKey(int code)
{
    // Copy and paste use the process-wide clipboard, which only the message
    // thread touches: they run there, at its next timer tick.
    if (code == kov3::opCopy || code == kov3::opPaste)
        deferredPatternOperation.store(code);
    else
        synth->SwitchBoard(code);
    noteChange();
}

void PluginProcessor::applyControl(int id, int value)
{
    // Ids below kNumParameters scale to 0..1 (64 gives about 0.504) and ids from 100 go to
    // handleMidiCC. The unbound -1 and ids in between are ignored.
    if (id >= 0 && id < kNumParameters)
    {
        // Audio thread: no host notification here (it locks and calls into
        // the host). The value takes effect from the next block and the
        // message thread's timer passes it to the host (handleDeferredWork).
        controllerValues[id].store(static_cast<float>(value) / 127.0f, std::memory_order_relaxed);
    }
    else if (id >= 100)
    {
        handleMidiCC(id, value);
    }
}

void PluginProcessor::handleMidiEvent(const juce::uint8* bytes, int size, int)
{
    if (size < 1)
        return;
    const int status = bytes[0];
    // Data bytes are masked to 7 bits; a short message reads its missing bytes as 0.
    const int b1 = size > 1 ? bytes[1] & 0x7f : 0;
    const int b2 = size > 2 ? bytes[2] & 0x7f : 0;
    lastMidiData1 = b1;
    // Only the high nibble is kept, so every channel is handled alike.
    const int kind = status & 0xf0;
    Synth303& s = *synth;

    if (status == 0xf0)
    {
        if (mtsClient != nullptr)
            mtsClient->parseMidiSysex(bytes, size);
        return;
    }

    // A note-on with velocity 0 skips this branch and is handled as a release below.
    if (kind == 0x90 && b2 != 0)
    {
        midiActivity = 100;
        const int n = b1, v = b2;
        if (MidiMode == 1)
        {
            playKey(n, v);
            return;
        }
        // Mode 1 plays the voice, mode 0 drives the sequencer, and any other mode ignores keys.
        if (MidiMode != 0)
            return;
        // While learning, the key is bound to the last switch code, any key previously bound to
        // that code is unbound, and the action runs at once.
        if (midiKeyLearnActive && s.lastSwitchCode >= 0)
        {
            unbindFirst(midiKeyMap, s.lastSwitchCode);
            midiKeyMap[n] = s.lastSwitchCode;
            runLearnedKey(s.lastSwitchCode);
            return;
        }
        if (!midiKeyLearnActive && midiKeyMap[n] >= 0)
        {
            runLearnedKey(midiKeyMap[n]);
            return;
        }
        if (s.stepRecord)
        {
            playKey(n, v);
            return;
        }
        // The key is recorded without sounding, so a release can return to the newest key still
        // held.
        pressKey(n, v);
        // The key that starts a stopped sequencer plays the pattern chain
        // when there is one; any other key selects its pattern, which
        // takes over from a playing chain.
        const bool startsChain = s.chainCount() > 0 && !s.running && !s.hostPlaying;
        // Key n selects pattern slot n. Under PatternLock with no chain to start, nothing is
        // selected, and a stopped sequencer not run by the host starts on the current pattern.
        const bool selects = !PatternLock && !startsChain;
        if (selects)
            s.selectPattern(n);
        if (selects || startsChain)
            noteChange();
        if (!s.hostPlaying)
        {
            if (selects)
                s.startCurrentPattern();
            else
                s.startSequencer();
        }
        return;
    }

    if (kind == 0x80 || kind == 0x90)
    {
        const int n = b1;
        if (MidiMode == 1)
        {
            releaseKey(n);
            return;
        }
        if (MidiMode != 0)
            return;
        // Matches the press branch's early returns for learned keys.
        if ((!midiKeyLearnActive && midiKeyMap[n] >= 0) || (midiKeyLearnActive && s.lastSwitchCode >= 0))
            return;
        if (s.stepRecord)
        {
            releaseKey(n);
            return;
        }
        heldVelocity[n] = 0;
        const int next = newestHeldKey(heldVelocity, heldOrder);
        // If another key is still held, its pattern is selected again. With no key held and no
        // host transport, the sequencer stops, so it plays only while a key is down.
        if (next >= 0)
        {
            if (!PatternLock)
            {
                s.selectPattern(next);
                noteChange();
            }
        }
        else if (!s.hostPlaying)
        {
            s.stopSequencer();
        }
        return;
    }

    if (kind == 0xe0)
    {
        // A 14-bit bend: the LSB plus 128 times the MSB, giving 0..16383 with the centre at 8192.
        s.pitchBendIndex = b1 + 128 * b2;
        midiActivity = 20;
        return;
    }

    if (kind != 0xb0)
        return;

    // All Sound Off (120) and All Notes Off (123) stop the sequencer, resetting its clock first if
    // it is running.
    if (b1 == 123 || b1 == 120)
    {
        if (s.running)
            s.resetSequencerClock();
        s.stopSequencer();
        midiActivity = 20;
        return;
    }
    // The sustain pedal is never learnable. Pressed (64 or more), it enters step record at step 0,
    // or at -1 for an empty pattern; released, it leaves step record.
    if (b1 == 64)
    {
        if (b2 >= 64)
        {
            s.stepRecord = 1;
            s.editStep = s.current().length() == 0 ? -1 : 0;
            midiActivity = 20;
        }
        else
        {
            s.stepRecord = 0;
        }
        return;
    }

    midiActivity = 20;
    if (midiLearnActive)
    {
        // The CC number is always recorded. A chosen target is bound to this CC, losing its
        // previous CC, and takes the value at once.
        midiLearnLastCC = b1;
        if (midiLearnTarget >= 0)
        {
            unbindFirst(midiCCMap, midiLearnTarget);
            midiCCMap[b1] = midiLearnTarget;
            applyControl(midiLearnTarget, b2);
        }
        else if (midiCCMap[b1] >= 0)
        {
            applyControl(midiCCMap[b1], b2);
        }
        return;
    }
    // An unbound CC reads -1, which applyControl ignores.
    applyControl(midiCCMap[b1], b2);
}

void PluginProcessor::handleMidiCC(int id, int value)
{
    const float b = static_cast<float>(value) / 127.0f;
    Synth303& s = *synth;
    AdvancedRandom_s& r = randomizerSettings;
    if (id == 100)
    {
        static constexpr int presetLengths[7] = { 3, 5, 6, 7, 8, 12, 16 };
        // When locked, the value picks one of seven lengths: 127 gives index 6 (length 16), and 64
        // gives 3.02, truncated to index 3 (length 7). When unlocked, 127 gives 64, and 0 or 1
        // give 0, which is clamped to 1.
        int length = LockToPresetLengths ? presetLengths[juce::jlimit(0, 6, static_cast<int>(b * 6.0f))]
                                         : static_cast<int>(b * 64.0f);
        length = juce::jlimit(1, 64, length);
        s.current().setLength(length);
        noteChange();
        return;
    }
    // Ids 106..117 fall to the default case as scale entries 0..11.
    if (id < 101 || id > 124)
        return;
    // Any nonzero value sets a switch; only 0 clears it.
    const int flag = b > 0.0f ? 1 : 0;
    switch (id)
    {
        case 101: r.noteDensity = static_cast<int>(b * 100.0f); break;
        case 102: r.gateDensity = static_cast<int>(b * 100.0f); break;
        case 103: r.slideDensity = static_cast<int>(b * 100.0f); break;
        case 104: r.accentDensity = static_cast<int>(b * 100.0f); break;
        case 105: r.root = static_cast<int>(b * 11.0f); break;
        case 118: r.fixedScale = flag; break;
        case 119: r.lowerRange = flag; break;
        case 120: r.upperRange = flag; break;
        case 121: r.lowerRange2 = flag; break;
        case 122: r.upperRange2 = flag; break;
        case 123: r.apply = flag; break;
        case 124:
            // Only a full 127 draws a new seed; any other value returns without regenerating.
            if (value != 127)
                return;
            r.seed = synth->random.next();
            break;
        default: r.scale[id - 106] = flag; break;
    }
    noteChange();
    // Every change regenerates the current pattern from the seed, so the same settings give the
    // same notes.
    generator.setSeed(static_cast<std::uint32_t>(r.seed));
    s.current().AdvancedRandom(r, generator);
}

void PluginProcessor::writeMidiOutput(juce::MidiBuffer& midi)
{
    for (int i = 0; i < 128; ++i)
    {
        // Only changes since the last call are sent, on channel 1 at sample 0.
        const int now = synth->soundingNotes[i];
        if (now == sentNotes[i])
            continue;
        if (now > 0)
        {
            // The velocity is the low byte capped at 127: 300 gives 44, and 200 gives 127.
            midi.addEvent(juce::MidiMessage::noteOn(1, i, static_cast<juce::uint8>(std::min(now & 0xff, 127))), 0);
            wavePlayer.startAt(i, true);
        }
        else
            midi.addEvent(juce::MidiMessage::noteOff(1, i, static_cast<juce::uint8>(0)), 0);
        sentNotes[i] = now;
    }
}
