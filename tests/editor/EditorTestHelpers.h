#pragma once
#include "editor/PluginEditor.h"
#include "editor/SkinConfig.h"
#include "tests/processor/TestHelpers.h"
#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>

namespace kov3test {

// A temporary data folder for one editor test, with the default skin
// installed by the editor itself on construction.
struct EditorFixtureFolder
{
    juce::File root = juce::File::createTempFile("kov3x-editor");
    EditorFixtureFolder() { root.createDirectory(); }
    ~EditorFixtureFolder() { root.deleteRecursively(); }
    juce::String path() const { return root.getFullPathName() + "/"; }
};

// Points a processor at a data folder (the path ends with '/').
inline void useDataFolder(PluginProcessor& p, const juce::String& folder)
{
    std::snprintf(p.dataFolder, sizeof(p.dataFolder), "%s", folder.toRawUTF8());
    p.patternFolder = juce::File(folder).getChildFile("Patterns");
}

// A processor with its own data folder and an open editor; `width` 754
// makes base units pixels, 0 keeps the default 1508 × 552.
struct EditorTest : ::testing::Test
{
    EditorFixtureFolder folder;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;

    void openEditor(int width = 0)
    {
        processor = makeProcessor();
        useDataFolder(*processor, folder.path());
        editor.reset(static_cast<PluginEditor*>(processor->createEditor()));
        if (width > 0) editor->setSize(width, width * 552 / 1508);
    }
    void TearDown() override { editor.reset(); }
};

// A synthetic mouse event on a real component, positions in its own
// coordinates.
inline juce::MouseEvent mouseAt(juce::Component& c, float x, float y,
                                juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                int clicks = 1, juce::Point<float> downAt = { -1, -1 })
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pos(x, y);
    const auto down = downAt.x < 0 ? pos : downAt;
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, pos, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                            now, down, now, clicks, pos != down);
}

// Press, optional drag points, release.
inline void click(juce::Component& c, float x, float y,
                  juce::ModifierKeys mods = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), int clicks = 1)
{
    c.mouseDown(mouseAt(c, x, y, mods, clicks));
    c.mouseUp(mouseAt(c, x, y, mods, clicks));
}

// A value set the way a user's gesture sets it (as a drag, a click or a
// wheel turn reports it), unlike a host or a restored state.
inline void userSets(juce::Slider& s, double value)
{
    juce::Slider::ScopedDragNotification gesture(s);
    s.setValue(value, juce::sendNotificationSync);
}

inline void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to, int steps = 4)
{
    const juce::ModifierKeys mods(juce::ModifierKeys::leftButtonModifier);
    c.mouseDown(mouseAt(c, from.x, from.y, mods, 1, from));
    for (int i = 1; i <= steps; ++i) {
        const auto p = from + (to - from) * ((float) i / (float) steps);
        c.mouseDrag(mouseAt(c, p.x, p.y, mods, 1, from));
    }
    c.mouseUp(mouseAt(c, to.x, to.y, mods, 1, from));
}

}
