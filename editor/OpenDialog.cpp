/*
 * Builds the open dialog from a file browser that is always in open mode, a note label and Open
 * and Cancel buttons, and reports through done at most once. Selection and folder changes refresh
 * the note through showNote, which names a typed file that is not in the folder. Open either
 * finishes with the selected files that exist or keeps the dialog up with a note. finish and the
 * destructor both move done out before calling it, so whichever path comes second finds it empty.
 */
#include "editor/OpenDialog.h"

namespace {
std::unique_ptr<juce::WildcardFileFilter> filterFor(const juce::String& patterns)
{
    // An empty pattern list shows every file.
    return std::make_unique<juce::WildcardFileFilter>(patterns.isEmpty() ? juce::String("*") : patterns, "*", "Files");
}
}

OpenDialog::OpenDialog(int browserFlags, const juce::File& start, const juce::String& patterns,
                       juce::FilePreviewComponent* preview, Done whenDone)
    : filter(filterFor(patterns)),
      browser(browserFlags | juce::FileBrowserComponent::openMode, start, filter.get(), preview),
      done(std::move(whenDone))
{
    addAndMakeVisible(browser);
    addAndMakeVisible(note);
    addAndMakeVisible(openButton);
    addAndMakeVisible(cancelButton);
    note.setJustificationType(juce::Justification::centredLeft);
    note.setColour(juce::Label::textColourId, juce::Colours::orange);
    browser.addListener(this);
    openButton.onClick = [this] { open(); };
    cancelButton.onClick = [this] { cancel(); };
    openButton.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
    cancelButton.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
    setSize(640, 480);
}

OpenDialog::~OpenDialog()
{
    browser.removeListener(this);
    // Closed by its window's close button: that is Cancel.
    if (done) {
        auto whenDone = std::move(done);
        done = nullptr;
        whenDone({});
    }
}

juce::String OpenDialog::missingName() const
{
    if (browser.currentFileIsValid()) return {};
    const auto file = browser.getSelectedFile(0);
    // Nothing typed or picked yet is no mistake.
    if (file == browser.getRoot() || file.getFileName().isEmpty()) return {};
    return file.getFileName();
}

void OpenDialog::showNote()
{
    const auto missing = missingName();
    note.setText(missing.isEmpty() ? juce::String()
                                   : "No file named \"" + missing + "\" in " + browser.getRoot().getFullPathName(),
                 juce::dontSendNotification);
}

void OpenDialog::open()
{
    if (!browser.currentFileIsValid()) {
        showNote();
        // With nothing selected at all missingName is empty, so a generic note takes its place.
        if (note.getText().isEmpty()) note.setText("Choose a file to open", juce::dontSendNotification);
        return;
    }
    juce::Array<juce::File> files;
    for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
        if (browser.getSelectedFile(i).existsAsFile()) files.add(browser.getSelectedFile(i));
    if (files.isEmpty()) {
        showNote();
        return;
    }
    finish(files);
}

void OpenDialog::cancel() { finish({}); }

void OpenDialog::finish(const juce::Array<juce::File>& files)
{
    // The callback may delete the window holding this dialog.
    auto whenDone = std::move(done);
    done = nullptr;
    // done is already cleared, so the destructor that runs when the window deletes itself does not
    // call it a second time.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>()) window->exitModalState(0);
    if (whenDone) whenDone(files);
}

void OpenDialog::resized()
{
    // An 8 px margin, then a 28 px button row at the bottom with Cancel at the right and Open 8 px
    // to its left, both 90 px wide. Above that is a 4 px gap and the 22 px note, and the browser
    // fills the rest.
    auto area = getLocalBounds().reduced(8);
    auto buttons = area.removeFromBottom(28);
    cancelButton.setBounds(buttons.removeFromRight(90));
    buttons.removeFromRight(8);
    openButton.setBounds(buttons.removeFromRight(90));
    area.removeFromBottom(4);
    note.setBounds(area.removeFromBottom(22));
    browser.setBounds(area);
}

juce::Component::SafePointer<juce::DialogWindow> OpenDialog::launch(std::unique_ptr<OpenDialog> dialog,
                                                                    const juce::String& title, juce::Component* parent)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // The window takes ownership of the dialog and deletes it along with itself.
    options.content.setOwned(dialog.release());
    options.componentToCentreAround = parent;
    options.escapeKeyTriggersCloseButton = true;
    options.resizable = true;
    options.useNativeTitleBar = true;
    return options.launchAsync();
}
