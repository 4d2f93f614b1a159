#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

// A handle on the panel that drags the current pattern (or the chain) out
// of the window as a Standard MIDI File, onto a host's timeline or the
// desktop. The file holds the same bytes as Export Pattern as MIDI and lies
// in a folder of this handle's own: made fresh under the temporary folder
// (mkdtemp: owned by the user, closed to others, never an existing path a
// link could redirect), and emptied of the files this handle wrote, and
// only those, when the handle goes.
class MidiDragHandle : public juce::Component, public juce::SettableTooltipClient
{
public:
    // What to drag: the file name (without extension) and its bytes.
    std::function<juce::String()> fileName;
    std::function<std::vector<std::uint8_t>()> fileBytes;
    // Hands the files to the system's drag; tests answer it themselves.
    std::function<bool(const juce::StringArray&)> startExternalDrag;

    MidiDragHandle();
    ~MidiDragHandle() override;
    void paint(juce::Graphics&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override { dragging = false; }
    float scale = 1.0f;
    juce::Colour colour { 0xffdce6ff };

    // Writes the file to drag; an invalid file when it cannot be written.
    juce::File writeDragFile();
    // This handle's folder, made on first use; invalid when it cannot be.
    juce::File dragFolder();

private:
    bool dragging = false;
    juce::File folder;
    juce::Array<juce::File> written;
};
