/*
 * Runs the voice generator, the command KA_CONTENT_SOUNDS, on copies of the sample game's English
 * and French texts in a temporary folder. Unchanged texts must make each checked line's .ogg under
 * Resources/sounds/Dialogs. For each case, withSpeaker edits one line's avatar attribute in the
 * raw XML of one language. The generator must then exit with 1, name the line and both speakers,
 * and make no file for that line.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/KaTestSupport.h"

namespace {

std::string sampleTexts(const std::string& language)
{
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    // The whole file as bytes; a missing file yields an empty string, which the test rejects.
    std::ifstream file(std::string(source ? source : ".") + "/content/texts/" + language, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The texts with the line's avatar set anew: none when empty.
std::string withSpeaker(std::string xml, const std::string& key, const std::string& speaker)
{
    // The first element whose name attribute is the key; an empty result tells the caller no such
    // line exists.
    const size_t line = xml.find("name=\"" + key + "\"");
    if (line == std::string::npos)
        return "";
    const size_t end = xml.find("/>", line);
    // An avatar counts only when it lies before this element's "/>", that is, on this line.
    const size_t avatar = xml.find(" avatar=\"", line);
    if (avatar < end)
        xml.erase(avatar, xml.find('"', avatar + 9) + 1 - avatar);
    // "/>" is searched again because the erase moved it; an empty speaker leaves the line with no
    // avatar.
    xml.insert(xml.find("/>", line), speaker.empty() ? "" : "avatar=\"" + speaker + "\" ");
    return xml;
}

struct Generated {
    int status;
    std::string output;
};

// The voices' generator on the texts of that folder, writing into it.
Generated generate(const KaTempDir& folder)
{
    const std::string command
        = std::string(KA_CONTENT_SOUNDS) + " '" + folder.file("Resources") + "' '" + folder.file("texts") + "' 2>&1";
    Generated run { -1, "" };
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    // The exit code when the generator exited normally, else -1; -1 also stands when popen fails.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Each line is said by one voice in both languages: a speaker that differs
// between them is named with the line and both speakers, and nothing is
// made of that line.
TEST(KaContentSoundsTest, ASpeakerThatDiffersBetweenLanguagesIsNamed)
{
    const std::string english = sampleTexts("en.xml");
    const std::string french = sampleTexts("fr.xml");
    ASSERT_FALSE(english.empty()) << "the sample game's texts";
    ASSERT_FALSE(french.empty()) << "the sample game's texts";
    {
        // As they are, the texts agree: every line is made.
        KaTempDir folder;
        folder.write("texts/en.xml", english);
        folder.write("texts/fr.xml", french);
        const Generated run = generate(folder);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char* key : { "01010_KA_1", "01010_KA_2", "01010_KA_3", "01010_FS_1", "01020_CAL_4" })
            EXPECT_TRUE(std::filesystem::exists(folder.file("Resources/sounds/Dialogs/") + key + ".ogg")) << key;
    }
    struct Case {
        const char* name;
        const char* key;
        std::string english;
        std::string french;
        const char* message;
    } cases[] = {
        { "another speaker in French", "01010_KA_2", english, withSpeaker(french, "01010_KA_2", "Mira"),
            "01010_KA_2: spoken as \"Ansel\" in en.xml but as \"Mira\" in fr.xml" },
        { "another speaker in English", "01010_KA_3", withSpeaker(english, "01010_KA_3", "Ansel"), french,
            "01010_KA_3: spoken as \"Ansel\" in en.xml but as \"Mira\" in fr.xml" },
        { "spoken in French, read in English", "01010_KA_1", withSpeaker(english, "01010_KA_1", ""), french,
            "01010_KA_1: spoken as \"\" in en.xml but as \"Mira\" in fr.xml" },
        { "read in English, spoken in French", "01010_FS_1", english, withSpeaker(french, "01010_FS_1", "Mira"),
            "01010_FS_1: spoken as \"\" in en.xml but as \"Mira\" in fr.xml" },
    };
    for (const Case& c : cases) {
        // An empty text means withSpeaker found no line with this key.
        ASSERT_FALSE(c.english.empty() || c.french.empty()) << c.name << ": no line " << c.key;
        KaTempDir folder;
        folder.write("texts/en.xml", c.english);
        folder.write("texts/fr.xml", c.french);
        const Generated run = generate(folder);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder.file("Resources/sounds/Dialogs/") + c.key + ".ogg")) << c.name;
    }
}

}
