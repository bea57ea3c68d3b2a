#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/sound/KaISound.h"
#include "engine/sound/KaOgg.h"
#include "engine/sound/KaOggImplementation.h"
#include "tests/engine/sound/KaSoundFixtures.h"
#include "tests/support/KaTestSupport.h"

namespace {

const char* const kOpenPrefix = "[KaOggImplementation::open(const KaString& filename)] ";

struct OggPage {
    std::string bytes;
    long long granule;
    int serial;
};

// The pages of an Ogg file, in file order.
std::vector<OggPage> splitPages(const KaStream& file)
{
    std::vector<OggPage> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.bufferLength()));
    KaMemcpy(buffer, file.data(), file.bufferLength());
    ogg_sync_wrote(&sync, static_cast<long>(file.bufferLength()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        OggPage copy;
        copy.bytes.assign(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        copy.bytes.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        copy.granule = ogg_page_granulepos(&page);
        copy.serial = ogg_page_serialno(&page);
        pages.push_back(copy);
    }
    ogg_sync_clear(&sync);
    return pages;
}

void writePages(KaStream& out, const std::vector<OggPage>& pages)
{
    for (const OggPage& page : pages)
        out.writeData(page.bytes.data(), page.bytes.size());
}

// A mono voice of a tone in pages of four packets, its stream numbered
// serial.
std::vector<OggPage> voicePages(unsigned int rate, unsigned long frames, int serial)
{
    KaStream good;
    EXPECT_TRUE(KaEncodeVorbisTones(good, 1, rate, frames, { 440 }, 0.5f, 4, serial));
    return splitPages(good);
}

void setGranule(OggPage& page, long long granule)
{
    KaSetOggGranule(page.bytes, granule);
    page.granule = granule;
}

struct Decoded {
    std::vector<short> samples;
    std::vector<unsigned long> chunks;
};

Decoded decodeAll(KaISound& sound)
{
    Decoded result;
    unsigned char* chunk = nullptr;
    unsigned long size = 0;
    while (sound.decode(&chunk, size)) {
        const short* first = reinterpret_cast<const short*>(chunk);
        result.samples.insert(result.samples.end(), first, first + size / 2);
        result.chunks.push_back(size);
    }
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, chunk);
    return result;
}

class KaOggTest : public ::testing::Test {
protected:
    std::string writeTones(const std::string& name, unsigned int channels, unsigned int rate, unsigned long frames,
        const std::vector<double>& hz)
    {
        KaStream bytes;
        EXPECT_TRUE(KaEncodeVorbisTones(bytes, channels, rate, frames, hz));
        return write(name, bytes);
    }

    std::string write(const std::string& name, const KaStream& bytes)
    {
        const std::string path = mDir.file(name);
        EXPECT_TRUE(KaWriteStream(bytes, path));
        return path;
    }

    std::string write(const std::string& name, const std::vector<OggPage>& pages)
    {
        KaStream bytes;
        writePages(bytes, pages);
        return write(name, bytes);
    }

    KaTempDir mDir;
};

