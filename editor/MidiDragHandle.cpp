#include "editor/MidiDragHandle.h"

MidiDragHandle::MidiDragHandle()
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setTooltip("Drag the pattern into your host as MIDI");
    startExternalDrag = [this](const juce::StringArray& files) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, this);
    };
}

juce::File MidiDragHandle::dragFolder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("KOV3x-drag");
}

void MidiDragHandle::cleanDragFolder()
{
    for (const auto& f : dragFolder().findChildFiles(juce::File::findFiles, false, "*.mid"))
        f.deleteFile();
}

juce::File MidiDragHandle::writeDragFile() const
{
    if (!fileName || !fileBytes) return {};
    const auto folder = dragFolder();
    if (!folder.isDirectory() && !folder.createDirectory()) return {};
    const auto file = folder.getChildFile(juce::File::createLegalFileName(fileName() + ".mid"));
    const auto bytes = fileBytes();
    const auto temp = file.getSiblingFile(file.getFileName() + ".part");
    if (!temp.replaceWithData(bytes.data(), bytes.size()) || !temp.moveFileTo(file)) {
        temp.deleteFile();
        return {};
    }
    return file;
}

void MidiDragHandle::mouseDrag(const juce::MouseEvent& e)
{
    if (dragging || e.getDistanceFromDragStart() < 4) return;
    dragging = true;
    const auto file = writeDragFile();
    if (file != juce::File() && startExternalDrag) startExternalDrag({ file.getFullPathName() });
}

void MidiDragHandle::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(juce::Colour(0xff15171c));
    g.fillRoundedRectangle(r, 3.0f * scale);
    g.setColour(colour.withAlpha(isMouseOver() ? 1.0f : 0.75f));
    g.drawRoundedRectangle(r, 3.0f * scale, 1.0f);
    // Five notes of a little piano roll, then the word.
    const float h = r.getHeight();
    const float x0 = r.getX() + 4.0f * scale;
    const float steps[5] = { 0.7f, 0.45f, 0.6f, 0.3f, 0.5f };
    for (int i = 0; i < 5; ++i)
        g.fillRect(x0 + (float) i * 3.2f * scale, r.getY() + h * steps[i], 2.4f * scale, 1.6f * scale);
    g.setFont(juce::Font(h * 0.48f, juce::Font::bold));
    g.drawText("MIDI", r.withTrimmedLeft(20.0f * scale), juce::Justification::centred, false);
}
