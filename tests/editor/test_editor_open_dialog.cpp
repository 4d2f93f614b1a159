// The open dialog: a typed name that is not in the folder is named under
// the list and Open says so again instead of doing nothing; a name that is
// there opens. Also reached through the menu's own dialogs on a panel big
// enough for them.
#include "EditorTestHelpers.h"
#include "editor/OpenDialog.h"

using namespace kov3test;

namespace {

constexpr int openOne = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

juce::TextEditor* nameBox(OpenDialog& dialog)
{
    for (auto* child : dialog.browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*>(child)) return box;
    return nullptr;
}

void type(OpenDialog& dialog, const juce::String& name)
{
    auto* box = nameBox(dialog);
    ASSERT_NE(box, nullptr);
    box->setText(name, true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

OpenDialog* shownOpenDialog()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*>(juce::Desktop::getInstance().getComponent(i)))
            if (auto* dialog = dynamic_cast<OpenDialog*>(window->getContentComponent())) return dialog;
    return nullptr;
}

}

TEST(OpenDialogs, AMissingNameIsNamedAndAPresentOneOpens)
{
    EditorFixtureFolder folder;
    const auto there = folder.root.getChildFile("there.map");
    ASSERT_TRUE(there.replaceWithText("x"));
    int calls = 0;
    juce::Array<juce::File> chosen;
    OpenDialog dialog(openOne, folder.root, "*.map", nullptr, [&](const juce::Array<juce::File>& files) {
        ++calls;
        chosen = files;
    });
    EXPECT_TRUE(dialog.note.getText().isEmpty());

    type(dialog, "missing.map");
    EXPECT_TRUE(dialog.note.getText().contains("missing.map")) << dialog.note.getText();
    EXPECT_TRUE(dialog.openButton.isEnabled());
    dialog.open();
    EXPECT_EQ(calls, 0) << "a name that is not there does not close the dialog";
    EXPECT_TRUE(dialog.note.getText().contains("missing.map"));
    if (const char* dir = std::getenv("KOV3X_ARTEFACTS")) {
        juce::File(dir).createDirectory();
        juce::FileOutputStream out(juce::File(dir).getChildFile("open-dialog-missing.png"));
        if (out.openedOk()) {
            out.setPosition(0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream(dialog.createComponentSnapshot(dialog.getLocalBounds()), out);
        }
    }

    type(dialog, "there.map");
    EXPECT_TRUE(dialog.note.getText().isEmpty()) << dialog.note.getText();
    dialog.open();
    ASSERT_EQ(calls, 1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], there);
}

TEST(OpenDialogs, ClosingTheWindowIsCancel)
{
    EditorFixtureFolder folder;
    int calls = 0;
    juce::Array<juce::File> chosen { juce::File("/x") };
    {
        OpenDialog dialog(openOne, folder.root, "*", nullptr, [&](const juce::Array<juce::File>& files) {
            ++calls;
            chosen = files;
        });
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(chosen.isEmpty());
}

// The import dialog of a full-size panel is this dialog: a missing name
// imports nothing and says why; the panel closing takes the dialog along.
TEST_F(EditorTest, TheMenusOpenDialogNamesAMissingFile)
{
    openEditor(0);
    const auto before = processor->synth->current().header.load();
    editor->menu.select(16);  // Import Rebirth/TD-3/T8 Pattern
    auto* dialog = shownOpenDialog();
    ASSERT_NE(dialog, nullptr);
    type(*dialog, "no-such-line.pat");
    dialog->open();
    EXPECT_TRUE(dialog->note.getText().contains("no-such-line.pat"));
    ASSERT_EQ(shownOpenDialog(), dialog) << "still open";
    EXPECT_EQ(processor->synth->current().header.load(), before);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(shownOpenDialog(), nullptr);
}
