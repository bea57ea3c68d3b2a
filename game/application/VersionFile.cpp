#include "game/application/VersionFile.h"

#include "engine/containers/KaArray.h"
#include "engine/core/KaFile.h"

KaString VersionFile::read(const KaPath& path)
{
    KaFile file;
    KaString text;
    if (!file.open(path, KaFileSystem::Read))
        return text;
    unsigned long size = file.size();
    if (size > kMaxBytes)
        size = kMaxBytes;
    if (size > 0) {
        KaArray<char> bytes;
        bytes.resize(size);
        const unsigned long read = file.readData(bytes.data(), size);
        // A zero byte ends the text as surely as the note's ':' does: the
        // text goes on as a C string.
        unsigned long end = 0;
        while (end < read && bytes[end] != ':' && bytes[end] != '\0')
            ++end;
        text = KaString(bytes.data(), end);
    }
    file.close();
    return text;
}
