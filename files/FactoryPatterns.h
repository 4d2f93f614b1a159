#pragma once
#include <string>

namespace kov3 {

// One file of the factory pattern set carried in the program: a ".pat" or its
// ".param" companion, by file name.
struct FactoryFile
{
    const char* name;
    const unsigned char* begin;
    const unsigned char* end;
};

// The factory set (the files of data/patterns/factory), sorted by name; the
// table ends with a null name.
const FactoryFile* factoryPatternFiles();

// Hidden file in the pattern folder naming every factory file that was once
// put there (or found there already). Those are never written again, so a
// factory pattern the user deleted stays deleted, while files a later version
// adds to the set still arrive. Deleting this file brings the missing ones back.
constexpr const char* factoryMarkerName = ".factory-patterns";

// Puts the factory set into `patternFolder`, creating the folder and its
// parents when missing. A file is written only when the marker does not name
// it and nothing of that name exists, so a user's file is never replaced; each
// is written under a temporary name in the folder and renamed into place.
// Returns the number of files written (0 when there was nothing to do), or -1
// when the folder cannot be made or written, is not a folder, the marker
// cannot be read or rewritten, or a write fails; files completed before a
// failure stay and are recorded. Message thread; allocates.
int installFactoryPatterns(const std::string& patternFolder);

}
