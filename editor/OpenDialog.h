#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// The panel's own open dialog, used where the framework's would be: that
// one greys its Open button without a word when the typed name is not in
// the folder. This one says so under the list, and Open repeats it
// instead of closing.
class OpenDialog : public juce::Component, private juce::FileBrowserListener
{
    std::unique_ptr<juce::WildcardFileFilter> filter;  // before the browser that reads it

public:
    // Called once with the chosen files (empty when cancelled).
    using Done = std::function<void(const juce::Array<juce::File>&)>;
    OpenDialog(int browserFlags, const juce::File& start, const juce::String& patterns,
               juce::FilePreviewComponent* preview, Done whenDone);
    ~OpenDialog() override;

    // What the Open and Cancel buttons do; closing the window cancels.
    void open();
    void cancel();
    // The owner is going away: finishing calls nothing.
    void forget() { done = nullptr; }

    // Shows `dialog` in a window over `parent`; the window deletes itself
    // when the dialog finishes. The returned pointer lets an owner close it.
    static juce::Component::SafePointer<juce::DialogWindow> launch(std::unique_ptr<OpenDialog> dialog,
                                                                   const juce::String& title, juce::Component* parent);

    void resized() override;

    juce::FileBrowserComponent browser;
    juce::Label note;
    juce::TextButton openButton { "Open" }, cancelButton { "Cancel" };

private:
    // The typed name when it names nothing openable here, else empty.
    juce::String missingName() const;
    void showNote();
    void finish(const juce::Array<juce::File>& files);

    void selectionChanged() override { showNote(); }
    void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked(const juce::File&) override { open(); }
    void browserRootChanged(const juce::File&) override { showNote(); }

    Done done;
};
