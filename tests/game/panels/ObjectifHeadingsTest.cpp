#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/gui/KaFont3.h"
#include "engine/gui/KaLayout.h"
#include "engine/gui/KaTextBase2.h"
#include "engine/gui/KaTextLayout.h"
#include "game/panels/Objectif.h"
#include "tests/game/ApplicationTestFixture.h"

namespace {

#ifdef KA_RESOURCES_DIR

// A notepad whose "tasks" is sized in pixels, as wide as the sample's is
// drawn at each window size.
const char* const kPanel
    = "KaButtonLayout{ name = 'background', sizeType = Percent, size = {1, 1, 1},\n"
      "  KaLayout{ name = 'Calepin', sizeType = Percent, size = {1, 1, 1},\n"
      "    KaLayout{ name = 'tasks', sizeType = Pixel, size = {281, 400, 1} } } }\n";

// The sample game's help texts of one language: (key, text), titles first
// in each group.
std::vector<std::pair<std::string, std::string>> helpTexts(const std::string& language)
{
    std::vector<std::pair<std::string, std::string>> texts;
    TiXmlDocument document((std::string(KA_RESOURCES_DIR) + "/menus/help/help_" + language + ".xml").c_str());
    if (!document.LoadFile())
        return texts;
    const TiXmlElement* help = document.FirstChildElement("group");
    for (const TiXmlElement* group = help ? help->FirstChildElement("group") : nullptr; group;
         group = group->NextSiblingElement("group")) {
        for (const TiXmlElement* value = group->FirstChildElement("value"); value;
             value = value->NextSiblingElement("value"))
            texts.emplace_back(value->Attribute("name"), value->Attribute("value"));
    }
    return texts;
}

struct Label {
    std::string key;
    std::string language;
    std::string text;
    bool title;
};

// The texts in an XML attribute, Latin-1 bytes as references.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 128 || c == '&' || c == '<' || c == '>' || c == '"')
            out += "&#" + std::to_string(byte) + ";";
        else
            out += c;
    }
    return out;
}

// The help texts of both languages under keys of their own, in one file the
// panel reads, so that each label is made as the game makes it.
class ObjectifHeadingsTest : public ApplicationFrameTest {
protected:
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        std::string help = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n";
        for (const char* language : { "en", "fr" }) {
            for (const auto& text : helpTexts(language)) {
                const Label label { std::string(language) + "." + std::to_string(labels.size()), language, text.second,
                    text.first == "title" };
                help += "<value name=\"" + label.key + "\" value=\"" + escaped(label.text) + "\" />\n";
                labels.push_back(label);
            }
        }
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        content.write("menus/objectif.lua", kPanel);
        content.write("menus/helpButton.lua", "");
        content.write("menus/help/help_en.xml", help);
        for (const char* font : { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/arial.ttf" })
            content.write(font, readFile(std::string(KA_RESOURCES_DIR) + "/" + font));
        start();
    }

    std::vector<Label> labels;
};

} // namespace

// Every title and task of both languages, on notepads as wide as the sample's
// from 800 x 600 to 3840 x 2160: a label breaks only when its words do not
// fit on one line from where it starts to the notepad's right margin, where
// the tasks under a title end.
TEST_F(ObjectifHeadingsTest, ALabelWrapsOnlyWhenItDoesNotFitTheNotepad)
{
    Objectif objectif;
    objectif.load();
    KaLayout* tasks = objectif.gui().layout("tasks");
    ASSERT_NE(nullptr, tasks);
    ASSERT_GE(labels.size(), 20u);
    int wrapped = 0;
    int titles = 0;
    for (float width : { 281.0f, 337.0f, 450.0f, 505.0f, 697.0f, 1011.0f, 1397.0f }) {
        tasks->setSize(KaVector3f32(width, 400.0f, 1.0f));
        for (const Label& made : labels) {
            SCOPED_TRACE(::testing::Message() << made.language << " \"" << made.text << "\" on a notepad " << width
                                              << " px wide");
            KaTextLayout* label = objectif.createChildLayout(tasks, made.key.c_str(), !made.title);
            ASSERT_NE(nullptr, label);
            label->textSize();
            KaTextBase2& block = label->textBase();
            KaIntrusivePtr<KaFont3> font = block.font(0);
            ASSERT_TRUE(font);
            // From the label's left edge to the notepad's margin, in the
            // pixels the block is laid out in.
            const float room = static_cast<float>(block.rect().x) / label->userSize().x * (1.0f - label->userPosition().x);
            KaTextBase2 oneLine;
            oneLine.setFont(0, font);
            oneLine.setFontSize(block.fontSize());
            oneLine.setKerning(block.kerning());
            oneLine.setWrapMode(KaTextBase2::SingleLine);
            oneLine.setRect(KaVector2s32(100000, 100));
            oneLine.setText(block.text());
            const float needed = static_cast<float>(oneLine.size().x);
            if (block.lineStarts().size() > 1) {
                EXPECT_GT(needed, room - 2.0f) << "wrapped in a box of " << block.rect().x << " px";
                ++wrapped;
            } else {
                EXPECT_LE(needed, room + 1.0f);
            }
            titles += made.title;
            tasks->removeChild(label);
            delete label;
        }
    }
    EXPECT_GT(titles, 0);
    // The long tasks still wrap.
    EXPECT_GT(wrapped, 0);
    objectif.unload();
}

#endif
