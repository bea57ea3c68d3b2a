#ifndef VERSION_FILE_H
#define VERSION_FILE_H

#include "engine/core/KaPath.h"
#include "engine/core/KaString.h"

// "version.ver", the build's version line that the application shows in a
// corner when the content carries the file: its text up to the first ':'
// (what follows is the build's own note) or zero byte.
class VersionFile {
public:
    // A version line is a few words: no more than this is read of the file.
    static const unsigned long kMaxBytes = 4096;

    // The text to show; empty when the file does not open (a missing file,
    // a folder, a pipe: the file layer says which) or holds nothing before
    // its first ':' or zero byte.
    static KaString read(const KaPath& path);
};

#endif
