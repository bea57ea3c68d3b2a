// The plain memory stream writes and reads typed binary values straight to
// and from its buffer; a derived stream goes through the byte operations.
// Both must leave exactly the same bytes, positions, lengths, results and
// targets, at every boundary of the buffer and the data.

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KaStream.h"

namespace {

// Nothing replaced: the base's memory operations, reached through the
// virtual calls, since the type is not KaStream itself.
class KaByteOperationsStream : public KaStream {
};

typedef std::function<unsigned int(KaStream&)> Step;

// One stream of each kind, a step applied to both, everything compared.
void expectSame(const std::vector<Step>& steps, KaStream::Mode mode = KaStream::Binary)
{
    KaStream direct;
    KaByteOperationsStream bytes;
    direct.setMode(mode);
    bytes.setMode(mode);
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "step " << k);
        EXPECT_EQ(steps[k](direct), steps[k](bytes));
        ASSERT_EQ(direct.getPos(), bytes.getPos());
        ASSERT_EQ(direct.bufferLength(), bytes.bufferLength());
        if (direct.bufferLength()) {
            EXPECT_EQ(std::memcmp(direct.data(), bytes.data(), direct.bufferLength()), 0);
        }
    }
}

template <class T>
Step writing(T value)
{
    return [value](KaStream& stream) { return stream.write(value); };
}

// The value read, or the untouched target, is folded into the step's result.
template <class T>
Step reading(T initial)
{
    return [initial](KaStream& stream) {
        T value = initial;
        const unsigned int got = stream.read(value);
        unsigned int bits = 0;
        std::memcpy(&bits, &value, sizeof value < sizeof bits ? sizeof value : sizeof bits);
        return got * 1000003u + bits;
    };
}

Step seeking(unsigned long position)
{
    return [position](KaStream& stream) { return stream.seek(position) ? 1u : 0u; };
}

Step clearing()
{
    return [](KaStream& stream) {
        stream.clear();
        return 0u;
    };
}

} // namespace

TEST(KaStreamDirect, EveryTypeWritesAndReadsAsTheByteOperationsDo)
{
    expectSame({
        writing(static_cast<unsigned char>(0xA5)),
        writing(static_cast<signed char>(-3)),
        writing(true),
        writing(static_cast<unsigned short>(0xBEEF)),
        writing(static_cast<short>(-2)),
        writing(0xDEADBEEFu),
        writing(-123456),
        writing(0x0123456789ABCDEFull),
        writing(-5ll),
        writing(1.5f),
        writing(-2.25),
        seeking(0),
        reading(static_cast<unsigned char>(0)),
        reading(static_cast<signed char>(0)),
        reading(false),
        reading(static_cast<unsigned short>(0)),
        reading(static_cast<short>(0)),
        reading(0u),
        reading(0),
        reading(0ull),
        reading(0ll),
        reading(0.0f),
        reading(0.0),
        reading(0u), // at the end: nothing read, target kept
    });
}

TEST(KaStreamDirect, BoundariesOfTheBufferAndTheData)
{
    std::vector<Step> steps;
    // Past the first block and through several growths, one value at a time.
    for (unsigned int k = 0; k < 200; ++k)
        steps.push_back(writing(k * 2654435761u));
    // Overwriting inside the data leaves its length alone; running past the
    // end extends it.
    steps.push_back(seeking(798));
    steps.push_back(writing(0x11223344u));
    steps.push_back(writing(0x55667788u));
    steps.push_back(seeking(4));
    steps.push_back(writing(0.5));
    // A value that the end of the data cuts: short count, target kept.
    steps.push_back(seeking(803));
    steps.push_back(reading(0x77777777u));
    steps.push_back(reading(static_cast<unsigned char>(9)));
    steps.push_back(seeking(801));
    steps.push_back(reading(0ull));
    steps.push_back(reading(static_cast<unsigned short>(0)));
    steps.push_back(reading(true));
    // Emptied, the stream has no block to write into until it grows one
    // again; then it fills and grows it as before.
    steps.push_back(clearing());
    for (unsigned int k = 0; k < 40; ++k)
        steps.push_back(writing(static_cast<unsigned long long>(k) * 0x9E3779B97F4A7C15ull));
    steps.push_back(clearing());
    steps.push_back(writing(static_cast<unsigned char>(1)));
    expectSame(steps);
}

