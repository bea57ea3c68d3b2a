#include "platform/KaServerClock.h"

namespace {

// Past this, the server's milliseconds since the last event may have wrapped
// more than once between two readings: half their range.
const unsigned long long kLongestSilenceMicroseconds = 0x7fffffffULL * 1000ULL;
// How much slower than the input clock a server's clock may run.
const unsigned long long kSlowerBy = 10000;
// Times of reading come from clocks of different grain (the program's own
// stamps are whole milliseconds): one a little before the last is the same.
const unsigned long long kReadingGrainMicroseconds = 2000;

} // namespace

unsigned long long KaServerClock::madeAt(uint32_t serverMilliseconds, unsigned long long readAt)
{
    if (mKnown && readAt < mReadAt && mReadAt - readAt <= kReadingGrainMicroseconds)
        readAt = mReadAt;
    if (!mKnown || readAt < mReadAt || readAt - mReadAt > kLongestSilenceMicroseconds) {
        mKnown = true;
        mServerAt = serverMilliseconds;
        mMadeAt = readAt;
        mReadAt = readAt;
        return readAt;
    }
    const int32_t since = static_cast<int32_t>(serverMilliseconds - mServerAt);
    unsigned long long made = 0;
    if (since >= 0) {
        const unsigned long long elapsed = static_cast<unsigned long long>(since) * 1000ULL;
        made = mMadeAt + elapsed + elapsed / kSlowerBy;
    } else {
        // Made before the last event (events of several devices, or a time
        // read again): counted back from it.
        const unsigned long long back = static_cast<unsigned long long>(-static_cast<long long>(since)) * 1000ULL;
        made = back < mMadeAt ? mMadeAt - back : 0;
    }
    // Read sooner after its server time than any event before: the offset
    // was smaller than thought, and this one was made, at the latest, now.
    if (made > readAt)
        made = readAt;
    mServerAt = serverMilliseconds;
    mMadeAt = made;
    mReadAt = readAt;
    return made;
}
