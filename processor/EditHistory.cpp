/*
 * Implements the undoable edit commands on one juce::UndoManager. BankEdit records the bank slots,
 * the chain, the pattern names and, when asked, the host parameters that an edit changed, each as
 * a before and an after value. SettingEdit records one setting's old and new value. The first
 * perform() of each command makes the change and keeps only the differences; every later perform()
 * or undo() swaps the stored side back in through the engine hand-over. EditHistory::perform opens
 * a new transaction unless the step continues the open gesture, which lets steps of one drag
 * coalesce; undo, redo and clear close that gesture.
 */
#include "processor/EditHistory.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsTable.h"
#include "sequencer/PatternOperations.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kov3 {

namespace {

// Compares the header word and every step word by their loaded values; perform() uses it to find
// the slots an edit changed.
bool samePattern(const Ver303Pattern& a, const Ver303Pattern& b)
{
    if (a.header.load() != b.header.load())
        return false;
    for (int i = 0; i < Ver303Pattern::maxSteps; ++i)
        if (a.steps[i].load() != b.steps[i].load())
            return false;
    return true;
}

// The part of the engine an edit may change: the bank and the chain.
// Allocated on the message thread, filled inside the hand-over.
struct BankPicture
{
    std::unique_ptr<Ver303Pattern[]> patterns { new Ver303Pattern[CommonSequencer::bankSize] };
    int chain[CommonSequencer::maxChainLength] = {};
    int chainCount = 0;

    void take(const Synth303& s)
    {
        for (int i = 0; i < CommonSequencer::bankSize; ++i)
            patterns[static_cast<size_t>(i)] = s.patterns[i];
        chainCount = s.chainCount();
        for (int i = 0; i < chainCount; ++i)
            chain[i] = s.chainSlot(i);
    }
};

// Equality looks at the count and only the first count slots, so leftover entries past the end
// never make two chains differ.
struct ChainList
{
    int slots[CommonSequencer::maxChainLength] = {};
    int count = 0;

    bool operator==(const ChainList& o) const
    {
        return count == o.count && std::memcmp(slots, o.slots, sizeof(int) * (size_t) count) == 0;
    }
    void take(const Synth303& s)
    {
        count = s.chainCount();
        for (int i = 0; i < count; ++i)
            slots[i] = s.chainSlot(i);
    }
};

// Normalised host parameter values, compared byte for byte.
struct Sound
{
    float values[kNumParameters] = {};
    void take(PluginProcessor& p)
    {
        for (int i = 0; i < kNumParameters; ++i)
            values[i] = p.getParameters()[i]->getValue();
    }
    void give(PluginProcessor& p) const
    {
        for (int i = 0; i < kNumParameters; ++i)
            p.getParameters()[i]->setValueNotifyingHost(values[i]);
        // The sound starts at once instead of gliding there.
        p.settleKnobsPending = true;
    }
    bool operator==(const Sound& o) const { return std::memcmp(values, o.values, sizeof(values)) == 0; }
};

// An edit of the bank, the chain and perhaps the sound. The first perform()
// makes the change and keeps only what differs; later ones are Redo.
class BankEdit : public juce::UndoableAction
{
public:
    // A gesture of 0 means the edit belongs to no drag and never coalesces.
    BankEdit(PluginProcessor& p, int gestureId) : processor(p), gesture(gestureId) {}

    EditHistory::EngineChange engineChange;
    EditHistory::MessageChange messageChange;
    bool withSound = false;
    bool keepCurrentSlot = false;

