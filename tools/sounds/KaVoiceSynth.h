#ifndef KA_VOICE_SYNTH_H
#define KA_VOICE_SYNTH_H

#include <string>
#include <vector>

// A mumbled line: syllables of a buzzing voice (a fundamental and its
// harmonics shaped by two vowel formants), with a falling intonation and
// short breaths between words, filling about `seconds`. The same seed
// gives the same line. pitch is the speaker's fundamental in Hz.
std::vector<float> KaMumbledLine(double seconds, double pitch, unsigned int seed, unsigned int rate);

// The same voice saying a text at a deliberate pace: a syllable for each
// vowel group of each word, a breath between words, a pause at a comma and a
// longer one where a sentence ends, each sentence falling in pitch and a
// question rising at its end. The text's bytes are read one a character
// (Latin-1); only their rhythm is kept, not their sounds. When the text,
// read so, takes less than `seconds`, it is read more slowly, syllables and
// pauses alike, to fill them: the line lasts at least `seconds`.
std::vector<float> KaSpokenLine(
    const std::string& text, double seconds, double pitch, unsigned int seed, unsigned int rate);

// What ends a word of a spoken line before the next one, from the least
// pause to the longest: a sentence's end outweighs a clause's, which
// outweighs a space.
enum class KaSpokenBreak { Space, Clause, Sentence, Question, Trail };

struct KaSpokenWord {
    // One a vowel group, one a digit; a word without either has one.
    int syllables;
    KaSpokenBreak after;
};

// The words that KaSpokenLine says for a text, in order: letters and digits,
// kept whole across an apostrophe or a hyphen between letters and a colon or
// a point between digits ("l'eau", "21:40"). Marks without a word before
// them are not said.
std::vector<KaSpokenWord> KaSpokenWords(const std::string& text);

// That many seconds of silence.
std::vector<float> KaSilence(double seconds, unsigned int rate);

#endif
