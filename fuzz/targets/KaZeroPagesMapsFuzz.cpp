// The process's list of mappings as the kernel writes it ("/proc/self/maps",
// read by KaZeroPages before and after the sound library makes its voices),
// damaged or forged: only ranges that begin before they end come out, and
// what is "added" between two such lists lies inside the second and outside
// every range of the first.

#include <string>
#include <vector>

#include "engine/core/KaZeroPages.h"
#include "fuzz/support/KaFuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<KaZeroPages::Range> ranges = KaZeroPages::parseMappings(text);
    for (const KaZeroPages::Range& range : ranges)
        KaFuzzCheck(range.begin < range.end, "every range begins before it ends");
    KaFuzzCheck(KaZeroPages::parseMappings(text).size() == ranges.size(), "the same text reads the same");

    // The first half's lines against the whole: what was added is in the
    // whole's ranges and in none of the first half's.
    const std::string::size_type half = text.find('\n', text.size() / 2);
    const std::vector<KaZeroPages::Range> before
        = KaZeroPages::parseMappings(half == std::string::npos ? std::string() : text.substr(0, half));
    for (const KaZeroPages::Range& piece : KaZeroPages::added(before, ranges)) {
        KaFuzzCheck(piece.begin < piece.end, "an added piece is not empty");
        bool inside = false;
        for (const KaZeroPages::Range& range : ranges)
            inside = inside || (range.begin <= piece.begin && piece.end <= range.end);
        KaFuzzCheck(inside, "an added piece lies in the later list");
        for (const KaZeroPages::Range& old : before)
            KaFuzzCheck(piece.end <= old.begin || old.end <= piece.begin, "an added piece overlaps no earlier range");
    }
    return 0;
}
