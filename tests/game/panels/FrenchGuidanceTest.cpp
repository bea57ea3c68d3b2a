#include <gtest/gtest.h>

#include <tinyxml.h>

#include <string>

#include "engine/gui/KaFont3.h"
#include "tests/engine/gui/KaTextTestSupport.h"

#ifdef KA_RESOURCES_DIR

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