TEST(KaStreamDirect, TextModeAndModeChangesTakeTheTextForms)
{
    expectSame(
        {
            writing(42u),
            writing(static_cast<unsigned char>('x')),
            writing(-7),
            writing(2.5f),
            seeking(0),
            reading(0u),
            reading(static_cast<unsigned char>(0)),
            reading(0),
        },
        KaStream::Text);

    KaStream stream;
    stream.write(7u);
    stream.setMode(KaStream::Text);
    stream.write(8u);
    stream.setMode(KaStream::Binary);
    stream.write(static_cast<unsigned short>(9));
    const unsigned char expected[] = { 7, 0, 0, 0, '8', 9, 0 };
    ASSERT_EQ(stream.bufferLength(), sizeof expected);
    EXPECT_EQ(std::memcmp(stream.data(), expected, sizeof expected), 0);
}

namespace {

// The plain reference: a byte vector and a position, each value taken apart
// and put together a byte at a time, little end first.
struct KaReferenceStream {
    std::vector<unsigned char> bytes;
    unsigned long position = 0;

    unsigned int put(unsigned long long bits, unsigned int size)
    {
        for (unsigned int k = 0; k < size; ++k) {
            const unsigned char byte = static_cast<unsigned char>(bits >> (8 * k));
            if (position < bytes.size())
                bytes[position] = byte;
            else
                bytes.push_back(byte);
            ++position;
        }
        return size;
    }
    // The bytes read, all of the value's or none: a value cut by the end
    // is not read, and the position stays.
    unsigned int take(unsigned long long& bits, unsigned int size)
    {
        if (position + size > bytes.size()) {
            const unsigned int left = static_cast<unsigned int>(bytes.size() - position);
            position = bytes.size();
            return left;
        }
        bits = 0;
        for (unsigned int k = 0; k < size; ++k)
            bits |= static_cast<unsigned long long>(bytes[position++]) << (8 * k);
        return size;
    }
};

template <class T>
unsigned long long bitsOf(T value)
{
    unsigned long long bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// One typed write or read of the type at that index, on both streams;
// false with a message when they disagree.
::testing::AssertionResult typedStep(KaStream& stream, KaReferenceStream& reference, unsigned int type, bool writing,
    unsigned long long random)
{
    unsigned int got = 0;
    unsigned int expected = 0;
    unsigned long long gotBits = 0;
    unsigned long long expectedBits = 0;
    auto run = [&](auto value) {
        typedef decltype(value) T;
        if (writing) {
            std::memcpy(&value, &random, sizeof value);
            // A bool is a byte 0 or 1, whatever its bits were.
            if (std::is_same<T, bool>::value)
                value = static_cast<T>(random & 1);
            got = stream.write(value);
            expected = reference.put(bitsOf(value), sizeof value);
            return;
        }
        // The targets start the same, so a target left alone compares too.
        T target;
        std::memcpy(&target, &random, sizeof target);
        if (std::is_same<T, bool>::value)
            target = static_cast<T>(random & 1);
        const T before = target;
        got = stream.read(target);
        gotBits = bitsOf(target);
        unsigned long long bits = 0;
        expected = reference.take(bits, sizeof(T));
        T decoded = before;
        if (expected == sizeof(T)) {
            if (std::is_same<T, bool>::value)
                decoded = static_cast<T>(bits != 0);
            else
                std::memcpy(&decoded, &bits, sizeof decoded);
        }
        expectedBits = bitsOf(decoded);
    };
    switch (type) {
    case 0: run(static_cast<unsigned char>(0)); break;
    case 1: run(static_cast<signed char>(0)); break;
    case 2: run(false); break;
    case 3: run(static_cast<unsigned short>(0)); break;
    case 4: run(static_cast<short>(0)); break;
    case 5: run(0u); break;
    case 6: run(0); break;
    case 7: run(0ull); break;
    case 8: run(0ll); break;
    case 9: run(0.0f); break;
    default: run(0.0); break;
    }
    if (got != expected || gotBits != expectedBits)
        return ::testing::AssertionFailure() << (writing ? "write" : "read") << " of type " << type << ": " << got
                                             << " bytes, bits " << gotBits << ", expected " << expected
                                             << " bytes, bits " << expectedBits;
    return ::testing::AssertionSuccess();
}

} // namespace

// Random runs of typed writes and reads, with seeks, byte operations, mode
// settings and clears between them: the stream answers as the byte-by-byte
// reference does after every step, in its counts, values, position, length,
// end and bytes.
TEST(KaStreamDirect, RandomRunsMatchAByteByByteReference)
{
    std::mt19937_64 random(20261212);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        KaStream stream;
        KaReferenceStream reference;
        const int steps = 200 + static_cast<int>(random() % 2000);
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const unsigned long long value = random();
            const unsigned int what = static_cast<unsigned int>(random() % 100);
            if (what < 45) {
                ASSERT_TRUE(typedStep(stream, reference, static_cast<unsigned int>(value % 11), true, random()));
            } else if (what < 80) {
                ASSERT_TRUE(typedStep(stream, reference, static_cast<unsigned int>(value % 11), false, random()));
            } else if (what < 90) {
                // Anywhere in the data, its end, or past it (refused).
                const unsigned long to = static_cast<unsigned long>(value % (reference.bytes.size() + 3));
                const bool allowed = to <= reference.bytes.size();
                ASSERT_EQ(allowed, stream.seek(to));
                if (allowed)
                    reference.position = to;
            } else if (what < 94) {
                unsigned char chunk[11];
                const unsigned int count = static_cast<unsigned int>(value % sizeof chunk);
                for (unsigned char& byte : chunk)
                    byte = static_cast<unsigned char>(random());
                if (count > 0) {
                    ASSERT_EQ(count, stream.writeData(chunk, count));
                }
                for (unsigned int k = 0; k < count; ++k)
                    reference.put(chunk[k], 1);
            } else if (what < 97) {
                unsigned char chunk[11];
                const unsigned int count = static_cast<unsigned int>(value % sizeof chunk);
                const unsigned int got = stream.readData(chunk, count);
                const unsigned int expected = static_cast<unsigned int>(
                    std::min<unsigned long>(count, reference.bytes.size() - reference.position));
                ASSERT_EQ(expected, got);
                if (got > 0) {
                    ASSERT_EQ(0, std::memcmp(chunk, reference.bytes.data() + reference.position, got));
                }
                reference.position += got;
            } else if (what < 99) {
                // The mode set again: the stream finds its direct path anew.
                stream.setMode(KaStream::Binary);
            } else {
                stream.clear();
                reference = KaReferenceStream();
            }
            ASSERT_EQ(reference.position, stream.getPos());
            ASSERT_EQ(reference.bytes.size(), stream.bufferLength());
            ASSERT_EQ(reference.position >= reference.bytes.size(), stream.isAtEnd());
            ASSERT_EQ(reference.bytes.size() - reference.position, stream.remainingBytes());
            if (!reference.bytes.empty()) {
                ASSERT_EQ(0, std::memcmp(stream.data(), reference.bytes.data(), reference.bytes.size()));
            }
        }
    }
}

