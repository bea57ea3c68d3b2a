#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tools/sounds/KaVoiceSynth.h"

namespace {

using B = KaSpokenBreak;

// Low enough to keep the random texts quick, high enough for the voices'
// harmonics.
const unsigned int kRate = 8000;

std::string describe(const std::vector<KaSpokenWord>& words)
{
    static const char* const kMarks[] = { "space", "clause", "sentence", "question", "trail" };
    std::string text;
    for (const KaSpokenWord& word : words)
        text += std::to_string(word.syllables) + " " + kMarks[static_cast<int>(word.after)] + "; ";
    return text;
}

// A Latin-1 text for the messages, its bytes above ASCII as escapes.
std::string printable(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            shown += c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        }
    }
    return shown;
}

// The texts are Latin-1, with the two ligatures of the engine's texts
// (0xBC, 0xBD: Œ, œ). A hex escape is cut with "" before a letter it would
// swallow.
TEST(KaSpokenLineTest, WordsAndSyllablesOfATable)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<KaSpokenWord> words;
    } cases[] = {
        { "empty", "", {} },
        { "marks alone", " ?!... \xa0;", {} },
        { "English sentence", "Hello, world.", { { 2, B::Clause }, { 1, B::Sentence } } },
        { "question", "Is anyone there?", { { 1, B::Space }, { 3, B::Space }, { 2, B::Question } } },
        { "y as a vowel, no vowel at all", "Rhythm, hmm", { { 1, B::Clause }, { 1, B::Space } } },
        { "apostrophe and hyphen inside", "Don't go-kart!", { { 1, B::Space }, { 2, B::Sentence } } },
        { "apostrophe and hyphen at the edges", "'tis -- well- done",
            { { 1, B::Space }, { 1, B::Space }, { 2, B::Space } } },
        { "numbers", "At 21:40 or 3.5 miles",
            { { 1, B::Space }, { 4, B::Space }, { 1, B::Space }, { 2, B::Space }, { 2, B::Space } } },
        { "a number's end marks",
            "In 1999. Then 2:", { { 1, B::Space }, { 4, B::Sentence }, { 1, B::Space }, { 1, B::Clause } } },
        { "trailing and mixed marks", "Wait... what?! No!?",
            { { 1, B::Trail }, { 1, B::Question }, { 1, B::Question } } },
        { "spaced points trail", "So . . . yes", { { 1, B::Trail }, { 1, B::Space } } },
        { "leading marks", "...and so", { { 1, B::Space }, { 1, B::Space } } },
        { "French question", "Bonjour\xa0? Il y a quelqu'un\xa0?",
            { { 2, B::Question }, { 1, B::Space }, { 1, B::Space }, { 1, B::Space }, { 3, B::Question } } },
        { "French elision and hyphen", "D'ici, peut-\xeatre.", { { 2, B::Clause }, { 3, B::Sentence } } },
        { "French accents",
            "\xc9t\xe9 \xe0 la mar\xe9"
            "e na\xefve",
            { { 2, B::Space }, { 1, B::Space }, { 1, B::Space }, { 2, B::Space }, { 2, B::Space } } },
        { "French clause marks", "Premiers pas\xa0: cliquez\xa0; vite",
            { { 2, B::Space }, { 1, B::Clause }, { 2, B::Clause }, { 2, B::Space } } },
        { "French hour and trail", "Pleine mer \xe0 21 h 40...",
            { { 2, B::Space }, { 1, B::Space }, { 1, B::Space }, { 2, B::Space }, { 1, B::Space }, { 2, B::Trail } } },
        // The ligature is a vowel of its word: "l'œil" is one syllable.
        { "ligature",
            "L'\xbdil, \xbc"
            "uvre \xbcil",
            { { 1, B::Clause }, { 2, B::Space }, { 1, B::Space } } },
        // Letters with accents that are not vowels part the vowels around
        // them: "le-çon", "ma-ña-na".
        { "cedilla and tilde",
            "le\xe7on, ma\xf1"
            "ana, gar\xe7on",
            { { 2, B::Clause }, { 3, B::Clause }, { 2, B::Space } } },
        // Times and division signs sit among the letters but are not ones.
        { "signs among the letters",
            "3\xd7"
            "4 \xf7 2",
            { { 1, B::Space }, { 1, B::Space }, { 1, B::Space } } },
    };
    for (const Case& c : cases) {
        const std::vector<KaSpokenWord> words = KaSpokenWords(c.text);
        EXPECT_EQ(describe(words), describe(c.words)) << c.name << ": \"" << printable(c.text) << "\"";
    }
}

// A text of known words, written as an English or a French speaker's line
// would be, with the words it must be read as.
struct RandomLine {
    std::string text;
    std::vector<KaSpokenWord> words;
    // The text up to the end of each word and its marks.
    std::vector<std::string> prefixes;
};

std::string pick(std::mt19937& random, const std::vector<std::string>& choices)
{
    return choices[random() % choices.size()];
}

