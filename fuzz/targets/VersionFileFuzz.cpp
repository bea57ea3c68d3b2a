// The build's version line "version.ver" (VersionFile::read, shown by the
// application in a corner), damaged or forged: what is shown is the file's
// text up to its first ':' or zero byte, never more than the bound, and the
// same on every read.

#include <cstring>
#include <string>

#include "fuzz/support/KaFuzzSupport.h"
#include "game/application/VersionFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KaFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KaPath path = KaFuzzWriteFile("version.ver", data, size);
    const KaString text = VersionFile::read(path);
    const std::string bytes(reinterpret_cast<const char*>(data), size < VersionFile::kMaxBytes ? size : VersionFile::kMaxBytes);
    const std::string::size_type end = bytes.find_first_of(std::string(":\0", 2));
    const std::string wanted = end == std::string::npos ? bytes : bytes.substr(0, end);
    KaFuzzCheck(text.length() == wanted.size() && std::memcmp(text.c_str(), wanted.data(), wanted.size()) == 0,
        "the text is the file's up to its first colon or zero byte, within the bound");
    KaFuzzCheck(VersionFile::read(path) == text, "the same file reads the same");
    return 0;
}