namespace {

// A record as the file formats write one: values of every type in a run, with
// nothing out of line between them, so that the compiler keeps the stream's
// position in a register from one value to the next and stores it only where
// the stream must take its byte operations.
struct KaMixedRecord {
    unsigned char u8;
    unsigned short u16;
    unsigned int u32;
    float f32;
    unsigned long long u64;
    double f64;
    signed char s8;
    short s16;
    int s32;
    long long s64;
    bool flag;
};

const unsigned int kRecordBytes = 1 + 2 + 4 + 4 + 8 + 8 + 1 + 2 + 4 + 8 + 1;

template <class T>
T randomValue(std::mt19937_64& random)
{
    T value;
    const unsigned long long bits = random();
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

KaMixedRecord randomRecord(std::mt19937_64& random)
{
    KaMixedRecord r;
    r.u8 = randomValue<unsigned char>(random);
    r.u16 = randomValue<unsigned short>(random);
    r.u32 = randomValue<unsigned int>(random);
    r.f32 = randomValue<float>(random);
    r.u64 = randomValue<unsigned long long>(random);
    r.f64 = randomValue<double>(random);
    r.s8 = randomValue<signed char>(random);
    r.s16 = randomValue<short>(random);
    r.s32 = randomValue<int>(random);
    r.s64 = randomValue<long long>(random);
    r.flag = (random() & 1) != 0;
    return r;
}

// The sum of the counts returned, so that a lost or doubled value shows.
unsigned int writeRecord(KaStream& stream, const KaMixedRecord& r)
{
    return stream.write(r.u8) + stream.write(r.u16) + stream.write(r.u32) + stream.write(r.f32) + stream.write(r.u64)
        + stream.write(r.f64) + stream.write(r.s8) + stream.write(r.s16) + stream.write(r.s32) + stream.write(r.s64)
        + stream.write(r.flag);
}

void putRecord(KaReferenceStream& reference, const KaMixedRecord& r)
{
    reference.put(bitsOf(r.u8), 1);
    reference.put(bitsOf(r.u16), 2);
    reference.put(bitsOf(r.u32), 4);
    reference.put(bitsOf(r.f32), 4);
    reference.put(bitsOf(r.u64), 8);
    reference.put(bitsOf(r.f64), 8);
    reference.put(bitsOf(r.s8), 1);
    reference.put(bitsOf(r.s16), 2);
    reference.put(bitsOf(r.s32), 4);
    reference.put(bitsOf(r.s64), 8);
    reference.put(r.flag ? 1 : 0, 1);
}

// Each value's count, in the record's order.
void readRecord(KaStream& stream, KaMixedRecord& r, unsigned int counts[11])
{
    counts[0] = stream.read(r.u8);
    counts[1] = stream.read(r.u16);
    counts[2] = stream.read(r.u32);
    counts[3] = stream.read(r.f32);
    counts[4] = stream.read(r.u64);
    counts[5] = stream.read(r.f64);
    counts[6] = stream.read(r.s8);
    counts[7] = stream.read(r.s16);
    counts[8] = stream.read(r.s32);
    counts[9] = stream.read(r.s64);
    counts[10] = stream.read(r.flag);
}

// What the reference reads, value by value, over a record whose targets start
// as before: a value the data cuts leaves its target alone.
void takeRecord(KaReferenceStream& reference, KaMixedRecord& r, unsigned int counts[11])
{
    auto take = [&](auto& target, unsigned int& count) {
        unsigned long long bits = 0;
        count = reference.take(bits, sizeof target);
        if (count == sizeof target)
            std::memcpy(&target, &bits, sizeof target);
    };
    take(r.u8, counts[0]);
    take(r.u16, counts[1]);
    take(r.u32, counts[2]);
    take(r.f32, counts[3]);
    take(r.u64, counts[4]);
    take(r.f64, counts[5]);
    take(r.s8, counts[6]);
    take(r.s16, counts[7]);
    take(r.s32, counts[8]);
    take(r.s64, counts[9]);
    unsigned long long bits = 0;
    counts[10] = reference.take(bits, 1);
    if (counts[10] == 1)
        r.flag = bits != 0;
}

bool sameRecord(const KaMixedRecord& a, const KaMixedRecord& b)
{
    return a.u8 == b.u8 && a.u16 == b.u16 && a.u32 == b.u32 && bitsOf(a.f32) == bitsOf(b.f32) && a.u64 == b.u64
        && bitsOf(a.f64) == bitsOf(b.f64) && a.s8 == b.s8 && a.s16 == b.s16 && a.s32 == b.s32 && a.s64 == b.s64
        && a.flag == b.flag;
}

// The memory stream itself, which takes its direct path, and one that takes
// the byte operations throughout.
template <class Stream>
class KaStreamRuns : public testing::Test {
};
typedef testing::Types<KaStream, KaByteOperationsStream> KaStreamKinds;
TYPED_TEST_SUITE(KaStreamRuns, KaStreamKinds);

} // namespace

// Records written in runs from every starting offset up to past the fourth
// growth of the block, the lead before them written as one block (the block
// then exactly full) or a byte at a time (the block grown as values grow it):
// every value of every width meets every boundary of the block, and the
// position the runs keep in registers must be the one the stream grows at.
TYPED_TEST(KaStreamRuns, RunsOfTypedWritesCrossTheBlocksGrowthAtEveryOffset)
{
    std::mt19937_64 random(52);
    const unsigned int kRecords = 12;
    for (int byteByByte = 0; byteByByte < 2; ++byteByByte) {
        for (unsigned int lead = 0; lead < 340; ++lead) {
            SCOPED_TRACE(testing::Message() << "lead " << lead << (byteByByte ? " by bytes" : " as a block"));
            TypeParam stream;
            KaReferenceStream reference;
            std::vector<unsigned char> leadBytes(lead);
            for (unsigned char& byte : leadBytes)
                byte = static_cast<unsigned char>(random());
            if (byteByByte) {
                for (unsigned char byte : leadBytes)
                    stream << byte;
            } else if (lead > 0) {
                stream.writeData(leadBytes.data(), lead);
            }
            for (unsigned char byte : leadBytes)
                reference.put(byte, 1);
            unsigned int written = 0;
            for (unsigned int k = 0; k < kRecords; ++k) {
                const KaMixedRecord record = randomRecord(random);
                written += writeRecord(stream, record);
                putRecord(reference, record);
            }
            ASSERT_EQ(kRecords * kRecordBytes, written);
            ASSERT_EQ(reference.position, stream.getPos());
            ASSERT_EQ(reference.bytes.size(), stream.bufferLength());
            ASSERT_TRUE(stream.isAtEnd());
            ASSERT_EQ(0, std::memcmp(stream.data(), reference.bytes.data(), reference.bytes.size()));
        }
    }
}

// The same records overwritten in place from a random offset, partly past the
// end: the data's length is the further of the old end and the new.
TYPED_TEST(KaStreamRuns, RunsOfTypedWritesOverwriteAndExtendTheData)
{
    std::mt19937_64 random(5252);
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        TypeParam stream;
        KaReferenceStream reference;
        const unsigned int first = 1 + static_cast<unsigned int>(random() % 8);
        for (unsigned int k = 0; k < first; ++k) {
            const KaMixedRecord record = randomRecord(random);
            writeRecord(stream, record);
            putRecord(reference, record);
        }
        const unsigned long from = static_cast<unsigned long>(random() % (reference.bytes.size() + 1));
        ASSERT_TRUE(stream.seek(from));
        reference.position = from;
        const unsigned int second = 1 + static_cast<unsigned int>(random() % 8);
        for (unsigned int k = 0; k < second; ++k) {
            const KaMixedRecord record = randomRecord(random);
            ASSERT_EQ(kRecordBytes, writeRecord(stream, record));
            putRecord(reference, record);
        }
        ASSERT_EQ(reference.position, stream.getPos());
        ASSERT_EQ(reference.bytes.size(), stream.bufferLength());
        ASSERT_EQ(0, std::memcmp(stream.data(), reference.bytes.data(), reference.bytes.size()));
    }
}

