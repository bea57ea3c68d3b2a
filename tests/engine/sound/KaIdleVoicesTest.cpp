#include <gtest/gtest.h>

#include <sys/mman.h>

#include <AL/al.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KaZeroPages.h"
#include "engine/core/KaString.h"
#include "engine/sound/KaIdleVoices.h"
#include "engine/sound/KaSFX.h"
#include "engine/sound/KaSoundManager.h"
#include "tests/engine/sound/KaSoundTestDevice.h"
#include "tests/support/KaTestSupport.h"

namespace {

// A block laid out as the sound library lays out its voices, in a mapping
// of its own: `header` bytes of allocator bookkeeping, the array of
// pointers, padding to 16 bytes, then the voices, each `stride` bytes with
// its first word set (the state a voice starts with) and the rest zeros.
struct FakeBlock {
    FakeBlock(std::size_t header, std::size_t voiceCount, std::size_t voiceStride)
        : count(voiceCount)
        , stride(voiceStride)
    {
        const std::size_t arrayBytes = (count * sizeof(std::uintptr_t) + 15) / 16 * 16;
        size = header + arrayBytes + count * stride;
        void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
        if (!base)
            return;
        std::memset(base, 0, size);
        std::memset(base, 0x5a, header);
        array = reinterpret_cast<std::uintptr_t*>(base + header);
        voices = reinterpret_cast<std::uintptr_t>(base + header + arrayBytes);
        for (std::size_t i = 0; i < count; ++i) {
            array[i] = voices + i * stride;
            *reinterpret_cast<std::uintptr_t*>(array[i]) = 0x1000 + i;
        }
    }
    ~FakeBlock()
    {
        if (base)
            munmap(base, size);
    }
    FakeBlock(const FakeBlock&) = delete;
    FakeBlock& operator=(const FakeBlock&) = delete;

    std::uintptr_t begin() const { return reinterpret_cast<std::uintptr_t>(base); }
    std::uintptr_t end() const { return begin() + size; }

    std::size_t count;
    std::size_t stride;
    std::size_t size = 0;
    unsigned char* base = nullptr;
    std::uintptr_t* array = nullptr;
    std::uintptr_t voices = 0;
};

} // namespace

