#pragma once
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

class PluginEditor;

// The option menu: pattern files, clipboard and undo, MIDI settings and
// learn, import and export, timing, skins and window size, views and the
// emulation engine. Built afresh from the current state on every opening.
class OptionMenu
{
public:
    explicit OptionMenu(PluginEditor& owner) : editor(owner) {}

    // One entry: its text, whether it is enabled and ticked, and what
    // choosing it does, made together from the current state.
    struct Entry
    {
        enum Kind { command, separator, submenu, endSubmenu };
        Kind kind = command;
        int id = 0;
        juce::String label;
        bool enabled = true, ticked = false;
        std::function<void()> action;
    };
    std::vector<Entry> entries();
    juce::PopupMenu build();
    // Shows the menu under the panel display; the chosen id goes to select.
    void show();
    // Carries out the entry with this id, as the state is now.
    void select(int id);

private:
    PluginEditor& editor;
};