TEST_F(KaOggTest, DecodesEveryChannelLayoutInOpenAlOrder)
{
    struct Case {
        unsigned int channels;
        unsigned int rate;
        unsigned long frames;
        std::vector<double> hz;
        // For each output channel, the input channel whose tone it carries.
        std::vector<unsigned int> source;
    };
    const std::vector<Case> cases = {
        { 1, 22050, 30000, { 440 }, { 0 } },
        { 2, 44100, 60000, { 500, 1300 }, { 0, 1 } },
        // Vorbis order FL, C, FR, RL, RR, LFE in; OpenAL FL, FR, C, LFE, RL, RR out.
        // The encoder keeps only the low end of the LFE channel: its tone is low.
        { 6, 48000, 60000, { 400, 700, 1000, 1300, 1600, 80 }, { 0, 2, 1, 5, 3, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
        const std::string path = writeTones("tones.ogg", c.channels, c.rate, c.frames, c.hz);

        KaOgg ogg;
        KaCaptureStdout output;
        const bool opened = ogg.open(path.c_str());
        EXPECT_EQ("", output.text());
        ASSERT_TRUE(opened);
        EXPECT_TRUE(ogg.isOpened());
        EXPECT_EQ(c.channels, ogg.nbChannels());
        EXPECT_EQ(c.rate, ogg.frequency());
        EXPECT_EQ(16u, ogg.nbBits());
        EXPECT_EQ(c.frames, ogg.nbSamples());
        EXPECT_EQ(250u, ogg.decodeDuration());

        const Decoded decoded = decodeAll(ogg);
        const unsigned long frameBytes = c.channels * 2ul;
        EXPECT_EQ(c.frames * c.channels, decoded.samples.size());
        const unsigned long chunk
            = determineBufferSizeByDuration(250, static_cast<unsigned char>(c.channels), c.rate, 16);
        ASSERT_FALSE(decoded.chunks.empty());
        for (unsigned long i = 0; i + 1 < decoded.chunks.size(); ++i)
            EXPECT_EQ(chunk, decoded.chunks[i]) << "chunk " << i;
        EXPECT_LE(decoded.chunks.back(), chunk);
        EXPECT_EQ(0u, decoded.chunks.back() % frameBytes);

        // Leave out the edges, where the encoder's windows ramp.
        const unsigned long skip = 4096;
        const short* middle = decoded.samples.data() + skip * c.channels;
        const unsigned long frames = c.frames - 2 * skip;
        for (unsigned int channel = 0; channel < c.channels; ++channel) {
            EXPECT_EQ(c.source[channel], KaDominantTone(middle, frames, c.channels, channel, c.hz, c.rate))
                << "output channel " << channel;
        }
    }
}

TEST_F(KaOggTest, WholeFileDataMatchesTheChunks)
{
    const std::vector<double> hz = { 400, 700, 1000, 1300, 1600, 80 };
    const std::string path = writeTones("six.ogg", 6, 48000, 30000, hz);

    KaOgg streamed;
    ASSERT_TRUE(streamed.open(path.c_str()));
    const Decoded chunks = decodeAll(streamed);

    KaOgg whole;
    ASSERT_TRUE(whole.open(path.c_str()));
    unsigned long size = 0;
    const unsigned char* all = whole.data(size);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(chunks.samples.size() * 2, size);
    EXPECT_EQ(0, KaMemcmp(chunks.samples.data(), all, size)) << "data() reorders the channels as decode() does";

    EXPECT_EQ(nullptr, whole.data(size)) << "nothing remains";
    EXPECT_EQ(0u, size);
}

TEST_F(KaOggTest, AStreamCanBeReadAgainAfterItsEnd)
{
    const std::string path = writeTones("loop.ogg", 2, 44100, 20000, { 500, 900 });
    KaOgg ogg;
    ASSERT_TRUE(ogg.open(path.c_str()));
    unsigned char* chunk = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(ogg.decode(&chunk, size));
    const std::vector<unsigned char> first(chunk, chunk + size);
    decodeAll(ogg);

    ogg.close();
    EXPECT_FALSE(ogg.isOpened());
    EXPECT_EQ(0u, ogg.nbChannels());
    EXPECT_EQ(0u, ogg.frequency());
    EXPECT_EQ(16u, ogg.nbBits()) << "close keeps the width";
    EXPECT_EQ(20000u, ogg.nbSamples()) << "close keeps the length";
    EXPECT_FALSE(ogg.decode(&chunk, size));

    ASSERT_TRUE(ogg.open(path.c_str()));
    ASSERT_TRUE(ogg.decode(&chunk, size));
    EXPECT_EQ(first, std::vector<unsigned char>(chunk, chunk + size));
}

TEST_F(KaOggTest, CopiesShareOneDecoder)
{
    const std::string path = writeTones("shared.ogg", 1, 22050, 22050, { 440 });
    KaOgg first;
    KaOgg second(first);
    KaOgg third;
    EXPECT_FALSE(third.sharesDecoderWith(first));
    third = first;
    EXPECT_TRUE(third.sharesDecoderWith(first));

    ASSERT_TRUE(first.open(path.c_str()));
    EXPECT_TRUE(second.isOpened());
    EXPECT_EQ(22050u, third.frequency());

    // Reading through one handle moves the stream of all.
    const Decoded viaSecond = decodeAll(second);
    EXPECT_EQ(22050u, viaSecond.samples.size());
    unsigned char* chunk = nullptr;
    unsigned long size = 0;
    EXPECT_FALSE(third.decode(&chunk, size));
}

TEST_F(KaOggTest, TheExtensionIsComparedInLowerCase)
{
    KaStream bytes;
    ASSERT_TRUE(KaEncodeVorbisTones(bytes, 1, 22050, 5000, { 440 }));
    const std::string upper = write("LOUD.OGG", bytes);
    const std::string video = write("movie.ogv", bytes);

    KaOgg ogg;
    KaCaptureStdout output;
    const bool upperOpened = ogg.open(upper.c_str());
    const bool videoOpened = ogg.open(video.c_str());
    EXPECT_EQ("", output.text());
    EXPECT_TRUE(upperOpened);
    EXPECT_FALSE(videoOpened);
    EXPECT_FALSE(ogg.isOpened());
}

TEST_F(KaOggTest, BrokenFilesAreRefused)
{
    KaStream good;
    ASSERT_TRUE(KaEncodeVorbisTones(good, 2, 44100, 10000, { 500, 900 }));

    // Two links, the first one claiming 2^40 samples, the second one's
    // setup headers lost: vorbisfile finds the second link while it opens
    // and gives up on its headers.
    std::vector<OggPage> first = voicePages(22050, 11025, 1);
    std::vector<OggPage> second = voicePages(22050, 11025, 2);
    ASSERT_GT(second.size(), 2u);
    setGranule(first.back(), 1ll << 40);
    second.erase(second.begin() + 1);
    std::string chained;
    for (const std::vector<OggPage>* link : { &first, &second }) {
        for (const OggPage& page : *link)
            chained += page.bytes;
    }

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        { "empty", std::string() },
        { "not Ogg", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) },
        { "cut inside the headers", std::string(reinterpret_cast<const char*>(good.data()), 200) },
        { "a second link without its setup", chained },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaStream bytes;
        bytes.writeData(c.bytes.data(), c.bytes.size());
        const std::string path = write("broken.ogg", bytes);
        KaOgg ogg;
        KaCaptureStdout output;
        const bool opened = ogg.open(path.c_str());
        EXPECT_EQ(std::string(kOpenPrefix) + "ov_open_callbacks error.\n", output.text());
        EXPECT_FALSE(opened);
        EXPECT_FALSE(ogg.isOpened());
        unsigned char* chunk = nullptr;
        unsigned long size = 1;
        EXPECT_FALSE(ogg.decode(&chunk, size));
        EXPECT_EQ(0u, size);
    }

    KaOgg ogg;
    KaCaptureStdout output;
    const std::string missing = mDir.file("absent.ogg");
    const bool opened = ogg.open(missing.c_str());
    const std::string text = output.text();
    EXPECT_FALSE(opened);
    EXPECT_NE(
        std::string::npos, text.find(std::string(kOpenPrefix) + "File " + missing + " exist but can't be opened.\n"));
}

