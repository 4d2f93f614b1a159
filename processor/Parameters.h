/*
 * Declares the text converters for parameter values (plain, tuning, waveform, distortion mode) and
 * the layout builder; the int argument is a length the shown definitions ignore.
 */
#pragma once
#include "processor/ParameterTable.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace kov3 {

juce::String stringFromValue(float v, int maxLength);
float valueFromString(const juce::String& s);
juce::String stringFromTuning(float v, int maxLength);
float tuningFromString(const juce::String& s);
juce::String stringFromWaveform(int v, int maxLength);
int waveformFromString(const juce::String& s);
juce::String stringFromDisto(int v, int maxLength);
int distoFromString(const juce::String& s);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

}
