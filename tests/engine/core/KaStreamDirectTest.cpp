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
