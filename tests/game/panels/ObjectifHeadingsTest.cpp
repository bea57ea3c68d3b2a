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
#include "tests/engine/gui/KaTextTestSupport.h"
#include "tests/game/ApplicationTestFixture.h"

namespace {

#ifdef KA_RESOURCES_DIR

// A notepad whose "tasks" is sized in pixels, as wide as the sample's is
// drawn at each window size; "none" has no help text, so that a label
// made for it holds the panel's markup alone.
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

class ObjectifHeadingsTest : public ApplicationFrameTest {
protected:
    void SetUp() override
    {
        ApplicationFrameTest::SetUp();
        content.write("menus/splashes/splash0.lua", "");
        content.write("menus/splashes/splash1.lua", "");
        content.write("menus/objectif.lua", kPanel);
        content.write("menus/helpButton.lua", "");
        content.write("menus/help/help_en.xml", "<?xml version=\"1.0\" ?>\n<value name=\"A\" value=\"A\" />\n");
        for (const char* font : { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/arial.ttf" })
            content.write(font, readFile(std::string(KA_RESOURCES_DIR) + "/" + font));
        start();
    }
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
    int wrapped = 0;
    int titles = 0;
    for (const char* language : { "en", "fr" }) {
        const std::vector<std::pair<std::string, std::string>> texts = helpTexts(language);
        ASSERT_GE(texts.size(), 10u) << language;
        for (float width : { 281.0f, 337.0f, 450.0f, 505.0f, 697.0f, 1011.0f, 1397.0f }) {
            tasks->setSize(KaVector3f32(width, 400.0f, 1.0f));
            for (const auto& text : texts) {
                const bool title = text.first == "title";
                SCOPED_TRACE(::testing::Message() << language << " \"" << text.second << "\" in " << width << " px");
                KaTextLayout* label = objectif.createChildLayout(tasks, "none", !title);
                ASSERT_NE(nullptr, label);
                label->setText(label->text() + text.second.c_str());
                label->textSize();
                KaTextBase2& block = label->textBase();
                KaIntrusivePtr<KaFont3> font = block.font(0);
                ASSERT_TRUE(font);
                // The room from the label's left edge to the notepad's margin.
                const float room = width * (1.0f - label->userPosition().x);
                KaTextBase2 oneLine;
                oneLine.setFont(0, font);
                oneLine.setFontSize(block.fontSize());
                oneLine.setKerning(block.kerning());
                oneLine.setWrapMode(KaTextBase2::SingleLine);
                oneLine.setRect(KaVector2s32(100000, 100));
                oneLine.setText(block.text());
                const float needed = static_cast<float>(oneLine.size().x);
                if (block.lineStarts().size() > 1) {
                    EXPECT_GT(needed, room - 2.0f) << "wrapped in " << block.rect().x << " px";
                    ++wrapped;
                } else {
                    EXPECT_LE(needed, room + 1.0f);
                }
                titles += title;
                tasks->removeChild(label);
                delete label;
            }
        }
    }
    EXPECT_GT(titles, 0);
    // The long tasks still wrap.
    EXPECT_GT(wrapped, 0);
    objectif.unload();
}

// The guidance's French writes the ligature, "L'\xBDil" (the byte the fonts
// read as U+0153), never "oe", and the faces that show it have its glyph.
TEST(FrenchGuidanceTest, TheEyeIsWrittenWithItsLigatureInFacesThatDrawIt)
{
    TiXmlDocument document((std::string(KA_RESOURCES_DIR) + "/texts/fr.xml").c_str());
    ASSERT_TRUE(document.LoadFile());
    int eyes = 0;
    for (const TiXmlElement* element = document.FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        const std::string text = element->Attribute("value") ? element->Attribute("value") : "";
        EXPECT_EQ(std::string::npos, text.find("oeil")) << element->Attribute("name");
        eyes += text.find("\xBDil") != std::string::npos;
    }
    EXPECT_EQ(2, eyes);
    EXPECT_EQ(0x153u, getUnicodeFromISO(0xBD));
    for (const char* face : { "ComicRelief.ttf", "ProDisplay.ttf" }) {
        KaReferenceFace reference(std::string(KA_RESOURCES_DIR) + "/Common/Fonts/" + face, 20);
        EXPECT_TRUE(reference.has(0x153)) << face;
    }
}

#endif
