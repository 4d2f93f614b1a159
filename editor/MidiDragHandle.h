#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

// A handle on the panel that drags the current pattern (or the chain) out
// of the window as a Standard MIDI File, onto a host's timeline or the
// desktop. The file holds the same bytes as Export Pattern as MIDI and lies
// in a temporary folder that the next start empties.
class MidiDragHandle : public juce::Component, public juce::SettableTooltipClient
{
public:
    // What to drag: the file name (without extension) and its bytes.
    std::function<juce::String()> fileName;
    std::function<std::vector<std::uint8_t>()> fileBytes;
    // Hands the files to the system's drag; tests answer it themselves.
    std::function<bool(const juce::StringArray&)> startExternalDrag;

    MidiDragHandle();
    void paint(juce::Graphics&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override { dragging = false; }
    float scale = 1.0f;
    juce::Colour colour { 0xffdce6ff };

    // Writes the file to drag; an invalid file when it cannot be written.
    juce::File writeDragFile() const;
    static juce::File dragFolder();
    // Empties the folder of files an earlier start left behind.
    static void cleanDragFolder();

private:
    bool dragging = false;
};