    bool perform() override
    {
        if (done)
        {
            // Redo: the after side goes back in, and what it replaces is kept as the new before.
            swap(true);
            return true;
        }
        done = true;
        BankPicture before, after;
        Sound soundThen, soundNow;
        // Taken before the change, so knob settings brought by a loaded file show up as a
        // difference.
        if (withSound)
            soundThen.take(processor);
        Synth303& s = *processor.synth;
        int currentSlot = 0;
        if (engineChange)
        {
            // One hand-over holds the before picture, the change and the after picture, so no
            // block renders between them and the difference is exactly what the change did.
            processor.handOver.apply([&] {
                currentSlot = CommonSequencer::clampSlot(s.currentPattern);
                before.take(s);
                engineChange(s);
                after.take(s);
            });
        }
        else
        {
            // Files name the slots they fill: the names are part of the edit.
            juce::StringArray namesBefore(processor.patternNames, CommonSequencer::bankSize);
            // A message-side change makes its own hand-overs, so the two pictures are taken
            // separately; anything written to the bank between them is recorded as part of this
            // edit.
            processor.handOver.apply([&] { before.take(s); });
            if (messageChange)
                messageChange();
            processor.handOver.apply([&] { after.take(s); });
            for (int i = 0; i < CommonSequencer::bankSize; ++i)
                if (namesBefore[i] != processor.patternNames[i])
                    names.push_back({ i, namesBefore[i], processor.patternNames[i] });
        }
        for (int i = 0; i < CommonSequencer::bankSize; ++i)
        {
            const auto& was = before.patterns[static_cast<size_t>(i)];
            const auto& is = after.patterns[static_cast<size_t>(i)];
            // With keepCurrentSlot (markPattern) the current slot is kept even when unchanged: was
            // equals is at first, yet a later Undo puts was back over notes recorded into it
            // since, and keeps those for Redo.
            if (!samePattern(was, is) || (keepCurrentSlot && i == currentSlot))
                slots.push_back({ i, was, is });
        }
        ChainList chainBeforeList, chainAfterList;
        chainBeforeList.count = before.chainCount;
        std::memcpy(chainBeforeList.slots, before.chain, sizeof(before.chain));
        chainAfterList.count = after.chainCount;
        std::memcpy(chainAfterList.slots, after.chain, sizeof(after.chain));
        if (!(chainBeforeList == chainAfterList))
        {
            hasChain = true;
            chainBefore = chainBeforeList;
            chainAfter = chainAfterList;
        }
        if (withSound)
        {
            soundNow.take(processor);
            if (!(soundThen == soundNow))
            {
                hasSound = true;
                soundBefore = soundThen;
                soundAfter = soundNow;
            }
        }
        processor.noteChange();
        // A false return makes the UndoManager drop the action, which is how an edit that changed
        // nothing leaves no entry.
        return !slots.empty() || hasChain || hasSound || !names.empty();
    }

    bool undo() override
    {
        swap(false);
        return true;
    }

    // Counted against the UndoManager's byte limit set in the EditHistory constructor; each slot
    // change holds two whole patterns.
    int getSizeInUnits() override { return (int) (sizeof(*this) + slots.size() * sizeof(SlotChange)); }

    // The steps of one drag become one entry: the first step's "before" and
    // the last step's "after" of every slot either touched.
    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override
    {
        auto* other = dynamic_cast<BankEdit*>(next);
        // Only steps of the same non-zero gesture merge; anything else starts its own entry.
        if (other == nullptr || gesture == 0 || other->gesture != gesture)
            return nullptr;
        auto* merged = new BankEdit(processor, gesture);
        // The merged edit is already in effect, so any perform() it gets is a Redo.
        merged->done = true;
        merged->slots = slots;
        mergeLater(merged->slots, other->slots);
        merged->hasChain = hasChain || other->hasChain;
        // Example: only the first step moved the chain, so both before and after come from it; if
        // only the second did, both come from the second.
        merged->chainBefore = hasChain ? chainBefore : other->chainBefore;
        merged->chainAfter = other->hasChain ? other->chainAfter : chainAfter;
        merged->names = names;
        mergeLater(merged->names, other->names);
        merged->hasSound = hasSound || other->hasSound;
        merged->soundBefore = hasSound ? soundBefore : other->soundBefore;
        merged->soundAfter = other->hasSound ? other->soundAfter : soundAfter;
        return merged;
    }

private:
    // A later step's changes over this one's: a slot both touched keeps this
    // step's "before" and takes the later "after".
    template <typename Change>
    static void mergeLater(std::vector<Change>& mine, const std::vector<Change>& later)
    {
        for (const auto& change : later)
        {
            // A linear search by slot number; bank slots are few, so the lists stay short.
            auto same = std::find_if(mine.begin(), mine.end(), [&](const Change& c) { return c.slot == change.slot; });
            if (same != mine.end())
                same->after = change.after;
            else
                mine.push_back(change);
        }
    }

