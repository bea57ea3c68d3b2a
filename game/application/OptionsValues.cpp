/*
 * Checks text read from the options file before the game builds paths or settings from it.
 * Language codes and artwork paths are matched character by character against narrow shapes, and
 * numbers are taken only when the whole text is a decimal that strtod or strtoll reads without
 * overflow and that falls in the caller's inclusive range. The helpers test ASCII ranges directly,
 * so their answers do not depend on the C locale. Each check returns false on refusal, and the
 * numeric ones then leave their output untouched.
 */
#include "game/application/OptionsValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
// Narrower than isspace: a vertical tab or form feed counts as text, so "1\v" is refused by
// blankFrom.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether only spaces are left from there on.
bool blankFrom(const char* c)
{
    while (space(*c))
        ++c;
    return *c == '\0';
}

// A plain decimal: sign, digits, at most one point, an exponent; no "nan",
// "inf" or hexadecimal, which strtod would take.
bool decimalText(const char* c)
{
    // Leading spaces are passed over as strtod itself would, so " 0.5" is accepted.
    while (space(*c))
        ++c;
    if (*c == '+' || *c == '-')
        ++c;
    bool digits = false;
    while (asciiDigit(*c)) {
        ++c;
        digits = true;
    }
    // A point needs a digit on one side: "5." and ".5" pass, while "." and "-." reach the test
    // below with no digits.
    if (*c == '.')
        ++c;
    while (asciiDigit(*c)) {
        ++c;
        digits = true;
    }
    if (!digits)
        return false;
    // An exponent must carry a digit: "1e" and "1e+" are refused, where strtod would quietly read
    // "1".
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '+' || *c == '-')
            ++c;
        if (!asciiDigit(*c))
            return false;
        while (asciiDigit(*c))
            ++c;
    }
    return blankFrom(c);
}

} // namespace

bool OptionsValues::languageCode(const KaString& value)
{
    const char* c = value.c_str();
    const unsigned long length = value.length();
    // A length that differs from strlen means an embedded NUL, which would cut the code short once
    // it is used as a C string.
    if (std::strlen(c) != length || length < 2 || length > 10)
        return false;
    // Two or three letters, then at most one region or script part.
    unsigned long letters = 0;
    // "pt_BR" gives 2 letters, a '_', and a rest of 2 ("BR"), so it passes; "zh-Hant" has a rest
    // of 4; "english" fails at 7 letters.
    while (letters < length && asciiLetter(c[letters]))
        ++letters;
    if (letters < 2 || letters > 3)
        return false;
    if (letters == length)
        return true;
    if (c[letters] != '_' && c[letters] != '-')
        return false;
    const unsigned long rest = length - letters - 1;
    if (rest < 2 || rest > 4)
        return false;
    for (unsigned long i = letters + 1; i < length; ++i)
        if (!asciiLetter(c[i]) && !asciiDigit(c[i]))
            return false;
    return true;
}

bool OptionsValues::artworkPath(const KaString& value)
{
    const char* c = value.c_str();
    const unsigned long length = value.length();
    if (length == 0 || length > 255 || std::strlen(c) != length)
        return false;
    // Each '/'-separated part is a plain name: no empty part (so no leading
    // '/'), no "." or "..", nothing but letters, digits, '_', '-' and '.'.
    unsigned long start = 0;
    // The loop runs while start <= length so that a trailing '/' leaves one more, empty part:
    // "art/" fails as "/art" does. "art/x.png" is checked as "art" and then "x.png".
    while (start <= length) {
        unsigned long end = start;
        while (end < length && c[end] != '/')
            ++end;
        const unsigned long part = end - start;
        if (part == 0 || (part == 1 && c[start] == '.') || (part == 2 && c[start] == '.' && c[start + 1] == '.'))
            return false;
        for (unsigned long i = start; i < end; ++i)
            if (!asciiLetter(c[i]) && !asciiDigit(c[i]) && c[i] != '_' && c[i] != '-' && c[i] != '.')
                return false;
        start = end + 1;
    }
    return true;
}


bool OptionsValues::number(const char* text, double low, double high, double& value)
{
    if (!text || !decimalText(text))
        return false;
    // Cleared first because strtod only ever sets errno: a stale ERANGE left by an earlier call
    // would otherwise refuse a good value.
    errno = 0;
    const double read = std::strtod(text, nullptr);
    // ERANGE catches overflow such as "1e999"; isfinite is a second guard, since decimalText has
    // already kept out "inf" and "nan".
    if (errno == ERANGE || !std::isfinite(read) || read < low || read > high)
        return false;
    value = read;
    return true;
}

bool OptionsValues::wholeNumber(const char* text, long long low, long long high, long long& value)
{
    if (!text)
        return false;
    const char* c = text;
    while (space(*c))
        ++c;
    // A digit must follow the optional sign: "", "+", "-x" and "+-1" are refused here rather than
    // left for strtoll to read as 0.
    const char* digits = c + (*c == '+' || *c == '-' ? 1 : 0);
    if (!asciiDigit(*digits))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long read = std::strtoll(c, &end, 10);
    // blankFrom(end) refuses anything strtoll stops at, so "1.5" and "1e3" end at '.' or 'e' and
    // fail, while "42 " with trailing spaces passes.
    if (errno == ERANGE || !blankFrom(end) || read < low || read > high)
        return false;
    value = read;
    return true;
}
