#pragma once
#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The front panel. Until the skinned bitmap panel exists it shows the
// host parameters with the framework's generic controls.
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginEditor(PluginProcessor& owner);
    ~PluginEditor() override;

    void resized() override;

    PluginProcessor& processor;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};
