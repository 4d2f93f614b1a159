#include "processor/PluginProcessor.h"

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    destData.reset();
}

void PluginProcessor::setStateInformation(const void*, int) {}
