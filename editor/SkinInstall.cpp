/*
 * Looks up files of the default skin built into the program and writes them out into a data
 * folder. Both functions walk the embedded table up to its null-path entry.
 */
#include "editor/SkinInstall.h"
#include <juce_core/juce_core.h>
#include <cstring>

namespace kov3ui {

const EmbeddedFile* findEmbeddedSkinFile(const char* path)
{
    for (const EmbeddedFile* f = embeddedSkinFiles(); f->path != nullptr; ++f)
        if (std::strcmp(f->path, path) == 0) return f;
    return nullptr;
}

int installDefaultSkin(const std::string& dataFolder)
{
    // An empty or relative folder writes nothing and returns 0.
    if (dataFolder.empty() || dataFolder[0] != '/') return 0;
    const juce::File root(juce::String::fromUTF8(dataFolder.c_str()));
    int written = 0;
    for (const EmbeddedFile* f = embeddedSkinFiles(); f->path != nullptr; ++f) {
        if (std::strcmp(f->path, builtinImageName) == 0) continue;
        const auto target = root.getChildFile(f->path);
        if (target.exists()) continue;
        if (!target.getParentDirectory().createDirectory()) continue;
        // Written beside the target and moved in, so a crash never leaves a
        // truncated picture that would then count as the user's.
        const auto temp = target.getSiblingFile(target.getFileName() + ".part");
        // Only a file that is both written whole and moved into place counts; on failure its .part
        // file is deleted.
        if (temp.replaceWithData(f->begin, (size_t) (f->end - f->begin)) && temp.moveFileTo(target))
            ++written;
        else
            temp.deleteFile();
    }
    return written;
}

}