// Records read in runs from data cut at every length: every value before the
// cut reads back, the one the cut falls in reports the bytes it found and
// leaves its target alone, and the ones after it find nothing.
TYPED_TEST(KaStreamRuns, RunsOfTypedReadsStopAtACutAnywhere)
{
    std::mt19937_64 random(2026);
    const unsigned int kRecords = 5;
    KaReferenceStream whole;
    for (unsigned int k = 0; k < kRecords; ++k)
        putRecord(whole, randomRecord(random));
    for (unsigned long cut = 0; cut <= whole.bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        TypeParam stream;
        KaReferenceStream reference;
        reference.bytes.assign(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut));
        if (cut > 0) {
            stream.writeData(reference.bytes.data(), cut);
        }
        ASSERT_TRUE(stream.seek(0));
        for (unsigned int k = 0; k <= kRecords; ++k) {
            SCOPED_TRACE(testing::Message() << "record " << k);
            const KaMixedRecord before = randomRecord(random);
            KaMixedRecord got = before;
            KaMixedRecord expected = before;
            unsigned int gotCounts[11];
            unsigned int expectedCounts[11];
            readRecord(stream, got, gotCounts);
            takeRecord(reference, expected, expectedCounts);
            for (int v = 0; v < 11; ++v)
                ASSERT_EQ(expectedCounts[v], gotCounts[v]) << "value " << v;
            ASSERT_TRUE(sameRecord(expected, got));
            ASSERT_EQ(reference.position, stream.getPos());
        }
        ASSERT_TRUE(stream.isAtEnd());
    }
}

