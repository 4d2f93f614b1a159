// The manual's option-menu section names exactly the menu the editor
// builds: every item text it quotes exists, and every item is described.
#include "EditorTestHelpers.h"
#include "editor/PanelSize.h"
#include "tests/processor/TestHelpers.h"
#include <set>

using namespace kov3test;

namespace {

std::set<juce::String> menuTexts(const juce::PopupMenu& menu)
{
    std::set<juce::String> texts;
    juce::PopupMenu::MenuItemIterator it(menu, true);
    while (it.next()) {
        const auto& item = it.getItem();
        // Lists of files found on disk are not the manual's business.
        if (item.itemID >= 100 && item.itemID < 199) continue;
        if (item.itemID >= 1000) continue;
        if (item.text.isNotEmpty() && !item.isSeparator) texts.insert(item.text);
    }
    return texts;
}

juce::String menuSection()
{
    const auto manual = juce::File(juce::String(std::getenv("KOV3X_SOURCE_DIR"))).getChildFile("docs/manual.md");
    const auto text = manual.loadFileAsString();
    const int start = text.indexOf("## The option menu");
    const int end = text.indexOf(start + 1, "\n## ");
    return start < 0 ? juce::String() : text.substring(start, end < 0 ? text.length() : end);
}

// Quoted names in the menu tables: every `...` of a row whose first cell
// names an item, file endings aside.
std::set<juce::String> quotedItems(const juce::String& section)
{
    std::set<juce::String> quoted;
    juce::StringArray lines;
    lines.addLines(section);
    for (const auto& line : lines) {
        if (!line.startsWith("| `")) continue;
        int from = 0;
        for (;;) {
            const int open = line.indexOfChar(from, '`');
            if (open < 0) break;
            const int close = line.indexOfChar(open + 1, '`');
            if (close < 0) break;
            const auto name = line.substring(open + 1, close);
            if (!name.startsWithChar('.')) quoted.insert(name);
            from = close + 1;
        }
    }
    return quoted;
}

TEST(Manual, MenuSectionMatchesTheMenuBuilder)
{
    EditorFixtureFolder folder;
    auto processor = makeProcessor();
    useDataFolder(*processor, folder.path());
    std::unique_ptr<PluginEditor> editor(static_cast<PluginEditor*>(processor->createEditor()));

    auto texts = menuTexts(editor->menu.build());
    processor->MidiMode = 1;
    processor->SyncMode = 0;
    for (const auto& t : menuTexts(editor->menu.build())) texts.insert(t);
    for (const char* submenu : { "Pattern Timing", "Skin", "View", "Emulation Engine" }) texts.insert(submenu);
    // Window sizes larger than this screen are left out of the menu here.
    for (const auto& size : kov3ui::panelSizeChoices) texts.insert(size.label);

    const auto section = menuSection();
    ASSERT_TRUE(section.isNotEmpty()) << "docs/manual.md has no option-menu section";
    const auto quoted = quotedItems(section);
    for (const auto& name : quoted) {
        if (name == "Use MTS-ESP (...)") continue;  // present only while a tuning master runs
        EXPECT_EQ(texts.count(name), 1u) << "the manual names a menu item the editor does not have: " << name;
    }
    for (const auto& text : texts)
        EXPECT_EQ(quoted.count(text), 1u) << "the manual does not describe the menu item: " << text;
    EXPECT_EQ(quoted.count("Use MTS-ESP (...)"), 1u);
}

}
