#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "game/application/VersionFile.h"
#include "tests/support/KaTestSupport.h"

namespace {

// The line shown is the text before the first ':' or zero byte; only a
// regular file is read (a pipe would block the start for ever), and no more
// than a version line's worth of it.
TEST(VersionFileTest, TheLineBeforeTheNoteOfARegularFileOnly)
{
    KaTempDir folder;
    folder.write("noted.ver", "1.0.3:build 42");
    folder.write("plain.ver", "2.1\n");
    folder.write("zero.ver", std::string("v1 \0\0:a", 8));
    folder.write("huge.ver", std::string(3 * VersionFile::kMaxBytes, 'v') + ":note");
    folder.write("folder.ver/keep", "");
    ASSERT_EQ(0, mkfifo(folder.file("pipe.ver").c_str(), 0600));
    alarm(60);
    struct Case {
        const char* name;
        std::string shown;
    };
    const Case cases[] = {
        { "noted.ver", "1.0.3" },
        { "plain.ver", "2.1\n" },
        { "zero.ver", "v1 " },
        { "huge.ver", std::string(VersionFile::kMaxBytes, 'v') },
        { "folder.ver", "" },
        { "pipe.ver", "" },
        { "missing.ver", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaCaptureStdout capture;
        const KaString shown = VersionFile::read(KaPath(folder.file(c.name).c_str()));
        EXPECT_EQ(c.shown, std::string(shown.c_str(), shown.length()));
        if (c.shown.empty()) {
            EXPECT_NE(std::string::npos, capture.text().find(folder.file(c.name))) << capture.text();
        }
    }
    alarm(0);
}

} // namespace