// Values stored over others of another width and read back as a third, in
// straight-line code: whatever the compiler may reorder among typed accesses,
// the seeks between them keep each one in its place.
TYPED_TEST(KaStreamRuns, ValuesOverOthersOfAnotherWidthReadBackAsTheirBytes)
{
    TypeParam stream;
    KaReferenceStream reference;
    stream << 1.5 << 0x0123456789ABCDEFull << -3 << 2.5f << 9u;
    reference.put(bitsOf(1.5), 8);
    reference.put(0x0123456789ABCDEFull, 8);
    reference.put(bitsOf(-3), 4);
    reference.put(bitsOf(2.5f), 4);
    reference.put(9u, 4);
    ASSERT_TRUE(stream.seek(3));
    stream << static_cast<unsigned short>(0xBEEF) << -0.75f << static_cast<signed char>(-2) << 7ll;
    reference.position = 3;
    reference.put(0xBEEF, 2);
    reference.put(bitsOf(-0.75f), 4);
    reference.put(bitsOf(static_cast<signed char>(-2)), 1);
    reference.put(7, 8);
    ASSERT_TRUE(stream.seek(1));
    unsigned long long wide = 0;
    float single = 0;
    short half = 0;
    double real = 0;
    int whole = 0;
    stream >> wide >> single >> half >> real >> whole;
    reference.position = 1;
    unsigned long long bits[5] = {};
    ASSERT_EQ(8u, reference.take(bits[0], 8));
    ASSERT_EQ(4u, reference.take(bits[1], 4));
    ASSERT_EQ(2u, reference.take(bits[2], 2));
    ASSERT_EQ(8u, reference.take(bits[3], 8));
    ASSERT_EQ(4u, reference.take(bits[4], 4));
    EXPECT_EQ(bits[0], bitsOf(wide));
    EXPECT_EQ(bits[1], bitsOf(single));
    EXPECT_EQ(bits[2], bitsOf(half));
    EXPECT_EQ(bits[3], bitsOf(real));
    EXPECT_EQ(bits[4], bitsOf(whole));
    EXPECT_EQ(reference.position, stream.getPos());
    ASSERT_EQ(reference.bytes.size(), stream.bufferLength());
    EXPECT_EQ(0, std::memcmp(stream.data(), reference.bytes.data(), reference.bytes.size()));
}

