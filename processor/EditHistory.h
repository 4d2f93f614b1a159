#pragma once
#include <juce_data_structures/juce_data_structures.h>
#include <atomic>
#include <cstdint>
#include <functional>

class PluginProcessor;
namespace kov3 { class Synth303; }

namespace kov3 {

// ---------------------------------------------------------------------------
// The editing layer between the editor and the engine.
//
// Every edit the message thread makes to the pattern bank, the pattern
// chain, the current pattern's header and steps or a setting is one command
// here. A command
//   - changes the engine only through the processor's hand-over
//     (EngineHandOver): a read-modify-write of a step or header word happens
//     between two blocks, so it never interleaves with the audio thread's own
//     writes of the same words (learned keys and controllers, step record)
//     and neither side's change is lost;
//   - keeps, per bank slot it changed, the pattern before and after, and the
//     chain, the sound (host parameters) or the setting it changed;
//   - lands on one juce::UndoManager under the name the menu shows
//     ("Undo Toggle Accent", "Redo Detect").
// Undo puts back what was there before the edit and keeps what it replaces
// for Redo, both again through the hand-over. An edit that changes nothing
// leaves no entry.
//
// Message thread only, like the UndoManager it owns.
// ---------------------------------------------------------------------------
class EditHistory
{
public:
    explicit EditHistory(PluginProcessor& owner);
    ~EditHistory();

    // Runs inside the hand-over with the engine owned: it must not allocate,
    // free, lock or do I/O.
    using EngineChange = std::function<void(Synth303&)>;
    // Runs on the message thread and reaches the engine only through the
    // hand-over itself (file loads, imports). Its changes are found by
    // comparing the bank before and after.
    using MessageChange = std::function<void()>;

    // A drag is one gesture: each of its steps passes the same id (from
    // newGesture), and together they become one entry.
    int newGesture() { return ++gestureCounter; }

    // The edits. Each returns whether it changed something.
    bool edit(const juce::String& name, EngineChange change, int gesture = 0);
    // An entry even when the change leaves the current pattern as it is:
    // what reaches the pattern later from elsewhere (notes step-recorded
    // from MIDI) is taken back with it.
    bool markPattern(const juce::String& name, EngineChange change);
    // `withSound`: the host parameters are part of the edit (a loaded
    // pattern file brings its knob settings).
    bool editOnMessageThread(const juce::String& name, MessageChange change, bool withSound);
    // A SwitchBoard code as the keys send it. Codes that only move the
    // cursor, run or stop the clock or copy are carried out without an entry.
    bool patternOperation(int code, int gesture = 0);
    // A processor setting by its state key, named as every place that
    // changes it names it (settingEditName): the menu, the setup view and
    // the panel display call these same commands.
    bool changeSetting(const char* key, double value, int gesture = 0);
    // A switch setting: 0 becomes 1, anything else 0.
    bool toggleSetting(const char* key);

    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    juce::String undoName() const { return undoManager.getUndoDescription(); }
    juce::String redoName() const { return undoManager.getRedoDescription(); }
    bool undo();
    bool redo();
    void clear();

    juce::UndoManager& manager() { return undoManager; }

private:
    bool perform(juce::UndoableAction* action, const juce::String& name, int gesture);

    PluginProcessor& processor;
    juce::UndoManager undoManager;
    int gestureCounter = 0;
    int openGesture = 0;
};

// What views use to learn that the bank, the current pattern or what they
// show changed: each keeps its own last-seen value of the processor's
// change generation, so no reader can take a change away from another.
class ChangeReader
{
public:
    // True once for every change since the last call (and at the first).
    bool changed(const std::atomic<std::uint32_t>& generation)
    {
        const std::uint32_t now = generation.load(std::memory_order_acquire);
        if (seen && now == lastSeen)
            return false;
        seen = true;
        lastSeen = now;
        return true;
    }

private:
    std::uint32_t lastSeen = 0;
    bool seen = false;
};

}
