#ifndef OPTIONS_VALUES_H
#define OPTIONS_VALUES_H

#include "engine/core/KaString.h"

// What "options.xml" may hold where the game builds paths from it: a
// language code ("en", "pt_BR", "zh-Hant"), and an artwork's path that stays
// inside the folder it is taken from: plain names of letters, digits, '_',
// '-' and '.' (not "." or "..") joined by single '/'. Anything else ("/etc",
// "../..") is refused by the options' reader and so never written back.
//
// Its numbers are read whole: a finite decimal within the option's range.
// "nan", "inf", "1e999", "0.5x" or a volume of 7 are none, and a whole
// number is written without a point or an exponent ("1.5" and "1e3" are
// not whole numbers, though a scan would take their "1").
class OptionsValues {
public:
    static bool languageCode(const KaString& value);
    static bool artworkPath(const KaString& value);
    static bool number(const char* text, double low, double high, double& value);
    static bool wholeNumber(const char* text, long long low, long long high, long long& value);
};

#endif
