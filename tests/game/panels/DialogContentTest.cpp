#include "tests/game/CharacterTestFixture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "engine/gui/KaSpriteLayout.h"
#include "engine/script/LocFile.h"
#include "game/panels/Dialog2.h"
#include "game/panels/Question2.h"

namespace {

// A speaking character plays the line's animation once, then its idle.
class Dialog2CharacterTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        ASSERT_TRUE(gl.isValid());
        content.write("menus/dialog.lua",
            "KaButtonLayout{ name = \"dialogLockButton\", sizeType = Percent, size = {1, 1, 1} }\n"
            "KaButtonLayout{ name = \"dialog\", sizeType = Percent, size = {1, 1, 1} }\n");
        writeAnimation("wave.kaan", characterAnimation(5, KaVector3f32(0, 0, 0)));
        mira = &character("Mira");
        application.get()->game().scene3D().setPlayer(mira);
        dialog.reset(new Dialog2);
    }
    void TearDown() override
    {
        dialog.reset();
        application.get()->game().scene3D().setPlayer(nullptr);
        CharacterTest::TearDown();
    }

    KaGLTestContext gl { 320, 240 };
    Character* mira = nullptr;
    std::unique_ptr<Dialog2> dialog;
};

TEST_F(Dialog2CharacterTest, TheSpeakerPlaysTheLinesAnimation)
{
    struct Case {
        const char* character;
        const char* animation;
        float blend;
        const char* playing;
        const char* console;
    } cases[] = {
        { "Mira", "wave.kaan", 0.0f, "wave.kaan", "" },
        { "Mira", "wave.kaan", 0.4f, "wave.kaan", "" },
        { "Mira", "shrug.kaan", 0.0f, "idle.kaan",
            "[Dialog2::launchNextDialog] Character's animation \"shrug.kaan\" doesn't exist for the character\"Mira\""
            "  \n" },
        { "Nobody", "wave.kaan", 0.0f, "idle.kaan", "[Dialog2::launchNextDialog] Character's \"Nobody\" doesn't exist\n" },
        { "", "wave.kaan", 0.0f, "idle.kaan", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.character) + " " + c.animation);
        ASSERT_TRUE(mira->setAnimation("idle.kaan"));
        dialog->unload();
        dialog->load();
        KaCaptureStdout console;
        dialog->pushDialog("A", "a", "missing", c.character, c.animation, c.blend);
        const std::string output = console.text();
        EXPECT_EQ(std::string(mira->curAnimName().c_str()), c.playing);
        if (std::string(c.playing) == "wave.kaan") {
            EXPECT_TRUE(mira->returnToIdle());
        }
        if (*c.console) {
            EXPECT_NE(output.find(c.console), std::string::npos) << output;
        } else {
            EXPECT_EQ(output.find("[Dialog2"), std::string::npos) << output;
        }
    }
}

}

#ifdef KA_RESOURCES_DIR

namespace {

double secondsOf(const std::string& path)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return -1.0;
    const double seconds = ov_time_total(&file, -1);
    ov_clear(&file);
    return seconds;
}

// The sample game's panels, voices and texts, as the build lays them out.
class DialogContentTest : public ApplicationFrameTest {
protected:
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        start();
        ASSERT_EQ(chdir(KA_RESOURCES_DIR), 0);
    }
};

// Every run of lines a scene script launches, read from the scripts
// themselves: its first key and how many lines it has.
std::vector<std::pair<std::string, int>> runsTheScriptsLaunch()
{
    const std::regex launch("LaunchDialog(AndWaitForEnd)?\\(\"([^\"]+)\", *([0-9]+)\\)");
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("scenes")) {
        if (entry.path().extension() != ".lua")
            continue;
        std::ifstream file(entry.path());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), launch), end; it != end; ++it)
            runs.emplace_back((*it)[2].str(), std::stoi((*it)[3].str()));
    }
    return runs;
}