TEST_F(KaOggTest, ATruncatedFileGivesWhatItHolds)
{
    const unsigned long frames = 88200;
    KaStream good;
    ASSERT_TRUE(KaEncodeVorbisTones(good, 2, 44100, frames, { 500, 900 }, 0.5f, 4));
    KaStream cut;
    cut.writeData(good.data(), good.bufferLength() * 6 / 10);
    const std::string path = write("cut.ogg", cut);

    KaOgg ogg;
    ASSERT_TRUE(ogg.open(path.c_str()));
    const Decoded decoded = decodeAll(ogg);
    EXPECT_GT(decoded.samples.size() / 2, frames / 3);
    EXPECT_LT(decoded.samples.size() / 2, frames);
}

TEST_F(KaOggTest, DecodingGoesOnAfterAMissingPage)
{
    const unsigned int rate = 44100;
    const unsigned long frames = 4 * rate;
    KaStream good;
    ASSERT_TRUE(KaEncodeVorbisTones(good, 2, rate, frames, { 500, 900 }, 0.5f, 4));
    std::vector<OggPage> pages = splitPages(good);
    ASSERT_GT(pages.size(), 8u);

    // Drop an audio page in the first half: the three header packets fill the
    // first pages, whose granule is 0.
    unsigned long dropped = 0;
    for (unsigned long i = 1; i < pages.size(); ++i) {
        if (pages[i - 1].granule > static_cast<long long>(rate)) {
            dropped = i;
            break;
        }
    }
    ASSERT_GT(dropped, 0u);
    const long long before = pages[dropped - 1].granule;
    const long long lost = pages[dropped].granule - before;
    pages.erase(pages.begin() + static_cast<long>(dropped));
    const std::string path = write("hole.ogg", pages);

    KaOgg ogg;
    ASSERT_TRUE(ogg.open(path.c_str()));
    const Decoded decoded = decodeAll(ogg);
    const unsigned long decodedFrames = decoded.samples.size() / 2;
    // The samples of the missing page (and of the packet it cut) are gone;
    // everything after it is still played.
    EXPECT_GT(decodedFrames, static_cast<unsigned long>(before) + 2 * rate);
    EXPECT_GE(decodedFrames + static_cast<unsigned long>(lost) + 4096, frames);
    EXPECT_LE(decodedFrames, frames);
    // The gap does not cut a chunk short either: the music thread takes a
    // short chunk for the end of the stream's data.
    for (unsigned long i = 0; i + 1 < decoded.chunks.size(); ++i)
        EXPECT_EQ(44100u, decoded.chunks[i]) << "chunk " << i;
    const short* tail = decoded.samples.data() + (decodedFrames - rate / 2 - 4096) * 2;
    EXPECT_EQ(1u, KaDominantTone(tail, rate / 2, 2, 1, { 500, 900 }, rate)) << "the end is the right channel's tone";
}

