#include "processor/PluginProcessor.h"

using namespace kov3;

namespace {
// The most recently pressed key that is still held, or -1.
int newestHeldKey(const int* heldVelocity, const int* heldOrder)
{
    int best = -1;
    for (int n = 0; n < 128; ++n)
        if (heldVelocity[n] > 0 && (best < 0 || heldOrder[n] > heldOrder[best]))
            best = n;
    return best;
}
}

void PluginProcessor::handleMidiEvent(const juce::uint8* bytes, int size, int)
{
    if (size < 1)
        return;
    const int status = bytes[0];
    const int b1 = size > 1 ? bytes[1] & 0x7f : 0;
    const int b2 = size > 2 ? bytes[2] & 0x7f : 0;
    lastMidiData1 = b1;
    const int kind = status & 0xf0;
    Synth303& s = *synth;

    if (kind == 0x90 && b2 != 0)
    {
        midiActivity = 100;
        if (MidiMode == 1)
        {
            const bool anyHeld = newestHeldKey(heldVelocity, heldOrder) >= 0;
            heldVelocity[b1] = b2;
            heldOrder[b1] = heldCounter++;
            if (anyHeld)
                s.SlideTo(b1, b2);
            else
                s.NoteOn(b1, b2);
        }
        return;
    }

    if (kind == 0x80 || kind == 0x90)
    {
        midiActivity = 20;
        if (MidiMode == 1)
        {
            heldVelocity[b1] = 0;
            const int next = newestHeldKey(heldVelocity, heldOrder);
            if (next < 0)
                s.NoteOff();
            else
                s.SlideTo(next, heldVelocity[next]);
        }
        return;
    }

    if (kind == 0xe0)
    {
        midiActivity = 20;
        s.pitchBendIndex = (b2 << 7) | b1;
        return;
    }

    if (kind == 0xb0)
    {
        midiActivity = 20;
        const int id = midiCCMap[b1];
        if (id >= 0 && id < kNumParameters)
        {
            if (auto* p = parameters.getParameter(parameterTable[id].id))
                p->setValueNotifyingHost(static_cast<float>(b2) / 127.0f);
        }
        else if (id >= 100)
        {
            handleMidiCC(id, b2);
        }
    }
}

void PluginProcessor::handleMidiCC(int, int) {}
