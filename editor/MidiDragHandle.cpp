/*
 * Drags the pattern out as a MIDI file. The first drag movement of at least four pixels writes the
 * bytes from fileBytes into a private temporary folder, then passes that one path to
 * startExternalDrag, which by default is the framework's external file drag. dragFolder makes the
 * folder once and reuses it. writeDragFile records each file it places in written, and the
 * destructor deletes only those before trying to remove the folder.
 */
#include "editor/MidiDragHandle.h"
#include <string>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

MidiDragHandle::MidiDragHandle()
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
    setTooltip("Drag the pattern into your host as MIDI");
    startExternalDrag = [this](const juce::StringArray& files) {
        return juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, this);
    };
}

MidiDragHandle::~MidiDragHandle()
{
    // No folder was ever made, so nothing was written.
    if (folder == juce::File()) return;
    // Only what this handle wrote, and only as the plain files it wrote:
    // whatever else appears in the folder is left alone.
    for (const auto& f : written) {
        // lstat does not follow links, so a path that has since become a link or a folder is
        // skipped rather than unlinked.
        struct stat st;
        if (::lstat(f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(f.getFullPathName().toRawUTF8());
    }
    ::rmdir(folder.getFullPathName().toRawUTF8());  // fails, harmlessly, unless empty
}

juce::File MidiDragHandle::dragFolder()
{
    if (folder != juce::File()) return folder;
    const auto base = juce::File::getSpecialLocation(juce::File::tempDirectory);
    std::string path = (base.getFullPathName() + "/KOV3x-drag-XXXXXX").toStdString();
    // mkdtemp creates the folder and fills in the trailing X's of path in place. On failure folder
    // stays unset, so a later drag tries again.
    if (::mkdtemp(path.data()) == nullptr) return {};
    folder = juce::File(juce::String::fromUTF8(path.c_str()));
    return folder;
}

juce::File MidiDragHandle::writeDragFile()
{
    if (!fileName || !fileBytes) return {};
    const auto dir = dragFolder();
    if (dir == juce::File()) return {};
    const auto file = dir.getChildFile(juce::File::createLegalFileName(fileName() + ".mid"));
    const auto bytes = fileBytes();
    // The bytes go to a .part sibling that is then moved onto the name, so the named file appears
    // only when complete. A failed write or move deletes the partial file.
    const auto temp = file.getSiblingFile(file.getFileName() + ".part");
    if (!temp.replaceWithData(bytes.data(), bytes.size()) || !temp.moveFileTo(file)) {
        temp.deleteFile();
        return {};
    }
    // Repeated drags under the same name keep one entry, so the destructor removes that file once.
    written.addIfNotAlreadyThere(file);
    return file;
}

void MidiDragHandle::mouseDrag(const juce::MouseEvent& e)
{
    // dragging lets one press start at most one drag, and mouseUp clears it again.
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