// A last page whose granule position (with a good checksum) claims more
// than the packets before it hold: the file is named, and its length is
// what its data holds, the samples decode gives, not hours of a claim. The
// lengths, rates and claims are drawn from a fixed seed.
TEST_F(KaOggTest, ALengthTheDataDoesNotHoldIsNamedAndTheDataCounted)
{
    std::mt19937 random(20240611u);
    const unsigned int rates[] = { 22050, 44100, 48000 };
    for (int round = 0; round < 8; ++round) {
        const unsigned int rate = rates[random() % 3];
        const unsigned int channels = 1 + random() % 2;
        const unsigned long frames = rate / 5 + random() % (4 * rate);
        // Far past what a page can hold, past the 32 bits of the length,
        // or the claim of the report: 2^40.
        const long long claims[] = { static_cast<long long>(frames * (2 + random() % 1000)),
            (1ll << 32) + static_cast<long long>(random() % 1000), 1ll << 40 };
        const long long claim = claims[round % 3];
        SCOPED_TRACE(testing::Message() << frames << " frames of " << channels << " channels at " << rate
                                        << " Hz, claiming " << claim);
        KaStream good;
        ASSERT_TRUE(KaEncodeVorbisTones(good, channels, rate, frames, { 500, 900 }, 0.5f, 1 + random() % 16));
        KaStream lying;
        ASSERT_TRUE(KaClaimOggLength(good, claim, lying));
        const std::string path = write("lying.ogg", lying);

        KaOgg ogg;
        KaCaptureStdout output;
        ASSERT_TRUE(ogg.open(path.c_str()));
        const std::string said = output.text();
        EXPECT_NE(std::string::npos, said.find(std::string(kOpenPrefix) + path + " claims ")) << said;
        const Decoded decoded = decodeAll(ogg);
        EXPECT_EQ(decoded.samples.size() / channels, ogg.nbSamples());
        // Without the true last granule nothing trims the encoder's padding
        // of the last block.
        EXPECT_GE(ogg.nbSamples(), frames);
        EXPECT_LT(ogg.nbSamples(), frames + 8192);
    }
}

