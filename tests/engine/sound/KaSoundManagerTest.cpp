/*
 * Tests of the sound manager on the null output device: how channel and master volumes set the
 * gain on each OpenAL source, and how a free sound goes from playFreeSound through update() to the
 * onFreeSoundEnded report. They also cover pausing, resuming and stopping everything, the lists
 * staying whole while sounds leave them during update(), and the manager's own destruction. Each
 * fixture test starts from the fresh manager made by KaSoundTest::SetUp, plus a 40 ms and a 3000
 * ms tone in a temporary directory and a NameRecorder that hears every ended free sound. The last
 * pair runs one disabled test in a child process with no usable OpenAL driver, where every call
 * must stay silent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <AL/al.h>
#include <AL/efx.h>

#include <string>
#include <vector>

#include "engine/core/KaString.h"
#include "engine/sound/KaMusic.h"
#include "engine/sound/KaSFX.h"
#include "engine/sound/KaSoundManager.h"
#include "tests/engine/sound/KaSoundTestDevice.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Keeps, in order of report, every name a free-sound-ended signal hands it, so a test can check
// both which sounds ended and how often.
class NameRecorder {
public:
    // Returns false, as KaCallCounter::onEvent does, so recording a name handles nothing.
    bool onName(const KaString& name)
    {
        names.push_back(name.c_str());
        return false;
    }
    std::vector<std::string> names;
};

class KaSoundManagerTest : public KaSoundTest {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, because it makes the manager that the rest of this method
        // uses.
        KaSoundTest::SetUp();
        shortPath = dir.file("short.wav");
        longPath = dir.file("long.wav");
        // The 40 ms tone ends well within any wait below, while the 3000 ms one is still playing
        // when the checks run.
        ASSERT_TRUE(KaWriteToneWav(shortPath, 40));
        ASSERT_TRUE(KaWriteToneWav(longPath, 3000));
        // Every test can then compare ended.names with the paths it played.
        manager->onFreeSoundEnded().add(&ended, &NameRecorder::onName);
    }

    KaTempDir dir;
    std::string shortPath;
    std::string longPath;
    NameRecorder ended;
};

TEST_F(KaSoundManagerTest, ChannelVolumeOfAChannelNeverSetIsOne)
{
    EXPECT_FLOAT_EQ(manager->channelVolume("never-set"), 1.0f);
    manager->setChannelVolume("music", 0.5f);
    EXPECT_FLOAT_EQ(manager->channelVolume("music"), 0.5f);
    manager->setChannelVolume("music", 0.25f);
    EXPECT_FLOAT_EQ(manager->channelVolume("music"), 0.25f);
    EXPECT_FLOAT_EQ(manager->channelVolume("never-set"), 1.0f);
}

// The gain each kind of sound hands to OpenAL, read back from its source,
// must be (own x master) x channel, with an unset channel counting 1.0, and
// must follow every later change of any factor.
TEST_F(KaSoundManagerTest, GainsReadBackFromOpenAL)
{
    struct Case {
        const char* channel;
        bool setChannel;
        float channelVolume;
        float master;
        float own;
    };
    // Each case uses its own channel name, so a volume set in one pass never reaches a later one;
    // "dialog" is never set and must count as 1.0. Expected gains: 0.8 x 1.0 x 0.5 = 0.4, 1.0 x
    // 0.5 x 0.3 = 0.15, 0.6 x 0.7 x 1 = 0.42, and 0 for "video".
    const Case cases[] = {
        { "music", true, 0.5f, 1.0f, 0.8f },
        { "sfx", true, 0.3f, 0.5f, 1.0f },
        { "dialog", false, 0.0f, 0.7f, 0.6f },
        { "video", true, 0.0f, 1.0f, 1.0f },
    };

    // A 500 ms file for the music, which must be playing before its source has a gain to read.
    ASSERT_TRUE(KaWriteToneWav(dir.file("loop.wav"), 500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        KaSFX effect;
        effect.setChannelName(c.channel);
        ASSERT_TRUE(effect.load(longPath.c_str()));
        KaMusic music;
        music.setChannelName(c.channel);
        ASSERT_TRUE(music.load(dir.file("loop.wav").c_str()));
        ASSERT_TRUE(music.play());

        if (c.setChannel)
            manager->setChannelVolume(c.channel, c.channelVolume);
        manager->setMasterVolume(c.master);
        effect.volume(c.own);
        music.volume(c.own);
        const float expected = (c.own * c.master) * (c.setChannel ? c.channelVolume : 1.0f);
        EXPECT_FLOAT_EQ(KaSourceGain(effect.alSource()), expected);
        EXPECT_FLOAT_EQ(KaSourceGain(music.alSource()), expected);

        // Any factor changing later reaches the sources at once.
        manager->setChannelVolume(c.channel, 0.9f);
        // For the "music" case, 0.8 x 1.0 x 0.9 = 0.72, and after the master drops to 0.2, 0.8 x
        // 0.2 x 0.9 = 0.144.
        EXPECT_FLOAT_EQ(KaSourceGain(effect.alSource()), (c.own * c.master) * 0.9f);
        EXPECT_FLOAT_EQ(KaSourceGain(music.alSource()), (c.own * c.master) * 0.9f);
        manager->setMasterVolume(0.2f);
        EXPECT_FLOAT_EQ(KaSourceGain(effect.alSource()), (c.own * 0.2f) * 0.9f);
        EXPECT_FLOAT_EQ(KaSourceGain(music.alSource()), (c.own * 0.2f) * 0.9f);

        music.stop();
        // The manager outlives the loop, so the master goes back to 1.0 and the next case starts
        // from a known value.
        manager->setMasterVolume(1.0f);
    }
}

TEST_F(KaSoundManagerTest, SettingAChannelAlwaysNotifiesTheMasterOnlyOnChange)
{
    KaCallCounter changes;
    manager->onVolumeChanged().add(&changes, &KaCallCounter::onEvent);

    // Setting a channel notifies each time, even when the value stays the same, so two calls make
    // a count of 2.
    manager->setChannelVolume("sfx", 0.5f);
    manager->setChannelVolume("sfx", 0.5f);
    EXPECT_EQ(changes.count, 2);

    // The master starts at 1.0, so setting 1.0 changes nothing and sends nothing; of the two
    // settings of 0.5, only the first notifies, which makes 3.
    manager->setMasterVolume(1.0f);
    EXPECT_EQ(changes.count, 2);
    manager->setMasterVolume(0.5f);
    manager->setMasterVolume(0.5f);
    EXPECT_EQ(changes.count, 3);

    // The re-notification is what repairs a gain changed behind the
    // manager's back.
    KaSFX effect;
    ASSERT_TRUE(effect.load(shortPath.c_str()));
    // The gain is overwritten straight through OpenAL, so the manager has no record of the change.
    alSourcef(effect.alSource(), AL_GAIN, 0.01f);
    manager->setMasterVolume(0.5f);
    // The master did not change, so no notice went out and the tampered gain stays.
    EXPECT_FLOAT_EQ(KaSourceGain(effect.alSource()), 0.01f);
    manager->setChannelVolume("sfx", 0.5f);
    // The channel setting notifies, and the gain is computed again from master 0.5 and channel
    // 0.5.
    EXPECT_FLOAT_EQ(KaSourceGain(effect.alSource()), 0.25f);

    // The counter lives on this test's stack while the manager lives until TearDown, so the
    // counter is taken off the signal before it goes.
    manager->onVolumeChanged().remove(&changes, &KaCallCounter::onEvent);
}

TEST_F(KaSoundManagerTest, FreeSoundThatEndsIsDestroyedAndReportedWithItsPath)
{
    // Own volume 0.5 on a fresh manager (master 1, sfx channel never set) makes a read-back gain
    // of 0.5.
    manager->playFreeSound(shortPath.c_str(), 0.5f, "sfx");
    manager->playFreeSound(longPath.c_str(), 0.5f, "sfx");
    ASSERT_EQ(manager->freeSounds().count(), 2u);
    EXPECT_FLOAT_EQ(KaSourceGain((*manager->freeSounds().firstElement())->alSource()), 0.5f);

    // Each try runs update(), which is what removes ended free sounds; the 40 ms sound ends long
    // before the 3000 ms one.
    EXPECT_TRUE(KaWaitFor([&] { return manager->freeSounds().count() == 1; }, 60.0, [&] { manager->update(); }));
    ASSERT_EQ(ended.names, std::vector<std::string> { shortPath });
    // The one left in the list is the long sound, found by the path it was played from.
    EXPECT_EQ((*manager->freeSounds().firstElement())->getAccessName(), KaString(longPath.c_str()));
}

// The context is made without auxiliary sends (the engine uses no effect
// slot, and each of the device's voices would keep their state); sounds
// still play and end through the dry path alone.
TEST_F(KaSoundManagerTest, ContextHasNoAuxiliarySendsAndStillPlays)
{
    ASSERT_TRUE(manager->isValid());
    // The value starts at -1, so a query that wrote nothing cannot pass as 0.
    ALCint sends = -1;
    alcGetIntegerv(manager->device(), ALC_MAX_AUXILIARY_SENDS, 1, &sends);
    EXPECT_EQ(sends, 0);

    manager->playFreeSound(shortPath.c_str(), 1.0f, "sfx");
    ASSERT_EQ(manager->freeSounds().count(), 1u);
    // Starts as AL_INITIAL, so only a real answer from OpenAL can read as AL_PLAYING.
    ALint state = AL_INITIAL;
    alGetSourcei((*manager->freeSounds().firstElement())->alSource(), AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(KaWaitFor([&] { return manager->freeSounds().isEmpty(); }, 60.0, [&] { manager->update(); }));
    EXPECT_EQ(ended.names, std::vector<std::string> { shortPath });
}

TEST_F(KaSoundManagerTest, FreeSoundOfAMissingFileLeavesAtTheNextUpdate)
{
    const std::string missing = dir.file("missing.wav");
    {
        KaCaptureStdout capture;
        manager->playFreeSound(missing.c_str(), 1.0f, "sfx");
        // The load failure is printed at once, naming the path in quotes.
        EXPECT_NE(capture.text().find("KaSFX:Load: can't open file \"" + missing + "\""), std::string::npos);
    }
    // A sound whose file failed to load is still listed until the next update.
    EXPECT_EQ(manager->freeSounds().count(), 1u);
    manager->update();
    EXPECT_TRUE(manager->freeSounds().isEmpty());
    EXPECT_EQ(ended.names, std::vector<std::string> { missing });
    // A second update reports nothing more: each free sound is reported once.
    manager->update();
    EXPECT_EQ(ended.names.size(), 1u);
}

TEST_F(KaSoundManagerTest, StopFreeSoundStopsEveryNamesakeAndPausedOnesCountAsEnded)
{
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    manager->playFreeSound(shortPath.c_str(), 1.0f, "sfx");
    // Both sounds played from the long path stop, while the short one keeps playing.
    manager->stopFreeSound(longPath.c_str());
    // Stopped, but listed until the next update.
    EXPECT_EQ(manager->freeSounds().count(), 3u);
    // The short sound may also end by the update on a slow machine: it is
    // the long ones that must be reported, each once.
    const auto endedOf = [&](const std::string& path) {
        // std::count returns a signed difference type, hence the casts to long in the checks
        // below.
        return std::count(ended.names.begin(), ended.names.end(), path);
    };
    manager->update();
    EXPECT_EQ(endedOf(longPath), 2);
    // Whatever else was reported must be the short sound, so no unexpected name slips in.
    EXPECT_EQ(endedOf(longPath) + endedOf(shortPath), static_cast<long>(ended.names.size()));

    // Cleared so that only reports from the paused round are counted next.
    ended.names.clear();
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    KaSFX* paused = *manager->freeSounds().lastElement();
    paused->pause();
    // A paused free sound is not playing, so update() treats it as ended and reports it, just as
    // it would a stopped one.
    manager->update();
    EXPECT_EQ(endedOf(longPath), 1);
    EXPECT_EQ(endedOf(longPath) + endedOf(shortPath), static_cast<long>(ended.names.size()));
}

TEST_F(KaSoundManagerTest, PauseAllAndResumeAll)
{
    ASSERT_TRUE(KaWriteToneWav(dir.file("loop.wav"), 500));
    KaMusic music;
    ASSERT_TRUE(music.load(dir.file("loop.wav").c_str()));
    ASSERT_TRUE(music.play());
    // Three kinds of sound to pause together: a streamed music, a free sound and an effect added
    // by hand to the manager's sfx list.
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    KaSFX* free = *manager->freeSounds().firstElement();
    KaSFX listed;
    ASSERT_TRUE(listed.load(longPath.c_str()));
    ASSERT_TRUE(listed.play());
    manager->sfxs().pushBack(&listed);
    // Streamed music may start only after a short delay, so the test waits for the AL state before
    // pausing.
    ASSERT_TRUE(KaWaitFor([&] {
        ALint state = 0;
        alGetSourcei(music.alSource(), AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }));

    manager->pauseAll();
    for (unsigned int source : { music.alSource(), free->alSource(), listed.alSource() }) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PAUSED);
    }
    // Pausing reaches only the OpenAL sources: the music's own playing flag stays true.
    EXPECT_TRUE(music.isPlaying());

    manager->resumeAll();
    for (unsigned int source : { music.alSource(), free->alSource(), listed.alSource() }) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING);
    }
    // Empties the manager's lists before the local music and effect go out of scope and leave
    // pointers to them in those lists.
    manager->stopAll();
}

// Sounds drop out of the lists during the walk of update(), each at its own
// end, without disturbing the walk over the others.
TEST_F(KaSoundManagerTest, ListsStayWholeWhileSoundsRemoveThemselves)
{
    ASSERT_TRUE(KaWriteToneWav(dir.file("brief.wav"), 100));
    ASSERT_TRUE(KaWriteToneWav(dir.file("loop.wav"), 300));

    // One effect is played and soon ends, one plays on, and one is loaded but never played; all
    // three go into the sfx list.
    KaSFX endedEffect;
    KaSFX playingEffect;
    KaSFX idleEffect;
    ASSERT_TRUE(endedEffect.load(shortPath.c_str()));
    ASSERT_TRUE(playingEffect.load(longPath.c_str()));
    ASSERT_TRUE(idleEffect.load(longPath.c_str()));
    ASSERT_TRUE(endedEffect.play());
    ASSERT_TRUE(playingEffect.play());
    manager->sfxs().pushBack(&endedEffect);
    manager->sfxs().pushBack(&playingEffect);
    manager->sfxs().pushBack(&idleEffect);

    KaCallCounter briefStops;
    KaCallCounter loopingStops;
    KaMusic brief;
    KaMusic looping;
    KaMusic briefToo;
    brief.onStopped().add(&briefStops, &KaCallCounter::onEvent);
    briefToo.onStopped().add(&briefStops, &KaCallCounter::onEvent);
    looping.onStopped().add(&loopingStops, &KaCallCounter::onEvent);
    // Both brief musics are set not to repeat, so each ends after its 100 ms; the looping one is
    // left as it is and must still be running after the wait.
    brief.repeat(false);
    briefToo.repeat(false);
    ASSERT_TRUE(brief.load(dir.file("brief.wav").c_str()));
    ASSERT_TRUE(looping.load(dir.file("loop.wav").c_str()));
    ASSERT_TRUE(briefToo.load(dir.file("brief.wav").c_str()));
    ASSERT_TRUE(brief.play());
    ASSERT_TRUE(looping.play());
    ASSERT_TRUE(briefToo.play());
    manager->playFreeSound(shortPath.c_str(), 1.0f, "sfx");
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    manager->playFreeSound(shortPath.c_str(), 1.0f, "sfx");

    // The idle effect drops out at once, the others when they end (the brief
    // one may already have ended on a slow machine).
    manager->update();
    // An effect that is not playing leaves the list at the first update, while a playing one
    // stays.
    EXPECT_TRUE(manager->sfxs().find(&idleEffect) == manager->sfxs().end());
    EXPECT_FALSE(manager->sfxs().find(&playingEffect) == manager->sfxs().end());

    // Waits until one music, one effect and one free sound remain, with a 5 s bound far above the
    // 100 ms and 40 ms sounds involved.
    ASSERT_TRUE(KaWaitFor(
        [&] {
            return manager->musics().count() == 1 && manager->sfxs().count() == 1 && manager->freeSounds().count() == 1;
        },
        5.0, [&] { manager->update(); }));
    EXPECT_EQ(*manager->musics().firstElement(), &looping);
    // Each brief music reports its stop once, and the looping one none.
    EXPECT_EQ(briefStops.count, 2);
    EXPECT_EQ(loopingStops.count, 0);
    EXPECT_EQ(manager->sfxs().count(), 1u);
    EXPECT_EQ(*manager->sfxs().firstElement(), &playingEffect);
    EXPECT_EQ(manager->freeSounds().count(), 1u);
    // Both short free sounds were reported, each once, and the long one was not.
    EXPECT_EQ(ended.names, (std::vector<std::string> { shortPath, shortPath }));
    EXPECT_FALSE(brief.isPlaying());
    // A music that has stopped no longer holds an OpenAL source.
    EXPECT_EQ(brief.alSource(), 0u);

    // stopAll empties everything and reports no free sound.
    ended.names.clear();
    // stopAll fires the looping music's onStopped, but sends no free-sound-ended report for the
    // free sound it removes.
    manager->stopAll();
    EXPECT_TRUE(manager->musics().isEmpty());
    EXPECT_TRUE(manager->sfxs().isEmpty());
    EXPECT_TRUE(manager->freeSounds().isEmpty());
    EXPECT_TRUE(ended.names.empty());
    EXPECT_EQ(loopingStops.count, 1);
    EXPECT_FALSE(looping.isPlaying());
}

TEST_F(KaSoundManagerTest, AListenerMayStopEverythingWhileAFreeSoundIsReported)
{
    // A listener that calls stopAll from inside the free-sound-ended report, emptying the list
    // that update() is walking.
    class StopAllOnEnd {
    public:
        bool onName(const KaString&)
        {
            // soundManager.get() returns the same manager as the fixture's pointer.
            soundManager.get()->stopAll();
            ++calls;
            return false;
        }
        int calls = 0;
    } listener;
    manager->onFreeSoundEnded().add(&listener, &StopAllOnEnd::onName);

    const std::string missing = dir.file("missing.wav");
    // Keeps the two load failures out of the test output.
    KaCaptureStdout quiet;
    manager->playFreeSound(missing.c_str(), 1.0f, "sfx");
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");
    // The list is missing, long, missing: the first report empties it, so neither the long sound
    // nor the second missing one is reported.
    manager->playFreeSound(missing.c_str(), 1.0f, "sfx");
    manager->update();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(manager->freeSounds().isEmpty());
}

TEST_F(KaSoundManagerTest, DestroyingTheManagerStopsMusicsAndEffectsFirst)
{
    ASSERT_TRUE(KaWriteToneWav(dir.file("loop.wav"), 300));
    // The music and effect are made on the heap so that they can be deleted after the manager is
    // gone.
    KaMusic* music = new KaMusic();
    KaCallCounter stops;
    music->onStopped().add(&stops, &KaCallCounter::onEvent);
    ASSERT_TRUE(music->load(dir.file("loop.wav").c_str()));
    ASSERT_TRUE(music->play());
    KaSFX* effect = new KaSFX();
    ASSERT_TRUE(effect->load(longPath.c_str()));
    ASSERT_TRUE(effect->play());
    manager->sfxs().pushBack(effect);
    manager->playFreeSound(longPath.c_str(), 1.0f, "sfx");

    // Destroying the manager stops the music (firing onStopped once) and frees the effect's source
    // and buffer while the sounds themselves still exist.
    soundManager.destroy();
    // Cleared so that the fixture's pointer is not left naming a destroyed manager.
    manager = nullptr;
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(music->alSource(), 0u);
    EXPECT_EQ(stops.count, 1);
    EXPECT_EQ(effect->alSource(), 0u);
    EXPECT_EQ(effect->alBuffer(), 0u);

    // What outlives the manager goes quietly, without raising a new one.
    delete music;
    delete effect;
    // Deleting the sounds did not create a new manager through soundManager.
    EXPECT_FALSE(soundManager.exists());
}

TEST_F(KaSoundManagerTest, RecordingIsNotSupported)
{
    // No record driver is ever handed out (-1). Releasing -1 and checking an error must both
    // return without failing the test.
    EXPECT_EQ(manager->getRecordDriver(), -1);
    manager->releaseRecordDriver(-1);
    manager->checkError("KaMusic::play()");
}

// Without an output device the manager is invalid and every sound is a
// silent no-op that still ends, so the program runs on. OpenAL reads its
// driver choice once per process, hence the child process.
TEST(KaSoundManagerNoDevice, EverySoundIsASilentNoOp)
{
    std::string output;
    // An unknown name in ALSOFT_DRIVERS leaves OpenAL Soft with no backend in the child.
    int status = KaRunChildTest("KaSoundManagerNoDeviceChild.*", { { "ALSOFT_DRIVERS", "no-such-driver" } }, &output);
    EXPECT_EQ(status, 0) << output;
    // The child exits with 0 even when the filter matches no test, so the output must also show
    // that exactly one test ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// Left disabled so that it runs only in the child process started above; the driver choice is
// already fixed by the environment it was given.
TEST(KaSoundManagerNoDeviceChild, DISABLED_Run)
{
    KaTempDir dir;
    const std::string path = dir.file("tone.wav");
    ASSERT_TRUE(KaWriteToneWav(path, 200));

    KaSoundManager* manager = nullptr;
    {
        // The first get() creates the manager, whose failure to open a device is printed once, not
        // raised.
        KaCaptureStdout capture;
        manager = soundManager.get();
        EXPECT_NE(capture.text().find("[KaSoundManager::create()] error : "), std::string::npos);
    }
    EXPECT_FALSE(manager->isValid());

    NameRecorder ended;
    manager->onFreeSoundEnded().add(&ended, &NameRecorder::onName);
    {
        KaCaptureStdout capture;
        KaSFX effect;
        // Loading still succeeds without a device, but gives no source, and play() returns false.
        EXPECT_TRUE(effect.load(path.c_str()));
        EXPECT_EQ(effect.alSource(), 0u);
        EXPECT_FALSE(effect.play());
        EXPECT_FALSE(effect.isPlaying());
        effect.pause();
        effect.volume(0.5f);

        KaMusic music;
        ASSERT_TRUE(music.load(path.c_str()));
        EXPECT_FALSE(music.play());
        EXPECT_FALSE(music.isPlaying());
        // A music that could not play is never added to the manager's list.
        EXPECT_TRUE(manager->musics().isEmpty());

        manager->playFreeSound(path.c_str(), 1.0f, "sfx");
        manager->setChannelVolume("sfx", 0.5f);
        manager->pauseAll();
        manager->resumeAll();
        manager->update();
        // Silent, not chatty.
        EXPECT_EQ(capture.text(), "");
    }
    // The free sound that never played is still reported as ended, with its path, at the update.
    EXPECT_EQ(ended.names, std::vector<std::string> { path });
    // No fixture TearDown runs in this plain test, so the manager is destroyed here.
    soundManager.destroy();
}

} // namespace