// What a player reads: a UTF-8 sequence is one character, any other byte
// (the texts' Latin-1) one too.
unsigned long charactersOf(const std::string& text)
{
    unsigned long characters = 0;
    for (size_t i = 0; i < text.size(); ++characters) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The continuation bytes its first byte announces.
        size_t tail = 0;
        if (lead >= 0xc2 && lead <= 0xf4)
            tail = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
        size_t n = 0;
        while (n < tail && i + 1 + n < text.size() && (static_cast<unsigned char>(text[i + 1 + n]) & 0xc0) == 0x80)
            ++n;
        i += 1 + (n == tail ? tail : 0);
    }
    return characters;
}

TEST(DialogContentCharacters, AreCountedAsTheyAreRead)
{
    const struct {
        const char* text;
        unsigned long characters;
    } cases[] = {
        { "", 0 },
        { "Tide", 4 },
        { "mar\xe9" "e\xa0?", 7 },
        { "mar\xc3\xa9" "e\xc2\xa0?", 7 },
        { "L'\xc5\x93il", 5 },
        { "\xe2\x80\xa6\xf0\x9f\x8c\x8a", 2 },
        // A sequence cut short: each of its bytes.
        { "\xe9t\xe9", 3 },
        { "\xe2\x80", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(charactersOf(c.text), c.characters) << c.text;
}

TEST_F(DialogContentTest, TheSilenceOfALineWithoutVoiceLastsFiveSeconds)
{
    const double seconds = secondsOf("sounds/Dialogs/silence5s.ogg");
    EXPECT_GE(seconds, 4.99);
    EXPECT_LE(seconds, 5.01);
}

// A line stays on screen while its voice plays: every line the game can
// show, in either language, has a voice that lasts at least as long as its
// longer text takes to read at 15 characters a second, and no longer than
// a slow reader's 10 a second and a breath: a voice read at a natural pace.
TEST_F(DialogContentTest, EveryVoiceLastsAsLongAsItsLongerTextTakesToRead)
{
    LocFile english;
    english.load("texts/en.xml");
    LocFile french;
    french.load("texts/fr.xml");
    // The lines of the texts, and those the scripts launch as the game walks
    // them, in either language.
    std::set<std::string> lines;
    for (const char* file : { "texts/en.xml", "texts/fr.xml" }) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::regex dialog("<dialog +name=\"([^\"]+)\"");
        for (std::sregex_iterator it(text.begin(), text.end(), dialog), end; it != end; ++it)
            lines.insert((*it)[1].str());
    }
    const std::vector<std::pair<std::string, int>> runs = runsTheScriptsLaunch();
    ASSERT_GE(runs.size(), 6u) << "the scene scripts' dialogs were not found";
    for (const LocFile* texts : { &english, &french }) {
        for (const auto& run : runs) {
            KaMap<KaString, KaILocData>::KaIterator it = texts->table().find(KaString(run.first.c_str()));
            for (int line = 0; line < run.second && it != texts->table().end(); ++line, ++it)
                lines.insert(it->key.c_str());
        }
    }
    ASSERT_GE(lines.size(), 18u);
    for (const std::string& line : lines) {
        const KaString* texts[] = { english.value(line.c_str()), french.value(line.c_str()) };
        unsigned long longer = 0;
        for (const KaString* text : texts) {
            EXPECT_NE(text, nullptr) << line << " has no text in one language";
            if (text)
                longer = std::max(longer, charactersOf(std::string(text->c_str(), text->length())));
        }
        const double seconds = secondsOf("sounds/Dialogs/" + line + ".ogg");
        EXPECT_GE(seconds, longer / 15.0) << line << ": " << longer << " characters are read in " << longer / 15.0
                                          << " s, its voice lasts " << seconds << " s";
        EXPECT_LE(seconds, longer / 10.0 + 1.0)
            << line << ": " << longer << " characters, a voice of " << seconds << " s";
    }
}

// The game walks the texts in key order from a run's first key, so a run
// that is too long tells the next scene's line, one that is too short cuts
// the conversation, and a line without its voice plays silence.
TEST_F(DialogContentTest, EveryRunOfLinesTheScriptsLaunchIsWrittenAndVoiced)
{
    const std::vector<std::pair<std::string, int>> runs = runsTheScriptsLaunch();
    ASSERT_GE(runs.size(), 6u) << "the scene scripts' dialogs were not found";
    for (const char* language : { "texts/en.xml", "texts/fr.xml" }) {
        LocFile texts;
        texts.load(language);
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(language) + " " + run.first + " x" + std::to_string(run.second));
            // Lines of one conversation share their key up to the number.
            const std::string conversation = run.first.substr(0, run.first.rfind('_') + 1);
            KaMap<KaString, KaILocData>::KaIterator it = texts.table().find(KaString(run.first.c_str()));
            for (int line = 0; line < run.second; ++line, ++it) {
                ASSERT_TRUE(it != texts.table().end());
                const std::string key = it->key.c_str();
                EXPECT_EQ(key.compare(0, conversation.size(), conversation), 0) << key;
                EXPECT_GT(it->value.value.length(), 0u) << key;
                EXPECT_GE(secondsOf("sounds/Dialogs/" + key + ".ogg"), 1.0) << key;
            }
        }
    }
}