RandomLine randomLine(std::mt19937& random, bool french)
{
    const std::vector<std::string> consonants = french
        ? std::vector<std::string> { "b", "c", "d", "f", "g", "j", "l", "m", "n", "p", "r", "s", "t", "v", "ch", "tr",
              "\xe7", "gn", "B", "L", "M", "P" }
        : std::vector<std::string> { "b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "w", "th",
              "sh", "str", "B", "H", "T", "W" };
    const std::vector<std::string> vowels = french
        ? std::vector<std::string> { "a", "e", "i", "o", "u", "ou", "eau", "oi", "ai", "\xe9", "\xe8", "\xea", "\xe0",
              "\xe2", "\xee", "\xf4", "\xfb", "\xef",
              "\xbd"
              "u",
              "\xc9", "y" }
        : std::vector<std::string> { "a", "e", "i", "o", "u", "y", "ea", "oo", "ai", "ou", "ee", "A", "I", "O" };
    // Before the next word, and what it is read as. Words never meet without
    // a space: the marks end with one.
    struct Mark {
        const char* text;
        B after;
    };
    const std::vector<Mark> marks = french
        ? std::vector<Mark> { { " ", B::Space }, { " ", B::Space }, { ", ", B::Clause }, { "\xa0; ", B::Clause },
              { "\xa0: ", B::Clause }, { ". ", B::Sentence }, { "! ", B::Sentence }, { "\xa0? ", B::Question },
              { "... ", B::Trail }, { " \xab ", B::Space }, { " \xbb, ", B::Clause } }
        : std::vector<Mark> { { " ", B::Space }, { " ", B::Space }, { ", ", B::Clause }, { "; ", B::Clause },
              { ": ", B::Clause }, { ". ", B::Sentence }, { "! ", B::Sentence }, { "? ", B::Question },
              { "... ", B::Trail }, { " \"", B::Space }, { "\" - ", B::Space } };

    // A word of vowel groups parted by consonants: one syllable a group.
    const auto word = [&](int& syllables) {
        std::string text = random() % 2 ? pick(random, consonants) : "";
        const int groups = 1 + static_cast<int>(random() % 4);
        for (int g = 0; g < groups; ++g)
            text += (g > 0 ? pick(random, consonants) : "") + pick(random, vowels);
        if (random() % 2)
            text += pick(random, consonants);
        syllables += groups;
        return text;
    };

    RandomLine line;
    const int count = 1 + static_cast<int>(random() % 14);
    for (int w = 0; w < count; ++w) {
        int syllables = 0;
        std::string text;
        const unsigned int shape = random() % 10;
        if (shape == 0) {
            // A number, a time or a decimal: a syllable a digit.
            const int digits = 1 + static_cast<int>(random() % 3);
            for (int d = 0; d < digits; ++d)
                text += static_cast<char>('0' + random() % 10);
            text += pick(random, { ":", "." }) + std::to_string(10 + random() % 90);
            syllables = digits + 2;
        } else if (shape == 1) {
            // Words joined by a hyphen, or an elision.
            text = french ? pick(random, { "l'", "d'", "s'", "" }) : "";
            text += word(syllables);
            text += "-" + word(syllables);
        } else if (shape == 2 && !french) {
            text = word(syllables) + "'" + pick(random, { "s", "t", "ll" });
        } else {
            text = word(syllables);
        }
        const Mark& mark = marks[random() % marks.size()];
        line.text += text + mark.text;
        line.words.push_back(KaSpokenWord { syllables, mark.after });
        line.prefixes.push_back(line.text);
    }
    return line;
}

// The stretches of a line that are said, in seconds: its words, parted by
// silences of at least 30 ms (the shortest breath between words is 40 ms; a
// syllable runs into the next one without a gap).
struct Stretch {
    double start;
    double end;
};

std::vector<Stretch> saidStretches(const std::vector<float>& samples)
{
    const size_t gap = static_cast<size_t>(0.03 * kRate);
    std::vector<Stretch> stretches;
    size_t i = 0;
    while (i < samples.size()) {
        while (i < samples.size() && samples[i] == 0.0f)
            ++i;
        if (i == samples.size())
            break;
        const size_t start = i;
        size_t end = i;
        size_t zeros = 0;
        for (; i < samples.size() && zeros < gap; ++i) {
            if (samples[i] == 0.0f) {
                ++zeros;
            } else {
                zeros = 0;
                end = i + 1;
            }
        }
        stretches.push_back(Stretch { static_cast<double>(start) / kRate, static_cast<double>(end) / kRate });
    }
    return stretches;
}

