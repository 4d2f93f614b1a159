#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

PluginEditor::PluginEditor(PluginProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner), generic(owner)
{
    addAndMakeVisible(generic);
    setSize(480, 640);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::resized()
{
    generic.setBounds(getLocalBounds());
}