    struct SlotChange
    {
        int slot;
        Ver303Pattern before, after;
    };

    // Puts one side in place and keeps what it replaces on the other side,
    // so what learned controllers changed meanwhile comes back with a Redo.
    void swap(bool toAfter)
    {
        Synth303& s = *processor.synth;
        processor.handOver.apply([&] {
            for (auto& change : slots)
            {
                Ver303Pattern& kept = toAfter ? change.before : change.after;
                const Ver303Pattern& put = toAfter ? change.after : change.before;
                // The side being kept is read from the engine rather than taken from the stored
                // copy, so changes made to that slot since the last swap survive the round trip.
                kept = s.patterns[change.slot];
                s.patterns[change.slot] = put;
            }
            if (hasChain)
            {
                const ChainList& put = toAfter ? chainAfter : chainBefore;
                s.setChain(put.slots, put.count);
            }
        });
        // Host parameters are set after the hand-over returns, on the message thread.
        if (hasSound)
            (toAfter ? soundAfter : soundBefore).give(processor);
        for (const auto& name : names)
            processor.patternNames[name.slot] = toAfter ? name.after : name.before;
        processor.noteChange();
    }

    PluginProcessor& processor;
    const int gesture;
    bool done = false;
    std::vector<SlotChange> slots;
    struct NameChange
    {
        int slot;
        juce::String before, after;
    };
    std::vector<NameChange> names;
    bool hasChain = false, hasSound = false;
    ChainList chainBefore, chainAfter;
    Sound soundBefore, soundAfter;
};

// A setting changed by its state key, the engine model with its reset.
class SettingEdit : public juce::UndoableAction
{
public:
    SettingEdit(PluginProcessor& p, const char* settingKey, double value, int gestureId)
        : processor(p), key(settingKey), after(value), gesture(gestureId)
    {
    }

    bool perform() override
    {
        if (!done)
        {
            done = true;
            // Only the first perform() reads the current value; an unknown key or an unchanged
            // value returns false and leaves no entry.
            if (!getSettingByKey(processor, key, before) || before == after)
                return false;
        }
        apply(after);
        return true;
    }

    bool undo() override
    {
        apply(before);
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof(*this); }

    juce::UndoableAction* createCoalescedAction(juce::UndoableAction* next) override
    {
        auto* other = dynamic_cast<SettingEdit*>(next);
        if (other == nullptr || gesture == 0 || other->gesture != gesture || std::strcmp(key, other->key) != 0)
            return nullptr;
        // The merged edit keeps the first step's before and the last step's after; it holds key as
        // the same pointer, so the string must outlive the entry.
        auto* merged = new SettingEdit(processor, key, other->after, gesture);
        merged->done = true;
        merged->before = before;
        return merged;
    }

private:
    void apply(double value)
    {
        PluginProcessor& p = processor;
        // The engine model and the MIDI mode go through their own processor calls; every other key
        // is written by setSettingByKey inside a hand-over.
        if (std::strcmp(key, "EmulationEngine") == 0)
            p.changeEngineModel(static_cast<int>(value));
        else if (std::strcmp(key, "MidiMode") == 0)
            p.setMidiMode(static_cast<int>(value));
        else
            p.handOver.apply([&p, k = key, value] { setSettingByKey(p, k, value); });
        p.noteChange();
    }