// A mode set between typed reads takes effect at the next one: the bytes of
// a number are its text once the stream is in text mode, and binary again
// after.
TEST(KaStreamDirect, ReadsFollowTheModeSetBetweenThem)
{
    KaStream stream;
    stream.writeData("4217", 4);
    ASSERT_TRUE(stream.seek(0));
    unsigned short binary = 0;
    EXPECT_EQ(2u, stream.read(binary));
    EXPECT_EQ(0x3234u, binary);
    ASSERT_TRUE(stream.seek(0));
    stream.setMode(KaStream::Text);
    unsigned int text = 0;
    EXPECT_EQ(4u, stream.read(text));
    EXPECT_EQ(4217u, text);
    ASSERT_TRUE(stream.seek(2));
    stream.setMode(KaStream::Binary);
    EXPECT_EQ(2u, stream.read(binary));
    EXPECT_EQ(0x3731u, binary);
    // Text that holds no number: nothing consumed, the target kept.
    ASSERT_TRUE(stream.seek(0));
    stream.setMode(KaStream::Text);
    stream.clear();
    stream.writeData(" 7", 2);
    ASSERT_TRUE(stream.seek(0));
    text = 99;
    EXPECT_EQ(0u, stream.read(text));
    EXPECT_EQ(99u, text);
    EXPECT_EQ(0u, stream.getPos());
}
