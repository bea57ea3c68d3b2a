/*
 * Keeps every KaPath in canonical form by running convertInPathFormat after each change that can
 * bring in text, while copies take the bytes unchanged. The other methods scan back for the last
 * "/" or "." (or forward for the first ".") to cut out the folder, the file name and the
 * extensions.
 */
#include "engine/core/KaPath.h"

// The separators are spelled out in the code below rather than taken from
// the class constants: paths built during static initialisation in other
// files may be normalised before those constants exist.
const KaString KaPath::mSeparator("/");
const KaString KaPath::mDoubleSeparator("//");
const KaString KaPath::mWin32Separator("\\");
const KaString KaPath::mPoint(".");

namespace {

// The largest 32-bit unsigned value, passed as the count to replace so that no occurrence is left
// out.
const unsigned int kAllOccurrences = 4294967295u;

} // namespace

KaPath::KaPath()
    : KaString()
{
}

KaPath::KaPath(const char* text)
    : KaString(text)
{
    convertInPathFormat();
}

KaPath::KaPath(const KaString& text)
    : KaString(text)
{
    convertInPathFormat();
}

// The source is already canonical, so it is not normalised again.
KaPath::KaPath(const KaPath& other)
    : KaString(other)
{
}

KaPath::~KaPath() = default;

KaPath& KaPath::operator=(const KaPath& other)
{
    KaString::operator=(other);
    return *this;
}

KaPath& KaPath::operator=(const char* text)
{
    // Goes through the virtual set, which normalises.
    KaString::operator=(text);
    return *this;
}

void KaPath::set(const KaString& text)
{
    KaString::set(reinterpret_cast<const unsigned char*>(text.c_str()), text.length());
    convertInPathFormat();
}

void KaPath::set(const unsigned char* bytes, unsigned long count)
{
    KaString::set(bytes, count);
    convertInPathFormat();
}

void KaPath::set(const KaBytesArray& bytes, Encoding encoding)
{
    KaString::set(bytes, encoding);
    convertInPathFormat();
}

KaPath& KaPath::operator+=(const KaString& other)
{
    KaString::operator+=(other);
    convertInPathFormat();
    return *this;
}

KaPath& KaPath::operator+=(const char* text)
{
    KaString::operator+=(text);
    convertInPathFormat();
    return *this;
}

KaPath& KaPath::operator+=(char byte)
{
    KaString::operator+=(byte);
    convertInPathFormat();
    return *this;
}

void KaPath::convertInPathFormat()
{
    // Most paths are already canonical: look before building anything.
    const char* text = c_str();
    const bool hasBackslash = KaStrchr(text, '\\') != nullptr;
    if (!hasBackslash && KaStrstr(text, "//") == nullptr)
        return;
    if (hasBackslash)
        replace(KaString("\\"), KaString("/"), kAllOccurrences);
    const KaString doubled("//");
    const KaString single("/");
    // One pass is not enough for longer runs: "a///b" becomes "a//b" and then "a/b", so the
    // replacement repeats while it still finds a "//".
    while (replace(doubled, single, kAllOccurrences)) { }
}

KaPath KaPath::directory() const
{
    // Scans from the end. For "a/b/c" the cut at index 3 gives "a/b", and for "/x" the cut at 0
    // gives the empty path.
    for (unsigned long i = textLength(); i-- > 0;) {
        if ((*this)[i] == '/')
            return KaPath(subString(0, i));
    }
    return KaPath();
}

KaPath KaPath::fileName() const
{
    const unsigned long at = fileNameAt();
    // For "a/b.png", at is 2 and the result is "b.png". With no slash the whole path is returned
    // as it is.
    return at == 0 ? *this : KaPath(subString(at, textLength() - at));
}

unsigned long KaPath::fileNameAt() const
{
    for (unsigned long i = textLength(); i-- > 0;) {
        if ((*this)[i] == '/')
            return i + 1;
    }
    return 0;
}

KaString KaPath::extension() const
{
    for (unsigned long i = textLength(); i-- > 0;) {
        if ((*this)[i] == '.')
            return subString(i + 1, textLength() - i - 1);
    }
    return KaString();
}

KaString KaPath::completeExtension() const
{
    for (unsigned long i = 0; i < textLength(); ++i) {
        if ((*this)[i] == '.')
            return subString(i + 1, textLength() - i - 1);
    }
    return KaString();
}

void KaPath::removeExtension()
{
    for (unsigned long i = textLength(); i-- > 0;) {
        if (static_cast<const KaPath&>(*this)[i] == '.') {
            // The dot goes too: "a.png" becomes "a". A path without a dot is left as it is.
            truncate(i);
            return;
        }
    }
}

void KaPath::changeExtension(const KaString& extension)
{
    // For "a.png" and "jpg" this gives "a.jpg". The append goes through KaPath's operator+=, so
    // the result is normalised.
    removeExtension();
    KaString suffix(".");
    suffix += extension;
    *this += suffix;
}
