#include "engine/sound/KaOggImplementation.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/base/KaStd.h"

namespace {

// A quarter second of eight channels at 192 kHz is 768 KiB; a chunk this
// large only comes from a header with an absurd rate, and is refused before
// anything is allocated.
const unsigned long long kMaxChunkBytes = 32ull * 1024 * 1024;

const int kLittleEndian = 0;
const int kSixteenBits = 2;
const int kSigned = 1;

// Vorbis orders 5.1 as FL, C, FR, RL, RR, LFE; OpenAL as FL, FR, C, LFE, RL, RR.
void reorderFivePointOne(unsigned char* bytes, unsigned long size)
{
    short* samples = reinterpret_cast<short*>(bytes);
    const unsigned long frames = size / (6 * sizeof(short));
    for (unsigned long i = 0; i < frames; ++i) {
        short* frame = samples + i * 6;
        const short centre = frame[1];
        const short frontRight = frame[2];
        const short rearLeft = frame[3];
        const short rearRight = frame[4];
        const short lfe = frame[5];
        frame[1] = frontRight;
        frame[2] = centre;
        frame[3] = lfe;
        frame[4] = rearLeft;
        frame[5] = rearRight;
    }
}

// The tail that surely holds a link's last complete page: a page is at
// most 65307 bytes, and a page cut short may follow it.
const unsigned long kTailBytes = 2 * 65536;

// What the tail of one link tells of its end.
struct Tail {
    // The last complete page closes its stream: a file cut short ends on a
    // page that does not (or on none at all).
    bool ended = false;
    // The granule position the link's stream's last page claims, and the
    // most the stream may claim there: the last earlier page of the stream
    // that has one, plus half a long block for each packet completed since.
    // A claim beyond is a length the data does not hold (-1 when the tail
    // cannot tell).
    long long claimed = -1;
    long long reach = -1;
};

struct TailPage {
    long long granule;
    long packets;
};

// A crafted granule may sit next to the top of the type.
long long saturatingAdd(long long a, long long b)
{
    if (b > 0 && a > LLONG_MAX - b)
        return LLONG_MAX;
    if (b < 0 && a < LLONG_MIN - b)
        return LLONG_MIN;
    return a + b;
}

// The pages of stream serial in the tail of the bytes [begin, end): other
// streams may be interleaved with it, or follow it.
Tail readTail(KaFile& file, unsigned long begin, unsigned long end, int serial, long longBlock)
{
    const unsigned long start = end - begin > kTailBytes ? end - kTailBytes : begin;
    const unsigned long length = end - start;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    Tail tail;
    std::vector<TailPage> pages;
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(length));
    if (buffer && file.seek(start)) {
        const unsigned long read = file.readData(buffer, length);
        ogg_sync_wrote(&sync, static_cast<long>(read));
        ogg_page page;
        for (;;) {
            const long result = ogg_sync_pageseek(&sync, &page);
            if (result == 0)
                break;
            if (result > 0) {
                tail.ended = ogg_page_eos(&page) != 0;
                if (ogg_page_serialno(&page) == serial)
                    pages.push_back({ static_cast<long long>(ogg_page_granulepos(&page)),
                        static_cast<long>(ogg_page_packets(&page)) });
            }
        }
    }
    ogg_sync_clear(&sync);
    if (pages.empty() || longBlock <= 0)
        return tail;
    const TailPage& last = pages.back();
    long long packets = last.packets;
    for (size_t i = pages.size() - 1; i-- > 0;) {
        if (pages[i].granule >= 0) {
            tail.claimed = last.granule;
            tail.reach = saturatingAdd(pages[i].granule, packets * (longBlock / 2));
            break;
        }
        packets += pages[i].packets;
    }
    return tail;
}

// The samples the packets of stream serial in the bytes [begin, end) hold,
// counted from their block sizes without decoding them: each audio packet
// after the first gives a quarter of its block and a quarter of the one
// before.
long long heldSamples(KaFile& file, unsigned long begin, unsigned long end, vorbis_info* info, int serial)
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init(&sync);
    ogg_stream_init(&stream, serial);
    long long held = 0;
    long previous = 0;
    int headers = 0;
    const unsigned long chunk = 65536;
    unsigned long position = begin;
    bool more = file.seek(begin);
    while (more && position < end) {
        const unsigned long want = end - position < chunk ? end - position : chunk;
        char* buffer = ogg_sync_buffer(&sync, static_cast<long>(want));
        const unsigned long read = buffer ? file.readData(buffer, want) : 0;
        ogg_sync_wrote(&sync, static_cast<long>(read));
        position += read;
        more = read > 0;
        ogg_page page;
        while (ogg_sync_pageout(&sync, &page) == 1) {
            if (ogg_page_serialno(&page) != serial || ogg_stream_pagein(&stream, &page) != 0)
                continue;
            ogg_packet packet;
            int got;
            while ((got = ogg_stream_packetout(&stream, &packet)) != 0) {
                // After a gap the decoder starts over: its next packet
                // gives nothing.
                if (got < 0) {
                    previous = 0;
                    continue;
                }
                if (headers < 3) {
                    ++headers;
                    continue;
                }
                const long block = vorbis_packet_blocksize(info, &packet);
                if (block <= 0)
                    continue;
                if (previous > 0)
                    held += previous / 4 + block / 4;
                previous = block;
            }
        }
    }
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return held;
}

} // namespace

