#include "tools/sounds/KaVoiceSynth.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// A small linear congruential generator: the lines must not change from
// one build to the next.
class Random {
public:
    explicit Random(unsigned int seed)
        : mState(seed * 2654435761u + 1u)
    {
    }
    // 0..1.
    double next()
    {
        mState = mState * 1664525u + 1013904223u;
        return static_cast<double>(mState >> 8) / static_cast<double>(1u << 24);
    }

private:
    unsigned int mState;
};

// Vowel formants (first and second), in Hz.
const double kVowels[][2] = { { 730, 1090 }, { 530, 1840 }, { 270, 2290 }, { 570, 840 }, { 300, 870 } };
const int kVowelCount = 5;
const int kHarmonics = 14;

// Gain of a harmonic at that frequency near two formants.
double formantGain(double hz, double f1, double f2)
{
    const double a = (hz - f1) / 120.0;
    const double b = (hz - f2) / 180.0;
    return std::exp(-a * a) + 0.6 * std::exp(-b * b) + 0.05;
}

// One syllable of a line, in seconds from the line's start.
struct Syllable {
    double start;
    double length;
    // The consonant before the vowel, a breath of noise; 0 for none.
    double consonant;
    int vowel;
    // The fundamental at its start, and how far it bends by its end (0.1:
    // a tenth higher).
    double pitch;
    double bend;
    double loudness;
};