// Every link of a chained voice is held to the length its data reaches,
// and so is the voice's own stream when another stream's pages end the
// file: a lying link is named and counted from its data, the others keep
// their word. The lengths are drawn from a fixed seed.
TEST_F(KaOggTest, EveryLinkOfAVoiceIsHeldToItsData)
{
    const unsigned int rate = 22050;
    const long long lie = 1ll << 40;
    struct Case {
        const char* name;
        // What each stream's last page claims: -1 keeps its own length.
        std::vector<long long> claims;
        // The second stream begins with the first and its pages follow the
        // first's (another logical stream of the same link) rather than
        // being chained after it: only the first is the voice.
        bool grouped;
        bool named;
    };
    std::vector<Case> cases = {
        { "single, lying", { lie }, false, true },
        { "first link lying", { lie, -1 }, false, true },
        { "last link lying", { -1, lie }, false, true },
        { "both links lying", { lie, (1ll << 32) + 7 }, false, true },
        { "two honest links", { -1, -1 }, false, false },
        { "three links, the middle one lying", { -1, lie, -1 }, false, true },
        { "lying, another stream's pages after it", { lie, -1 }, true, true },
        { "honest, another lying stream's pages after it", { -1, lie }, true, false },
    };
    std::mt19937 random(20261216u);
    // Chains of one to four links, each lying or not: a minute to an hour,
    // past the 32 bits of the length, or 2^40.
    for (int round = 0; round < 8; ++round) {
        Case chain = { "drawn chain", {}, false, false };
        const unsigned int links = 1 + random() % 4;
        for (unsigned int i = 0; i < links; ++i) {
            const long long lies[] = { static_cast<long long>(rate * (60 + random() % 3540)),
                (1ll << 32) + static_cast<long long>(random() % 1000), lie };
            const bool lying = random() % 2 == 0;
            chain.claims.push_back(lying ? lies[random() % 3] : -1);
            chain.named = chain.named || lying;
        }
        cases.push_back(chain);
    }
    for (const Case& c : cases) {
        std::vector<std::vector<OggPage>> streams;
        std::vector<unsigned long> frames;
        for (size_t i = 0; i < c.claims.size(); ++i) {
            // The other stream is the shorter: its count taken for the
            // voice's would show.
            frames.push_back(c.grouped && i > 0 ? frames[0] / 2 : rate / 5 + random() % (2 * rate));
            streams.push_back(voicePages(rate, frames.back(), static_cast<int>(100 + i)));
            ASSERT_GT(streams.back().size(), 3u);
            if (c.claims[i] >= 0)
                setGranule(streams.back().back(), c.claims[i]);
        }
        std::vector<OggPage> pages;
        if (c.grouped) {
            pages.push_back(streams[0][0]);
            pages.push_back(streams[1][0]);
            pages.insert(pages.end(), streams[0].begin() + 1, streams[0].end());
            pages.insert(pages.end(), streams[1].begin() + 1, streams[1].end());
        } else {
            for (const std::vector<OggPage>& stream : streams)
                pages.insert(pages.end(), stream.begin(), stream.end());
        }
        const unsigned long voiceStreams = c.grouped ? 1 : streams.size();
        unsigned long expected = 0;
        for (unsigned long i = 0; i < voiceStreams; ++i)
            expected += frames[i];
        testing::Message claims;
        for (long long claim : c.claims)
            claims << " " << claim;
        SCOPED_TRACE(testing::Message() << c.name << ": " << expected << " frames, claims" << claims);
        const std::string path = write("voice.ogg", pages);

        KaOgg ogg;
        KaCaptureStdout output;
        ASSERT_TRUE(ogg.open(path.c_str()));
        const std::string said = output.text();
        if (c.named) {
            EXPECT_NE(std::string::npos, said.find(std::string(kOpenPrefix) + path + " claims ")) << said;
        } else {
            EXPECT_EQ("", said);
        }
        const Decoded decoded = decodeAll(ogg);
        EXPECT_EQ(decoded.samples.size(), ogg.nbSamples());
        if (c.named) {
            EXPECT_NE(std::string::npos, said.find(" holds " + std::to_string(ogg.nbSamples()) + ":")) << said;
        }
        // A lying link's padding of its last block is not trimmed.
        EXPECT_GE(ogg.nbSamples(), expected);
        EXPECT_LT(ogg.nbSamples(), expected + 8192 * voiceStreams);
    }
}

