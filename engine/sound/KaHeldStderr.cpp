/*
 * Holds what the process writes to standard error in an anonymous in-memory file while the object
 * lives, then puts descriptor 2 back and replays the held output, minus lines starting with given
 * prefixes. The constructor saves a copy of descriptor 2 and points 2 at the memory file;
 * release() undoes this once, after which mSaved is -1 and later calls, the destructor's among
 * them, do nothing.
 */
#include "engine/sound/KaHeldStderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // A short write leaves the rest for the next pass; EINTR retries, any other failure or
        // zero gives up.
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

} // namespace

KaHeldStderr::KaHeldStderr()
    : mSaved(-1)
    , mHeld(memfd_create("ka-held-stderr", MFD_CLOEXEC))
{
    if (mHeld < 0)
        return;
    std::fflush(stderr);
    mSaved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (mSaved < 0 || dup2(mHeld, STDERR_FILENO) < 0) {
        if (mSaved >= 0)
            close(mSaved);
        close(mHeld);
        mSaved = -1;
        mHeld = -1;
    }
}

KaHeldStderr::~KaHeldStderr() { release(); }

void KaHeldStderr::release(std::initializer_list<const char*> dropped)
{
    if (mSaved < 0)
        return;
    std::fflush(stderr);
    while (dup2(mSaved, STDERR_FILENO) < 0 && errno == EINTR) { }
    close(mSaved);
    mSaved = -1;

    std::string held;
    char buffer[4096];
    // Descriptor 2 shared the file's offset, now at its end, so reading starts from the beginning.
    lseek(mHeld, 0, SEEK_SET);
    for (ssize_t got; (got = read(mHeld, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        held.append(buffer, static_cast<size_t>(got));
    }
    close(mHeld);
    mHeld = -1;

    std::string shown;
    for (size_t start = 0; start < held.size();) {
        size_t end = held.find('\n', start);
        // A last line without a newline runs to the end of what was held.
        end = end == std::string::npos ? held.size() : end + 1;
        bool keep = true;
        for (const char* prefix : dropped)
            keep = keep && held.compare(start, std::strlen(prefix), prefix) != 0;
        if (keep)
            shown.append(held, start, end - start);
        start = end;
    }
    writeAll(STDERR_FILENO, shown.data(), shown.size());
}