// Each word said in 0.14 to 0.22 s a syllable, its last a third longer
// before a pause and at the line's end; after it the pause of its mark; a
// breath before the first word and the fading after the last. Within a few
// samples: the syllables start and end on whole samples.
void expectTimedByTheirWords(const std::vector<float>& samples, const std::vector<KaSpokenWord>& words)
{
    static const double kPause[][2] = { { 0.04, 0.09 }, { 0.22, 0.30 }, { 0.42, 0.54 }, { 0.42, 0.54 }, { 0.6, 0.75 } };
    const double slack = 3.0 / kRate;
    const std::vector<Stretch> stretches = saidStretches(samples);
    ASSERT_EQ(stretches.size(), words.size()) << "words said apart";
    EXPECT_NEAR(stretches.front().start, 0.12, slack) << "the breath before the first word";
    EXPECT_NEAR(static_cast<double>(samples.size()) / kRate - stretches.back().end, 0.15, slack)
        << "the fading after the last word";
    for (size_t w = 0; w < words.size(); ++w) {
        const bool last = w + 1 == words.size();
        const double drawn = words[w].after != B::Space || last ? 1.35 : 1.0;
        const double said = stretches[w].end - stretches[w].start;
        EXPECT_GE(said, 0.14 * (words[w].syllables - 1 + drawn) - slack) << "word " << w;
        EXPECT_LE(said, 0.22 * (words[w].syllables - 1 + drawn) + slack) << "word " << w;
        if (!last) {
            const double pause = stretches[w + 1].start - stretches[w].end;
            EXPECT_GE(pause, kPause[static_cast<int>(words[w].after)][0] - slack) << "after word " << w;
            EXPECT_LE(pause, kPause[static_cast<int>(words[w].after)][1] + slack) << "after word " << w;
        }
    }
}

TEST(KaSpokenLineTest, RandomLinesInBothLanguagesReadAsWrittenAndTimedByTheirWords)
{
    std::mt19937 random(20240611);
    for (int n = 0; n < 120; ++n) {
        const bool french = n % 2 == 1;
        const RandomLine line = randomLine(random, french);
        SCOPED_TRACE((french ? "French: \"" : "English: \"") + printable(line.text) + "\"");
        ASSERT_EQ(describe(KaSpokenWords(line.text)), describe(line.words));

        const std::vector<float> samples = KaSpokenLine(line.text, 0.0, french ? 205.0 : 118.0, n, kRate);
        expectTimedByTheirWords(samples, line.words);
        const bool sound = std::all_of(
            samples.begin(), samples.end(), [](float s) { return std::isfinite(s) && std::fabs(s) <= 1.0f; });
        EXPECT_TRUE(sound) << "a sample out of [-1, 1]";
        EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 0.05f) << "nothing said";
    }
}

// A line said up to each of its words in turn only grows: the words before
// are timed as in the whole line, and each word adds its syllables and the
// pause before it.
TEST(KaSpokenLineTest, RandomLinesGrowWithEachWord)
{
    std::mt19937 random(7);
    for (int n = 0; n < 40; ++n) {
        const RandomLine line = randomLine(random, n % 2 == 1);
        SCOPED_TRACE(printable(line.text));
        size_t before = 0;
        for (const std::string& prefix : line.prefixes) {
            const size_t length = KaSpokenLine(prefix, 0.0, 150.0, 3, kRate).size();
            EXPECT_GT(length, before) << "up to \"" << printable(prefix) << "\"";
            before = length;
        }
    }
}

TEST(KaSpokenLineTest, LengthSilenceAndSameSeedSameLine)
{
    const std::string text = "Alors je ferais bien de le lire avant son retour.";
    // Nothing to say: a breath's silence, or the time asked for.
    struct Case {
        const char* name;
        std::string text;
        double seconds;
        double expected;
    } silent[] = {
        { "empty", "", 0.0, 0.27 },
        { "empty, given time", "", 2.0, 2.0 },
        { "marks alone", "?!...", 1.5, 1.5 },
    };
    for (const Case& c : silent) {
        const std::vector<float> samples = KaSpokenLine(c.text, c.seconds, 150.0, 1, kRate);
        EXPECT_NEAR(static_cast<double>(samples.size()) / kRate, c.expected, 2.0 / kRate) << c.name;
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.0f; })) << c.name;
    }

    const std::vector<float> natural = KaSpokenLine(text, 0.0, 150.0, 5, kRate);
    EXPECT_EQ(KaSpokenLine(text, 0.0, 150.0, 5, kRate), natural);
    EXPECT_NE(KaSpokenLine(text, 0.0, 150.0, 6, kRate), natural);
    // Less time than it takes: said at its pace all the same.
    EXPECT_EQ(KaSpokenLine(text, 1.0, 150.0, 5, kRate), natural);

    // More time: said more slowly across all of it, up to its last tenth.
    const double seconds = 3.0 * static_cast<double>(natural.size()) / kRate;
    const std::vector<float> slow = KaSpokenLine(text, seconds, 150.0, 5, kRate);
    EXPECT_NEAR(static_cast<double>(slow.size()), seconds * kRate, 1.0);
    size_t lastSound = slow.size();
    while (lastSound > 0 && std::fabs(slow[lastSound - 1]) < 1e-3f)
        --lastSound;
    EXPECT_GT(lastSound, slow.size() * 9 / 10);
}

}