// The shapes found and those refused: a block anywhere in the mapping, an
// odd count, strides a page and more; no block where a pointer
// breaks the rhythm, voices are smaller than a page, the array does not lead
// straight to them, or the last voice would end outside the mapping.
TEST(KaIdleVoices, FindsOnlyABlockOfTheLibrarysShape)
{
    const std::size_t page = KaZeroPages::pageSize();
    struct Case {
        const char* name;
        std::size_t header;
        std::size_t count;
        std::size_t stride;
        std::function<void(FakeBlock&)> spoil;
        bool found;
    };
    const Case cases[] = {
        { "glibc's 16-byte header, 256 voices", 16, 256, 30320, nullptr, true },
        { "a header page, as a sanitizer's allocator has", page, 256, 30320, nullptr, true },
        { "no header", 0, 64, page, nullptr, true },
        { "an odd count, padded to 16 bytes", 16, 33, page + 8, nullptr, true },
        { "fewer voices than a block has", 16, 8, page, nullptr, false },
        { "voices smaller than a page", 16, 64, page - 16, nullptr, false },
        { "after other data", 3 * page + 16, 64, page, nullptr, true },
        { "a pointer out of step", 16, 64, page,
            [](FakeBlock& b) { b.array[40] += 8; }, false },
        { "the array not followed by the voices", 16, 64, page,
            [](FakeBlock& b) {
                for (std::size_t i = 0; i < b.count; ++i)
                    b.array[i] += 64;
            },
            false },
        { "the last voice past the mapping's end", 16, 64, page,
            [](FakeBlock& b) {
                for (std::size_t i = 0; i < b.count; ++i)
                    b.array[i] = b.voices + i * 2 * b.stride;
            },
            false },
        { "no pointers at all: a picture's bytes", 16, 64, page,
            [](FakeBlock& b) { std::memset(b.array, 0x80, b.count * sizeof(std::uintptr_t)); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBlock block(c.header, c.count, c.stride);
        ASSERT_NE(block.base, nullptr);
        if (c.spoil)
            c.spoil(block);
        const KaIdleVoices::Block found = KaIdleVoices::find(block.begin(), block.end());
        EXPECT_EQ(found.found(), c.found);
        if (c.found) {
            EXPECT_EQ(found.voices, block.voices);
            EXPECT_EQ(found.count, block.count);
            EXPECT_EQ(found.stride, block.stride);
        }
    }
}

// A block made after the mappings were taken has its voices' zero pages
// given back, every voice's state kept; one made before is not looked at.
TEST(KaIdleVoices, GivesBackTheZeroPagesOfABlockMadeSince)
{
    const std::size_t page = KaZeroPages::pageSize();
    FakeBlock older(16, 64, 4 * page);
    ASSERT_NE(older.base, nullptr);
    const std::vector<KaZeroPages::Range> before = KaZeroPages::writableAnonymous();
    FakeBlock block(16, 64, 4 * page);
    ASSERT_NE(block.base, nullptr);
    const std::vector<unsigned char> bytes(block.base, block.base + block.size);

    // Each voice keeps its first page (its state); its other three go.
    EXPECT_EQ(KaIdleVoices::giveBack(before), 64 * 3 * page);
    std::vector<unsigned char> resident((block.size + page - 1) / page);
    ASSERT_EQ(mincore(block.base, block.size, resident.data()), 0);
    std::size_t kept = 0;
    for (unsigned char flag : resident)
        kept += flag & 1;
    EXPECT_EQ(kept, resident.size() - 64 * 3);
    // Read after the count: a read maps the kernel's zero page back in.
    EXPECT_TRUE(std::memcmp(bytes.data(), block.base, block.size) == 0);
    std::vector<unsigned char> olderResident((older.size + page - 1) / page);
    ASSERT_EQ(mincore(older.base, older.size, olderResident.data()), 0);
    for (unsigned char flag : olderResident)
        EXPECT_EQ(flag & 1, 1);
}

// With the sound library this game ships with, the context's voices are
// found and most of their memory goes back as the manager makes it; many
// sounds at once then still play to their ends on those voices.
TEST_F(KaSoundTest, IdleVoicesGoBackAndSoundsStillPlayOnThem)
{
    ASSERT_TRUE(manager->isValid());
    const std::string version = alGetString(AL_VERSION) ? alGetString(AL_VERSION) : "";
    if (version.find("ALSOFT 1.19") != std::string::npos) {
        EXPECT_GT(manager->idleVoiceBytesGivenBack(), 4u * 1024 * 1024) << version;
    }

    KaTempDir dir;
    const std::string path = dir.file("tone.wav");
    ASSERT_TRUE(KaWriteToneWav(path, 60));
    std::vector<std::string> ended;
    struct Recorder {
        std::vector<std::string>* names;
        bool onName(const KaString& name)
        {
            names->push_back(name.c_str());
            return false;
        }
    } recorder { &ended };
    manager->onFreeSoundEnded().add(&recorder, &Recorder::onName);
    const int sounds = 48;
    for (int i = 0; i < sounds; ++i)
        manager->playFreeSound(path.c_str(), 0.5f, "sfx");
    ASSERT_EQ(manager->freeSounds().count(), static_cast<unsigned long>(sounds));
    for (auto it = manager->freeSounds().firstElement(); it != manager->freeSounds().end(); ++it) {
        ALint state = AL_INITIAL;
        alGetSourcei((*it)->alSource(), AL_SOURCE_STATE, &state);
        EXPECT_TRUE(state == AL_PLAYING || state == AL_STOPPED);
    }
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(KaWaitFor([&] { return manager->freeSounds().isEmpty(); }, 60.0, [&] { manager->update(); }));
    EXPECT_EQ(ended.size(), static_cast<std::size_t>(sounds));
    manager->onFreeSoundEnded().remove(&recorder, &Recorder::onName);
}
