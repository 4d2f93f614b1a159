#pragma once
#include <juce_core/juce_core.h>
#include "files/FactoryPatterns.h"

namespace kov3 {

// The programs a host lists (the VST3 program list, the LV2 presets JUCE
// writes into the bundle): 0 is "Default", the sound and pattern of a fresh
// instance; 1.. are the factory lines, each named as the option menu names
// its file. A fresh instance reports program 0, so its sound and what the
// host shows agree.
int programCount();
// Empty when `index` is out of range.
juce::String programName(int index);
// The factory line program `index` loads: its ".pat" file and its ".param"
// companion as carried in the program (either may be null when missing).
// False for "Default" and out-of-range indices.
bool programFiles(int index, const FactoryFile*& pattern, const FactoryFile*& companion);
// The factory line program a pattern file is (same name, and it and its
// companion hold what the program carries), or -1.
int programOfFile(const juce::File& patternFile);

}
