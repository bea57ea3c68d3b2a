// A splash description's text, damaged or forged, as the start-up reads it
// for the picture to decode ahead (SplashScreens::pictureNamedIn): the
// answer is empty or a name that ends in ".png" or ".jpg", taken whole from
// one line of the text (or from "./" on, in the description's folder), with
// no escape, line break or zero byte in it; the same text gives the same
// name.

#include <cctype>
#include <cstring>
#include <string>

#include "fuzz/support/KaFuzzSupport.h"
#include "game/menus/SplashScreens.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KaString text(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size));
    const KaString folder("menus/splashes");
    const KaString name = SplashScreens::pictureNamedIn(text, folder);
    KaFuzzCheck(SplashScreens::pictureNamedIn(text, folder) == name, "the same text names the same picture");
    if (name.length() == 0)
        return 0;
    std::string found(name.c_str(), name.length());
    std::string lower = found;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    KaFuzzCheck(lower.size() >= 4 && (lower.compare(lower.size() - 4, 4, ".png") == 0 || lower.compare(lower.size() - 4, 4, ".jpg") == 0),
        "a picture's name");
    KaFuzzCheck(found.find_first_of(std::string("\\\n\0", 3)) == std::string::npos,
        "no escape, line break or zero byte in it");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string prefix = "menus/splashes/";
    const bool inFolder = found.compare(0, prefix.size(), prefix) == 0
        && bytes.find("./" + found.substr(prefix.size())) != std::string::npos;
    KaFuzzCheck(bytes.find(found) != std::string::npos || inFolder, "taken from the text");
    return 0;
}
