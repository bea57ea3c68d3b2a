#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/sound/KaHeldStderr.h"
#include "engine/sound/KaSoundManager.h"
#include "tests/engine/sound/KaSoundTestDevice.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Standard error into a file for the test's life, as a terminal would
// receive it.
class StderrFile {
public:
    explicit StderrFile(const std::string& path)
        : mPath(path)
    {
        std::fflush(stderr);
        mSaved = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrFile()
    {
        std::fflush(stderr);
        dup2(mSaved, STDERR_FILENO);
        close(mSaved);
    }
    std::string text() const
    {
        std::ifstream in(mPath, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

private:
    std::string mPath;
    int mSaved;
};

void say(const std::string& text) { ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), ssize_t(text.size())); }

// Written both ways a library writes: the descriptor, and the stream.
const std::string library = "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
                            "AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device 'default'\n"
                            "ALSA library's neighbour\n"
                            "a line of its own\n"
                            "AL lib: a last line without its end";

TEST(KaHeldStderrTest, HeldUntilReleasedThenShownButForTheDroppedLines)
{
    // A library that says more than a pipe holds must not block its open.
    const std::string much(300 * 1024, 'x');
    enum Release { atItsEnd, everything, dropping };
    struct Case {
        const char* what;
        Release release;
        std::string said;
        std::string shown;
    };
    const Case cases[] = {
        { "everything shown", everything, library, library },
        { "everything shown at the hold's end", atItsEnd, library, library },
        { "the libraries' lines dropped", dropping, library, "ALSA library's neighbour\na line of its own\n" },
        { "more than a pipe holds", dropping, much + "\nAL lib: x\n", much + "\n" },
        { "nothing said", dropping, "", "" },
    };
    alarm(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KaTempDir dir;
        StderrFile console(dir.file("console"));
        say("before\n");
        {
            KaHeldStderr held;
            const size_t half = c.said.size() / 2;
            say(c.said.substr(0, half));
            std::fputs(c.said.substr(half).c_str(), stderr);
            EXPECT_EQ(console.text(), "before\n");
            if (c.release == everything)
                held.release();
            if (c.release == dropping)
                held.release({ "ALSA lib ", "AL lib: " });
            // Released: printed at once, in its place.
            if (c.release != atItsEnd) {
                EXPECT_EQ(console.text(), "before\n" + c.shown);
            }
        }
        // Released once: its end adds nothing more.
        std::fputs("after\n", stderr);
        EXPECT_EQ(console.text(), "before\n" + c.shown + "after\n");
    }
    alarm(0);
}

// A sound device's open on ALSA with no configuration at all fails as on a
// machine without sound (whatever cards this one has), after ALSA's and
// OpenAL's own lines. OpenAL reads its driver choice once per process, hence
// the child processes.
TEST(KaHeldStderrTest, TheLibrariesLinesOfAFailedOpenShowOnlyWhenAskedFor)
{
    struct Case {
        const char* soundLog;
        bool libraryLines;
    };
    const Case cases[] = { { "", false }, { "0", false }, { "1", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("KA_SOUND_LOG=") + c.soundLog);
        std::string output;
        const int status = KaRunChildTest("KaHeldStderrChild.*",
            { { "ALSOFT_DRIVERS", "alsa" }, { "ALSA_CONFIG_PATH", "/dev/null" }, { "KA_SOUND_LOG", c.soundLog } },
            &output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_NE(output.find("[KaSoundManager] no sound device: the game runs without sound (KA_SOUND_LOG=1 shows the "
                              "sound libraries' own messages)\n"),
            std::string::npos)
            << output;
        EXPECT_EQ(output.find("ALSA lib ") != std::string::npos, c.libraryLines) << output;
        EXPECT_EQ(output.find("AL lib: ") != std::string::npos, c.libraryLines) << output;
    }
}

TEST(KaHeldStderrChild, DISABLED_Open) { EXPECT_FALSE(soundManager.get()->isValid()); }

} // namespace