TEST_F(DialogContentTest, EveryLineAndAnswerHasItsTextInBothLanguages)
{
    for (const char* language : { "texts/en.xml", "texts/fr.xml" }) {
        SCOPED_TRACE(language);
        LocFile texts;
        texts.load(language);
        // A run of three lines from its first key, as the game walks them.
        std::string run;
        int left = 0;
        for (KaMap<KaString, KaILocData>::KaIterator it = texts.table().firstElement(); it != texts.table().end();
             ++it) {
            if (it->key == KaString("01010_KA_1"))
                left = 3;
            if (left > 0) {
                run += std::string(it->key.c_str()) + ";";
                --left;
            }
        }
        EXPECT_EQ(run, "01010_KA_1;01010_KA_2;01010_KA_3;");
        for (const char* key : { "01010_KA_4", "01010_KA_5", "01010_KA_6", "01010_KA_7", "01010_FS_1", "01010_FS_2", "01010_FS_3",
                 "01010_FS_4", "01020_MI_1", "01020_MI_2", "01020_MI_3", "01020_CAL_1",
                 "01020_CAL_4", "01010_ANS_TIDE", "01010_ANS_LOGBOOK", "01010_ANS_FIN", "bonusUnlocked",
                 "ArtworkTideTable" }) {
            const KaString* text = texts.value(key);
            ASSERT_NE(text, nullptr) << key;
            EXPECT_GT(text->length(), 0u) << key;
        }
    }
}

// Every English text has its French one and the other way round; a French
// text the same as the English is one of the few that read the same in both
// languages (a name, a loan word), and that list stays true.
TEST_F(DialogContentTest, EveryEnglishTextHasItsFrenchTranslation)
{
    const std::set<std::string> readTheSame = { "noticeButton", "menuDocuments", "phoneContacts", "bonusTitle",
        "menuTitle", "menuOptions", "optionsTitle", "optionsVideo", "docDate" };
    LocFile english;
    english.load("texts/en.xml");
    LocFile french;
    french.load("texts/fr.xml");
    ASSERT_GT(english.table().size(), 100u);
    std::set<std::string> same;
    for (KaMap<KaString, KaILocData>::KaIterator it = english.table().firstElement(); it != english.table().end();
         ++it) {
        const std::string key = it->key.c_str();
        const KaString* translated = french.value(it->key);
        EXPECT_NE(translated, nullptr) << "no French text for " << key;
        if (!translated)
            continue;
        EXPECT_GT(translated->length(), 0u) << key;
        const KaString* original = english.value(it->key);
        ASSERT_NE(original, nullptr);
        if (*translated == *original) {
            same.insert(key);
            EXPECT_EQ(readTheSame.count(key), 1u) << key << " is English in French: \"" << original->c_str() << "\"";
        }
    }
    for (const std::string& key : readTheSame)
        EXPECT_EQ(same.count(key), 1u) << key << " is translated now: take it off the list";
    for (KaMap<KaString, KaILocData>::KaIterator it = french.table().firstElement(); it != french.table().end(); ++it)
        EXPECT_NE(english.value(it->key), nullptr) << "no English text for " << it->key.c_str();
}

