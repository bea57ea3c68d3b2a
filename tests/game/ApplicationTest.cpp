#include "game/application/OptionsValues.h"
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/KaBackup.h"
#include "tests/game/ApplicationTestFixture.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/gui/KaFont3.h"

namespace {

const char* const windowedOptions = "<?xml version=\"1.0\" ?>\n"
                                    "<GameVersion major=\"1\" minor=\"0\" />\n"
                                    "<DebugResolution x=\"800\" y=\"600\" maximized=\"0\" />\n"
                                    "<DebugFullScreen value=\"0\" />\n"
                                    "<SFXVolume value=\"0.500000\" />\n"
                                    "<MusicVolume value=\"0.250000\" />\n"
                                    "<DialogVolume value=\"0.700000\" />\n"
                                    "<VideoVolume value=\"0.700000\" />\n"
                                    "<SetLigthPlayerCharacter value=\"1\" />\n"
                                    "<ArtworksUnlocked>\n"
                                    "    <Movie0 artworkPath=\"movies/intro.ogv\" unlocked=\"1\" />\n"
                                    "</ArtworksUnlocked>\n"
                                    "<DebugLanguage value=\"fr\" />\n"
                                    "<AlreadyRated value=\"1\" />\n";

TEST_F(ApplicationTest, OptionsReadAppliedAndWrittenBackByteForByte)
{
    writeOptions(windowedOptions);
    Application* app = application.get();
    EXPECT_FLOAT_EQ(soundManager.get()->channelVolume("sfx"), 0.5f);
    EXPECT_FLOAT_EQ(soundManager.get()->channelVolume("music"), 0.25f);
    EXPECT_EQ(mainWindow.get()->xSize(), 800.0f);
    EXPECT_EQ(mainWindow.get()->ySize(), 600.0f);
    EXPECT_FALSE(mainWindow.get()->fullScreen());
    EXPECT_TRUE(app->lightOnPlayerCharacter());
    EXPECT_TRUE(app->alreadyRated());
    EXPECT_EQ(std::string(core.get()->language().c_str()), "fr");
    ASSERT_EQ(app->artworksUnlocked().size(), 1u);
    EXPECT_EQ(std::string(core.get()->applicationName().c_str()), "UnitGame");

    application.destroy();
    EXPECT_EQ(readFile(optionsPath()), windowedOptions);
    // Saving again without a change gives the same bytes.
    application.get();
    application.destroy();
    EXPECT_EQ(readFile(optionsPath()), windowedOptions);
}

TEST_F(ApplicationTest, VolumesFollowFileOrderAndStayVolumes)
{
    struct Case {
        const char* elements;
        const char* channel;
        float volume;
    } cases[] = {
        { "<MusicVolume value=\"0.3\" /><MusicOn value=\"0\" />", "music", 0.0f },
        { "<MusicOn value=\"0\" /><MusicVolume value=\"0.3\" />", "music", 0.3f },
        { "<MusicOn value=\"1\" />", "music", 1.0f },
        { "<MusicVolume value=\"0.3\" /><MusicOn value=\"7\" />", "music", 1.0f },
        // Not a volume: its default, whatever came before.
        { "<SFXVolume value=\"0.2\" /><SFXVolume value=\"7\" />", "sfx", 0.7f },
        { "<DialogVolume value=\"-2\" />", "dialog", 0.7f },
        { "<VideoVolume value=\" 0.25 \" />", "video", 0.25f },
        { "<VideoVolume value=\"1e-1\" />", "video", 0.1f },
        { "<VideoVolume />", "video", 0.7f },
    };
    for (const Case& c : cases) {
        writeOptions(std::string("<?xml version=\"1.0\" ?>\n") + c.elements);
        application.get();
        EXPECT_FLOAT_EQ(soundManager.get()->channelVolume(c.channel), c.volume) << c.elements;
        application.destroy();
        soundManager.destroy();
    }
}

// "MusicOn" is no 0-or-1 flag: any whole number a 32-bit integer holds is
// read, 0 muting the music and any other setting it to full; past that, or
// not a whole number, it is named and the music keeps its default. It is
// never written back: the volume it gave is, as "MusicVolume".
TEST_F(ApplicationTest, MusicOnIsAnyWholeNumberZeroForOff)
{
    struct Case {
        const char* value;
        float volume;
        bool named;
    };
    const Case cases[] = {
        { "0", 0.0f, false },
        { "1", 1.0f, false },
        { "2", 1.0f, false },
        { "-1", 1.0f, false },
        { " -0 ", 0.0f, false },
        { "2147483647", 1.0f, false },
        { "-2147483648", 1.0f, false },
        { "2147483648", 0.7f, true },
        { "-2147483649", 0.7f, true },
        { "1.5", 0.7f, true },
        { "x", 0.7f, true },
        { "nan", 0.7f, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("MusicOn value=\"") + c.value + "\"");
        writeOptions(std::string("<?xml version=\"1.0\" ?>\n<MusicVolume value=\"0.3\" />\n<MusicOn value=\"") + c.value
            + "\" />\n");
        KaCaptureStdout console;
        application.get();
        EXPECT_FLOAT_EQ(c.volume, soundManager.get()->channelVolume("music"));
        application.destroy();
        const std::string said = console.text();
        EXPECT_EQ(c.named, said.find("(MusicOn value): its default is kept") != std::string::npos) << said;
        const std::string saved = readFile(optionsPath());
        char volume[64];
        std::snprintf(volume, sizeof volume, "<MusicVolume value=\"%.6f\" />", c.volume);
        EXPECT_NE(saved.find(volume), std::string::npos) << saved;
        EXPECT_EQ(saved.find("MusicOn"), std::string::npos) << saved;
        soundManager.destroy();
    }
}

// Every number the options hold, hand-edited into something that is not a
// number in its range: named on the console (value, element and
// attribute), and its default taken and saved instead, never a muted game
// or a flag read from the digits before the garbage. The rules for the
// numbers themselves are OptionsValuesTest's; here each option is seen to
// go through them with its own range: a value just past a limit, and one
// that is no number.
TEST_F(ApplicationTest, ANumberOutOfItsOptionsRangeIsNamedAndItsDefaultSaved)
{
    // '%' stands for the value.
    struct Option {
        const char* element;
        const char* attribute;
        const char* options;
        std::vector<std::string> values;
        // In the saved file; a leading '!' for a text it must not hold.
        const char* saved;
    };
    const std::vector<Option> options = {
        { "SFXVolume", "value", "<SFXVolume value=\"%\" />", { "1.000001", "nan" },
            "<SFXVolume value=\"0.700000\" />" },
        { "MusicVolume", "value", "<MusicVolume value=\"%\" />", { "-0.000001", "inf" },
            "<MusicVolume value=\"0.700000\" />" },
        { "DialogVolume", "value", "<DialogVolume value=\"%\" />", { "1.5", "1e999" },
            "<DialogVolume value=\"0.700000\" />" },
        { "VideoVolume", "value", "<VideoVolume value=\"%\" />", { "-0.5", "0.5x" },
            "<VideoVolume value=\"0.700000\" />" },
        { "MusicOn", "value", "<MusicVolume value=\"0.3\" />\n<MusicOn value=\"%\" />", { "2147483648", "1.5" },
            "<MusicVolume value=\"0.700000\" />" },
        // The window keeps its own size, which is what is written back.
        { "DebugResolution", "x", "<DebugResolution x=\"%\" y=\"600\" maximized=\"0\" />", { "0", "800.0" },
            "<DebugResolution x=\"640\" y=\"480\" maximized=\"0\" />" },
        { "DebugResolution", "y", "<DebugResolution x=\"800\" y=\"%\" maximized=\"0\" />", { "32768", "-nan" },
            "<DebugResolution x=\"640\" y=\"480\" maximized=\"0\" />" },
        { "DebugResolution", "maximized", "<DebugResolution x=\"800\" y=\"600\" maximized=\"%\" />", { "2", "1x" },
            "<DebugResolution x=\"800\" y=\"600\" maximized=\"0\" />" },
        { "DebugWindowPosition", "x", "<DebugWindowPosition x=\"%\" y=\"20\" />", { "-32769", "0x10" },
            "!<DebugWindowPosition x=\"%\"" },
        { "DebugWindowPosition", "y", "<DebugWindowPosition x=\"20\" y=\"%\" />", { "32768", "" }, "!y=\"%\" />" },
        // Not read: the game starts full screen, and nothing is written.
        { "DebugFullScreen", "value", "<DebugFullScreen value=\"%\" />", { "-1", "0.0" }, "!DebugFullScreen" },
        { "SetLigthPlayerCharacter", "value", "<SetLigthPlayerCharacter value=\"%\" />", { "2", "1e0" },
            "<SetLigthPlayerCharacter value=\"0\" />" },
        { "ActivityTracking", "value", "<ActivityTracking value=\"%\" path=\"logs\" />", { "-1", "abc" },
            "<ActivityTracking value=\"0\" path=\"logs\" />" },
        { "AlreadyRated", "value", "<AlreadyRated value=\"%\" />", { "3", "1 1" }, "<AlreadyRated value=\"0\" />" },
        { "SoundNoticeShown", "value", "<SoundNoticeShown value=\"%\" />", { "-3", "infinity" }, "!SoundNoticeShown" },
    };
    const auto put = [](std::string text, const std::string& value) {
        const size_t at = text.find('%');
        return at == std::string::npos ? text : text.replace(at, 1, value);
    };
    for (const Option& option : options) {
        for (const std::string& value : option.values) {
            SCOPED_TRACE(std::string(option.element) + " " + option.attribute + "=\"" + value + "\"");
            writeOptions("<?xml version=\"1.0\" ?>\n" + put(option.options, value) + "\n");
            mainWindow.get()->setSize(KaVector3f32(640, 480, 0));
            KaCaptureStdout console;
            application.get();
            application.destroy();
            const std::string said = console.text();
            const std::string named = "Application::loadOptions: \"" + value + "\" is not a ";
            EXPECT_NE(said.find(named), std::string::npos) << said;
            EXPECT_NE(said.find(std::string("(") + option.element + " " + option.attribute + "): its default is kept\n"),
                std::string::npos)
                << said;
            const std::string saved = readFile(optionsPath());
            if (option.saved[0] == '!')
                EXPECT_EQ(saved.find(put(option.saved + 1, value)), std::string::npos) << saved;
            else
                EXPECT_NE(saved.find(option.saved), std::string::npos) << saved;
            // The other volumes are untouched defaults.
            EXPECT_NE(saved.find("<SFXVolume value=\"0.700000\" />"), std::string::npos) << saved;
            soundManager.destroy();
            mainWindow.destroy();
        }
    }
}

TEST_F(ApplicationTest, WindowElements)
{
    // Without "DebugFullScreen" the game starts full screen and the file
    // gets no such element; a resolution the window cannot take is ignored
    // but remembered, and written back with the window's real size.
    writeOptions("<?xml version=\"1.0\" ?>\n<DebugResolution x=\"0\" y=\"600\" />\n");
    mainWindow.get()->setSize(KaVector3f32(640, 480, 0));
    application.get();
    EXPECT_TRUE(mainWindow.get()->fullScreen());
    EXPECT_EQ(mainWindow.get()->xSize(), 640.0f);
    application.destroy();
    const std::string saved = readFile(optionsPath());
    EXPECT_NE(saved.find("<DebugResolution x=\"640\" y=\"480\" maximized=\"0\" />"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("DebugFullScreen"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("DebugWindowPosition"), std::string::npos) << saved;
}

TEST_F(ApplicationTest, PathsFromTheOptionsStayLanguageCodesAndNamesInsideTheSaveFolder)
{
    struct Case {
        const char* value;
        bool language;
        bool artwork;
    };
    const Case cases[] = {
        { "fr", true, true },
        { "pt_BR", true, true },
        { "zh-Hant", true, true },
        { "ArtworkTideTable", false, true },
        { "movies/intro.ogv", false, true },
        { "../../../../etc/passwd", false, false },
        { "/etc/passwd", false, false },
        { "a/../../b", false, false },
        { "a//b", false, false },
        { "a/", false, false },
        { ".", false, false },
        { "..", false, false },
        { "a\\b", false, false },
        { "fr/..", false, false },
        { "f", false, true },
        { "", false, false },
        { "en us", false, false },
        { "english", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(OptionsValues::languageCode(KaString(c.value)), c.language);
        EXPECT_EQ(OptionsValues::artworkPath(KaString(c.value)), c.artwork);
    }

    // Read from the file: the bad values are refused with a line, never
    // applied and never written back; the good ones are kept.
    writeOptions("<?xml version=\"1.0\" ?>\n"
                 "<ArtworksUnlocked>\n"
                 "    <Movie0 artworkPath=\"../../../../etc/passwd\" unlocked=\"1\" />\n"
                 "    <Movie1 artworkPath=\"ArtworkTideTable\" unlocked=\"1\" />\n"
                 "    <Movie2 artworkPath=\"/etc/passwd\" unlocked=\"1\" />\n"
                 "</ArtworksUnlocked>\n"
                 "<DebugLanguage value=\"../../../../etc/passwd\" />\n");
    const std::string before(core.get()->language().c_str());
    std::string console;
    {
        KaCaptureStdout capture;
        application.get();
        console = capture.text();
    }
    EXPECT_NE(console.find("\"../../../../etc/passwd\" is not a language code"), std::string::npos) << console;
    EXPECT_NE(console.find("\"/etc/passwd\" is not a path inside the save folder"), std::string::npos) << console;
    EXPECT_EQ(std::string(core.get()->language().c_str()), before);
    ASSERT_EQ(application.get()->artworksUnlocked().size(), 1u);
    EXPECT_EQ(std::string(application.get()->artworksUnlocked()[0].c_str()), "ArtworkTideTable");
    const std::map<KaString, bool>& artworks = application.get()->game().artworks();
    EXPECT_EQ(artworks.size(), 1u);
    application.destroy();
    const std::string written = readFile(optionsPath());
    EXPECT_EQ(written.find("passwd"), std::string::npos) << written;
    EXPECT_NE(written.find("ArtworkTideTable"), std::string::npos) << written;
}

// The activity log goes below the save folder whatever the options say: a
// path leading out of it (absolute, or climbing with "..", also through the
// "part" tag) is refused with a line, nothing is made outside and the element
// is not written back; a plain name is kept and written back as it was.
TEST_F(ApplicationTest, TheActivityLogStaysInsideTheSaveFolder)
{
    KaTempDir outside;
    const std::string name = outside.path().substr(outside.path().rfind('/') + 1);
    struct Case {
        std::string path;
        std::string part;
        bool kept;
    };
    const Case cases[] = {
        { outside.path() + "/deep", "", false },
        { "../../" + name + "/deep", "", false },
        { "../../../../../../../../../../../../../.." + outside.path() + "/deep", "", false },
        { "Activity", "../../../../../../../../../../../../../.." + outside.path().substr(1), false },
        { "", "", false },
        { "Activity", "Full", true },
        { "Activity", "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " part " + c.part);
        std::string options = "<?xml version=\"1.0\" ?>\n";
        if (!c.part.empty())
            options += "<DebugPart value=\"" + c.part + "\" />\n";
        options += "<ActivityTracking value=\"1\" path=\"" + c.path + "\" />\n";
        writeOptions(options);
        std::string console;
        {
            KaCaptureStdout capture;
            application.get();
            // Switching tracking off saves the log at once.
            core.get()->enableActivityTracking(false);
            application.destroy();
            console = capture.text();
        }
        const std::string written = readFile(optionsPath());
        const std::string folder = saves.path() + "/UnitGame/Activity" + (c.part.empty() ? "" : "/" + c.part);
        struct stat status;
        if (c.kept) {
            EXPECT_EQ(console.find("is not a path inside the save folder"), std::string::npos) << console;
            EXPECT_NE(written.find("<ActivityTracking value=\"0\" path=\"Activity\" />"), std::string::npos) << written;
            EXPECT_EQ(stat(folder.c_str(), &status), 0) << folder;
        } else {
            EXPECT_NE(console.find("is not a path inside the save folder"), std::string::npos) << console;
            EXPECT_EQ(written.find("ActivityTracking"), std::string::npos) << written;
            EXPECT_FALSE(core.get()->activityTracking());
        }
        EXPECT_NE(stat(outside.file("deep").c_str(), &status), 0) << "made outside the save folder";
        core.destroy();
    }
}

TEST_F(ApplicationTest, SaveFolderWithoutTitleAndAFailedSave)
{
    ASSERT_EQ(unlink("texts/Part.lua"), 0);
    {
        KaCaptureStdout console;
        application.get();
        console.text();
    }
    EXPECT_EQ(std::string(core.get()->applicationName().c_str()), Application::defaultTitle());
    EXPECT_TRUE(application.get()->saveOptions("options.xml"));
    EXPECT_FALSE(readFile(optionsPath(Application::defaultTitle())).empty());

}

// Stdout into a pipe: the capture into a file would itself be stopped by a
// limit on the size of files.
class PipeCapture {
public:
    PipeCapture()
    {
        std::fflush(stdout);
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        mRead = ends[0];
        mSaved = dup(1);
        dup2(ends[1], 1);
        close(ends[1]);
    }
    std::string text()
    {
        std::fflush(stdout);
        dup2(mSaved, 1);
        close(mSaved);
        std::string text;
        char chunk[4096];
        ssize_t count;
        while ((count = read(mRead, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(count));
        close(mRead);
        return text;
    }

private:
    int mRead;
    int mSaved;
};

// Options that cannot be written: one line names the file and why, nothing
// says more or other; the caller learns it, and the file before stays as it
// was. Simulated as they fail for root too (file permissions do not stop
// it): a disk full by a limit on the size of files (the write itself
// fails), a save folder that is a file, a folder where the temporary file
// must go.
TEST_F(ApplicationTest, OptionsThatCannotBeWrittenSaySoPlainlyAndKeepTheFileBefore)
{
    writeOptions(windowedOptions);
    {
        KaCaptureStdout console;
        application.get();
        console.text();
    }
    struct Case {
        const char* what;
        const char* title;
        int error;
    } cases[] = {
        { "disk full", "UnitGame", EFBIG },
        { "save folder a file", "Blocked", ENOTDIR },
        { "folder at the temporary's name", "UnitGame", EISDIR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.get()->setApplicationName(c.title);
        if (c.error == ENOTDIR)
            saves.write(c.title, "not a folder");
        if (c.error == EISDIR) {
            ASSERT_EQ(mkdir((optionsPath() + ".tmp").c_str(), 0755), 0);
        }
        soundManager.get()->setChannelVolume("music", 0.8f);
        bool written = true;
        std::string console;
        {
            PipeCapture capture;
            struct rlimit before;
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
            void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
            if (c.error == EFBIG) {
                struct rlimit full = before;
                full.rlim_cur = 0;
                ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
            }
            written = application.get()->saveOptions("options.xml");
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
            console = capture.text();
        }
        EXPECT_FALSE(written);
        const std::string line = "[KaBackup::save] error can't write \"" + optionsPath(c.title) + "\" : "
            + std::strerror(c.error) + "\n";
        EXPECT_EQ(console, line);
        EXPECT_EQ(windowedOptions, readFile(optionsPath()));
        struct stat status;
        EXPECT_EQ(stat((optionsPath() + ".tmp").c_str(), &status) == 0, c.error == EISDIR) << "temporary file left";
        if (c.error == EISDIR) {
            ASSERT_EQ(rmdir((optionsPath() + ".tmp").c_str()), 0);
        }
    }
    // Once the disk has room again the next save keeps the change.
    core.get()->setApplicationName("UnitGame");
    EXPECT_TRUE(application.get()->saveOptions("options.xml"));
    EXPECT_NE(readFile(optionsPath()).find("<MusicVolume value=\"0.800000\" />"), std::string::npos);
}

TEST_F(ApplicationTest, DefinitionTagFromWindowInches)
{
    application.get();
    struct Case {
        float width, height;
        const char* definition;
    } cases[] = { { 1024, 768, "HD" }, { 300, 200, "SD" } };
    for (const Case& c : cases) {
        mainWindow.get()->setSize(KaVector3f32(c.width, c.height, 0));
        application.get()->onMainWindowSizeChanged();
        EXPECT_EQ(std::string(core.get()->fileFlagSystemFlag("definition").c_str()), c.definition);
    }
}

// A language's texts missing: the game names the file it looked for, by its
// full path, and what it takes instead; never a silent switch.
TEST_F(ApplicationFrameTest, MissingTextsAreNamedBeforeTheFallback)
{
    char real[4096];
    ASSERT_NE(realpath(content.path().c_str(), real), nullptr);
    const std::string folder = real;
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* language;
        const char* lines;
    } cases[] = {
        { "English missing: French", { "texts/fr.xml", "menus/help/help_fr.xml" }, "fr",
            "[Application::create] Missing file @/texts/en.xml\n"
            "[Application::create] Falling back to the \"fr\" texts: @/texts/fr.xml\n" },
        { "nothing missing: not a line", { "texts/en.xml", "menus/help/help_en.xml" }, "en", "" },
        { "only the help missing", { "texts/en.xml", "menus/help/help_fr.xml" }, nullptr,
            "[Application::create] Missing file @/menus/help/help_en.xml\n"
            "[Application::create] Falling back to the \"fr\" texts: @/menus/help/help_fr.xml\n" },
        { "none at all: each named once", {}, "ru",
            "[Application::create] Missing file @/texts/en.xml\n"
            "[Application::create] Missing file @/texts/fr.xml\n"
            "[Application::create] Missing file @/texts/de.xml\n"
            "[Application::create] Missing file @/texts/es.xml\n"
            "[Application::create] Missing file @/texts/it.xml\n"
            "[Application::create] Missing file @/texts/ru.xml\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : { "texts/en.xml", "texts/fr.xml", "menus/help/help_en.xml", "menus/help/help_fr.xml" })
            ::unlink(content.file(file).c_str());
        for (const char* file : c.files)
            content.write(file, "<value name=\"okButton\" value=\"x\" />\n");
        writeOptions("<?xml version=\"1.0\" ?>\n<DebugResolution x=\"320\" y=\"240\" />\n"
                     "<DebugFullScreen value=\"0\" />\n<DebugLanguage value=\"en\" />\n");
        log.clear();
        start();
        std::string expected = c.lines;
        for (size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 1, folder);
        std::string lines;
        for (size_t at = log.find("[Application::create]"); at != std::string::npos;
             at = log.find("[Application::create]", at + 1))
            lines += log.substr(at, log.find('\n', at) + 1 - at);
        // The help's lines follow the texts' when both are missing: only the
        // texts' are compared then.
        if (std::string(c.name).find("none") != std::string::npos)
            lines = lines.substr(0, expected.size());
        EXPECT_EQ(lines, expected) << log;
        if (c.language) {
            EXPECT_EQ(std::string(core.get()->language().c_str()), c.language);
        }
        application.destroy();
        KaObject::deleteNow();
        mainWindow.destroy();
    }
}


TEST_F(ApplicationFrameTest, SplashesFollowOneAnotherThenEnd)
{
    start();
    EXPECT_TRUE(application.get()->isCreated());
    EXPECT_NE(log.find("[SplashScreens] splash 0"), std::string::npos) << log;
    for (int i = 0; i < 80; ++i)
        frame();
    EXPECT_EQ(log.find("splash 1"), std::string::npos) << "1.5 s are not over";
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_NE(log.find("[SplashScreens] splash 1"), std::string::npos) << log;
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_NE(log.find("end of the splash screens"), std::string::npos) << log;
    EXPECT_FALSE(application.get()->splashScreens().entered());
}

// The six faces the game keeps are loaded once the first frame is shown,
// not before it (the splash's caption loads its own face), and are there
// for the glyphs made right after it.
TEST_F(ApplicationFrameTest, TheFontsAreLoadedOnceTheFirstFrameIsShown)
{
    std::ifstream face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(face)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const char* const fonts[] = { "Common/Fonts/ComicRelief.ttf", "Common/Fonts/Argh.ttf", "Common/Fonts/arial.ttf",
        "Common/Fonts/CHAUCER.TTF", "Common/Fonts/Colaborate-Regular.otf", "Common/Fonts/ProDisplay.ttf" };
    for (const char* font : fonts)
        content.write(font, bytes);
    start();
    Application* app = application.get();
    for (unsigned long slot = 0; slot < 6; ++slot)
        EXPECT_FALSE(app->font(slot)) << fonts[slot] << " before the first frame";
    frame();
    for (unsigned long slot = 0; slot < 6; ++slot)
        EXPECT_FALSE(app->font(slot)) << fonts[slot] << " in the first frame";
    frame();
    for (unsigned long slot = 0; slot < 6; ++slot) {
        ASSERT_TRUE(app->font(slot)) << fonts[slot];
        EXPECT_TRUE(app->font(slot)->isLoaded()) << fonts[slot];
    }
}

// The first splash comes without a fade: there is nothing before it, and a
// copy of it fading out over itself shows every caption twice when the
// window changes size meanwhile. The second fades in over the first.
TEST_F(ApplicationFrameTest, OnlyTheSplashesAfterTheFirstFadeIn)
{
    start();
    Application* app = application.get();
    EXPECT_FALSE(app->isFading());
    EXPECT_FALSE(app->visualFade().captureSprite().visible());
    for (int i = 0; i < 100 && log.find("[SplashScreens] splash 1") == std::string::npos; ++i)
        frame();
    ASSERT_NE(log.find("[SplashScreens] splash 1"), std::string::npos) << log;
    EXPECT_TRUE(app->isFading());
}

TEST_F(ApplicationFrameTest, ANumberMissingEndsTheSequence)
{
    ASSERT_EQ(unlink("menus/splashes/splash1.lua"), 0);
    content.write("menus/splashes/splash2.lua", splash);
    start();
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_NE(log.find("end of the splash screens"), std::string::npos) << log;
    EXPECT_EQ(log.find("splash 2"), std::string::npos) << log;
}

TEST_F(ApplicationFrameTest, AClickOnTheSplashEndsItAtOnce)
{
    start();
    // Buttons take no click in the first half second after input starts.
    for (int i = 0; i < 40; ++i)
        frame();
    // Off the centre, where the fade's blocking button (one pixel, as the
    // fade leaves it) would take the click.
    KaCaptureStdout console;
    inputMgr.get()->setMouseRawPosition(KaVector2s32(100, 80), 0);
    inputMgr.get()->setMouseLeft(true, 0);
    inputMgr.get()->setMouseLeft(false, 0);
    log += console.text();
    frame();
    EXPECT_NE(log.find("end of the splash screens"), std::string::npos) << log;
    EXPECT_EQ(log.find("splash 1"), std::string::npos) << log;
}

TEST_F(ApplicationFrameTest, OneCapturePerFrameAndTheFadeRuns)
{
    start();
    frame();
    Application* app = application.get();
    EXPECT_FALSE(app->capturedThisFrame());
    app->captureFade();
    EXPECT_TRUE(app->capturedThisFrame());
    app->fade();
    EXPECT_TRUE(app->isFading());
    frame();
    EXPECT_FALSE(app->capturedThisFrame());
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FALSE(app->isFading()) << "the fade lasts 400 ms";
}

TEST_F(ApplicationFrameTest, AFadedOutCaptureIsNoLongerDrawnUntilTheNextFade)
{
    start();
    // Past the splashes, whose changes start fades of their own.
    for (int i = 0; i < 240; ++i)
        frame();
    Application* app = application.get();
    ASSERT_FALSE(app->splashScreens().entered());
    ASSERT_FALSE(app->isFading());
    KaSpriteLayout& capture = app->visualFade().captureSprite();
    // Twice: the capture hidden after one fade must show again for the next.
    for (int fade = 0; fade < 2; ++fade) {
        app->captureFade();
        app->fade();
        frame();
        EXPECT_TRUE(capture.visible()) << "fade " << fade;
        EXPECT_GT(capture.color().a, 0) << "fade " << fade;
        for (int i = 0; i < 30; ++i)
            frame();
        ASSERT_FALSE(app->isFading());
        EXPECT_EQ(capture.color().a, 0) << "fade " << fade;
        EXPECT_FALSE(capture.visible()) << "a transparent full-screen sprite drawn every frame, fade " << fade;
    }
    // The black fade leaves the capture hidden, opaque as it ends.
    app->blackFade();
    for (int i = 0; i < 130; ++i)
        frame();
    ASSERT_FALSE(app->isFading());
    EXPECT_FALSE(capture.visible());
}

TEST_F(ApplicationFrameTest, ObjectsReleasedDuringAFrameGoAtItsEnd)
{
    start();
    struct Probe : KaObject {
        explicit Probe(bool* flag) : goneFlag(flag) { }
        ~Probe() override { *goneFlag = true; }
        bool* goneFlag;
    };
    bool gone = false;
    (new Probe(&gone))->deleteLater();
    EXPECT_FALSE(gone);
    frame();
    EXPECT_TRUE(gone);
}

TEST_F(ApplicationFrameTest, CursorFollowsThePointer)
{
    start();
    inputMgr.get()->setMouseRawPosition(KaVector2s32(80, 60), 0);
    const KaVector3f32 position = application.get()->mouseCursor().userPosition();
    EXPECT_FLOAT_EQ(position.x, 0.25f);
    EXPECT_FLOAT_EQ(position.y, 0.25f);
}

}

namespace {

TEST_F(ApplicationTest, TheFirstStartUpFileMissingOrUnreadableByItsFullPath)
{
    const char* const needed[] = { "texts/Part.lua", "menus/mainMenu/mainMenu.lua", "Common/Fonts/ComicRelief.ttf",
        "Common/Fonts/Argh.ttf", "Common/Fonts/arial.ttf", "Common/Fonts/CHAUCER.TTF",
        "Common/Fonts/Colaborate-Regular.otf", "Common/Fonts/ProDisplay.ttf" };
    char real[4096];
    ASSERT_NE(realpath(content.path().c_str(), real), nullptr);
    const std::string folder = real;
    // Only "texts/Part.lua" so far: the main menu's GUI is the first missing.
    EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), folder + "/menus/mainMenu/mainMenu.lua");
    // "texts/Part.lua" is run: "x" would not run.
    const auto write = [&](const char* file) {
        content.write(file, std::string(file) == "texts/Part.lua" ? "applicationTitle = \"UnitGame\"\n" : "x");
    };
    for (const char* file : needed)
        write(file);
    EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), "");
    // Each in turn: missing, then a folder in its place (it exists, but
    // cannot be read).
    for (const char* file : needed) {
        const std::string path = folder + "/" + file;
        ASSERT_EQ(unlink(path.c_str()), 0);
        EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), path) << file;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), path) << file;
        ASSERT_EQ(rmdir(path.c_str()), 0);
        // A named pipe: refused at once, never waited on.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        alarm(60);
        EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), path) << file;
        alarm(0);
        ASSERT_EQ(unlink(path.c_str()), 0);
        write(file);
    }
    // A file in a variant folder of an active tag is there: the platform
    // the game runs on names one.
    EXPECT_EQ(std::string(core.get()->fileFlagSystemFlag("platform").c_str()), "Linux");
    ASSERT_EQ(unlink((folder + "/menus/mainMenu/mainMenu.lua").c_str()), 0);
    content.write("menus/mainMenu/Linux/mainMenu.lua", "x");
    EXPECT_EQ(std::string(Application::missingStartupFile().c_str()), "");
}

