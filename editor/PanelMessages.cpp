/*
 * Drives the panel's message text through `state`. State 10 lasts one tick, 11 shows the start-up
 * text for 75 ticks, and 12 waits 5 more ticks before state 0. post jumps to state 100 for its
 * hold ticks. State 0, and any other state, rewrites the status line or the MIDI learn feedback on
 * every tick. setText repaints only when the text actually changes.
 */
#include "editor/PanelMessages.h"
#include "editor/PanelDisplays.h"
#include "processor/PluginProcessor.h"

juce::String parameterValueMessage(int i, float p)
{
    const auto& row = kov3::parameterTable[i];
    switch (row.text) {
        case kov3::ValueText::tuning:
            // p runs 0..1. For example, p = 0.75 gives "75%, +6.0 semitones", and the semitones
            // span -12..+12.
            return juce::String::formatted("%s: %d%%, %+2.1f semitones", row.name, (int) (p * 100), (p - 0.5) * 24.0);
        case kov3::ValueText::waveform: return juce::String(row.name) + ": " + kov3::valueWord(row.text, p);
        // The distortion mode shows its value word alone, without the parameter name.
        case kov3::ValueText::distMode: return kov3::valueWord(row.text, p);
        // p = 0 gives -6.0dB, p = 0.5 gives 0.0dB and p = 1 gives +6.0dB.
        case kov3::ValueText::decibels: return juce::String::formatted("%s: %2.1fdB", row.name, p * 12.0 - 6.0);
        case kov3::ValueText::percent: break;
    }
    return juce::String::formatted("%s: %d%%", row.name, (int) (p * 100));
}

void PanelMessages::setText(const juce::String& text)
{
    if (display == nullptr || text == display->message) return;
    display->message = text;
    display->repaint();
}

void PanelMessages::post(const juce::String& text, int ticks)
{
    // A post always replaces the start-up sequence as well, because it sets state 100 whatever
    // state was current.
    if (suppressed || display == nullptr) return;
    setText(text);
    state = 100;
    hold = ticks;
}

void PanelMessages::endHold()
{
    // Any non-zero state, including the start-up states, drops straight to 0.
    if (state != 0) {
        state = 0;
        hold = 0;
    }
}

void PanelMessages::showValue(int i)
{
    if (i < 0 || i >= kov3::kNumParameters) return;
    const auto* param = processor.parameters.getParameter(kov3::parameterTable[i].id);
    if (param == nullptr) return;
    post(parameterValueMessage(i, param->getValue()), 50);
}

juce::String PanelMessages::statusLine() const
{
    juce::String line = juce::String::formatted("%3d BPM | %s | %s", (int) (double) processor.Tempo,
                                                processor.MidiMode != 0 ? "Note" : "Pattern",
                                                processor.SyncMode != 0 ? "Host Sync" : "Midi Trigger");
    if (processor.MidiOutput != 0) line += " | M";
    // "%10s" pads the line on the left to at least ten characters.
    return juce::String::formatted("%10s", line.toRawUTF8());
}

juce::String PanelMessages::learnFeedback() const
{
    // Learn targets below kNumParameters name a parameter, and those from there to 199 show
    // nothing. Targets 200..299 are key functions numbered t - 200. Anything else, including
    // negatives, asks for a parameter to be touched.
    const int t = processor.midiLearnTarget;
    if (t >= 0 && t < kov3::kNumParameters) {
        juce::String controller = "N/A";
        // The lowest CC number mapped to the target is shown, or N/A if none is mapped.
        for (int cc = 0; cc < 128; ++cc)
            if (processor.midiCCMap[cc] == t) { controller = juce::String::formatted("CC #%2d", cc); break; }
        // The colon blinks.
        const bool colon = (blink % 8) < 3;
        return juce::String::formatted(colon ? "Midi Learn: %s -> %s" : "Midi Learn  %s -> %s",
                                       controller.toRawUTF8(), kov3::parameterTable[t].name);
    }
    if (t >= kov3::kNumParameters && t <= 199) return {};
    if (t >= 200 && t <= 299) {
        const int note = processor.lastMidiData1;
        const juce::String key = note >= 0 ? juce::String(note) : juce::String("--");
        return juce::String::formatted("Midi Key %s -> %s", key.toRawUTF8(),
                                       juce::String("Key Function " + juce::String(t - 200)).toRawUTF8());
    }
    return "Touch a parameter";
}

void PanelMessages::tick()
{
    ++blink;
    if (display == nullptr) return;
    switch (state) {
        case 10:
            state = 11;
            hold = 75;
            break;
        case 11:
            setText(processor.isAnniversary ? juce::String("HAPPY 303 DAY! ") : kov3ui::displayVersionText());
            // The check hold-- <= 1 lets state 11 run exactly 75 ticks before moving to state 12.
            if (hold-- <= 1) { state = 12; hold = 5; }
            break;
        case 12:
        case 100:
            // A post with a hold of n ticks lasts n ticks; a hold of 0 or less ends on the first
            // tick.
            if (hold-- <= 1) state = 0;
            break;
        default:
            setText(processor.midiLearnActive != 0 ? learnFeedback() : statusLine());
            break;
    }
}