// Granule positions at the top of their type, on the page before a link's
// last or on both (adding to them, or adding the links' lengths, overflows):
// the voice opens and plays what it holds.
TEST_F(KaOggTest, GranulesAtTheTopOfTheirTypeStillPlay)
{
    const unsigned int rate = 22050;
    struct Case {
        const char* name;
        int links;
        long long beforeLast;
        // -1 keeps the last page's own.
        long long last;
    };
    const std::vector<Case> cases = {
        { "near 2^63 before the last page", 1, LLONG_MAX - 15, -1 },
        { "2^63 - 1 on both", 1, LLONG_MAX, LLONG_MAX },
        { "two links near 2^63", 2, LLONG_MAX - 15, LLONG_MAX - 15 },
        { "two links, the second near 2^63", 2, LLONG_MAX, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OggPage> pages;
        const unsigned long frames = rate / 2;
        for (int i = 0; i < c.links; ++i) {
            std::vector<OggPage> link = voicePages(rate, frames, 100 + i);
            ASSERT_GT(link.size(), 4u);
            if (c.links == 1 || i > 0 || c.last != -1) {
                setGranule(link[link.size() - 2], c.beforeLast);
                if (c.last != -1)
                    setGranule(link.back(), c.last);
            }
            pages.insert(pages.end(), link.begin(), link.end());
        }
        const std::string path = write("top.ogg", pages);

        KaOgg ogg;
        KaCaptureStdout output;
        ASSERT_TRUE(ogg.open(path.c_str()));
        const Decoded decoded = decodeAll(ogg);
        EXPECT_GE(decoded.samples.size(), frames * c.links);
        EXPECT_LT(decoded.samples.size(), (frames + 8192) * c.links);
    }
}

TEST_F(KaOggTest, AHeaderAskingForGigabytesIsRefused)
{
    KaStream good;
    ASSERT_TRUE(KaEncodeVorbisTones(good, 2, 44100, 10000, { 500, 900 }));
    std::vector<OggPage> pages = splitPages(good);
    ASSERT_FALSE(pages.empty());

    // The identification packet opens the first page's body: type, "vorbis",
    // version (4 bytes), channels (1), rate (4).
    OggPage& first = pages[0];
    const unsigned long header = 27 + static_cast<unsigned char>(first.bytes[26]);
    ASSERT_EQ(std::string("\x01vorbis"), first.bytes.substr(header, 7));
    const unsigned int rate = 0x7FFFFFF0u;
    for (int i = 0; i < 4; ++i)
        first.bytes[header + 12 + i] = static_cast<char>((rate >> (8 * i)) & 0xFF);
    KaSealOggPage(first.bytes);

    const std::string path = write("huge.ogg", pages);
    KaOgg ogg;
    KaCaptureStdout output;
    const bool opened = ogg.open(path.c_str());
    EXPECT_FALSE(opened);
    EXPECT_EQ(std::string(kOpenPrefix) + "unsupported stream : 2 channels at 2147483632 Hz.\n", output.text());
    EXPECT_FALSE(ogg.isOpened());
    unsigned char* chunk = nullptr;
    unsigned long size = 1;
    EXPECT_FALSE(ogg.decode(&chunk, size));
}

TEST(KaOggCallbacks, SeekFromEveryOriginAndTell)
{
    KaTempDir dir;
    KaStream bytes;
    bytes.write("0123456789");
    const std::string path = dir.file("ten.bin");
    ASSERT_TRUE(KaWriteStream(bytes, path));
    KaFile file;
    ASSERT_TRUE(file.open(path.c_str(), KaFileSystem::Read));

    EXPECT_EQ(0, KaOggImplementation::seekCallback(&file, 4, SEEK_SET));
    EXPECT_EQ(4, KaOggImplementation::tellCallback(&file));
    EXPECT_EQ(0, KaOggImplementation::seekCallback(&file, 3, SEEK_CUR));
    EXPECT_EQ(7, KaOggImplementation::tellCallback(&file));
    EXPECT_EQ(0, KaOggImplementation::seekCallback(&file, -2, SEEK_END));
    EXPECT_EQ(8, KaOggImplementation::tellCallback(&file));
    char read[4] = {};
    EXPECT_EQ(2u, KaOggImplementation::readCallback(read, 1, 4, &file)) << "a short read counts what it got";
    EXPECT_EQ(std::string("89"), std::string(read, 2));
    EXPECT_EQ(-1, KaOggImplementation::seekCallback(&file, -11, SEEK_END));
    EXPECT_EQ(-1, KaOggImplementation::seekCallback(&file, -1, SEEK_SET));
    EXPECT_EQ(10, KaOggImplementation::tellCallback(&file)) << "a refused seek leaves the position";
    EXPECT_EQ(0, KaOggImplementation::closeCallback(&file));
    EXPECT_FALSE(file.isOpened());
}

} // namespace
