/*
 * Tests of the two sound holders: KaSound, which picks a decoder by file extension and hands the
 * whole file out as one buffer, and KaSoundStreamed, which looks for an Ogg file of the same name
 * first and hands samples out in chunks of its decode duration. The fixture writes three kinds of
 * file to a temporary directory: a Vorbis tone, a small hand-built WAV, and text that no decoder
 * accepts. Because the Ogg and WAV files differ in channels, bits and rate, the format read back
 * shows which decoder opened a path. The tests also check the error lines printed for refused
 * files and the reset state after close or a failed open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/sound/KaSound.h"
#include "engine/sound/KaSoundStreamed.h"
#include "tests/engine/sound/KaSoundFixtures.h"
#include "tests/support/KaTestSupport.h"

namespace {

// An Ogg file is mono 16-bit at 22050 Hz, a WAV file stereo 8-bit at 11025
// Hz: the format tells which decoder opened a path.
class KaSoundHoldersTest : public ::testing::Test {
protected:
    std::string ogg(const std::string& name)
    {
        KaStream bytes;
        // Mono, 22050 Hz, 11025 frames of a 440 Hz tone: half a second, 22050 bytes of 16-bit
        // samples once decoded.
        EXPECT_TRUE(KaEncodeVorbisTones(bytes, 1, 22050, 11025, { 440 }));
        return write(name, bytes);
    }

    std::string wav(const std::string& name)
    {
        KaStream s;
        wavBytes(s);
        return write(name, s);
    }

    // Stereo 8-bit at 11025 Hz, 8000 bytes of samples.
    static void wavBytes(KaStream& s)
    {
        s.write("RIFF");
        // The RIFF size field is left at 0.
        s.write(0u);
        s.write("WAVEfmt ");
        s.write(16u);
        s.write(static_cast<unsigned short>(1));
        s.write(static_cast<unsigned short>(2));
        s.write(11025u);
        // The byte rate is 11025 frames x 2 channels x 1 byte = 22050, and the block align of 2 is
        // one stereo 8-bit frame.
        s.write(22050u);
        s.write(static_cast<unsigned short>(2));
        s.write(static_cast<unsigned short>(8));
        s.write("data");
        s.write(8000u);
        // Each byte holds the low 8 bits of its index, so byte 0x7F holds 0x7F.
        for (unsigned int i = 0; i < 8000; ++i)
            s.write(static_cast<unsigned char>(i & 0xFF));
    }

    std::string junk(const std::string& name)
    {
        KaStream bytes;
        bytes.write("this is no sound at all");
        return write(name, bytes);
    }

    std::string write(const std::string& name, const KaStream& bytes)
    {
        const std::string path = mDir.file(name);
        EXPECT_TRUE(KaWriteStream(bytes, path));
        return path;
    }

    std::string path(const std::string& name) const { return mDir.file(name); }

    KaTempDir mDir;
};

std::string soundError(const std::string& path)
{
    return "[KaSound::open(const KaString& filename)] can't open file : " + path
        + ". File type may not be supported.\n";
}

std::string streamedError(const std::string& path)
{
    return "[KaSoundStreamed::open(const KaString& filename)] can't open file : " + path
        + ". File type may not be supported.\n";
}

TEST_F(KaSoundHoldersTest, WholeFileSoundPicksTheDecoderByExtension)
{
    const std::string oggPath = ogg("a.ogg");
    const std::string wavPath = wav("b.wav");

    KaSound sound;
    ASSERT_TRUE(sound.open(oggPath.c_str()));
    EXPECT_TRUE(sound.isOpened());
    EXPECT_EQ(1u, sound.nbChannels());
    EXPECT_EQ(22050u, sound.frequency());
    EXPECT_EQ(16u, sound.nbBits());
    // In frames: 22050 bytes / 2 bytes per mono 16-bit frame = 11025.
    EXPECT_EQ(11025u, sound.nbSamples());
    unsigned long size = 0;
    EXPECT_NE(nullptr, sound.data(size));
    EXPECT_EQ(11025u * 2, size);

    ASSERT_TRUE(sound.open(wavPath.c_str()));
    EXPECT_EQ(2u, sound.nbChannels());
    EXPECT_EQ(11025u, sound.frequency());
    EXPECT_EQ(8u, sound.nbBits());
    // 8000 bytes / 2 bytes per stereo 8-bit frame = 4000 frames.
    EXPECT_EQ(4000u, sound.nbSamples());
    const unsigned char* samples = sound.data(size);
    ASSERT_EQ(8000u, size);
    // The sample at index 0x7F holds 0x7F, so the bytes came through in order with no offset.
    EXPECT_EQ(0x7Fu, samples[0x7F]);

    sound.close();
    EXPECT_FALSE(sound.isOpened());
    EXPECT_EQ(0u, sound.nbChannels());
    EXPECT_EQ(0u, sound.frequency());
    EXPECT_EQ(0u, sound.nbBits());
    EXPECT_EQ(0u, sound.nbSamples());
    EXPECT_EQ(nullptr, sound.data(size));
    EXPECT_EQ(0u, size);
}

TEST_F(KaSoundHoldersTest, WholeFileSoundReportsWhatNoDecoderTakes)
{
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    // The text file named .mp3 goes to no decoder at all, so only the holder's own line is
    // printed.
    const std::string mp3 = junk("c.mp3");
    // A WAV file named .ogg goes to the Ogg decoder only, which refuses it.
    const std::string wavAsOgg = wav("d.ogg");
    const std::string missing = path("e.wav");
    const std::vector<Case> cases = {
        { "unknown extension", mp3, soundError(mp3) },
        { "wrong content for the extension", wavAsOgg,
            "[KaOggImplementation::open(const KaString& filename)] ov_open_callbacks error.\n" + soundError(wavAsOgg) },
    };
    const std::string good = ogg("good.ogg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaSound sound;
        // A good file is opened first, so each case also shows that a failed open drops the
        // decoder already in place.
        ASSERT_TRUE(sound.open(good.c_str()));
        KaCaptureStdout output;
        const bool opened = sound.open(c.path.c_str());
        EXPECT_EQ(c.expected, output.text());
        EXPECT_FALSE(opened);
        EXPECT_FALSE(sound.isOpened()) << "the previous decoder is gone too";
    }

    KaSound sound;
    KaCaptureStdout output;
    EXPECT_FALSE(sound.open(missing.c_str()));
    const std::string text = output.text();
    // A missing .wav goes to the WAV decoder, which prints its own line before the holder's.
    EXPECT_NE(std::string::npos, text.find("[KaWav::open(const KaString& filename)] File " + missing));
    EXPECT_NE(std::string::npos, text.find(soundError(missing)));
}

TEST_F(KaSoundHoldersTest, StreamedSoundPrefersTheOggFileOfTheSameName)
{
    ogg("both.ogg");
    wav("both.wav");
    ogg("onlyogg.ogg");
    wav("onlywav.wav");
    junk("brokenogg.ogg");
    wav("brokenogg.wav");

    struct Case {
        const char* given;
        unsigned int channels; // 1: the Ogg file, 2: the WAV file
    };
    // Whatever extension is given, an Ogg file of the same base name wins. The WAV file is used
    // only when there is no Ogg, or when the Ogg holds junk, as "brokenogg.ogg" does.
    const Case cases[] = {
        { "both.mp3", 1 },
        { "both.wav", 1 },
        { "both", 1 },
        { "onlyogg.wav", 1 },
        { "onlyogg.ogg", 1 },
        { "onlywav.ogg", 2 },
        { "onlywav.mp3", 2 },
        { "brokenogg.ogg", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        KaSoundStreamed stream;
        KaCaptureStdout output;
        const bool opened = stream.open(path(c.given).c_str());
        const std::string text = output.text();
        EXPECT_TRUE(opened) << text;
        EXPECT_TRUE(stream.isOpened());
        EXPECT_EQ(c.channels, stream.nbChannels());
        unsigned char* chunk = nullptr;
        unsigned long size = 0;
        EXPECT_TRUE(stream.decode(&chunk, size));
        EXPECT_NE(nullptr, chunk);
        // 250 ms of mono 16-bit at 22050 Hz is 11025 bytes, cut to whole 2-byte frames, so 11024.
        // Stereo 8-bit at 11025 Hz gives 5512.5, cut to 5512.
        EXPECT_EQ(c.channels == 1 ? 11024u : 5512u, size) << "a 250 ms chunk";
    }
}

TEST_F(KaSoundHoldersTest, StreamedSoundWithoutAnyFile)
{
    ogg("music.ogg");
    junk("noise.wav");
    // nothing.ogg has no file of either kind, and noise.mp3 can fall back only to noise.wav, which
    // is junk.
    const std::string missing = path("nothing.ogg");
    const std::string broken = path("noise.mp3");

    for (const std::string& given : { missing, broken }) {
        SCOPED_TRACE(given);
        KaSoundStreamed stream;
        // Opening a good file first shows that the failed open also clears what was open before.
        ASSERT_TRUE(stream.open(path("music.ogg").c_str()));
        KaCaptureStdout output;
        const bool opened = stream.open(given.c_str());
        const std::string text = output.text();
        EXPECT_FALSE(opened);
        EXPECT_NE(std::string::npos, text.find(streamedError(given))) << text;
        EXPECT_FALSE(stream.isOpened());
        EXPECT_EQ(0u, stream.nbChannels());
        EXPECT_EQ(0u, stream.frequency());
        EXPECT_EQ(0u, stream.nbBits());
        EXPECT_EQ(0u, stream.nbSamples());
        EXPECT_EQ(0u, stream.decodeDuration());
        stream.setDecodeDuration(100);
        unsigned char* chunk = nullptr;
        // Starts at 7 so the check below shows that decode() writes 0 rather than leaving the
        // value as it was.
        unsigned long size = 7;
        EXPECT_FALSE(stream.decode(&chunk, size));
        EXPECT_EQ(0u, size);
    }
}

// A sound file cut short plays what it holds and is named once, whichever
// holder opens it; a whole file says nothing.
TEST_F(KaSoundHoldersTest, ASoundCutShortIsNamedOnce)
{
    KaStream vorbis;
    // Stereo, two seconds at 22050 Hz, with four packets per page, so the cuts below land at many
    // points in the stream.
    ASSERT_TRUE(KaEncodeVorbisTones(vorbis, 2, 22050, 2 * 22050, { 440, 660 }, 0.4f, 4));
    KaStream pcm;
    wavBytes(pcm);
    struct Kind {
        const char* extension;
        const KaStream* bytes;
    };
    const Kind kinds[] = { { "ogg", &vorbis }, { "wav", &pcm } };
    for (const Kind& kind : kinds) {
        for (int percent = 10; percent <= 100; percent += 10) {
            for (bool streamed : { false, true }) {
                SCOPED_TRACE(std::string(kind.extension) + " " + std::to_string(percent) + "%"
                    + (streamed ? " streamed" : ""));
                KaStream cut;
                // Keeps the first percent% of the file's bytes; at 100 the whole file is kept.
                cut.writeData(kind.bytes->data(), kind.bytes->bufferLength() * static_cast<unsigned long>(percent) / 100);
                // The name differs for each kind, cut and holder, so the count of its occurrences
                // belongs to one run only.
                const std::string file
                    = write(std::string("cut-") + kind.extension + std::to_string(percent) + (streamed ? "s." : ".")
                        + kind.extension,
                    cut);
                KaCaptureStdout capture;
                if (streamed) {
                    KaSoundStreamed sound;
                    unsigned char* chunk = nullptr;
                    unsigned long size = 0;
                    if (sound.open(file.c_str()))
                        while (sound.decode(&chunk, size)) { }
                } else {
                    KaSound sound;
                    unsigned long size = 0;
                    if (sound.open(file.c_str()))
                        sound.data(size);
                }
                const std::string text = capture.text();
                size_t named = 0;
                // Counts every occurrence of the path in what was printed, starting each search
                // one byte past the last match.
                for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + 1))
                    ++named;
                if (percent == 100)
                    EXPECT_EQ("", text);
                else
                    EXPECT_EQ(1u, named) << text;
            }
        }
    }
}

TEST_F(KaSoundHoldersTest, StreamedSoundDecodesToTheEnd)
{
    wav("song.wav");
    KaSoundStreamed stream;
    // Only song.wav exists, so the .mp3 name falls back to the WAV file.
    ASSERT_TRUE(stream.open(path("song.mp3").c_str()));
    EXPECT_EQ(250u, stream.decodeDuration());
    EXPECT_EQ(4000u, stream.nbSamples());
    std::vector<unsigned long> sizes;
    unsigned char* chunk = nullptr;
    unsigned long size = 0;
    while (stream.decode(&chunk, size))
        sizes.push_back(size);
    // 250 ms chunks of stereo 8-bit at 11025 Hz are 5512 bytes, so the 8000 bytes split into 5512
    // + 2488.
    EXPECT_EQ((std::vector<unsigned long> { 5512, 2488 }), sizes);
    stream.close();
    EXPECT_FALSE(stream.isOpened());
}

} // namespace
