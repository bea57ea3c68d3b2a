/*
 * Tests for KaVideo: opening a Theora file, stepping its frames by the timer clock, its finish and
 * stop signals, the registry of every video, language variants, unreadable files and drawing its
 * sprite. A fake Clock is plugged into KaTimer, and each Clock::frame moves time, then updates the
 * timers, then the videos. After play the tests call frame(0) and count from that sample, so 600
 * ms at 25 fps gives frame 15. Shown pictures are checked byte for byte against a separate
 * KaTheora decode of the same file. The fixture puts the core's language back in teardown.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <string>

#include "engine/core/KaCore.h"
#include "engine/core/KaIClock.h"
#include "engine/core/KaTimer.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/gui/KaMainWindow.h"
#include "engine/gui/KaVideo.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/support/KaTestSupport.h"
#include "tools/fixtures/KaTheoraFixture.h"

namespace {

// Time source for KaTimer while the object lives, moved only by frame(), so frame counts never
// depend on real time.
class Clock : public KaIClock {
public:
    Clock()
    {
        // Timers are updated straight after the clock is set, so they start from mNow and not from
        // whatever clock came before.
        KaTimer::setClock(this);
        KaTimer::updateAll();
    }
    ~Clock() override { KaTimer::setClock(nullptr); }
    unsigned long long microseconds() override { return mNow; }
    // One frame of the game: the clock moves, the timers, then the videos.
    void frame(double milliseconds)
    {
        // Milliseconds are rounded to whole microseconds; for example a 1000/60 step adds 16667.
        mNow += static_cast<unsigned long long>(milliseconds * 1000.0 + 0.5);
        KaTimer::updateAll();
        KaVideo::updateAll();
    }
    unsigned long long mNow = 9000000000ULL;
};

struct Counter {
    int count = 0;
    // Counts each emission of the signal it is added to.
    bool fire()
    {
        ++count;
        return false;
    }
};

class KaVideoTest : public KaGLRendererTest {
protected:
    KaVideoTest()
        : KaGLRendererTest(64, 48)
    {
    }
    void TearDown() override
    {
        // Puts back the language read at construction, since a test switches it to "fr" and "de".
        core.get()->language(mLanguage);
        KaObject::deleteNow();
        mainWindow.destroy();
        KaGLRendererTest::TearDown();
    }
    // Encodes the clip and writes it under name in the temp dir; the name may hold subfolders, as
    // "movies/fr/clip.ogv" does.
    KaPath clip(const std::string& name, const KaTheoraClip& clip)
    {
        const std::string bytes = KaEncodeTheora(clip);
        EXPECT_FALSE(bytes.empty());
        mDir.write(name, bytes);
        return KaPath(mDir.file(name).c_str());
    }
    // The picture the Theora codec gives for frame n of the file, for
    // comparison with what the video shows.
    std::string codecFrame(const KaPath& path, unsigned long n)
    {
        KaTheora codec;
        EXPECT_TRUE(codec.load(path));
        KaImage image;
        KaIntrusivePtr<KaPalette> noPalette;
        image.create(codec.width(), codec.height(), noPalette, RGB888);
        EXPECT_TRUE(codec.update(n, image));
        return bytes(image);
    }
    static std::string bytes(const KaImage& image)
    {
        // Copies all bufferSize() bytes, so whole images can be compared with one equality.
        return std::string(reinterpret_cast<const char*>(image.buffer()), image.bufferSize());
    }

    KaTempDir mDir;
    KaString mLanguage = core.get()->language();
};

// A clip with no Vorbis stream; the other fields keep their defaults, which the tests read as 37
// by 21 at 25 fps.
KaTheoraClip smallClip(unsigned int frames)
{
    KaTheoraClip clip;
    clip.frames = frames;
    clip.withVorbis = false;
    return clip;
}

} // namespace

TEST_F(KaVideoTest, OpensToABlackPictureOfItsSize)
{
    const KaPath path = clip("clip.ogv", smallClip(30));
    KaVideo video;
    EXPECT_EQ(KaVideo::videoCount(), 1u);
    EXPECT_EQ(KaVideo::video(0), &video);
    ASSERT_TRUE(video.open(path));
    EXPECT_TRUE(video.isOpened());
    EXPECT_FALSE(video.isPlaying());
    EXPECT_EQ(video.width(), 37u);
    EXPECT_EQ(video.height(), 21u);
    EXPECT_EQ(video.fps(), 25.0);
    EXPECT_EQ(video.image().format(), RGB888);
    EXPECT_EQ(video.sprite().getSize(), KaVector3f32(37, 21, 0));
    // Every byte, not a third of them.
    const std::string pixels = bytes(video.image());
    // 37 × 21 pixels × 3 bytes of RGB888 = 2331 bytes.
    EXPECT_EQ(pixels.size(), 37u * 21u * 3u);
    EXPECT_EQ(pixels, std::string(pixels.size(), '\0'));

    video.close();
    EXPECT_FALSE(video.isOpened());
    EXPECT_EQ(video.image().buffer(), nullptr);
    EXPECT_FALSE(video.sprite().texture());
}

// Steps of 1000/60, 40 and 1000 ms each add up to one second, which must give 25 frames at 25 fps
// whatever the step size.
TEST_F(KaVideoTest, FramesFollowTheTimerWhateverTheFrameRate)
{
    const KaPath path = clip("clip.ogv", smallClip(60));
    const double steps[] = { 1000.0 / 60.0, 40.0, 1000.0 };
    for (double step : steps) {
        Clock clock;
        KaVideo video;
        ASSERT_TRUE(video.open(path));
        video.play();
        clock.frame(0);
        // The 0.001 slack stops sixty added 16.67 ms steps from running one step too many through
        // rounding drift.
        for (double t = 0; t + 0.001 < 1000.0; t += step)
            clock.frame(step);
        SCOPED_TRACE(step);
        EXPECT_EQ(video.frame(), 25u);
        // frame() counts the frames shown, so after 25 of them the picture is codec frame 24.
        EXPECT_EQ(bytes(video.image()), codecFrame(path, 24));
        EXPECT_TRUE(video.isPlaying());
    }
}

// Frames 5 and 6 are marked as duplicates; they still add to frame(), and the picture stays the
// last distinct one.
TEST_F(KaVideoTest, DuplicateFramesCountAsFrames)
{
    KaTheoraClip repeating = smallClip(20);
    repeating.duplicates = { 5, 6 };
    const KaPath path = clip("dup.ogv", repeating);
    Clock clock;
    KaVideo video;
    ASSERT_TRUE(video.open(path));
    video.play();
    clock.frame(0);
    clock.frame(280);
    // 280 ms at 25 fps is 7 frames, though the picture matches codec frame 4.
    EXPECT_EQ(video.frame(), 7u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 4));
    clock.frame(80);
    // At 360 ms, 9 frames; the picture matches codec frame 8.
    EXPECT_EQ(video.frame(), 9u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 8));
}

TEST_F(KaVideoTest, TheEndOfTheStreamFinishesOnce)
{
    const KaPath path = clip("short.ogv", smallClip(10));
    Clock clock;
    KaVideo video;
    Counter finished, stopped;
    video.onFinished().add(&finished, &Counter::fire);
    video.onStopped().add(&stopped, &Counter::fire);
    ASSERT_TRUE(video.open(path));
    video.play();
    clock.frame(0);
    // 10 frames at 25 per second: the last shows at 400 ms, the end comes
    // with the next due frame.
    clock.frame(400);
    EXPECT_EQ(video.frame(), 10u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 9));
    EXPECT_TRUE(video.isPlaying());
    EXPECT_EQ(finished.count, 0);
    // At 430 ms the next due frame, at 440 ms, has not come, so the video has not finished.
    clock.frame(30);
    EXPECT_EQ(finished.count, 0);
    clock.frame(10);
    EXPECT_EQ(finished.count, 1);
    // Reaching the end emits onFinished only; onStopped stays silent.
    EXPECT_EQ(stopped.count, 0);
    EXPECT_FALSE(video.isPlaying());
    // Finishing resets the frame count to 0 but keeps the last picture.
    EXPECT_EQ(video.frame(), 0u);
    // Half a second more of updates must not emit onFinished again.
    for (int i = 0; i < 5; ++i)
        clock.frame(100);
    EXPECT_EQ(finished.count, 1);
    // The last picture stays.
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 9));

    // Played again, it starts over from the first frame.
    video.play();
    clock.frame(0);
    clock.frame(80);
    EXPECT_EQ(video.frame(), 2u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 1));
}

// pause keeps the frame count; stop emits onStopped once, resets to frame 0, and the next play
// starts from the first frame.
TEST_F(KaVideoTest, StopRewindsPauseHolds)
{
    const KaPath path = clip("clip.ogv", smallClip(60));
    Clock clock;
    KaVideo video;
    Counter stopped;
    video.onStopped().add(&stopped, &Counter::fire);
    ASSERT_TRUE(video.open(path));
    video.play();
    clock.frame(0);
    clock.frame(600);
    EXPECT_EQ(video.frame(), 15u);

    video.pause();
    clock.frame(500);
    EXPECT_EQ(video.frame(), 15u);
    video.play();
    clock.frame(0);
    // 200 ms after the resume adds 5 frames to the 15 held.
    clock.frame(200);
    EXPECT_EQ(video.frame(), 20u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 19));

    video.stop();
    EXPECT_EQ(stopped.count, 1);
    // A second stop on a stopped video emits nothing.
    video.stop();
    EXPECT_EQ(stopped.count, 1);
    EXPECT_EQ(video.frame(), 0u);
    video.play();
    clock.frame(0);
    clock.frame(120);
    EXPECT_EQ(video.frame(), 3u);
    EXPECT_EQ(bytes(video.image()), codecFrame(path, 2));
}

// The registry holds every constructed KaVideo, opened or not, and pauseAll and resumeAll act on
// each of them.
TEST_F(KaVideoTest, RegistryPausesAndResumesEveryVideo)
{
    const KaPath path = clip("clip.ogv", smallClip(60));
    Clock clock;
    KaVideo playing, opened, empty;
    ASSERT_TRUE(playing.open(path));
    ASSERT_TRUE(opened.open(path));
    // The unopened video counts too.
    EXPECT_EQ(KaVideo::videoCount(), 3u);

    // Without a file: onStopped once, and it counts as playing.
    Counter stopped;
    empty.onStopped().add(&stopped, &Counter::fire);
    empty.play();
    EXPECT_EQ(stopped.count, 1);
    EXPECT_TRUE(empty.isPlaying());

    playing.play();
    clock.frame(0);
    clock.frame(200);
    EXPECT_EQ(playing.frame(), 5u);
    EXPECT_EQ(opened.frame(), 0u);
    EXPECT_EQ(empty.frame(), 0u);

    KaVideo::pauseAll();
    EXPECT_FALSE(playing.isPlaying());
    EXPECT_FALSE(empty.isPlaying());
    clock.frame(200);
    EXPECT_EQ(playing.frame(), 5u);

    KaVideo::resumeAll();
    // resumeAll also starts `opened`, which had never been played.
    EXPECT_TRUE(opened.isPlaying());
    clock.frame(0);
    clock.frame(200);
    EXPECT_EQ(playing.frame(), 10u);
    EXPECT_EQ(opened.frame(), 5u);
    // resumeAll plays the file-less video again, which emits onStopped a second time.
    EXPECT_EQ(stopped.count, 2);

    {
        KaVideo gone;
        EXPECT_EQ(KaVideo::videoCount(), 4u);
    }
    // Destroying a video takes it out of the registry.
    EXPECT_EQ(KaVideo::videoCount(), 3u);
}

TEST_F(KaVideoTest, AFinishedHandlerMayDestroyVideos)
{
    const KaPath path = clip("short.ogv", smallClip(3));
    Clock clock;
    KaVideo* first = new KaVideo();
    KaVideo* second = new KaVideo();
    ASSERT_TRUE(first->open(path));
    ASSERT_TRUE(second->open(path));
    // Deletes both videos from inside first's onFinished handler and nulls the test's pointers, so
    // the update loop must cope with the registry shrinking while it runs.
    struct Killer {
        KaVideo** victims[2];
        bool fire()
        {
            for (KaVideo** victim : victims) {
                delete *victim;
                *victim = nullptr;
            }
            return false;
        }
    } killer { { &first, &second } };
    first->onFinished().add(&killer, &Killer::fire);
    first->play();
    second->play();
    clock.frame(0);
    clock.frame(200);
    EXPECT_EQ(first->frame(), 3u);
    // The next frame ends the first, whose handler destroys both before the
    // second's turn.
    clock.frame(40);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // Both destructors left the registry, so nothing was updated after being deleted.
    EXPECT_EQ(KaVideo::videoCount(), 0u);
}

// With a language set, open prefers the file in a subfolder named after it. path() still reports
// the path that was asked for.
TEST_F(KaVideoTest, OpensTheLanguageVariantWhenThereIsOne)
{
    clip("movies/clip.ogv", smallClip(5));
    KaTheoraClip french = smallClip(5);
    french.width = 20;
    french.height = 10;
    clip("movies/fr/clip.ogv", french);
    const KaPath path(mDir.file("movies/clip.ogv").c_str());
    KaVideo video;
    core.get()->language("fr");
    ASSERT_TRUE(video.open(path));
    EXPECT_EQ(video.width(), 20u);
    EXPECT_EQ(video.path(), path);
    core.get()->language("de");
    // There is no "de" folder, so the 37-wide base file opens.
    ASSERT_TRUE(video.open(path));
    EXPECT_EQ(video.width(), 37u);
}

TEST_F(KaVideoTest, FilesThatCannotBeReadLeaveItClosed)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    KaTheoraClip wide = smallClip(3);
    wide.pixelFormat = TH_PF_444;
    // The missing file has empty bytes, so it is never written; the 4:4:4 pixel format and the
    // clip cut to 100 bytes both fail at the headers.
    const Case cases[] = {
        { "missing.ogv", "", "[KaVideo::Open] Can't open file" },
        { "junk.ogv", std::string(5000, 'x'), "[KaVideo::Open] Can't read the headers of file" },
        { "444.ogv", KaEncodeTheora(wide), "[KaVideo::Open] Can't read the headers of file" },
        { "cut.ogv", KaEncodeTheora(smallClip(3)).substr(0, 100), "[KaVideo::Open] Can't read the headers of file" },
    };
    const KaPath good = clip("good.ogv", smallClip(3));
    for (const Case& c : cases) {
        if (!c.bytes.empty())
            mDir.write(c.name, c.bytes);
        KaVideo video;
        // Opening a good file first shows that a failed open also closes what was open before.
        ASSERT_TRUE(video.open(good));
        std::string output;
        {
            // The open's error message goes to stdout, which is captured here and searched for
            // below.
            KaCaptureStdout capture;
            EXPECT_FALSE(video.open(KaPath(mDir.file(c.name).c_str()))) << c.name;
            output = capture.text();
        }
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
        EXPECT_FALSE(video.isOpened());
        EXPECT_EQ(video.image().buffer(), nullptr);
        // play and update are still called on the closed video.
        video.play();
        video.update();
    }
}

TEST_F(KaVideoTest, TheSpriteShowsTheLatestFrame)
{
    mainWindow.get()->setSize(KaVector3f32(64, 48, 0));
    mainWindow.get()->setVisible(true);
    ASSERT_TRUE(mainWindow.get()->create());
    // A flat grey that steps by 3 luma levels a frame.
    const KaPath path = clip("clip.ogv", smallClip(30));
    Clock clock;
    KaVideo video;
    ASSERT_TRUE(video.open(path));
    video.sprite().setPosition(KaVector3f32(4, 4, 0));
    video.play();
    clock.frame(0);
    // 840 ms at 25 fps is frame 21.
    clock.frame(840);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mainWindow.get()->drawLayouts();
    renderer.get()->renderTransparentMeshes();
    const unsigned char* shown = video.image().buffer();
    const KaPixel drawn = pixel(20, 14);
    // The grey is flat, so any drawn pixel should match the image's first pixel to within one
    // level. r above 60 shows the frame is not black.
    EXPECT_NEAR(drawn.r, shown[0], 1);
    EXPECT_NEAR(drawn.g, shown[1], 1);
    EXPECT_EQ(drawn.a, 255);
    EXPECT_GT(drawn.r, 60);
}
