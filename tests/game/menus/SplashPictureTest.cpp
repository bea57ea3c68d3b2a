#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/menus/SplashScreens.h"

// The picture a splash description names, found without running it.
TEST(SplashPictureTest, TheFirstPictureADescriptionNames)
{
    const struct {
        const char* text;
        const char* picture;
    } cases[] = {
        { "Splash(\"menus/splashes/studio.png\", \"splashStudio\", 36)", "menus/splashes/studio.png" },
        { "dofile(\"menus/splashes/splash.lua\")\nSplash('a/b.PNG', 'key', 36)", "a/b.PNG" },
        { "image = \"./mark.jpg\",", "menus/splashes/mark.jpg" },
        { "-- \"old.png\" is gone\nimage = \"new.png\"", "new.png" },
        { "x = \"escaped \\\" quote.png\" y = \"plain.png\"", "plain.png" },
        { "Splash(\"picture.tga\")", "" },
        { "Splash(\"unterminated.png", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplashScreens::pictureNamedIn(KaString(c.text), KaString("menus/splashes")), KaString(c.picture))
            << c.text;
    // A zero byte cuts a string as a line break does: no name of a file.
    const char withZero[] = "x = \"cut\0off.png\"";
    EXPECT_EQ(SplashScreens::pictureNamedIn(KaString(withZero, sizeof(withZero) - 1), KaString("menus/splashes")),
        KaString(""));
}

// The sample game's first splash, as the start-up reads it.
TEST(SplashPictureTest, TheSampleGamesFirstSplashNamesItsPicture)
{
    const char* source = std::getenv("KA_TEST_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/content/menus/splashes/splash0.lua");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string lua = text.str();
    EXPECT_EQ(SplashScreens::pictureNamedIn(KaString(lua.c_str()), KaString("menus/splashes")),
        KaString("menus/splashes/studio.png"));
}