// The fonts take the texts' bytes as Latin-1: the French accents must come
// out of the files as single bytes, never as UTF-8 pairs (which would show
// as "mar\xc3\xa9e" turned into two wrong letters).
TEST_F(DialogContentTest, FrenchTextsAreLatin1Bytes)
{
    LocFile texts;
    texts.load("texts/fr.xml");
    const KaString* tide = texts.value("01010_ANS_TIDE");
    ASSERT_NE(tide, nullptr);
    EXPECT_EQ(std::string(tide->c_str()), "Quand la mar\xe9" "e tourne-t-elle\xa0?");
    for (KaMap<KaString, KaILocData>::KaIterator it = texts.table().firstElement(); it != texts.table().end(); ++it) {
        const KaString* text = texts.value(it->key);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text->c_str()).find('\xc3'), std::string::npos) << it->key.c_str();
    }
}

// What a text file says, as the reader turns it into bytes: every attribute
// value, character references made single Latin-1 bytes.
std::vector<std::pair<std::string, std::string>> attributesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<std::string, std::string>> found;
    // Comments are for the translators, not the player.
    text = std::regex_replace(text, std::regex("<!--[\\s\\S]*?-->"), "");
    const std::regex attribute("([A-Za-z]+)=\"([^\"]*)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), attribute), end; it != end; ++it) {
        std::string value = (*it)[2];
        std::string bytes;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.compare(i, 2, "&#") == 0) {
                const size_t close = value.find(';', i);
                bytes += static_cast<char>(std::stoi(value.substr(i + 2, close - i - 2)));
                i = close;
            } else if (value.compare(i, 6, "&quot;") == 0) {
                bytes += '"';
                i += 5;
            } else {
                bytes += value[i];
            }
        }
        found.push_back(std::make_pair(std::string((*it)[1]), bytes));
    }
    return found;
}

const char* const frenchFiles[] = { "texts/fr.xml", "Inventory/Objects/Objects_fr.xml",
    "DocumentsBrowser/Documents/Documents_fr.xml", "menus/help/help_fr.xml" };

// French sets a non-breaking space before ";", ":", "!", "?" and "»" and
// after "«", so that a line never starts with one of them when the text
// wraps (the text breaks its lines at plain spaces only).
TEST_F(DialogContentTest, FrenchPunctuationIsHeldToItsWord)
{
    int checked = 0;
    for (const char* file : frenchFiles) {
        SCOPED_TRACE(file);
        const auto attributes = attributesOf(file);
        ASSERT_FALSE(attributes.empty());
        for (const auto& attribute : attributes) {
            const std::string& text = attribute.second;
            for (size_t i = 0; i < text.size(); ++i) {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                const bool before = c == ';' || c == ':' || c == '!' || c == '?' || c == 0xbb;
                // A clock's "21:40" takes no space.
                const bool clock = c == ':' && i > 0 && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i - 1]))
                    && std::isdigit(static_cast<unsigned char>(text[i + 1]));
                if (before && !clock) {
                    ++checked;
                    EXPECT_TRUE(i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xa0)
                        << "no non-breaking space before \"" << text[i] << "\" in " << attribute.first << "=\"" << text
                        << "\"";
                }
                if (c == 0xab) {
                    EXPECT_TRUE(i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xa0)
                        << "no non-breaking space after the quote in \"" << text << "\"";
                }
            }
        }
    }
    EXPECT_GT(checked, 20);
}