    PluginProcessor& processor;
    const char* key;
    double before = 0.0, after;
    const int gesture;
    bool done = false;
};

}

EditHistory::EditHistory(PluginProcessor& owner)
    // Sizes are in bytes: a few megabytes, and never fewer than 100 entries.
    : processor(owner), undoManager(4 * 1024 * 1024, 100)
{
}

EditHistory::~EditHistory() = default;

bool EditHistory::perform(juce::UndoableAction* action, const juce::String& name, int gesture)
{
    // Example: three steps of drag 7 give one beginNewTransaction at the first step; the other two
    // join it and coalesce through createCoalescedAction.
    if (gesture == 0 || gesture != openGesture)
        undoManager.beginNewTransaction(name);
    openGesture = gesture;
    return undoManager.perform(action);
}

bool EditHistory::edit(const juce::String& name, EngineChange change, int gesture)
{
    auto* action = new BankEdit(processor, gesture);
    action->engineChange = std::move(change);
    return perform(action, name, gesture);
}

bool EditHistory::markPattern(const juce::String& name, EngineChange change)
{
    auto* action = new BankEdit(processor, 0);
    action->engineChange = std::move(change);
    action->keepCurrentSlot = true;
    return perform(action, name, 0);
}

bool EditHistory::editOnMessageThread(const juce::String& name, MessageChange change, bool withSound)
{
    auto* action = new BankEdit(processor, 0);
    action->messageChange = std::move(change);
    action->withSound = withSound;
    return perform(action, name, 0);
}

bool EditHistory::patternOperation(int code, int gesture)
{
    if (!patternOpEdits(code))
    {
        // Codes that edit nothing run at once, with no entry and a false return.
        processor.runPatternOperation(code);
        processor.noteChange();
        return false;
    }
    if (code == opPaste)
    {
        // The clipboard is the message thread's; a copy of it crosses over.
        Ver303Pattern clipboard = _copyPattern;
        // The std::function and its copy of the clipboard are built here on the message thread;
        // mutable because SwitchBoard is given a non-const pointer.
        return edit(patternOpName(code), [clipboard](Synth303& s) mutable { s.SwitchBoard(opPaste, &clipboard); }, gesture);
    }
    return edit(patternOpName(code), [code](Synth303& s) { s.SwitchBoard(code); }, gesture);
}

bool EditHistory::changeSetting(const char* key, double value, int gesture)
{
    return perform(new SettingEdit(processor, key, value, gesture), settingEditName(key, value), gesture);
}

bool EditHistory::toggleSetting(const char* key)
{
    double value = 0.0;
    if (!getSettingByKey(processor, key, value))
        return false;
    // Example: a stored 0.0 becomes 1.0; 1.0 or any other non-zero value becomes 0.0.
    return changeSetting(key, value != 0.0 ? 0.0 : 1.0);
}

bool EditHistory::undo()
{
    if (!undoManager.canUndo())
        return false;
    // Read before undoing, since afterwards the description names the entry below.
    const juce::String name = undoName();
    // Closing the gesture makes a drag that goes on after an Undo start a new transaction instead
    // of joining the undone one.
    openGesture = 0;
    const bool undone = undoManager.undo();
    // Undoing a randomizer apply also ends it, or the next move of a
    // randomizer control would generate the pattern again.
    if (undone && name.equalsIgnoreCase("Randomize Pattern"))
        processor.randomizerSettings.apply = 0;
    return undone;
}

bool EditHistory::redo()
{
    // Same reason as in undo(): a step after a Redo must not join the redone entry.
    openGesture = 0;
    return undoManager.redo();
}

void EditHistory::clear()
{
    // With the history gone, no later step may reuse the old gesture's transaction.
    openGesture = 0;
    undoManager.clearUndoHistory();
}

}
