#pragma once
#include "files/ReadableFile.h"
#include "sequencer/Pattern.h"
#include <cstddef>
#include <string>

namespace kov3 {

// Reading is Ver303Pattern::Load (declared with the record). The helpers
// below are what the processor's pattern loading and the save command use.

// Largest pattern file read; real ones hold a few kilobytes.
constexpr std::size_t patternFileMaxSize = 4u << 20;

// What a reading of a pattern file found, for readers stricter than the
// plug-in's loader.
struct PatternReadReport
{
    OpenRefusal refusal = OpenRefusal::none;  // why the file was not opened
    int stepLines = 0;                        // step lines taken
    int wellFormedSteps = 0;                  // of those, lines a writer of the notation makes
};

// Ver303Pattern::Load with a report of what was read (report may be null).
bool readPatternFile(Ver303Pattern& pattern, const char* path, Ver303PatternMetaData* meta, PatternReadReport* report);

// The command-line tools take a pattern file only when it is one: a regular
// text file (no control characters but tabs and line ends) with at least one
// well-formed step line. False with a one-line reason otherwise. The
// plug-in's loader stays lenient and takes whatever it can open.
bool checkPatternFile(const char* path, std::string& why);

// Write a pattern file: the header word, the meta tag line and one line per
// played step. With meta null the line carries the pattern's own triplet
// and shuffle. False when the file cannot be created.
bool savePatternFile(const Ver303Pattern& pattern, const char* path, const Ver303PatternMetaData* meta = nullptr);

// The meta record a save writes: "Triplet:" and "Shuffle:" of the pattern.
Ver303PatternMetaData saveMetaFor(const Ver303Pattern& pattern);

// Reset `meta`, then Load. False (slot and meta untouched apart from the
// reset) when the file cannot be opened.
bool loadPatternFile(Ver303Pattern& slot, const char* path, Ver303PatternMetaData& meta);

// After a load: shuffle and triplet come from the file's "Shuffle:" and
// "Triplet:" values (0 when absent); every other header bit stays.
void applyHeaderMeta(Ver303Pattern& slot, const Ver303PatternMetaData& meta);

// The sound tags a load applies to host parameters unless patterns are
// locked, with the index of the parameter each one sets.
struct MetaParameterTag
{
    const char* tag;
    int parameterIndex;
};
extern const MetaParameterTag metaParameterTags[7];

// Companion ".param" file of a pattern file: everything from the file name's
// last "." replaced by ".param". False when `out` is too small.
bool companionPath(const char* patternPath, char* out, std::size_t outSize);

// Write the companion file: one "\"name\" = value" line per parameter.
bool writeParamFile(const char* patternPath, const char* const* names, const float* values, int count);

// Read up to `count` lines of the companion file. A line naming one of
// `names` exactly sets values[i] and assigned[i] = true (first match wins);
// "Volume", unnamed and unknown lines are skipped. Values are passed on as
// read. Returns the number of values assigned, or -1 when the file cannot be
// opened.
int readParamFile(const char* patternPath, const char* const* names, int count, float* values, bool* assigned);

}