KaOggImplementation::KaOggImplementation()
    : mFile()
    , mDecodeDuration(250)
    , mChannels(0)
    , mFrequency(0)
    , mBits(0)
    , mSamples(0)
    , mCallbacks()
    , mVorbisFile()
    , mOpened(false)
    , mChunkSize(0)
    , mChunk(nullptr)
    , mChunkCapacity(0)
{
    setCallbacks();
}

KaOggImplementation::~KaOggImplementation() { close(); }

void KaOggImplementation::setCallbacks()
{
    mCallbacks.read_func = &KaOggImplementation::readCallback;
    mCallbacks.seek_func = &KaOggImplementation::seekCallback;
    mCallbacks.close_func = &KaOggImplementation::closeCallback;
    mCallbacks.tell_func = &KaOggImplementation::tellCallback;
}

size_t KaOggImplementation::readCallback(void* destination, size_t size, size_t count, void* datasource)
{
    KaFile* file = static_cast<KaFile*>(datasource);
    if (size == 0 || count == 0)
        return 0;
    if (count > ULONG_MAX / size)
        count = ULONG_MAX / size;
    const unsigned long bytes = file->readData(destination, static_cast<unsigned long>(size * count));
    return bytes / size;
}

int KaOggImplementation::seekCallback(void* datasource, ogg_int64_t offset, int whence)
{
    KaFile* file = static_cast<KaFile*>(datasource);
    ogg_int64_t position;
    switch (whence) {
    case SEEK_SET:
        position = offset;
        break;
    case SEEK_CUR:
        position = static_cast<ogg_int64_t>(file->getPos()) + offset;
        break;
    case SEEK_END:
        position = static_cast<ogg_int64_t>(file->size()) + offset;
        break;
    default:
        return -1;
    }
    if (position < 0)
        return -1;
    return file->seek(static_cast<unsigned long>(position)) ? 0 : -1;
}

int KaOggImplementation::closeCallback(void* datasource)
{
    static_cast<KaFile*>(datasource)->close();
    return 0;
}

long KaOggImplementation::tellCallback(void* datasource)
{
    return static_cast<long>(static_cast<KaFile*>(datasource)->getPos());
}

bool KaOggImplementation::fail(const char* message)
{
    KaPrintf("%s", message);
    close();
    return false;
}

void KaOggImplementation::releaseChunk()
{
    std::free(mChunk);
    mChunk = nullptr;
    mChunkCapacity = 0;
}

bool KaOggImplementation::open(const KaPath& path)
{
    close();
    if (path.extension().toLowerCase() != "ogg")
        return false;
    if (!mFile.open(path, KaFileSystem::Read)) {
        KaPrintf(
            "[KaOggImplementation::open(const KaString& filename)] File %s exist but can't be opened.\n", path.c_str());
        close();
        return false;
    }
    // On failure vorbisfile forgets the data source without closing it.
    if (ov_open_callbacks(&mFile, &mVorbisFile, nullptr, 0, mCallbacks) != 0)
        return fail("[KaOggImplementation::open(const KaString& filename)] ov_open_callbacks error.\n");
    mOpened = true;

    vorbis_info* info = ov_info(&mVorbisFile, -1);
    if (!info)
        return fail("[KaOggImplementation::open(const KaString& filename)] ov_info error.\n");
    mFrequency = static_cast<unsigned int>(info->rate);
    mChannels = static_cast<unsigned int>(info->channels);
    mBits = 16;
    ogg_int64_t total = ov_pcm_total(&mVorbisFile, -1);

    const unsigned long position = mFile.getPos();
    const unsigned long size = mFile.size();
    // The length is the sum of each link's last page's word: a page that
    // claims more than its packets can hold would keep whoever waits for
    // the sound's end (a dialog line) waiting for hours. That link's data
    // is counted then. Each link is found by its own stream's serial: other
    // streams' pages may be interleaved with it or follow it.
    const int links = static_cast<int>(ov_streams(&mVorbisFile));
    bool lying = false;
    bool ended = false;
    // vorbisfile's own sum of the links may wrap.
    long long claimed = 0;
    long long counted = 0;
    unsigned long begin = 0;
    for (int link = 0; link < links; ++link) {
        const ogg_int64_t raw = ov_raw_total(&mVorbisFile, link);
        const bool lastLink = link + 1 == links;
        unsigned long end = size;
        if (!lastLink && raw >= 0 && static_cast<unsigned long long>(raw) < size - begin)
            end = begin + static_cast<unsigned long>(raw);
        vorbis_info* linkInfo = ov_info(&mVorbisFile, link);
        const int serial = static_cast<int>(ov_serialnumber(&mVorbisFile, link));
        long long length = ov_pcm_total(&mVorbisFile, link);
        claimed = saturatingAdd(claimed, length < 0 ? 0 : length);
        const Tail tail = readTail(mFile, begin, end, serial, linkInfo ? vorbis_info_blocksize(linkInfo, 1) : 0);
        if (lastLink)
            ended = tail.ended;
        if (linkInfo && tail.claimed > tail.reach && tail.reach >= 0) {
            const long long held = heldSamples(mFile, begin, end, linkInfo, serial);
            if (held < length) {
                length = held;
                lying = true;
            }
        }
        counted = saturatingAdd(counted, length < 0 ? 0 : length);
        begin = end;
    }
    // Said at once: the sound then plays what it holds and ends early.
    if (!ended)
        KaPrintf("[KaOggImplementation::open(const KaString& filename)] %s is cut short: its data ends before the "
                 "end of the sound.\n",
            path.c_str());
    if (lying) {
        KaPrintf("[KaOggImplementation::open(const KaString& filename)] %s claims %lld samples but its data "
                 "holds %lld: it is taken as long as its data.\n",
            path.c_str(), claimed, counted);
        total = counted;
    }
    mFile.seek(position);
    mSamples = total < 0 ? 0u : total > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(total);
    mChunkSize = determineBufferSizeByDuration(
        mDecodeDuration, static_cast<unsigned char>(mChannels & 0xFFu), mFrequency, mBits);
    if (mChunkSize == 0 || mChunkSize > kMaxChunkBytes) {
        KaPrintf("[KaOggImplementation::open(const KaString& filename)] unsupported stream : %u channels at %u Hz.\n",
            mChannels, mFrequency);
        close();
        return false;
    }
    return true;
}

