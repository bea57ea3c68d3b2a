/*
 * Reads with pread at offset 0, so the descriptor's position does not move and the file can be
 * read again, then parses two decimal figures.
 */
#include "engine/core/KaSchedStat.h"

#include <unistd.h>

#include <cstdlib>

long long kaRunQueueMicroseconds(int descriptor)
{
    if (descriptor < 0)
        return -1;
    char text[96];
    const ssize_t length = pread(descriptor, text, sizeof text - 1, 0);
    if (length <= 0)
        return -1;
    text[length] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    if (end == text)
        return -1;
    const char* second = end;
    const unsigned long long waited = std::strtoull(second, &end, 10);
    if (end == second)
        return -1;
    // Nanoseconds to microseconds, truncated: 2500 gives 2.
    return static_cast<long long>(waited / 1000);
}
