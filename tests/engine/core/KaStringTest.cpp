/*
 * Tests KaString, whose copies point at the same bytes until a write gives only the writer its own
 * bytes. They also cover its two empty states (no bytes, or empty text), comparison, search,
 * replace, split, substrings, case changes, formatting and its length-prefixed form in a KaStream.
 * The helpers text and streamBytes build a std::string from a pointer and a length, so embedded
 * NULs count in every comparison. Table-driven tests wrap each row in SCOPED_TRACE so that a
 * failure names its row. Each test builds its own strings and streams.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KaBytesArray.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaString.h"
#include "tests/support/KaTestSupport.h"

namespace {

// The largest 32-bit unsigned value, passed as the replace count meaning every occurrence, since
// no text holds that many.
const unsigned int kAll = 4294967295u;

// Uses length() rather than the NUL terminator, so the bytes after an embedded NUL are kept and
// compared.
std::string text(const KaString& s) { return std::string(s.c_str(), s.length()); }

std::string streamBytes(const KaStream& stream)
{
    // Takes bufferLength() bytes from data(), so the result is everything written to the stream,
    // whatever its read position.
    return std::string(reinterpret_cast<const char*>(stream.data()), stream.bufferLength());
}

// ---------------------------------------------------------------------------
// Sharing

TEST(KaStringSharing, CopyConstructionAndAssignmentShareTheBytes)
{
    // "shared text" is 11 bytes, the length both copies must report.
    KaString original("shared text");
    KaString constructed(original);
    KaString assigned;
    assigned = original;

    // Equal c_str() pointers show that neither copy nor assignment duplicated the bytes.
    EXPECT_EQ(constructed.c_str(), original.c_str());
    EXPECT_EQ(assigned.c_str(), original.c_str());
    EXPECT_EQ(constructed.length(), 11u);
    EXPECT_EQ(assigned.length(), 11u);
    // Sharing is told by the storage, not the text.
    EXPECT_TRUE(constructed.sharesBytesWith(original));
    EXPECT_TRUE(assigned.sharesBytesWith(constructed));
    // A new string with the same text has its own storage, so equal text alone never counts as
    // sharing.
    EXPECT_FALSE(KaString("shared text").sharesBytesWith(original));
}

TEST(KaStringSharing, SelfAssignmentKeepsTheText)
{
    KaString s("keep");
    KaString& alias = s;
    // Assigning through a reference to itself must not release the bytes it is about to share.
    s = alias;
    EXPECT_EQ(text(s), "keep");
}

// Every change made through one handle must leave the other handles' text as
// it was, and only the changed handle gets new bytes.
TEST(KaStringSharing, EveryWriteDetachesOnlyTheWriter)
{
    struct Case {
        const char* name;
        std::function<void(KaString&)> write;
        const char* expected;
    };
    // Each row is one kind of write applied to a copy of "Abc/d", together with the copy's text
    // afterwards.
    const std::vector<Case> cases = {
        { "append string", [](KaString& s) { s += KaString("!"); }, "Abc/d!" },
        { "append text", [](KaString& s) { s += "!"; }, "Abc/d!" },
        { "append byte", [](KaString& s) { s += '!'; }, "Abc/d!" },
        { "assign text", [](KaString& s) { s = "new"; }, "new" },
        { "set bytes", [](KaString& s) { s.set(reinterpret_cast<const unsigned char*>("xy"), 2); }, "xy" },
        { "lower case", [](KaString& s) { s.setLowerCase(); }, "abc/d" },
        { "upper case", [](KaString& s) { s.setUpperCase(); }, "ABC/D" },
        { "replace", [](KaString& s) { s.replace("/", "-", 1); }, "Abc-d" },
        { "index write", [](KaString& s) { s[0] = 'Z'; }, "Zbc/d" },
        { "format", [](KaString& s) { s.format("%d", 7); }, "7" },
        { "clear", [](KaString& s) { s.clear(); }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaString original("Abc/d");
        KaString copy(original);
        KaString assigned;
        assigned = original;
        // Only the copy is written: the original and the separately assigned handle must keep
        // "Abc/d".
        c.write(copy);
        EXPECT_EQ(text(copy), c.expected);
        EXPECT_EQ(text(original), "Abc/d");
        EXPECT_EQ(text(assigned), "Abc/d");
        // The untouched handles still point at one buffer after the writer left it.
        EXPECT_EQ(assigned.c_str(), original.c_str());
        // The writer no longer shares, whatever its text: a handed copy
        // that still shares is known to hold the original's text.
        EXPECT_FALSE(copy.sharesBytesWith(original));
        EXPECT_TRUE(assigned.sharesBytesWith(original));
    }
}

TEST(KaStringSharing, NonConstIndexDetachesEvenWhenOnlyRead)
{
    KaString original("abc");
    KaString copy(original);
    // Reading through the non-const operator[] still detaches, because it hands out a writable
    // reference to a byte.
    const char read = copy[1];
    EXPECT_EQ(read, 'b');
    EXPECT_NE(copy.c_str(), original.c_str());

    const KaString& constView = original;
    KaString other(original);
    // Indexing through a const reference does not detach, so other still shares original's
    // pointer.
    EXPECT_EQ(constView[1], 'b');
    EXPECT_EQ(other.c_str(), original.c_str());
}

TEST(KaStringSharing, AppendingAStringToItselfDoublesIt)
{
    KaString alone("ab");
    // Appending a string to itself reads the source while growing it; "ab" must become "abab", not
    // stray bytes.
    alone += alone;
    EXPECT_EQ(text(alone), "abab");

    KaString shared("cd");
    KaString keeper(shared);
    // Here shared detaches while appending its own text, and keeper must keep "cd".
    shared += shared;
    EXPECT_EQ(text(shared), "cdcd");
    EXPECT_EQ(text(keeper), "cd");
}

// Strings live in arrays that move their bytes; the copies must survive the
// moves and keep sharing correctly.
TEST(KaStringSharing, StringsSurviveBeingMovedInsideAnArray)
{
    KaArray<KaString> strings;
    KaString first("first");
    for (int i = 0; i < 200; ++i)
        strings.pushBack(i % 2 ? first : KaString(i));
    strings.removeAt(0);
    strings.insert(KaString("front"), 0);
    EXPECT_EQ(text(strings[0]), "front");
    EXPECT_EQ(text(strings[1]), "first");
    EXPECT_EQ(text(strings[2]), "2");
    // The copy kept its sharing with first through every move the array made.
    EXPECT_EQ(strings[1].c_str(), first.c_str());
    // Writing to first detaches it, and the stored copy keeps the old text.
    first += "!";
    EXPECT_EQ(text(strings[1]), "first");
}

TEST(KaStringSharing, DeletedThroughItsObjectBase)
{
    KaObject* object = new KaString("owned");
    // Destroys the string through a KaObject pointer; the test passes if this completes.
    delete object;
}

// ---------------------------------------------------------------------------
// Construction and the two empty states

TEST(KaString, TheTwoEmptyStatesDifferOnlyInSplit)
{
    KaString noBytes;
    KaString emptyText("");
    // Building from a null char pointer gives an empty text, which splits like "" and not like a
    // default string.
    const KaString nullText(static_cast<const char*>(nullptr));
    const KaString* const all[] = { &noBytes, &emptyText, &nullText };
    for (const KaString* s : all) {
        EXPECT_EQ(s->length(), 0u);
        ASSERT_NE(s->c_str(), nullptr);
        EXPECT_STREQ(s->c_str(), "");
    }
    // A string without bytes splits into no pieces, while an empty text splits into one empty
    // piece.
    EXPECT_EQ(noBytes.split("-").size(), 0u);
    ASSERT_EQ(emptyText.split("-").size(), 1u);
    EXPECT_EQ(emptyText.split("-")[0].length(), 0u);
    EXPECT_EQ(nullText.split("-").size(), 1u);
}

TEST(KaString, AppendingToAStringWithoutBytesTerminatesIt)
{
    KaString byte;
    byte += 'x';
    EXPECT_EQ(byte.length(), 1u);
    EXPECT_STREQ(byte.c_str(), "x");

    KaString nothing;
    // Appending even empty text gives the string bytes, so it now splits into one piece.
    nothing += "";
    EXPECT_EQ(nothing.split("-").size(), 1u);

    KaString indexed;
    // Indexing byte 0 of a string without bytes gives a writable byte.
    indexed[0] = '\0';
    EXPECT_STREQ(indexed.c_str(), "");
}

TEST(KaString, LongAppendSequencesKeepEveryByte)
{
    KaString built;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        built += byte;
        expected += byte;
        // Word appends every seventh step and self-doubling every 500th step make the growth
        // uneven, so buffer growth is tested at many sizes.
        if (i % 7 == 0) {
            built += "word";
            expected += "word";
        }
        if (i % 500 == 0) {
            // The snapshot shares built's bytes, so the append reads from storage the writer is
            // about to leave.
            KaString snapshot(built);
            built += snapshot;
            expected += expected;
        }
    }
    EXPECT_EQ(built.length(), expected.size());
    EXPECT_EQ(text(built), expected);
    // Checks that the terminator sits right after the last byte, since std::string(c_str()) stops
    // at the first NUL.
    EXPECT_EQ(std::string(built.c_str()), expected);
}

TEST(KaString, NumbersPrintTheirLow32BitsSigned)
{
    EXPECT_EQ(text(KaString(42ul)), "42");
    // All 32 low bits set, read as signed, is -1.
    EXPECT_EQ(text(KaString(4294967295ul)), "-1");
    EXPECT_EQ(text(KaString(-5)), "-5");
    EXPECT_EQ(text(KaString(0)), "0");
    // 4294967296 is 2 to the 32nd, so only the added 7 survives in the low 32 bits.
    EXPECT_EQ(text(KaString(4294967296ul + 7)), "7");
}

TEST(KaString, BuiltFromBytesKeepsEmbeddedNuls)
{
    const char bytes[] = { 'a', '\0', 'b' };
    KaString fromBuffer(bytes, 3);
    EXPECT_EQ(fromBuffer.length(), 3u);
    EXPECT_EQ(text(fromBuffer), std::string(bytes, 3));

    KaArray<unsigned char> array;
    array.pushBack(reinterpret_cast<const unsigned char*>(bytes), 3);
    // A byte array built as UTF-8 keeps the embedded NUL, and getLength() agrees with length().
    const KaString fromArray(KaBytesArray(array), KaString::EncodingUtf8);
    EXPECT_EQ(text(fromArray), std::string(bytes, 3));
    EXPECT_EQ(fromArray.getLength(), 3u);
}

// ---------------------------------------------------------------------------
// Comparison

TEST(KaString, EqualityStopsAtTheFirstNulWhileInequalityComparesLengths)
{
    const char bytes[] = { 'a', '\0', 'b' };
    const KaString withNul(bytes, 3);
    const KaString a("a");
    // == stops at the first NUL, so "a\0b" equals "a", yet != between two KaStrings also compares
    // lengths (3 against 1).
    EXPECT_TRUE(withNul == a);
    EXPECT_TRUE(withNul != a);
    EXPECT_TRUE(withNul == "a");
    // Against C text, != also stops at the NUL, in either operand order.
    EXPECT_FALSE(withNul != "a");
    EXPECT_FALSE("a" != withNul);
    EXPECT_TRUE(a == KaString("a"));
    EXPECT_FALSE(a != KaString("a"));
}

TEST(KaString, OrderIsByteWiseUnsignedWithPrefixesFirst)
{
    EXPECT_TRUE(KaString("ab") < KaString("abc"));
    EXPECT_TRUE(KaString("abc") > KaString("ab"));
    // Bytes compare as unsigned, so a byte above 0x7F sorts after 'z'.
    EXPECT_TRUE(KaString("z") < KaString("\xE9"));
    EXPECT_FALSE(KaString("b") < KaString("b"));
    // A string without bytes sorts before any non-empty text.
    EXPECT_TRUE(KaString() < KaString("a"));
}

TEST(KaString, CmpComparesAtMostCountBytes)
{
    // The first two bytes agree. With a count of 3 the comparison reaches 'c' against 'z'.
    EXPECT_EQ(KaString("abcd").cmp("abzz", 2), 0);
    EXPECT_LT(KaString("abcd").cmp("abzz", 3), 0);
}

// ---------------------------------------------------------------------------
// Search

TEST(KaString, FindAndContainsReportOffsetsFromTheStart)
{
    unsigned long position = 99;
    // "ca" first starts at offset 2 in "abcabc".
    EXPECT_TRUE(KaString("abcabc").find("ca", &position));
    EXPECT_EQ(position, 2u);
    EXPECT_FALSE(KaString("abc").find("x", &position));
    EXPECT_TRUE(KaString("abc").find("b"));

    position = 99;
    // The second argument is where the search begins, yet the position is still counted from the
    // start of the text: the second "a" in "abcabc" is reported at 3.
    EXPECT_TRUE(KaString("abc").contains("c", 1, &position));
    EXPECT_EQ(position, 2u);
    EXPECT_TRUE(KaString("abcabc").contains("a", 1, &position));
    EXPECT_EQ(position, 3u);
    // Starting at the text's end, nothing is found.
    EXPECT_FALSE(KaString("abc").contains("a", 3, &position));
    EXPECT_FALSE(KaString("abc").contains("a", 1));
    // Even empty text is not found in a string without bytes.
    EXPECT_FALSE(KaString().contains("", 0));
}

TEST(KaString, SearchesStopAtTheFirstNul)
{
    const char bytes[] = { 'a', '\0', 'b' };
    const KaString withNul(bytes, 3);
    // The search ends at the embedded NUL, so the "b" after it is never seen.
    EXPECT_FALSE(withNul.find("b"));
}

// The replacement table: text, search, replacement, count, result, returned.
TEST(KaString, Replace)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        unsigned int count;
        const char* expected;
        bool replaced;
    };
    // A count of 0 replaces nothing and returns false. A count above the number of occurrences
    // stops at the last one, and an empty search text never matches.
    const Case cases[] = {
        { "a/b/c", "/", "-", 1, "a-b/c", true },
        { "a/b/c", "/", "-", 0, "a/b/c", false },
        { "a/b/c", "/", "-", 2, "a-b-c", true },
        { "a/b/c", "/", "-", 5, "a-b-c", true },
        { "xax", "x", "y", kAll, "yay", true },
        { "abc", "x", "y", kAll, "abc", false },
        { "", "x", "y", kAll, "", false },
        { "abc", "", "y", kAll, "abc", false },
        { "abcbc", "bc", "", kAll, "a", true },
        { "a", "a", "longer", kAll, "longer", true },
        // Text that a replacement brings together is matched again.
        { "aabb", "ab", "a", kAll, "aa", true },
        { "a////b", "//", "/", kAll, "a/b", true },
        // A replacement holding the searched text: each occurrence once, and
        // the search goes on after what was inserted.
        { "banana", "a", "aa", kAll, "baanaanaa", true },
        { "xax", "x", "xx", 2, "xxaxx", true },
        { "aaa", "a", "ba", kAll, "bababa", true },
        { "//", "/", "//", kAll, "////", true },
    };
    // Checks the text both by length and by terminator, so a replace that moved the NUL would
    // show.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.search + " -> " + c.replacement);
        KaString s(c.text);
        EXPECT_EQ(s.replace(c.search, c.replacement, c.count), c.replaced);
        EXPECT_EQ(text(s), c.expected);
        EXPECT_EQ(std::string(s.c_str()), c.expected);
    }
}

TEST(KaString, ReplaceWithItselfAsTheSearchedText)
{
    KaString s("abc");
    // The searched text is the string's own bytes, which the replace then rewrites.
    EXPECT_TRUE(s.replace(s, "x", kAll));
    EXPECT_EQ(text(s), "x");

    KaString t("ab");
    // The replacement is the string itself: "ab" with "b" replaced by "ab" gives "aab".
    EXPECT_TRUE(t.replace("b", t, kAll));
    EXPECT_EQ(text(t), "aab");
}

TEST(KaString, SplitTable)
{
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // Adjacent, leading and trailing separators each yield an empty piece, and an empty separator
    // leaves the text whole.
    const Case cases[] = {
        { "a--b", "-", { "a", "", "b" } },
        { "a-", "-", { "a", "" } },
        { "-a", "-", { "", "a" } },
        { "", "-", { "" } },
        { "abc", "-", { "abc" } },
        { "a::b::c", "::", { "a", "b", "c" } },
        { "abc", "", { "abc" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " on " + c.separator);
        const KaArray<KaString> pieces = KaString(c.text).split(c.separator);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        // Each piece is compared by length, so a piece that kept a stray byte would fail.
        for (unsigned long i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(text(pieces[i]), c.pieces[i]);
    }
}

// ---------------------------------------------------------------------------
// Parts of the text

TEST(KaString, PrefixAndSuffixTests)
{
    struct Case {
        const char* text;
        const char* other;
        bool startWith;
        bool endWith;
    };
    // endWith needs the whole other text at the end, so "abc" does not end with the longer "abd"
    // or "xbc".
    const Case cases[] = {
        { "abc", "ab", true, false },
        // Either being a prefix of the other is enough.
        { "ab", "abc", true, false },
        { "abc", "", true, true },
        { "", "abc", true, false },
        { "abc", "bc", false, true },
        { "abc", "abc", true, true },
        { "abc", "abd", false, false },
        { "abc", "xbc", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.other);
        EXPECT_EQ(KaString(c.text).startWith(c.other), c.startWith);
        EXPECT_EQ(KaString(c.text).endWith(c.other), c.endWith);
    }
    const char bytes[] = { 'a', '\0', 'b' };
    // endWith compares bytes past an embedded NUL, so "\0b" is found at the end of "a\0b".
    EXPECT_TRUE(KaString(bytes, 3).endWith(KaString(bytes + 1, 2)));
    EXPECT_FALSE(KaString(bytes, 3).startWith(KaString("ax")));
    // A string without bytes starts with anything but ends with nothing non-empty.
    EXPECT_TRUE(KaString().startWith("abc"));
    EXPECT_FALSE(KaString().endWith("abc"));
}

TEST(KaString, SubStrings)
{
    const KaString abc("abc");
    EXPECT_EQ(text(abc.subString(1, 100)), "bc");
    EXPECT_EQ(text(abc.subString(0, 2)), "ab");
    // Starting at the end gives an empty string. A count past the end, even a huge product, is cut
    // at the last byte.
    EXPECT_EQ(text(abc.subString(3, 1)), "");
    EXPECT_EQ(text(abc.subString(1, 4294967295ul * 4294967295ul)), "bc");
    EXPECT_EQ(text(KaString().subString(0, 0)), "");

    const char bytes[] = { 'a', '\0', 'b', 'c' };
    // subString keeps embedded NULs: bytes 1 and 2 of "a\0bc" are "\0b".
    EXPECT_EQ(text(KaString(bytes, 4).subString(1, 2)), std::string("\0b", 2));

    const KaString abcd("abcd");
    // subStringDeprecated takes a different second argument: (1, 2) gives "bc" yet (3, 1) gives
    // empty. It also stops at the first NUL, so (0, 3) on "a\0bc" gives "a".
    EXPECT_EQ(text(abcd.subStringDeprecated(1, 2)), "bc");
    EXPECT_EQ(text(abcd.subStringDeprecated(2, 100)), "cd");
    EXPECT_EQ(text(abcd.subStringDeprecated(3, 1)), "");
    EXPECT_EQ(text(abcd.subStringDeprecated(9, 12)), "");
    EXPECT_EQ(text(KaString(bytes, 4).subStringDeprecated(0, 3)), "a");
    // Even from a string without bytes, the result has bytes and splits into one piece.
    EXPECT_EQ(KaString().subStringDeprecated(0, 3).split("-").size(), 1u);
}

// ---------------------------------------------------------------------------
// Case, format, scan, leet

TEST(KaString, CaseChangesTouchAsciiLettersOnly)
{
    // '@', '[', '`' and '{' sit just outside the ASCII letter ranges, and the high byte is outside
    // ASCII. None of them may change.
    const KaString mixed("Ab1-\xC9z@[`{");
    EXPECT_EQ(text(mixed.toLowerCase()), "ab1-\xC9z@[`{");
    EXPECT_EQ(text(mixed.toUpperCase()), "AB1-\xC9Z@[`{");
    // toLowerCase and toUpperCase return new strings and leave the source as it was.
    EXPECT_EQ(text(mixed), "Ab1-\xC9z@[`{");
}

TEST(KaString, FormatsTextsOfEveryLength)
{
    // The payload sizes straddle 1024 bytes and reach far past it, so every path by which format
    // finds room for its output is run.
    for (unsigned long size : { 0ul, 1ul, 1022ul, 1023ul, 1024ul, 1025ul, 5000ul, 100000ul }) {
        SCOPED_TRACE(size);
        const std::string payload(size, 'p');
        KaString s("old");
        s.format("<%s|%d|%s>", payload.c_str(), 12345, "tail");
        const std::string expected = "<" + payload + "|12345|tail>";
        EXPECT_EQ(s.length(), expected.size());
        EXPECT_EQ(text(s), expected);
        EXPECT_EQ(std::string(s.c_str()), expected);
    }
}

TEST(KaString, FormatMayReadItsOwnText)
{
    for (unsigned long size : { 10ul, 3000ul }) {
        KaString s(std::string(size, 'q').c_str());
        // The arguments point into s's own bytes while format replaces them, so those bytes must
        // still be readable while the output is written.
        s.format("%s+%s", s.c_str(), s.c_str());
        EXPECT_EQ(text(s), std::string(size, 'q') + "+" + std::string(size, 'q'));
    }
}

TEST(KaString, ScanParsesTheText)
{
    int number = 0;
    char word[16] = {};
    // scan returns how many fields it filled, in the manner of sscanf, and %15s keeps within
    // word's 16 bytes.
    EXPECT_EQ(KaString("12 apples").scan("%d %15s", &number, word), 2);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "apples");
    EXPECT_EQ(KaString("none").scan("%d", &number), 0);
}

TEST(KaString, Leet)
{
    const KaString original("Metal Tool");
    EXPECT_EQ(text(original.leet()), "|V|3741 7001");
    // leet returns a new string and leaves the source unchanged.
    EXPECT_EQ(text(original), "Metal Tool");
}

TEST(KaString, ConcatenationOperators)
{
    EXPECT_EQ(text(KaString("ab") + KaString("cd")), "abcd");
    EXPECT_EQ(text(KaString("ab") + 'c'), "abc");
    EXPECT_EQ(text(KaString() + KaString()), "");
    // Joining two strings without bytes yields a string with bytes, which splits into one piece.
    EXPECT_EQ((KaString() + KaString()).split("-").size(), 1u);
    const char bytes[] = { 'a', '\0', 'b' };
    // Concatenation keeps the embedded NUL and appends after all three bytes.
    EXPECT_EQ(text(KaString(bytes, 3) + "c"), std::string("a\0bc", 4));
}

// ---------------------------------------------------------------------------
// Serialised form

TEST(KaStringSerialize, WritesALittleEndianLengthThenTheBytes)
{
    KaStream stream;
    const char bytes[] = { 'a', '\0', 'b' };
    EXPECT_TRUE(KaString::serialize(stream, KaString(bytes, 3)));
    EXPECT_TRUE(KaString::serialize(stream, KaString()));
    // Each string is a four-byte little-endian length followed by its raw bytes. That is 4 + 3 for
    // "a\0b" and 4 for the empty one, 11 in all.
    EXPECT_EQ(streamBytes(stream),
        std::string("\x03\x00\x00\x00"
                    "a\0b"
                    "\x00\x00\x00\x00",
            11));
}

TEST(KaStringSerialize, RoundTrip)
{
    const std::string big(70000, 'b');
    // The 70000-byte text needs more than 16 bits of length, and the middle text has an embedded
    // NUL.
    const std::vector<std::string> texts = { "", "path/to/file.png", std::string("x\0y", 3), big };
    KaStream stream;
    for (const std::string& t : texts)
        ASSERT_TRUE(KaString::serialize(stream, KaString(t.data(), t.size())));
    ASSERT_TRUE(stream.seek(0));
    for (const std::string& t : texts) {
        // Deserialising must replace the previous content entirely and terminate it.
        KaString read("previous content");
        ASSERT_TRUE(KaString::deserialize(stream, read));
        EXPECT_EQ(text(read), t);
        EXPECT_EQ(read.c_str()[read.length()], '\0');
    }
}

TEST(KaStringSerialize, AStoredEmptyStringEmptiesTheTarget)
{
    KaStream stream;
    // A zero length on its own is a valid stored empty string, and the target becomes empty.
    stream.write(0u);
    ASSERT_TRUE(stream.seek(0));
    KaString target("old");
    EXPECT_TRUE(KaString::deserialize(stream, target));
    EXPECT_EQ(target.length(), 0u);
    EXPECT_STREQ(target.c_str(), "");
}

TEST(KaStringSerialize, ALengthBeyondTheStreamIsRefused)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each row claims more bytes than follow, or has fewer than four length bytes.
    const Case cases[] = {
        { "two bytes short",
            std::string("\x05\x00\x00\x00"
                        "abc",
                7) },
        { "no bytes at all", std::string("\x01\x00\x00\x00", 4) },
        { "absurd length",
            std::string("\xFF\xFF\xFF\xFF"
                        "abc",
                7) },
        { "truncated length", std::string("\x05\x00", 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaStream stream;
        stream.writeData(c.bytes.data(), c.bytes.size());
        ASSERT_TRUE(stream.seek(0));
        KaString target("old text");
        // keeper shares target's bytes, so the emptied target must detach rather than clear the
        // shared text.
        KaString keeper(target);
        KaCaptureStdout capture;
        EXPECT_FALSE(KaString::deserialize(stream, target));
        const std::string output = capture.text();
        // A refusal prints a message beginning with the method's tag in brackets, captured from
        // stdout.
        EXPECT_EQ(output.rfind("[KaString::deserialize] ", 0), 0u) << output;
        EXPECT_EQ(target.length(), 0u);
        EXPECT_STREQ(target.c_str(), "");
        EXPECT_EQ(text(keeper), "old text");
    }
}

} // namespace