void KaOggImplementation::close()
{
    releaseChunk();
    if (mOpened)
        ov_clear(&mVorbisFile);
    mFile.close();
    mOpened = false;
    setCallbacks();
    mChannels = 0;
    mFrequency = 0;
    mChunkSize = 0;
}

bool KaOggImplementation::isOpened() const { return mFile.isOpened(); }

unsigned char KaOggImplementation::nbChannels() { return static_cast<unsigned char>(mChannels & 0xFFu); }

unsigned int KaOggImplementation::frequency() { return mFrequency; }

unsigned int KaOggImplementation::nbBits() { return mBits; }

unsigned int KaOggImplementation::nbSamples() { return mSamples; }

void KaOggImplementation::setDecodeDuration(unsigned int milliseconds) { mDecodeDuration = milliseconds; }

unsigned int KaOggImplementation::decodeDuration() { return mDecodeDuration; }

bool KaOggImplementation::decode(unsigned char** chunk, unsigned long& size)
{
    size = 0;
    if (chunk)
        *chunk = nullptr;
    if (!mOpened || mChunkSize == 0)
        return false;
    if (!mChunk || mChunkCapacity < mChunkSize) {
        releaseChunk();
        mChunk = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(mChunkSize)));
        if (!mChunk)
            return false;
        mChunkCapacity = mChunkSize;
    }

    unsigned long long filled = 0;
    while (filled < mChunkSize) {
        int bitstream = 0;
        const unsigned long long room = mChunkSize - filled;
        const int want = room > INT_MAX ? INT_MAX : static_cast<int>(room);
        const long got = ov_read(&mVorbisFile, reinterpret_cast<char*>(mChunk + filled), want, kLittleEndian,
            kSixteenBits, kSigned, &bitstream);
        // A hole is a gap in the pages (lost or damaged data): the samples
        // after it are still good.
        if (got == OV_HOLE)
            continue;
        if (got < 1)
            break;
        filled += static_cast<unsigned long long>(got);
    }

    if (mChannels == 6)
        reorderFivePointOne(mChunk, static_cast<unsigned long>(filled));
    size = static_cast<unsigned long>(filled);
    if (chunk)
        *chunk = filled ? mChunk : nullptr;
    return filled != 0;
}

unsigned char* KaOggImplementation::data(unsigned long& size)
{
    size = 0;
    unsigned char* all = nullptr;
    unsigned long total = 0;
    unsigned long capacity = 0;
    unsigned char* chunk = nullptr;
    unsigned long chunkBytes = 0;
    while (decode(&chunk, chunkBytes)) {
        if (total + chunkBytes > capacity) {
            // Doubling keeps a long file from being copied once per chunk.
            unsigned long grown = capacity ? capacity * 2 : chunkBytes * 16;
            if (grown < total + chunkBytes)
                grown = total + chunkBytes;
            unsigned char* bigger = static_cast<unsigned char*>(std::realloc(all, grown));
            if (!bigger)
                break;
            all = bigger;
            capacity = grown;
        }
        KaMemcpy(all + total, chunk, chunkBytes);
        total += chunkBytes;
    }
    releaseChunk();
    if (total == 0) {
        std::free(all);
        return nullptr;
    }
    unsigned char* exact = static_cast<unsigned char*>(std::realloc(all, total));
    mChunk = exact ? exact : all;
    mChunkCapacity = total;
    size = total;
    return mChunk;
}
