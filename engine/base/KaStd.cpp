/*
 * Forwards the engine's print, errno and string wrappers to the C library. The three console
 * prints return 0 without printing while KaConsoleSilence::swallow() holds.
 */
#include "engine/base/KaStd.h"

#include "engine/base/KaConsoleSilence.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

int KaPrintf(const char* format, ...)
{
    if (KaConsoleSilence::swallow())
        return 0;
    va_list args;
    va_start(args, format);
    int count = vprintf(format, args);
    va_end(args);
    return count;
}

int KaVaragsPrintf(const char* format, va_list args)
{
    if (KaConsoleSilence::swallow())
        return 0;
    return vprintf(format, args);
}

int consolePrintf(const char* format, ...)
{
    if (KaConsoleSilence::swallow())
        return 0;
    va_list args;
    va_start(args, format);
    int count = vprintf(format, args);
    va_end(args);
    // Flushing shows the message at once even when standard output is buffered, as it is into a
    // pipe.
    fflush(stdout);
    return count;
}

int KaSprintf(char* destination, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int count = vsnprintf(destination, size, format, args);
    va_end(args);
    return count;
}

int KaGetLastError()
{
    return errno;
}

void KaSetLastError(int error)
{
    errno = error;
}

char* KaStrcpy(char* destination, const char* source)
{
    return strcpy(destination, source);
}

char* KaStrcat(char* destination, const char* source)
{
    return strcat(destination, source);
}

const char* KaStrchr(const char* string, int character)
{
    return strchr(string, character);
}

char* KaStrchr(char* string, int character)
{
    return strchr(string, character);
}

int KaStrncmp(const char* a, const char* b, size_t count)
{
    return strncmp(a, b, count);
}

const char* KaStrstr(const char* haystack, const char* needle)
{
    if (needle[0] == '\0')
        return haystack;
    // Each occurrence of the needle's first character is a candidate, and the rest of the needle
    // is compared after it. Example: "ab" in "xaab" fails at index 1 ('a' follows) and matches at
    // 2.
    size_t rest = strlen(needle + 1);
    for (const char* p = strchr(haystack, needle[0]); p; p = strchr(p + 1, needle[0])) {
        if (strncmp(p + 1, needle + 1, rest) == 0)
            return p;
    }
    return nullptr;
}

char* KaStrstr(char* haystack, const char* needle)
{
    // The result points into haystack, which is writable here, so removing the const gives back
    // what the caller passed.
    return const_cast<char*>(KaStrstr(static_cast<const char*>(haystack), needle));
}