// One thing, one name: the satchel, the documents and the lines call the
// logbook and the harbour master alike, and the tide table is the week's
// that its page prints.
TEST_F(DialogContentTest, EveryTextNamesAThingAsTheOthersDo)
{
    struct Case {
        std::vector<const char*> files;
        const char* never; // a name the texts do not use
    } cases[] = {
        { { std::begin(frenchFiles), std::end(frenchFiles) }, "capitaine de port" },
        { { std::begin(frenchFiles), std::end(frenchFiles) }, "journal du port" },
        { { std::begin(frenchFiles), std::end(frenchFiles) }, "du mois" },
        { { "texts/en.xml", "Inventory/Objects/Objects_en.xml", "DocumentsBrowser/Documents/Documents.xml" },
            "month" },
        // The tide table and its glass case: no other name for either.
        { { "texts/en.xml", "Inventory/Objects/Objects_en.xml", "DocumentsBrowser/Documents/Documents.xml",
              "menus/help/help_en.xml" },
            " board" },
        { { std::begin(frenchFiles), std::end(frenchFiles) }, "tableau" },
    };
    for (const Case& c : cases) {
        for (const char* file : c.files) {
            for (const auto& attribute : attributesOf(file)) {
                std::string lower = attribute.second;
                for (char& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                EXPECT_EQ(lower.find(c.never), std::string::npos) << file << ": \"" << attribute.second << "\"";
            }
        }
    }
    // A document is named in the satchel as in the documents.
    struct Names {
        const char* objects;
        const char* documents;
        const char* logbook; // how the lines call it
    } names[] = {
        { "Inventory/Objects/Objects_en.xml", "DocumentsBrowser/Documents/Documents.xml", "logbook" },
        { "Inventory/Objects/Objects_fr.xml", "DocumentsBrowser/Documents/Documents_fr.xml", "journal de bord" },
    };
    for (const Names& n : names) {
        SCOPED_TRACE(n.objects);
        std::map<std::string, std::string> objectNames;
        std::string id;
        for (const auto& attribute : attributesOf(n.objects)) {
            if (attribute.first == "id")
                id = attribute.second;
            else if (attribute.first == "name")
                objectNames[id] = attribute.second;
        }
        int documents = 0;
        for (const auto& attribute : attributesOf(n.documents)) {
            if (attribute.first == "id")
                id = attribute.second;
            else if (attribute.first == "name") {
                ++documents;
                EXPECT_EQ(objectNames[id], attribute.second) << id;
            }
        }
        EXPECT_EQ(documents, 2);
        // The key's tag names the table it opens the case of as the table
        // is named.
        std::string keyDescription;
        for (const auto& attribute : attributesOf(n.objects)) {
            if (attribute.first == "id")
                id = attribute.second;
            else if (attribute.first == "description" && id == "BrassKey")
                keyDescription = attribute.second;
        }
        ASSERT_FALSE(objectNames["TideTable"].empty());
        EXPECT_NE(keyDescription.find(objectNames["TideTable"]), std::string::npos) << keyDescription;
        std::string logbook = objectNames["Logbook"];
        for (char& ch : logbook)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(logbook.find(n.logbook), std::string::npos) << logbook;
    }
}

TEST_F(DialogContentTest, ThePanelsFindWhatTheyLookFor)
{
    KaCaptureStdout console;
    Dialog2 dialog;
    dialog.load();
    EXPECT_NE(dialog.gui().buttonLayout("dialog"), nullptr);
    EXPECT_NE(dialog.gui().buttonLayout("dialogLockButton"), nullptr);
    EXPECT_NE(dialog.gui().textLayout("text"), nullptr);
    EXPECT_NE(dialog.gui().layoutAnchorLinearAnimation("dialogAnimationUp"), nullptr);
    EXPECT_NE(dialog.gui().layoutAnchorLinearAnimation("dialogAnimationDown"), nullptr);
    EXPECT_TRUE(dialog.gui().value("textFormat").toString().find("%s"));
    // Hidden under the screen until a line comes.
    EXPECT_LT(dialog.gui().buttonLayout("dialog")->anchor().y, 1.0f);

    Question2 question;
    question.load();
    EXPECT_NE(question.gui().layout("background"), nullptr);
    ASSERT_NE(question.gui().spriteLayout("Calepin"), nullptr);
    for (const char* id : { "01010_ANS_TIDE", "01010_ANS_LOGBOOK" })
        question.pushAnswer(id, "", KaString("menus/answers/") + id + ".lua");
    question.pushAnswer("01010_ANS_FIN", "", "menus/answers/Cal_FIN.lua");
    EXPECT_EQ(question.answers().size(), 3u);
    EXPECT_NEAR(question.answers()[2]->layout()->userSize().x, 0.15f, 1e-5);
    question.unload();
    dialog.unload();
    const std::string output = console.text();
    EXPECT_EQ(output.find("Unreconized"), std::string::npos) << output;
    EXPECT_EQ(output.find("No \"answer\""), std::string::npos) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
}

}

#endif
