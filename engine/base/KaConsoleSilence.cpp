/*
 * Counts live silences per thread, so nested ones stack, and tallies the lines swallowed on that
 * thread while any is live.
 */
#include "engine/base/KaConsoleSilence.h"

namespace {

thread_local unsigned int silences = 0;
thread_local unsigned long swallowedLines = 0;

}

KaConsoleSilence::KaConsoleSilence() { ++silences; }

KaConsoleSilence::~KaConsoleSilence() { --silences; }

bool KaConsoleSilence::active() { return silences != 0; }

bool KaConsoleSilence::swallow()
{
    if (silences == 0)
        return false;
    // Never reset: a caller compares the count before and after its work.
    ++swallowedLines;
    return true;
}

unsigned long KaConsoleSilence::swallowed() { return swallowedLines; }