// The syllables into samples, each cut at the end of the line; the last one
// is faded out there rather than cut.
void render(const std::vector<Syllable>& syllables, std::vector<float>& samples, unsigned int seed, unsigned int rate)
{
    const unsigned long total = samples.size();
    const double twoPi = 2.0 * M_PI;
    Random noise(seed ^ 0x5bd1e995u);
    double phase = 0.0;
    double gains[kHarmonics + 1] = {};
    for (const Syllable& syllable : syllables) {
        const unsigned long from = static_cast<unsigned long>(syllable.start * rate);
        // The consonant: hissed noise, louder in its middle.
        const unsigned long hiss = static_cast<unsigned long>(syllable.consonant * rate);
        double previous = 0.0;
        for (unsigned long i = 0; i < hiss && from + i < total; ++i) {
            const double white = noise.next() * 2.0 - 1.0;
            const double t = static_cast<double>(i) / static_cast<double>(hiss);
            samples[from + i]
                += static_cast<float>(0.035 * syllable.loudness * std::sin(M_PI * t) * (white - previous));
            previous = white;
        }
        const unsigned long start = from + hiss;
        const unsigned long end = from + static_cast<unsigned long>(syllable.length * rate);
        const unsigned long frames = end > start ? end - start : 0;
        const double* vowel = kVowels[syllable.vowel % kVowelCount];
        for (unsigned long i = 0; i < frames && start + i < total; ++i) {
            const double t = static_cast<double>(i) / static_cast<double>(frames);
            const double hz = syllable.pitch * (1.0 + syllable.bend * t);
            phase += twoPi * hz / rate;
            if (phase > twoPi)
                phase -= twoPi;
            // The pitch moves slowly: the harmonics' gains are taken again
            // every few milliseconds only.
            if (i % 32 == 0) {
                for (int h = 1; h <= kHarmonics; ++h)
                    gains[h] = formantGain(hz * h, vowel[0], vowel[1]) / h;
            }
            // sin(h x) from the two before it.
            const double twoCos = 2.0 * std::cos(phase);
            double below = 0.0;
            double harmonic = std::sin(phase);
            double value = 0.0;
            for (int h = 1; h <= kHarmonics; ++h) {
                value += gains[h] * harmonic;
                const double above = twoCos * harmonic - below;
                below = harmonic;
                harmonic = above;
            }
            // A soft attack and a longer decay, as a spoken syllable.
            const double envelope = std::sin(M_PI * std::pow(t, 0.7));
            samples[start + i] += static_cast<float>(0.32 * syllable.loudness * envelope * value);
        }
    }
    const unsigned long fade = rate / 50 < total ? rate / 50 : total;
    for (unsigned long i = 0; i < fade; ++i)
        samples[total - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
}

// The pause after each kind of break, in seconds: at least the shortest,
// at most that and the spread.
struct Pause {
    double shortest;
    double spread;
};
const Pause kPauses[] = {
    { 0.04, 0.05 }, // a breath between words
    { 0.22, 0.08 }, // a clause
    { 0.42, 0.12 }, // a sentence
    { 0.42, 0.12 }, // a question
    { 0.6, 0.15 }, // words trailing off ("...")
};

bool isLetter(unsigned char c)
{
    // The texts' bytes are Latin-1's but for the two ligatures the fonts
    // take at Latin-9's (ISO 8859-15) places, 0xBC and 0xBD: "Œ", "œ", as in
    // "l'œil". The letters are from 0xC0 on, but for the times and division
    // signs; below, 0x80 to 0xBF are signs and spaces but for the ligatures.
    return std::isalnum(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0xBC || c == 0xBD;
}

bool isVowel(unsigned char c)
{
    if (c < 0x80)
        return c != 0 && std::strchr("aeiouyAEIOUY", c) != nullptr;
    // Above ASCII the letters are vowels, accented or joined, but for Ç, Ð,
    // Ñ, Þ, ß and their small forms: "leçon" has two syllables.
    return isLetter(c) && std::strchr("\xc7\xd0\xd1\xde\xdf\xe7\xf0\xf1\xfe", c) == nullptr;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}

std::vector<KaSpokenWord> KaSpokenWords(const std::string& text)
{
    std::vector<KaSpokenWord> words;
    const auto at = [&text](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    size_t i = 0;
    while (i < text.size() && !isLetter(at(i)))
        ++i;
    while (i < text.size()) {
        int syllables = 0;
        bool inVowel = false;
        for (; i < text.size(); ++i) {
            const unsigned char c = at(i);
            // An apostrophe or a hyphen inside a word, a colon or a point
            // inside a number ("21:40"), keep the word whole.
            const bool joins = (c == '\'' || c == '-') ? isLetter(at(i - 1)) && isLetter(at(i + 1))
                : (c == ':' || c == '.')               ? i > 0 && isDigit(at(i - 1)) && isDigit(at(i + 1))
                                                       : false;
            if (!isLetter(c) && !joins)
                break;
            if (isDigit(c)) {
                ++syllables;
                inVowel = false;
            } else if (isVowel(c)) {
                syllables += inVowel ? 0 : 1;
                inVowel = true;
            } else {
                inVowel = false;
            }
        }
        KaSpokenWord word { syllables > 0 ? syllables : 1, KaSpokenBreak::Space };
        int points = 0;
        for (; i < text.size() && !isLetter(at(i)); ++i) {
            const unsigned char c = at(i);
            KaSpokenBreak mark = KaSpokenBreak::Space;
            if (c == '.')
                mark = ++points >= 3 ? KaSpokenBreak::Trail : KaSpokenBreak::Sentence;
            else if (c == '!')
                mark = KaSpokenBreak::Sentence;
            else if (c == '?')
                mark = KaSpokenBreak::Question;
            else if (c == ',' || c == ';' || c == ':')
                mark = KaSpokenBreak::Clause;
            if (static_cast<int>(mark) > static_cast<int>(word.after))
                word.after = mark;
        }
        words.push_back(word);
    }
    return words;
}

namespace {

bool endsSentence(KaSpokenBreak mark)
{
    return mark == KaSpokenBreak::Sentence || mark == KaSpokenBreak::Question || mark == KaSpokenBreak::Trail;
}

}

std::vector<float> KaMumbledLine(double seconds, double pitch, unsigned int seed, unsigned int rate)
{
    std::vector<float> samples(static_cast<unsigned long>(seconds * rate), 0.0f);
    Random random(seed);
    std::vector<Syllable> syllables;
    double at = 0.05;
    int syllablesInWord = 0;
    while (at < seconds) {
        Syllable syllable {};
        syllable.start = at;
        syllable.length = 0.11 + 0.12 * random.next();
        syllable.vowel = static_cast<int>(random.next() * kVowelCount) % kVowelCount;
        // The line falls in pitch towards its end, each syllable bends a little.
        syllable.pitch = pitch * (1.12 - 0.22 * at / seconds) * (0.94 + 0.12 * random.next());
        syllable.bend = (random.next() - 0.5) * 0.12;
        syllable.loudness = 1.0;
        syllables.push_back(syllable);
        at += syllable.length;
        if (++syllablesInWord >= 2 + static_cast<int>(random.next() * 3)) {
            syllablesInWord = 0;
            at += 0.06 + 0.1 * random.next();
        }
    }
    render(syllables, samples, seed, rate);
    return samples;
}

std::vector<float> KaSpokenLine(
    const std::string& text, double seconds, double pitch, unsigned int seed, unsigned int rate)
{
    const std::vector<KaSpokenWord> words = KaSpokenWords(text);
    Random random(seed);
    std::vector<Syllable> syllables;
    // A breath in before the first word.
    double at = 0.12;
    // Each word's sentence, and each sentence's syllables, for its fall in
    // pitch.
    std::vector<int> sentenceOf(words.size(), 0);
    std::vector<int> sentenceSyllables(1, 0);
    for (size_t w = 0; w < words.size(); ++w) {
        sentenceOf[w] = static_cast<int>(sentenceSyllables.size()) - 1;
        sentenceSyllables.back() += words[w].syllables;
        if (endsSentence(words[w].after) && w + 1 < words.size())
            sentenceSyllables.push_back(0);
    }
    int inSentence = 0;
    for (size_t w = 0; w < words.size(); ++w) {
        const KaSpokenWord& word = words[w];
        const int sentence = sentenceOf[w];
        if (w > 0 && sentenceOf[w - 1] != sentence)
            inSentence = 0;
        const bool lastWord = w + 1 == words.size();
        for (int s = 0; s < word.syllables; ++s, ++inSentence) {
            Syllable syllable {};
            syllable.start = at;
            syllable.length = 0.14 + 0.08 * random.next();
            const bool last = s + 1 == word.syllables;
            // Slower into a pause, as a speaker draws out a phrase's end.
            if (last && (word.after != KaSpokenBreak::Space || lastWord))
                syllable.length *= 1.35;
            syllable.consonant = random.next() < 0.6 ? syllable.length * (0.15 + 0.15 * random.next()) : 0.0;
            syllable.vowel = static_cast<int>(random.next() * kVowelCount) % kVowelCount;
            const double progress = static_cast<double>(inSentence) / sentenceSyllables[sentence];
            syllable.pitch = pitch * (1.12 - 0.22 * progress) * (0.95 + 0.1 * random.next());
            syllable.bend = (random.next() - 0.5) * 0.1;
            if (last && word.after == KaSpokenBreak::Question)
                syllable.bend = 0.25;
            else if (last && (endsSentence(word.after) || lastWord))
                syllable.bend = -0.12;
            // A word's first syllable carries its stress.
            syllable.loudness = s == 0 ? 1.0 : 0.8;
            syllables.push_back(syllable);
            at += syllable.length;
        }
        if (lastWord)
            break;
        const Pause& pause = kPauses[static_cast<int>(word.after)];
        at += pause.shortest + pause.spread * random.next();
    }
    // The last syllable dies away.
    const double natural = at + 0.15;
    // Too quick for its time: every syllable and pause drawn out alike.
    const double slower = natural < seconds ? seconds / natural : 1.0;
    for (Syllable& syllable : syllables) {
        syllable.start *= slower;
        syllable.length *= slower;
        syllable.consonant *= slower;
    }
    const double length = natural * slower > seconds ? natural * slower : seconds;
    std::vector<float> samples(static_cast<unsigned long>(std::ceil(length * rate)), 0.0f);
    render(syllables, samples, seed, rate);
    return samples;
}

std::vector<float> KaSilence(double seconds, unsigned int rate)
{
    return std::vector<float>(static_cast<unsigned long>(std::ceil(seconds * rate)), 0.0f);
}
