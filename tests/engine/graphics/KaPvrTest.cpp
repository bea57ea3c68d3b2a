/*
 * Exercises the three PVR texture codecs: KaPvr reads a zlib-wrapped version 2 file, KaPVR3 a
 * plain version 3 file and KaPVR3ZLib a version 3 file inside the engine's zlib block. Test files
 * are built in memory by the support helpers, then written to a temporary directory or fed through
 * a KaStream. Each codec is loaded first, which reads the header and sets size, format and
 * borders, and only then decoded with update into a KaImage. The tests check that decoding copies
 * the compressed blocks unchanged, that bad or truncated input fails with the exact printed error,
 * and which file extensions each codec claims.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KaStream.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaPVR3.h"
#include "engine/graphics/KaPVR3ZLib.h"
#include "engine/graphics/KaPvr.h"
#include "tests/engine/graphics/KaCodecTestFiles.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Fill byte for decode targets; any byte the codec writes past the picture shows up as a change
// from it.
const unsigned char kSentinel = 0xA5;

class KaPvrTest : public ::testing::Test {
protected:
    // Writes the bytes under the fixture's temporary directory and returns the full path; a failed
    // write is recorded but the path is still returned, so the load that follows fails visibly.
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = mDir.file(name);
        EXPECT_TRUE(KaWriteTestFile(path, bytes));
        return path;
    }

    // Temporary directory owned by the fixture, giving each test its own files.
    KaTempDir mDir;
};

// Size in bytes of one top-level picture, computed in unsigned long so that large sizes do not
// wrap in unsigned int. For 16x16 PVRTC4_RGB the loader's own message expects 128 bytes, that is
// 16*16*4/8.
unsigned long pictureBytes(unsigned int width, unsigned int height, KaImageFormat format)
{
    return static_cast<unsigned long>(width) * height * ImgFormatBPP[format] / 8;
}

// Decodes into an image of the codec's format whose buffer is larger than the
// picture: the blocks must land at the start of the buffer, the rest
// untouched.
::testing::AssertionResult decodesBlocks(KaIVideoCodec& codec, const std::string& blocks, unsigned int extraColumns,
    unsigned int extraRows)
{
    // The stride and height passed to create exceed the picture by the extra columns and rows, so
    // with nonzero extras bufferSize is larger than the block data.
    KaImage image;
    KaIntrusivePtr<KaPalette> noPalette;
    if (!image.create(codec.width(), codec.height(), noPalette, codec.imageFormat(), codec.width() + extraColumns,
            codec.height() + extraRows))
        return ::testing::AssertionFailure() << "create failed";
    // Every byte starts as the sentinel so that both the copied blocks and the untouched tail can
    // be checked.
    std::memset(image.buffer(), kSentinel, image.bufferSize());
    // Changed is cleared first, so the later check shows that update itself does not set it.
    image.setChanged(false);
    if (!codec.update(0, image))
        return ::testing::AssertionFailure() << "update failed";
    // The size test comes first, so memcmp never reads past the image buffer when the blocks are
    // longer than it.
    if (blocks.size() > image.bufferSize()
        || std::memcmp(image.buffer(), blocks.data(), blocks.size()) != 0)
        return ::testing::AssertionFailure() << "the blocks are not at the start of the buffer";
    for (unsigned long i = blocks.size(); i < image.bufferSize(); ++i) {
        if (image.buffer()[i] != kSentinel)
            return ::testing::AssertionFailure() << "byte " << i << " past the blocks was written";
    }
    if (image.changed())
        return ::testing::AssertionFailure() << "image marked changed";
    return ::testing::AssertionSuccess();
}

} // namespace

// --- legacy zlib-wrapped version 2 ------------------------------------------

TEST_F(KaPvrTest, LegacyFormatsAndBordersFromTheHeader)
{
    // One header setting and what the loader must derive from it: flags and alpha mask in, format
    // and the four border sizes out.
    struct Case {
        unsigned int flags;
        unsigned int alphaMask;
        KaImageFormat format;
        unsigned int left, right, bottom, top;
    };
    // Read row by row: flags 0x818 with alpha mask 1 must give PVRTC2_RGBA with 8-pixel left and
    // right and 4-pixel bottom and top borders, while 0x018 with mask 0 gives PVRTC2_RGB and no
    // borders.
    const Case cases[] = {
        { 0x819, 1, PVRTC4_RGBA, 4, 4, 4, 4 },
        { 0x818, 1, PVRTC2_RGBA, 8, 8, 4, 4 },
        { 0x819, 0, PVRTC4_RGB, 4, 4, 4, 4 },
        { 0x818, 0, PVRTC2_RGB, 8, 8, 4, 4 },
        { 0x019, 1, PVRTC4_RGBA, 0, 0, 0, 0 },
        { 0x018, 0, PVRTC2_RGB, 0, 0, 0, 0 },
        // Other pixel types and alpha masks load, with a format nothing uses.
        { 0x81A, 1, NONE, 0, 0, 0, 0 },
        { 0x019, 2, NONE, 0, 0, 0, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << test.flags << " alpha " << test.alphaMask);
        // A NONE format has no picture size, so only the 40 trailing bytes are written and no
        // decode is tried.
        const unsigned long bytes = test.format == NONE ? 0 : pictureBytes(16, 8, test.format);
        // Mipmaps after the top level are never copied.
        const std::string data = KaCountingBytes(bytes + 40, 3);
        const std::string path
            = writeFile("legacy.pvr", KaZLibWrap(KaPvr2File(16, 8, test.flags, test.alphaMask, data)));
        // Each case gets a fresh codec, so no header state carries over between cases.
        KaPvr codec;
        ASSERT_TRUE(codec.load(KaPath(path.c_str())));
        EXPECT_EQ(codec.width(), 16u);
        EXPECT_EQ(codec.height(), 8u);
        EXPECT_EQ(codec.imageFormat(), test.format);
        EXPECT_EQ(codec.leftBorderSize(), test.left);
        EXPECT_EQ(codec.rightBorderSize(), test.right);
        EXPECT_EQ(codec.bottomBorderSize(), test.bottom);
        EXPECT_EQ(codec.topBorderSize(), test.top);
        // An unusable format still loads but has nothing to decode into, so the checks stop here.
        if (test.format == NONE)
            continue;

        KaImage image;
        KaIntrusivePtr<KaPalette> noPalette;
        // The image is created at the picture's own size, so its buffer holds exactly the top
        // level.
        ASSERT_TRUE(image.create(16, 8, noPalette, test.format));
        ASSERT_TRUE(codec.update(0, image));
        EXPECT_EQ(std::memcmp(image.buffer(), data.data(), bytes), 0);
        // The decode copies the header's borders onto the image as well as the blocks.
        EXPECT_EQ(image.leftBorder(), test.left);
        EXPECT_EQ(image.rightBorder(), test.right);
        EXPECT_EQ(image.bottomBorder(), test.bottom);
        EXPECT_EQ(image.topBorder(), test.top);
        // The unpacked file stays for further decodes, into padded buffers too.
        EXPECT_TRUE(decodesBlocks(codec, data.substr(0, bytes), 4, 4));
        // After release the unpacked data is gone, so a decode must fail.
        codec.release();
        EXPECT_FALSE(codec.update(0, image));
    }
}

TEST_F(KaPvrTest, LegacyStillImageAnswers)
{
    KaStream stream;
    KaFillStream(stream, KaZLibWrap(KaPvr2File(8, 8, 0x19, 0, KaCountingBytes(32))));
    KaPvr codec;
    ASSERT_TRUE(codec.load(stream));
    // Legacy borders come only from the header: the caller's value is ignored and the size stays
    // zero.
    codec.setLeftBorderSize(7);
    EXPECT_EQ(codec.leftBorderSize(), 0u);
    EXPECT_EQ(codec.nbFrames(), 1u);
    EXPECT_EQ(codec.frameRate(), 0.0f);
    // The legacy codec is a single still picture, already at its end once loaded, and it cannot
    // save.
    EXPECT_TRUE(codec.isAtEnd());
    KaImage image;
    EXPECT_FALSE(codec.save(image, stream));
}

TEST_F(KaPvrTest, LegacyRefusesWhatTheFileCannotHold)
{
    // Picture data exactly the size the header announces, so any trimming or size change makes the
    // file inconsistent.
    const std::string data = KaCountingBytes(pictureBytes(16, 16, PVRTC4_RGB));
    const std::string file = KaPvr2File(16, 16, 0x19, 0, data);
    const std::string good = KaZLibWrap(file);
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case corrupts one part of the wrapped file and names the exact line the loader must
    // print. A file cut to 51 bytes lacks part of its header and the message reports the length it
    // got; a 65536x65536 picture is refused by size alone.
    const std::vector<Case> cases = {
        { "packed size beyond the file", KaZLibWrap(file, 0, 3), "KaPvr::LoadFromStream: read error\n" },
        { "unpacked size too small", KaZLibWrap(file, -1), "KaPvr::LoadFromStream: uncompress error\n" },
        { "unpacked size no data can reach", KaZLibWrap(file, 0x40000000),
            "KaPvr::LoadFromStream: wrong packed or unpacked size\n" },
        { "header cut short", KaZLibWrap(file.substr(0, 51)), "KaPvr::LoadFromStream: header missing (51 bytes)\n" },
        { "picture cut short", KaZLibWrap(file.substr(0, file.size() - 1)),
            "KaPvr::LoadFromStream: picture data missing (127 of 128 bytes)\n" },
        { "size beyond any image", KaZLibWrap(KaPvr2File(0x10000, 0x10000, 0x19, 0, data)),
            "KaPvr::LoadFromStream: picture too large (65536x65536)\n" },
    };
    // A refused load must also leave update failing, since nothing was unpacked.
    for (const Case& test : cases) {
        KaCaptureStdout output;
        KaStream stream;
        KaFillStream(stream, test.bytes);
        KaPvr codec;
        EXPECT_FALSE(codec.load(stream)) << test.name;
        EXPECT_EQ(output.text(), test.message) << test.name;
        KaImage image;
        EXPECT_FALSE(codec.update(0, image)) << test.name;
    }
    // Catches the error lines printed by the truncation loop below.
    KaCaptureStdout quiet;
    // Every prefix of a valid file, from empty up to one byte short, must be refused by load.
    for (size_t length = 0; length < good.size(); ++length) {
        KaStream stream;
        KaFillStream(stream, good.substr(0, length));
        KaPvr codec;
        EXPECT_FALSE(codec.load(stream)) << "cut at " << length;
    }
}

TEST_F(KaPvrTest, MissingFilesAreReportedByEachCodec)
{
    const std::string missing = mDir.file("none.pvr");
    // Each codec is paired with the line it must print for a missing path; KaPVR3ZLib reports it
    // from openAndReadHeader rather than from a file loader.
    struct Case {
        KaIVideoCodec* codec;
        std::string message;
    };
    KaPvr legacy;
    KaPVR3 plain;
    KaPVR3ZLib wrapped;
    const Case cases[] = {
        { &legacy, "[KaPvr::LoadFromFile] File " + missing + " doesn't exist.\n" },
        { &plain, "[KaPVR3::LoadFromFile] File " + missing + " doesn't exist.\n" },
        { &wrapped, "[KaPVR3ZLib::openAndReadHeader] File " + missing + " doesn't exist.\n" },
    };
    for (const Case& test : cases) {
        KaCaptureStdout output;
        // The path was never written, so every load must fail.
        EXPECT_FALSE(test.codec->load(KaPath(missing.c_str())));
        // After the file layer's own line.
        EXPECT_NE(output.text().find(test.message), std::string::npos) << output.text();
    }
}

// --- version 3 ----------------------------------------------------------------

TEST_F(KaPvrTest, Version3FormatsFromFileWithMetadataSkipped)
{
    // A version 3 pixel format number in the header and the image format the codec must report for
    // it.
    struct Case {
        unsigned int pixelFormat;
        KaImageFormat format;
    };
    // Pixel format 4 is refused as unknown in a later test, so only these five numbers are
    // expected to load.
    const Case cases[] = { { 0, PVRTC2_RGB }, { 1, PVRTC2_RGBA }, { 2, PVRTC4_RGB }, { 3, PVRTC4_RGBA },
        { 6, ETC1 } };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << "pixel format " << test.pixelFormat);
        const std::string blocks = KaCountingBytes(pictureBytes(32, 16, test.format), test.pixelFormat);
        // Twenty bytes of metadata between header and blocks must be skipped, and the bytes after
        // the picture must not be copied.
        const std::string path
            = writeFile("texture.pvr", KaPvr3File(test.pixelFormat, 32, 16, std::string(20, 'm'), blocks + "MIPS"));
        KaPVR3 codec;
        ASSERT_TRUE(codec.load(KaPath(path.c_str())));
        EXPECT_EQ(codec.width(), 32u);
        EXPECT_EQ(codec.height(), 16u);
        EXPECT_EQ(codec.imageFormat(), test.format);
        // Each decode reads the file again.
        EXPECT_TRUE(decodesBlocks(codec, blocks, 0, 0));
        // The padded buffer shows that the trailing bytes after the picture never reach the image.
        EXPECT_TRUE(decodesBlocks(codec, blocks, 3, 5));
    }
}

TEST_F(KaPvrTest, Version3Etc1Of256Squared)
{
    // 256x256 ETC1 takes 32768 bytes of blocks, half a byte per pixel.
    const std::string blocks = KaCountingBytes(32768, 7);
    KaStream stream;
    KaFillStream(stream, KaPvr3File(6, 256, 256, std::string(15, 'm'), blocks));
    KaPVR3 codec;
    ASSERT_TRUE(codec.load(stream));
    EXPECT_TRUE(decodesBlocks(codec, blocks, 0, 0));
    // After a decode the stream sits just past the picture: 52 header bytes, 15 metadata bytes and
    // 32768 block bytes.
    EXPECT_EQ(stream.getPos(), 52u + 15u + 32768u);
}

TEST_F(KaPvrTest, Version3StreamSeeksBackAndForgetsAnEarlierPath)
{
    // A smaller file on disk whose path the codec loads first, so that the later stream load must
    // replace it.
    const std::string onDisk = KaPvr3File(2, 8, 8, "", KaCountingBytes(32, 1));
    const std::string blocks = KaCountingBytes(pictureBytes(16, 8, PVRTC2_RGBA), 2);
    const std::string path = writeFile("disk.pvr", onDisk);
    KaStream stream;
    const std::string prefix("PREFIX");
    // Six foreign bytes come before the file and the stream is positioned after them, so the codec
    // must work from the stream's current position rather than from zero.
    KaFillStream(stream, prefix + KaPvr3File(1, 16, 8, "meta", blocks));
    ASSERT_TRUE(stream.seek(prefix.size()));

    KaPVR3 codec;
    ASSERT_TRUE(codec.load(KaPath(path.c_str())));
    // The second load replaces the first; a width of 16 shows the stream's header won over the 8x8
    // file on disk.
    ASSERT_TRUE(codec.load(stream));
    EXPECT_EQ(codec.width(), 16u);
    EXPECT_TRUE(decodesBlocks(codec, blocks, 0, 0));
    // Two decodes in a row give the same blocks, so each one goes back to the data instead of
    // reading on.
    EXPECT_TRUE(decodesBlocks(codec, blocks, 0, 0));
}

TEST_F(KaPvrTest, Version3BordersAreTheCallersUntilTheNextHeader)
{
    KaStream stream;
    KaFillStream(stream, KaPvr3File(2, 8, 8, "", KaCountingBytes(32)));
    KaPVR3 codec;
    ASSERT_TRUE(codec.load(stream));
    // Borders set after the load are reported as set through the first decode below.
    codec.setLeftBorderSize(1);
    codec.setRightBorderSize(2);
    codec.setBottomBorderSize(3);
    codec.setTopBorderSize(4);
    EXPECT_EQ(codec.topBorderSize(), 4u);
    KaImage image;
    KaIntrusivePtr<KaPalette> noPalette;
    ASSERT_TRUE(image.create(8, 8, noPalette, PVRTC4_RGB));
    ASSERT_TRUE(codec.update(0, image));
    // The image's borders are not the codec's business.
    EXPECT_EQ(image.leftBorder(), 0u);
    EXPECT_EQ(codec.leftBorderSize(), 1u);
    ASSERT_TRUE(codec.update(0, image));
    // The second decode leaves the codec's borders back at zero.
    EXPECT_EQ(codec.leftBorderSize(), 0u);
    EXPECT_EQ(codec.nbFrames(), 1u);
    EXPECT_EQ(codec.frameRate(), 0.0f);
    // Unlike the legacy codec, version 3 does not report itself at its end.
    EXPECT_FALSE(codec.isAtEnd());
}

TEST_F(KaPvrTest, Version3RefusesBadHeadersAndShortData)
{
    // 8x8 PVRTC4 blocks, matching the 8x8 PVRTC4_RGB image every case decodes into.
    const std::string blocks = KaCountingBytes(pictureBytes(8, 8, PVRTC4_RGB));
    const std::string good = KaPvr3File(2, 8, 8, "meta", blocks);
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        const char* message;
    };
    // Each case says whether load should still succeed and which line must be printed; only the
    // file whose data is one byte short loads, and it then fails in update, which reads the
    // blocks.
    const std::vector<Case> cases = {
        { "pixel format 4", KaPvr3File(4, 8, 8, "", blocks), false, "KaPVR3::openAndReadHeader: unknown format \n" },
        { "header cut short", good.substr(0, 51), false, "KaPVR3::openAndReadHeader: read error \n" },
        { "metadata past the end", KaPvr3File(2, 8, 8, "meta", "").substr(0, 54), false,
            "KaPVR3::openAndReadHeader: read error \n" },
        { "size beyond any image", KaPvr3File(2, 0x20000, 0x20000, "", blocks), false,
            "KaPVR3::openAndReadHeader: picture too large (131072x131072) \n" },
        { "data cut short", good.substr(0, good.size() - 1), true, "KaPVR3::update: read error \n" },
    };
    for (const Case& test : cases) {
        KaCaptureStdout output;
        KaStream stream;
        KaFillStream(stream, test.bytes);
        KaPVR3 codec;
        // The load result is compared, not asserted, so update is still tried after a refused load
        // and must fail too.
        EXPECT_EQ(codec.load(stream), test.loads) << test.name;
        KaImage image;
        KaIntrusivePtr<KaPalette> noPalette;
        ASSERT_TRUE(image.create(8, 8, noPalette, PVRTC4_RGB));
        EXPECT_FALSE(codec.update(0, image)) << test.name;
        EXPECT_NE(output.text().find(test.message), std::string::npos) << test.name << ": " << output.text();
    }
    KaCaptureStdout quiet;
    for (size_t length = 0; length < good.size(); ++length) {
        KaStream stream;
        KaFillStream(stream, good.substr(0, length));
        KaPVR3 codec;
        KaImage image;
        KaIntrusivePtr<KaPalette> noPalette;
        ASSERT_TRUE(image.create(8, 8, noPalette, PVRTC4_RGB));
        // Every prefix must fail, either at load or, once the header is whole, at the decode.
        EXPECT_FALSE(codec.load(stream) && codec.update(0, image)) << "cut at " << length;
    }
}

TEST_F(KaPvrTest, Version3RefusesAnImageThatDoesNotFit)
{
    KaStream stream;
    // Pixel format 3 gives PVRTC4_RGBA at 8x8.
    KaFillStream(stream, KaPvr3File(3, 8, 8, "", KaCountingBytes(32)));
    KaPVR3 codec;
    ASSERT_TRUE(codec.load(stream));
    KaIntrusivePtr<KaPalette> noPalette;
    KaImage wrongFormat;
    ASSERT_TRUE(wrongFormat.create(8, 8, noPalette, PVRTC4_RGB));
    KaImage tooSmall;
    ASSERT_TRUE(tooSmall.create(4, 8, noPalette, PVRTC4_RGBA));
    KaCaptureStdout quiet;
    // An image of another format is refused, and so is one of the right format that is only 4
    // pixels wide.
    EXPECT_FALSE(codec.update(0, wrongFormat));
    EXPECT_FALSE(codec.update(0, tooSmall));
}

// --- version 3 in the engine's zlib block ----------------------------------

TEST_F(KaPvrTest, ZLibVersion3FromFileAndStream)
{
    // 16x16 ETC1 blocks, wrapped with eight bytes of metadata in the engine's zlib block.
    const std::string blocks = KaCountingBytes(pictureBytes(16, 16, ETC1), 4);
    const std::string block = KaZLibBlock(KaPvr3File(6, 16, 16, "metadata", blocks));
    const std::string path = writeFile("texture.pvr.zlib", block);
    KaPVR3ZLib fromFile;
    ASSERT_TRUE(fromFile.load(KaPath(path.c_str())));
    EXPECT_EQ(fromFile.width(), 16u);
    EXPECT_EQ(fromFile.height(), 16u);
    EXPECT_EQ(fromFile.imageFormat(), ETC1);
    EXPECT_EQ(fromFile.nbFrames(), 1u);
    // Like plain version 3, the wrapped codec reports one frame and is not at its end.
    EXPECT_FALSE(fromFile.isAtEnd());
    EXPECT_TRUE(decodesBlocks(fromFile, blocks, 0, 0));
    EXPECT_TRUE(decodesBlocks(fromFile, blocks, 2, 2));

    KaStream stream;
    // Three foreign bytes come ahead of the block, and the stream is placed after them before
    // loading.
    KaFillStream(stream, "xyz" + block);
    ASSERT_TRUE(stream.seek(3));
    KaPVR3ZLib fromStream;
    ASSERT_TRUE(fromStream.load(stream));
    EXPECT_TRUE(decodesBlocks(fromStream, blocks, 0, 0));
    // Two decodes from one stream give the same blocks.
    EXPECT_TRUE(decodesBlocks(fromStream, blocks, 0, 0));
    // The border setters work on this codec too.
    fromStream.setTopBorderSize(6);
    EXPECT_EQ(fromStream.topBorderSize(), 6u);
}

TEST_F(KaPvrTest, ZLibVersion3FailsCleanlyOnBadBlocks)
{
    const std::string inner = KaPvr3File(2, 8, 8, "", KaCountingBytes(32));
    const std::string good = KaZLibBlock(inner);
    KaCaptureStdout quiet;
    // Every prefix of a valid block must fail already at load, unlike plain version 3, where a
    // file with short data still loads.
    for (size_t length = 0; length < good.size(); ++length) {
        KaStream stream;
        KaFillStream(stream, good.substr(0, length));
        KaPVR3ZLib codec;
        EXPECT_FALSE(codec.load(stream)) << "cut at " << length;
    }
    // Blocks that unpack but hold an unknown pixel format, data four bytes short, or a header cut
    // at 30 bytes; each must fail at load or at decode.
    for (const std::string& bad : { KaZLibBlock(KaPvr3File(5, 8, 8, "", KaCountingBytes(32))),
             KaZLibBlock(inner.substr(0, inner.size() - 4)), KaZLibBlock(inner.substr(0, 30)) }) {
        KaStream stream;
        KaFillStream(stream, bad);
        KaPVR3ZLib codec;
        KaImage image;
        KaIntrusivePtr<KaPalette> noPalette;
        ASSERT_TRUE(image.create(8, 8, noPalette, PVRTC4_RGB));
        EXPECT_FALSE(codec.load(stream) && codec.update(0, image));
    }
}

TEST_F(KaPvrTest, ExtensionsOfTheTwoRegistryCodecs)
{
    struct Match {
        const char* path;
        bool pvr3;
        bool pvr3ZLib;
    };
    // Extension matching ignores case: ".pvr" belongs to KaPVR3 only and ".pvr.zlib" to KaPVR3ZLib
    // only, while "pvr.zlib" with nothing before it, ".jpg.zlib" and ".pvrx" match neither.
    for (const Match& match : { Match { "a.pvr", true, false }, Match { "A.PVR", true, false },
             Match { "a.pvr.zlib", false, true }, Match { "d/a.PVR.ZLib", false, true },
             Match { "a.jpg.zlib", false, false }, Match { "pvr.zlib", false, false },
             Match { "a.pvrx", false, false } }) {
        EXPECT_EQ(KaPVR3::matchFormat(KaPath(match.path)), match.pvr3) << match.path;
        EXPECT_EQ(KaPVR3ZLib::matchFormat(KaPath(match.path)), match.pvr3ZLib) << match.path;
    }
}

// The image's own chain reads "pvr" as the zlib-wrapped version 2 file and
// takes its borders; the same bytes are no version 3 file.
TEST_F(KaPvrTest, ImageLoadReadsPvrAsTheLegacyFile)
{
    const std::string blocks = KaCountingBytes(pictureBytes(16, 8, PVRTC2_RGBA), 5);
    const std::string path = writeFile("legacy.pvr", KaZLibWrap(KaPvr2File(16, 8, 0x818, 1, blocks)));
    KaImage image;
    // Loading through the image itself rather than through a codec.
    ASSERT_TRUE(image.load(KaPath(path.c_str())));
    EXPECT_EQ(image.format(), PVRTC2_RGBA);
    EXPECT_EQ(image.width(), 16u);
    EXPECT_EQ(image.height(), 8u);
    EXPECT_EQ(std::memcmp(image.buffer(), blocks.data(), blocks.size()), 0);
    EXPECT_EQ(image.leftBorder(), 8u);
    EXPECT_EQ(image.rightBorder(), 8u);
    EXPECT_EQ(image.bottomBorder(), 4u);
    EXPECT_EQ(image.topBorder(), 4u);

    KaCaptureStdout quiet;
    // The version 3 codec must reject the same file; its error output is caught.
    KaPVR3 version3;
    EXPECT_FALSE(version3.load(KaPath(path.c_str())));
}