// A "texts/Part.lua" that does not run to its end is refused as a missing
// one is, before anything reads or writes a save folder: the title it stopped
// short of would send the options and saves to another folder than the
// player's.
TEST_F(ApplicationTest, APartFileThatDoesNotRunIsRefused)
{
    char real[4096];
    ASSERT_NE(realpath(content.path().c_str(), real), nullptr);
    const std::string part = std::string(real) + "/texts/Part.lua";
    const char* const others[] = { "menus/mainMenu/mainMenu.lua", "Common/Fonts/ComicRelief.ttf",
        "Common/Fonts/Argh.ttf", "Common/Fonts/arial.ttf", "Common/Fonts/CHAUCER.TTF",
        "Common/Fonts/Colaborate-Regular.otf", "Common/Fonts/ProDisplay.ttf" };
    for (const char* file : others)
        content.write(file, "x");
    const std::string good = "applicationTitle = \"UnitGame\"\nversionString = \"1.0\"\n";
    struct Case {
        const char* what;
        std::string text;
        bool refused;
    } cases[] = {
        { "cut short after an assignment's sign", good + "versionString = ", true },
        { "syntax error at the start", "applicationTitle \"UnitGame\"\n", true },
        { "error raised", good + "error(\"no part\")\n", true },
        { "call of a missing function", good + "notThere()\n", true },
        { "good", good, false },
        { "empty: runs, and names no title", "", false },
        { "title a number: runs", "applicationTitle = 12\n", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content.write("texts/Part.lua", c.text);
        KaString problem;
        std::string missing;
        {
            KaCaptureStdout console;
            missing = Application::missingStartupFile(&problem).c_str();
            console.text();
        }
        EXPECT_EQ(missing, c.refused ? part : "");
        if (c.refused) {
            EXPECT_EQ(std::string(problem.c_str()), "does not run");
        }
        DIR* folder = opendir(saves.path().c_str());
        ASSERT_NE(folder, nullptr);
        int entries = 0;
        while (const dirent* entry = readdir(folder))
            entries += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        closedir(folder);
        EXPECT_EQ(entries, 0) << "something was made in the save folders' home";
    }
    // The missing file says it is missing.
    ASSERT_EQ(unlink(part.c_str()), 0);
    KaString problem;
    EXPECT_EQ(std::string(Application::missingStartupFile(&problem).c_str()), part);
    EXPECT_EQ(std::string(problem.c_str()), "is missing or cannot be read");
}

// What "options.xml" keeps of the window: a switch the player made in this
// run (Alt+Enter, F11), with the size of the window when not full screen;
// not a choice the game was started with from the command line.
TEST_F(ApplicationFrameTest, TheWindowChoiceKeptIsThePlayers)
{
    struct Case {
        const char* name;
        const char* options;
        // Applied after construction, as the command line would be: -1 none.
        int commandLine;
        // The player's switches, each followed by the size the window took.
        std::vector<std::pair<bool, KaVector3f32>> switches;
        const char* kept;
        const char* absent;
    } cases[] = {
        { "window kept", "<DebugResolution x=\"320\" y=\"240\" />\n<DebugFullScreen value=\"0\" />\n", -1, {},
            "<DebugResolution x=\"320\" y=\"240\" maximized=\"0\" />\n<DebugFullScreen value=\"0\" />", nullptr },
        { "to full screen: the window's size, not the screen's",
            "<DebugResolution x=\"320\" y=\"240\" />\n<DebugFullScreen value=\"0\" />\n", -1,
            { { true, KaVector3f32(1280, 1024, 0) } },
            "<DebugResolution x=\"320\" y=\"240\" maximized=\"0\" />\n<DebugFullScreen value=\"1\" />", nullptr },
        { "from the default full screen to a window", "", -1, { { false, KaVector3f32(640, 480, 0) } },
            "<DebugResolution x=\"640\" y=\"480\" maximized=\"0\" />\n<DebugFullScreen value=\"0\" />", nullptr },
        { "there and back: nothing to keep", "", -1,
            { { false, KaVector3f32(640, 480, 0) }, { true, KaVector3f32(1280, 1024, 0) } }, "<GameVersion",
            "Debug" },
        { "the command line's full screen is for its run",
            "<DebugResolution x=\"320\" y=\"240\" />\n<DebugFullScreen value=\"0\" />\n", 1, {},
            "<DebugFullScreen value=\"0\" />", nullptr },
        { "the command line's window too", "", 0, {}, "<GameVersion", "Debug" },
        { "a switch after the command line's choice is kept", "<DebugFullScreen value=\"1\" />\n", 0,
            { { true, KaVector3f32(1280, 1024, 0) } }, "<DebugFullScreen value=\"1\" />", "DebugResolution" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeOptions(std::string("<?xml version=\"1.0\" ?>\n") + c.options);
        mainWindow.get()->setSize(KaVector3f32(320, 240, 0));
        {
            KaCaptureStdout console;
            application.get();
            if (c.commandLine >= 0)
                mainWindow.get()->setFullScreen(c.commandLine == 1);
            mainWindow.get()->create();
            renderer.get()->init();
            application.get()->create();
            for (const auto& change : c.switches) {
                mainWindow.get()->setFullScreen(change.first);
                mainWindow.get()->setSize(change.second);
            }
            application.destroy();
        }
        const std::string saved = readFile(optionsPath());
        EXPECT_NE(saved.find(c.kept), std::string::npos) << saved;
        if (c.absent) {
            EXPECT_EQ(saved.find(c.absent), std::string::npos) << saved;
        }
        KaObject::deleteNow();
        mainWindow.destroy();
    }
}

TEST_F(ApplicationTest, ADamagedOptionsFileIsKeptBesideTheDefaults)
{
    const std::string damaged = "<?xml version=\"1.0\" ?>\n<SFXVolume value=\"0.5\" />\n<ArtworksUnlocked>";
    writeOptions(damaged);
    {
        KaCaptureStdout console;
        application.get();
        EXPECT_NE(std::string::npos, console.text().find("the damaged \"options.xml\" is kept as \"" + optionsPath() + ".damaged\""))
            << console.text();
    }
    EXPECT_FLOAT_EQ(soundManager.get()->channelVolume("sfx"), 0.7f);
    application.destroy();
    EXPECT_EQ(damaged, readFile(optionsPath() + ".damaged"));
    // The defaults were written in its place and read normally next time.
    EXPECT_NE(std::string::npos, readFile(optionsPath()).find("<SFXVolume value=\"0.700000\" />"));
}

// Each damaged file is kept under a name of its own, the newest as
// ".damaged", the older numbered; beyond the bound the oldest gives way.
TEST_F(ApplicationTest, SuccessiveDamagedOptionsFilesAreEachKeptUpToABound)
{
    const unsigned int kept = Application::kDamagedOptionsKept;
    ASSERT_GE(kept, 2u);
    const auto damaged = [](unsigned int number) {
        return "<?xml version=\"1.0\" ?>\n<SFXVolume value=\"0." + std::to_string(number) + "\" />\n<Cut";
    };
    const auto copy = [&](unsigned int age) {
        return optionsPath() + ".damaged" + (age > 0 ? "." + std::to_string(age) : std::string());
    };
    // Damage n (from 1) is written as the options and read at a start;
    // afterwards copy age a holds damage n - a, while there was one.
    const unsigned int damages = kept + 2;
    for (unsigned int n = 1; n <= damages; ++n) {
        SCOPED_TRACE("damage " + std::to_string(n));
        writeOptions(damaged(n));
        std::string console;
        {
            KaCaptureStdout capture;
            application.get();
            application.destroy();
            console = capture.text();
        }
        EXPECT_NE(console.find("the damaged \"options.xml\" is kept as \"" + copy(0) + "\""), std::string::npos)
            << console;
        EXPECT_EQ(console.find("gives way") != std::string::npos, n > kept) << console;
        for (unsigned int age = 0; age <= kept; ++age) {
            SCOPED_TRACE("age " + std::to_string(age));
            struct stat status;
            const bool there = stat(copy(age).c_str(), &status) == 0;
            const bool expected = age < kept && age < n;
            EXPECT_EQ(there, expected);
            if (there && expected) {
                EXPECT_EQ(readFile(copy(age)), damaged(n - age));
            }
        }
        // The defaults took the file's place.
        EXPECT_NE(readFile(optionsPath()).find("<SFXVolume value=\"0.700000\" />"), std::string::npos);
    }
    // A copy that cannot give way (a folder with something in it) leaves
    // the damaged file where it is rather than overwrite a copy.
    ASSERT_EQ(remove(copy(kept - 1).c_str()), 0);
    saves.write("UnitGame/options.xml.damaged." + std::to_string(kept - 1) + "/inside", "x");
    writeOptions(damaged(99));
    {
        KaCaptureStdout capture;
        application.get();
        const std::string console = capture.text();
        EXPECT_NE(console.find("cannot give way"), std::string::npos) << console;
        EXPECT_NE(console.find("could not be kept aside"), std::string::npos) << console;
    }
    // Nor is it written over with the defaults.
    {
        KaCaptureStdout capture;
        EXPECT_FALSE(application.get()->saveOptions("options.xml"));
        application.destroy();
        EXPECT_NE(capture.text().find("is not written over"), std::string::npos);
    }
    EXPECT_EQ(readFile(optionsPath()), damaged(99));
    for (unsigned int age = 0; age + 1 < kept; ++age)
        EXPECT_EQ(readFile(copy(age)), damaged(damages - age)) << age;
}

TEST_F(ApplicationTest, ASecondCopyNeitherReadsNorWritesTheOptions)
{
    writeOptions(windowedOptions);
    // Another process holds the save folder.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(release));
    core.get()->setApplicationName("UnitGame");
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        const char taken = backupManager.get()->lock() ? 'y' : 'n';
        (void)!write(ready[1], &taken, 1);
        char done = 0;
        (void)!read(release[0], &done, 1);
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(1, read(ready[0], &taken, 1));
    ASSERT_EQ('y', taken);
    {
        KaCaptureStdout console;
        Application* app = application.get();
        EXPECT_TRUE(app->alreadyRunning());
        EXPECT_TRUE(mainWindow.get()->closeRequested());
        EXPECT_NE(std::string::npos, console.text().find("[Application] UnitGame is already running: this copy closes."))
            << console.text();
        EXPECT_FALSE(app->artworksUnlocked().size() > 0) << "the options were read";
        writeOptions("changed by the first copy");
        application.destroy();
    }
    EXPECT_EQ("changed by the first copy", readFile(optionsPath()));
    const char done = 'd';
    ASSERT_EQ(1, write(release[1], &done, 1));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    for (int fd : { ready[0], ready[1], release[0], release[1] })
        close(fd);
}

}
