// What the rule that keeps a paragraph's last word company costs the
// rich-text block: DejaVu Sans at 20 pixels in a 240-pixel box, paragraphs
// of random words joined by forced breaks (as <br/> makes them), with a warm
// atlas. BM_LoneLastWords/N lays out N paragraphs that each end on a word
// alone and take the word before it down; BM_NoLoneLastWord/N the very same
// characters in as many lines, each paragraph's last word moved up to where
// it no longer ends alone. Their ratio at the same N is the rule's cost: it
// should stay flat as N grows (250 paragraphs make about 16k characters,
// near the block's limit).

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/KaBenchGLContext.h"

#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaFont3.h"
#include "engine/gui/KaTextBase2.h"

namespace {

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const unsigned long kSize = 20;
const int kWidth = 240;

struct Text {
    std::string characters;
    std::vector<unsigned int> breaks;
};

void setUp(KaTextBase2& block, KaIntrusivePtr<KaFont3>& font, const Text& text)
{
    block.clear();
    block.setFont(0, font);
    block.setFontSize(kSize);
    block.setRect(KaVector2s32(kWidth, 100));
    for (unsigned int index : text.breaks)
        block.insertNewLine(index);
    block.setText(text.characters.c_str());
    block.build();
}

unsigned int lineCount(KaTextBase2& block, KaIntrusivePtr<KaFont3>& font, const std::string& paragraph)
{
    setUp(block, font, Text{ paragraph, {} });
    return static_cast<unsigned int>(block.lineStarts().size());
}

// Whether the paragraph, wrapped word by word, ends on a word alone: its last
// word then needs a line of its own. The rule never changes a line count, so
// counting the lines with and without that word tells.
bool endsAlone(KaTextBase2& block, KaIntrusivePtr<KaFont3>& font, const std::string& paragraph)
{
    const std::string::size_type last = paragraph.rfind(' ');
    if (last == std::string::npos)
        return false;
    return lineCount(block, font, paragraph) == lineCount(block, font, paragraph.substr(0, last)) + 1;
}

std::string join(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Paragraphs of 10 to 14 words, each ending alone (lone) or the same words
// with the last one moved up (not lone), found from a fixed seed.
void makeTexts(KaIntrusivePtr<KaFont3>& font, unsigned int paragraphs, Text& lone, Text& notLone)
{
    static const char* const vocabulary[] = { "the", "harbour", "master", "keeps", "a", "logbook", "of", "every",
        "boat", "that", "leaves", "quay", "at", "dawn", "and", "tide", "table", "on", "his", "desk", "le", "capitaine",
        "du", "port", "appelle", "\xE9quipage", "pr\xE8s", "phare", "o\xF9", "mar\xE9" "e", "l\xE0", "\xE0", "bient\xF4t",
        "id\xE9" "e", "lighthouse", "x" };
    const unsigned int words = sizeof(vocabulary) / sizeof(vocabulary[0]);
    std::mt19937 random(81);
    KaTextBase2 probe;
    lone = Text();
    notLone = Text();
    while (lone.breaks.size() + 1 < paragraphs || lone.characters.empty()) {
        std::vector<std::string> paragraph(10 + random() % 5);
        for (std::string& word : paragraph)
            word = vocabulary[random() % words];
        if (!endsAlone(probe, font, join(paragraph)))
            continue;
        // The last word moved further up until the paragraph ends on two
        // words in as many lines.
        const unsigned int count = lineCount(probe, font, join(paragraph));
        std::vector<std::string> moved;
        for (size_t at = 0; at + 1 < paragraph.size(); ++at) {
            moved = paragraph;
            moved.pop_back();
            moved.insert(moved.begin() + static_cast<long>(at), paragraph.back());
            if (!endsAlone(probe, font, join(moved)) && lineCount(probe, font, join(moved)) == count)
                break;
            moved.clear();
        }
        if (moved.empty())
            continue;
        if (!lone.characters.empty()) {
            lone.breaks.push_back(static_cast<unsigned int>(lone.characters.size()));
            notLone.breaks.push_back(static_cast<unsigned int>(notLone.characters.size()));
        }
        lone.characters += join(paragraph);
        notLone.characters += join(moved);
    }
}

void run(benchmark::State& state, bool lonely)
{
    KaBenchGLContext context(64);
    if (!context.valid()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    {
        KaIntrusivePtr<KaFont3> font(new KaFont3());
        if (!font->load(kFont)) {
            state.SkipWithError("no DejaVu Sans");
            return;
        }
        Text lone, notLone;
        makeTexts(font, static_cast<unsigned int>(state.range(0)), lone, notLone);
        KaTextBase2 block;
        setUp(block, font, lonely ? lone : notLone);
        for (auto _ : state) {
            block.setDirty();
            block.build();
            benchmark::DoNotOptimize(block.mesh().positions().constData());
        }
        state.counters["characters"] = static_cast<double>(lone.characters.size());
        state.counters["lines"] = static_cast<double>(block.lineStarts().size());
    }
    renderer.destroy();
}

void BM_LoneLastWords(benchmark::State& state) { run(state, true); }
void BM_NoLoneLastWord(benchmark::State& state) { run(state, false); }

} // namespace

BENCHMARK(BM_LoneLastWords)->Arg(1)->Arg(20)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoLoneLastWord)->Arg(1)->Arg(20)->Arg(250)->Unit(benchmark::kMicrosecond);
