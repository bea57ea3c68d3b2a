// Writes the fuzz targets' seed files: small good files of every format the
// engine reads, made with the engine's own streams and writers, with the
// format libraries (libpng, libvorbisenc) and with the JPEG and Theora
// writers the tests share (tools/fixtures), in
// <folder>/<target>/. Usage: ka_fuzz_seeds <folder>.

#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <lauxlib.h>
#include <png.h>
#include <tinyxml.h>
#include <vorbis/vorbisenc.h>
#include <zlib.h>

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KaCore.h"
#include "engine/core/KaFile.h"
#include "engine/core/KaXMLLoad.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaString.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaPng.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaMesh.h"
#include "engine/maths/KaQuaternion.h"
#include "engine/maths/KaTRS.h"
#include "engine/scene/KaModel.h"
#include "engine/maths/KaVector3f32.h"
#include "engine/scene/KaModelAnimation.h"
#include "engine/scene/KaModelVertexAnimation.h"
#include "engine/scene/KaFreeMoveZone.h"
#include "engine/script/KaLuaContext.h"
#include "fuzz/support/KaFuzzParts.h"
#include "game/game/SaveDocument.h"
#include "game/scene/ActZonesFile.h"
#include "game/scene/BlockersFile.h"
#include "game/scene/SceneGeometryFile.h"
#include "tools/fixtures/KaFontFixture.h"
#include "tools/fixtures/KaJpegFixture.h"
#include "tools/fixtures/KaTheoraFixture.h"

namespace {

// Byte buffer type that every seed is built in before it is written to disk.
typedef std::vector<unsigned char> Bytes;

// The output folder from the command line. seed() puts each target's files in gRoot/<target>, and
// the activity log step also uses it for a scratch file.
std::string gRoot;
// Counts the problems reported through fail(). main returns 1 when this is not zero, but every
// later step still runs and writes its seeds.
int gFailures = 0;

// Reports one problem on stderr and counts it. Callers go on or return an empty result after
// calling it, so one bad seed does not stop the others.
void fail(const std::string& what)
{
    std::fprintf(stderr, "ka_fuzz_seeds: %s\n", what.c_str());
    ++gFailures;
}

void makeFolder(const std::string& path)
{
    // A folder that already exists is not an error. This lets seed() call it again for the same
    // target on every file.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("can't create " + path);
}

Bytes bytesOf(const KaStream& stream)
{
    // Copies bufferLength bytes starting at data(). A stream that never allocated a buffer gives
    // an empty vector instead of a copy from a null pointer.
    return stream.data() ? Bytes(stream.data(), stream.data() + stream.bufferLength()) : Bytes();
}

// Written through the engine's file class, as the game writes its files.
void seed(const char* target, const std::string& name, const Bytes& bytes)
{
    // The target's folder is made on every call, because makeFolder accepts EEXIST. The first seed
    // of a target creates it and later calls pass through.
    const std::string folder = gRoot + "/" + target;
    makeFolder(folder);
    KaFile file;
    if (!file.open(KaPath((folder + "/" + name).c_str()), KaFileSystem::Write)) {
        fail("can't write " + folder + "/" + name);
        return;
    }
    // An empty seed still leaves an empty file behind, since the open above creates it. Data is
    // written only when there is some, and a write count below the size is reported.
    if (!bytes.empty() && file.writeData(bytes.data(), bytes.size()) != bytes.size())
        fail("short write of " + name);
    file.close();
}

// Stream form of seed: the stream's buffer is copied out with bytesOf and written like any other
// byte seed.
void seed(const char* target, const std::string& name, const KaStream& stream)
{
    seed(target, name, bytesOf(stream));
}

Bytes zlibPack(const Bytes& raw)
{
    // compressBound gives the largest output compress2 can produce for raw.size() bytes. compress2
    // at level 9 then sets size to the bytes it really produced, and the vector is cut to that.
    uLongf size = compressBound(raw.size());
    Bytes packed(size);
    if (compress2(packed.data(), &size, raw.data(), raw.size(), 9) != Z_OK)
        fail("compress");
    packed.resize(size);
    return packed;
}

// The zlib block of KaZLibStream: version, packed size, unpacked size, data.
Bytes zlibBlock(const Bytes& raw)
{
    // Packed first so both sizes are known before the header is written. The layout is one version
    // byte of 1, the packed size and unpacked size as unsigned ints, then the packed bytes.
    const Bytes packed = zlibPack(raw);
    KaStream out;
    out.write(static_cast<unsigned char>(1));
    out.write(static_cast<unsigned int>(packed.size()));
    out.write(static_cast<unsigned int>(raw.size()));
    out.writeData(packed.data(), packed.size());
    return bytesOf(out);
}

// The wrapper of the zlib-wrapped images: packed size, unpacked size, data.
Bytes packedBlock(const Bytes& raw)
{
    // Same layout as zlibBlock without the leading version byte. The PVR version 2 and
    // zlib-wrapped JPEG seeds use this form; the PVR3 and "KAZ0" seeds use zlibBlock.
    const Bytes packed = zlibPack(raw);
    KaStream out;
    out.write(static_cast<unsigned int>(packed.size()));
    out.write(static_cast<unsigned int>(raw.size()));
    out.writeData(packed.data(), packed.size());
    return bytesOf(out);
}

// Fills count bytes with a fixed, repeatable sequence, so every run writes the same seeds.
// seedValue shifts the whole sequence, so two calls with different seeds give different bytes.
Bytes pattern(unsigned long count, unsigned int seedValue)
{
    Bytes bytes(count);
    for (unsigned long i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + seedValue * 13 + i / 5) & 0xFF);
    return bytes;
}

// ---------------------------------------------------------------------------
// Core

void strings()
{
    // Covers an ordinary word, the empty string and a string with commas, including two in a row.
    const char* texts[] = { "hello", "", "a,b,,c" };
    // Mode 0 writes the binary form and mode 1 the text form, saved as the "binary" and "text"
    // seeds.
    for (int mode = 0; mode < 2; ++mode) {
        KaStream out;
        out.setMode(mode ? KaStream::Text : KaStream::Binary);
        for (const char* text : texts)
            KaString::serialize(out, KaString(text));
        // Given an explicit length of 3 so the string spans the NUL byte. This seeds the case of a
        // length that runs past an embedded zero.
        KaString withNul("x\0y", 3);
        KaString::serialize(out, withNul);
        seed("KaStringFuzz", mode ? "text" : "binary", out);
    }
}

void streams()
{
    // One pass per stream mode, producing the same values in binary and in text.
    for (int mode = 0; mode < 2; ++mode) {
        KaStream out;
        out.setMode(mode ? KaStream::Text : KaStream::Binary);
        // The first byte is the mode value itself, 0 or 1.
        out.write(static_cast<unsigned char>(mode));
        // One value of each scalar type the stream writes: unsigned and signed bytes, a bool,
        // shorts, ints, 64-bit integers, a float and a double. Several sit near their type's
        // limits, such as 65000 and -1234567890123.
        out.write(static_cast<unsigned char>(200));
        out.write(true);
        out.write(static_cast<unsigned short>(65000));
        out.write(static_cast<short>(-1234));
        out.write(12345678u);
        out.write(-7654321);
        out.write(1234567890123ull);
        out.write(-1234567890123ll);
        out.write(1.5f);
        out.write(-2.25);
        // Raw text with a leading space, a CRLF pair, a comma, a semicolon and a final newline, so
        // the reader's word and line splitting has separators of each kind to work on.
        out << " word line\r\nnext,word;x\n";
        // The program, read backwards from the end: one step of each kind.
        for (int step = 19; step >= 0; --step)
            out.write(static_cast<unsigned char>(step));
        // The steps 19 down to 0 above end the stream, so a reader that starts at the last byte
        // meets 0, 1, 2, and so on.
        seed("KaStreamFuzz", mode ? "text" : "binary", out);
    }
}

void packages()
{
    // One package member: its stored path and its content.
    struct Entry {
        const char* path;
        Bytes bytes;
    };
    // Three members: two share the "scenes" prefix, one is a level deeper, and the contents have
    // the lengths 4, 40 and 9.
    const Entry entries[] = {
        { "scenes/a.xml", Bytes{ '<', 'a', '/', '>' } },
        { "scenes/sub/b.bin", pattern(40, 1) },
        { "music/c.ogg", pattern(9, 2) },
    };
    // Header and table first, then the entries at their offsets.
    unsigned long tableSize = 5;
    // Worked example: 5 + (12+12) + (12+16) + (12+11) = 80. The 5 is the version byte plus the
    // count word, and 12 per entry is added to its path's characters. The offsets are right only
    // while the stream writes exactly those widths.
    for (const Entry& e : entries)
        tableSize += 12 + std::strlen(e.path);
    KaStream out;
    // Header: version byte 1, then the entry count of 3, derived from the array size.
    out.write(static_cast<unsigned char>(1));
    out.write(static_cast<unsigned int>(sizeof entries / sizeof entries[0]));
    // The first entry's data begins right after the table, at 80. Each offset then grows by the
    // previous entry's size, giving 80, 84 and 124.
    unsigned long offset = tableSize;
    for (const Entry& e : entries) {
        KaString::serialize(out, KaString(e.path));
        out.write(static_cast<unsigned int>(offset));
        out.write(static_cast<unsigned int>(e.bytes.size()));
        offset += e.bytes.size();
    }
    // Contents follow the table in the table's order, so each lands at the offset recorded for it.
    for (const Entry& e : entries)
        out.writeData(e.bytes.data(), e.bytes.size());
    seed("KaPackageFuzz", "three-entries", out);
}

void zlibBlocks()
{
    // A short, repetitive text, so the packed data uses back-references. The 300-byte pattern
    // gives a longer block.
    seed("KaZLibStreamFuzz", "text", zlibBlock(Bytes{ 'h', 'e', 'l', 'l', 'o', ' ', 'h', 'e', 'l', 'l', 'o' }));
    seed("KaZLibStreamFuzz", "pattern", zlibBlock(pattern(300, 3)));
}

// ---------------------------------------------------------------------------
// World

void palettes()
{
    // Three palette sizes. Each file is the size as an unsigned int, followed by that many bytes.
    const unsigned int sizes[] = { 512, 768, 1024 };
    for (unsigned int size : sizes) {
        KaStream out;
        out.write(size);
        // The pattern is seeded with the size, so the three files differ in content as well as in
        // length.
        const Bytes entries = pattern(size, size);
        out.writeData(entries.data(), entries.size());
        seed("KaPaletteFuzz", "binary-" + std::to_string(size), out);
    }
    // The same layout written by a text-mode stream, so the size word goes through the text
    // writer.
    KaStream text;
    text.setMode(KaStream::Text);
    text.write(768u);
    const Bytes entries = pattern(768, 5);
    text.writeData(entries.data(), entries.size());
    seed("KaPaletteFuzz", "text-768", text);
}

void writePlacement(KaStream& out)
{
    // Position (1,2,3), the quaternion (0,0,0,1) and a scale of ones, written in that order. The
    // camera and zone file seeds repeat this same three-part prefix.
    KaVector3f32::serialize(out, KaVector3f32(1.0f, 2.0f, 3.0f));
    KaQuaternion::serialize(out, KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
    KaVector3f32::serialize(out, KaVector3f32(1.0f, 1.0f, 1.0f));
}

void writePoints(KaStream& out, unsigned int count)
{
    // A count, then count vectors. Point i is (i, 0.5i, i*i mod 7); for example i=3 gives (3, 1.5,
    // 2).
    out.write(count);
    for (unsigned int i = 0; i < count; ++i)
        KaVector3f32::serialize(out, KaVector3f32(static_cast<float>(i), 0.5f * i, static_cast<float>(i * i % 7)));
}

void curves()
{
    // The named form is a name string, the placement, a float of 12.5 and then five points. It is
    // written in both stream modes.
    for (int mode = 0; mode < 2; ++mode) {
        KaStream named;
        named.setMode(mode ? KaStream::Text : KaStream::Binary);
        KaString::serialize(named, KaString("path01"));
        writePlacement(named);
        named.write(12.5f);
        writePoints(named, 5);
        seed("KaBezierCurveFuzz", mode ? "named-text" : "named", named);
    }
    // The form without a name: the placement and four points only, written in the default mode.
    KaStream bin;
    writePlacement(bin);
    writePoints(bin, 4);
    seed("KaBezierCurveFuzz", "bin", bin);
}

// ---------------------------------------------------------------------------
// Images

KaImage* picture(unsigned int width, unsigned int height, KaImageFormat format)
{
    // Returns a new image that the caller takes over. Every caller here wraps it in a
    // KaIntrusivePtr at once.
    KaImage* image = new KaImage();
    // An empty palette pointer, so the image gets no palette in any of the formats used.
    KaIntrusivePtr<KaPalette> noPalette;
    image->create(width, height, noPalette, format);
    // Fills the whole pixel buffer with a pattern seeded with width*3+height. For example, a 4x3
    // image uses 15, so images of different sizes get different bytes.
    const Bytes bytes = pattern(image->bufferSize(), width * 3 + height);
    // If create left no buffer, the pixels are not copied, but the image is still returned and
    // serialised.
    if (image->buffer())
        std::memcpy(image->buffer(), bytes.data(), bytes.size());
    return image;
}

void serialisedImages()
{
    struct Case {
        unsigned int width, height;
        KaImageFormat format;
    };
    // Five formats, including the block-compressed PVRTC4 and the 16-bit RGB565, at sizes that are
    // not multiples of each other.
    const Case cases[] = { { 4, 3, RGB888 }, { 3, 2, RGBA8888 }, { 5, 1, GREY8 }, { 8, 8, PVRTC4_RGBA }, { 2, 2, RGB565 } };
    for (const Case& c : cases) {
        KaIntrusivePtr<KaImage> image(picture(c.width, c.height, c.format));
        KaStream out;
        image->serialize(out);
        // The seed is named after the format's enum value as an integer, so each case gets its own
        // file.
        seed("KaImageFuzz", "format-" + std::to_string(static_cast<int>(c.format)), out);
    }
}

Bytes enginePng(unsigned int width, unsigned int height, KaImageFormat format)
{
    KaIntrusivePtr<KaImage> image(picture(width, height, format));
    KaPng png;
    KaStream out;
    // A failed save is reported, and whatever the stream holds, possibly nothing, is still
    // returned and seeded.
    if (!png.save(*image, out))
        fail("KaPng::save");
    return bytesOf(out);
}

void pngWrite(png_structp png, png_bytep data, size_t length)
{
    // libpng hands back the pointer given to png_set_write_fn, here the output vector, and each
    // call appends its chunk of the file.
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing to flush: the whole file is collected in memory.
void pngFlush(png_structp) { }

// What the engine does not write itself: interlaced and palette files.
Bytes libpngFile(unsigned int width, unsigned int height, int colourType, int interlace)
{
    Bytes out;
    // No error handlers are given, so libpng reports errors by jumping back to the setjmp point
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng returns here through longjmp when any later call fails. The structures are then
    // freed, and an empty seed is returned after the failure is counted.
    if (setjmp(png_jmpbuf(png))) {
        fail("libpng write");
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    // The file is gathered into out through pngWrite instead of being written to a FILE.
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    // Eight bits per sample in every case; the colour type and interlacing come from the caller.
    png_set_IHDR(png, info, width, height, 8, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    // Four entries, written only for palette images, whose pixel indices below stay within 0 to 3.
    png_color palette[4] = { { 0, 0, 0 }, { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    // Samples per pixel: 3 for RGB, 4 for RGBA, and 1 otherwise, which covers the palette case
    // used here.
    const unsigned int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1;
    Bytes row(width * channels);
    // With Adam7, png_set_interlace_handling returns the pass count, 7, and every row is written
    // once per pass. libpng picks out the pixels each pass needs.
    const int passes = interlace == PNG_INTERLACE_ADAM7 ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (unsigned int y = 0; y < height; ++y) {
            for (unsigned int x = 0; x < row.size(); ++x)
                row[x] = static_cast<unsigned char>(colourType == PNG_COLOR_TYPE_PALETTE ? (x + y) % 4 : x * 9 + y);
            png_write_row(png, row.data());
        }
    }
    // Writes the closing chunks. Passing no info struct adds nothing after the image data.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

void pngs()
{
    // The engine's own writer covers RGB, RGBA and grey. libpng covers interlaced and palette
    // files.
    seed("KaPngFuzz", "rgb", enginePng(5, 4, RGB888));
    seed("KaPngFuzz", "rgba", enginePng(3, 6, RGBA8888));
    seed("KaPngFuzz", "grey", enginePng(4, 4, GREY8));
    seed("KaPngFuzz", "interlaced", libpngFile(6, 5, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7));
    seed("KaPngFuzz", "palette", libpngFile(4, 3, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE));
}

Bytes jpegFile(unsigned int width, unsigned int height, int components, bool progressive, int restart)
{
    // Width times height times components bytes, computed in size_t so the product does not wrap
    // at unsigned int width.
    Bytes pixels(static_cast<size_t>(width) * height * components);
    const size_t rowBytes = static_cast<size_t>(width) * components;
    // Each byte depends on its column byte and its row. For a 17-wide RGB picture rowBytes is 51,
    // so byte 52 (row 1, column byte 1) is 11+5=16.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i % rowBytes) * 11 + (i / rowBytes) * 5);
    KaJpegOptions options;
    options.quality = 75;
    options.progressive = progressive;
    options.restartInterval = static_cast<unsigned int>(restart);
    // The fixture's encoder returns an empty string when it fails. That is reported, and an empty
    // seed is still written.
    const std::string file = KaEncodeJpeg(pixels.data(), width, height, components, options);
    if (file.empty())
        fail("jpeg");
    return Bytes(file.begin(), file.end());
}

void jpegs()
{
    // The plain seeds cover baseline colour, grey, progressive, and a restart interval of 1. The
    // last two are the zlib-wrapped form that uses packedBlock.
    seed("KaJpegFuzz", "rgb", jpegFile(17, 9, 3, false, 0));
    seed("KaJpegFuzz", "grey", jpegFile(8, 8, 1, false, 0));
    seed("KaJpegFuzz", "progressive", jpegFile(16, 12, 3, true, 0));
    seed("KaJpegFuzz", "restart", jpegFile(24, 16, 3, false, 1));
    seed("KaJpegZLibFuzz", "rgb", packedBlock(jpegFile(17, 9, 3, false, 0)));
    seed("KaJpegZLibFuzz", "progressive-grey", packedBlock(jpegFile(9, 7, 1, true, 0)));
}

// A PVR version 2 file: 52-byte header and the blocks.
Bytes pvr2(unsigned int width, unsigned int height, unsigned int pixelType, unsigned int alpha, bool border)
{
    KaStream out;
    // 2 bits per pixel for pixel type 0x18 and 4 bits for any other type.
    const unsigned int bits = pixelType == 0x18 ? 2 : 4;
    // Worked example: 8x8 at 4 bits gives 32 bytes, and 16x8 at 2 bits also gives 32.
    const unsigned int data = width * height * bits / 8;
    // Thirteen unsigned words make the 52-byte header. The first word repeats that size, followed
    // by height, width, the mipmap count, the flags, the data size and the bits per pixel.
    out.write(52u);
    out.write(height);
    out.write(width);
    out.write(0u); // mipmaps
    // The border option sets bit 0x800 on top of the pixel type.
    out.write(pixelType | (border ? 0x800u : 0u));
    out.write(data);
    out.write(bits);
    out.write(0u);
    out.write(0u);
    out.write(0u);
    out.write(alpha);
    out.write(0x21525650u); // "PVR!"
    out.write(1u);
    // The block data is pattern bytes of the size given in the header, seeded with the pixel type.
    const Bytes blocks = pattern(data, pixelType);
    out.writeData(blocks.data(), blocks.size());
    return bytesOf(out);
}

// A PVR version 3 file: header, metadata, top level.
Bytes pvr3(unsigned int width, unsigned int height, unsigned int pixelFormat, unsigned int metadata)
{
    KaStream out;
    // 2 bits per pixel for formats 0 and 1, and 4 bits otherwise.
    const unsigned int bits = pixelFormat < 2 ? 2 : 4;
    // Fixed first word of the version 3 header, followed by the flags.
    out.write(0x03525650u);
    out.write(0u); // flags
    // The pixel format takes 64 bits, unlike the other header fields, which are 32-bit words.
    out.write(static_cast<unsigned long long>(pixelFormat));
    out.write(0u); // colour space
    out.write(0u); // channel type
    out.write(height);
    out.write(width);
    out.write(1u); // depth
    out.write(1u); // surfaces
    out.write(1u); // faces
    out.write(1u); // mipmaps
    // The metadata length, then that many pattern bytes, then the top-level data.
    out.write(metadata);
    const Bytes meta = pattern(metadata, 9);
    out.writeData(meta.data(), meta.size());
    // Worked example: 8x8 with format 3 gives 32 bytes, and 8x4 with format 6 gives 16.
    const Bytes blocks = pattern(width * height * bits / 8, pixelFormat);
    out.writeData(blocks.data(), blocks.size());
    return bytesOf(out);
}

void pvrs()
{
    // Version 2 files are seeded inside packedBlock, and version 3 files both plain and inside
    // zlibBlock, each target getting the wrapping it reads.
    seed("KaPvrFuzz", "pvrtc4-alpha", packedBlock(pvr2(8, 8, 0x19, 1, false)));
    seed("KaPvrFuzz", "pvrtc2-border", packedBlock(pvr2(16, 8, 0x18, 0, true)));
    seed("KaPVR3Fuzz", "pvrtc4", pvr3(8, 8, 3, 0));
    seed("KaPVR3Fuzz", "etc1-metadata", pvr3(8, 4, 6, 12));
    seed("KaPVR3Fuzz", "pvrtc2", pvr3(16, 8, 0, 0));
    seed("KaPVR3ZLibFuzz", "pvrtc4", zlibBlock(pvr3(8, 8, 2, 0)));
    seed("KaPVR3ZLibFuzz", "etc1-metadata", zlibBlock(pvr3(4, 4, 6, 8)));
}

Bytes bmp(int width, int height, unsigned int bits, unsigned int headerSize)
{
    // A palette only for 8 bits or fewer, with 1<<bits entries: 256 at 8 bits and 16 at 4 bits.
    const unsigned int paletteEntries = bits <= 8 ? 1u << bits : 0;
    // The 12-byte core header uses 3-byte palette entries; the larger headers use 4-byte entries.
    const unsigned int entryBytes = headerSize == 12 ? 3 : 4;
    // Rows are padded to a multiple of 4 bytes. For width 5 at 24 bits this is (120+31)/32*4 = 16,
    // and for width 7 at 8 bits it is 8.
    const unsigned int rowBytes = (bits * std::abs(width) + 31) / 32 * 4;
    // The 14-byte file header, the info header, then the palette. This gives 54 for 24-bit files,
    // 1078 for 8-bit files with a 40-byte header, and 794 with the 12-byte core header.
    const unsigned int dataOffset = 14 + headerSize + paletteEntries * entryBytes;
    // abs(height) because a negative height still counts rows. For example, 5x3 at 24 bits gives
    // 54 + 16*3 = 102.
    const unsigned int fileSize = dataOffset + rowBytes * std::abs(height);
    KaStream out;
    // File header: "BM", the file size, a zero reserved word, and the offset of the pixel data.
    out.writeData("BM", 2);
    out.write(fileSize);
    out.write(0u);
    out.write(dataOffset);
    out.write(headerSize);
    // The core header stores width, height, planes and bit count as 16-bit fields.
    if (headerSize == 12) {
        out.write(static_cast<unsigned short>(width));
        out.write(static_cast<unsigned short>(height));
        out.write(static_cast<unsigned short>(1));
        out.write(static_cast<unsigned short>(bits));
    } else {
        // The 40-byte and larger headers keep the signed height, so a negative value marks rows
        // stored top-down.
        out.write(width);
        out.write(height);
        out.write(static_cast<unsigned short>(1));
        out.write(static_cast<unsigned short>(bits));
        out.write(0u); // compression
        // The image size, then the two resolution fields, the colour count and a zero
        // important-colour count.
        out.write(rowBytes * std::abs(height));
        out.write(2835u);
        out.write(2835u);
        out.write(paletteEntries);
        out.write(0u);
        // Zero padding for headers larger than 40 bytes: 68 bytes for the 108-byte header.
        const Bytes rest = Bytes(headerSize - 40, 0);
        out.writeData(rest.data(), rest.size());
    }
    // Palette bytes seeded with 4; for the 24-bit, 32-bit and 16-bit files this is empty.
    const Bytes palette = pattern(paletteEntries * entryBytes, 4);
    out.writeData(palette.data(), palette.size());
    // Pixel bytes cover the padded rows exactly and are seeded with the bit depth.
    const Bytes pixels = pattern(rowBytes * std::abs(height), bits);
    out.writeData(pixels.data(), pixels.size());
    return bytesOf(out);
}

void bmps()
{
    seed("KaBmpFuzz", "rgb24", bmp(5, 3, 24, 40));
    seed("KaBmpFuzz", "rgba32-topdown", bmp(3, -4, 32, 40));
    seed("KaBmpFuzz", "rgb16-v4", bmp(4, 2, 16, 108));
    seed("KaBmpFuzz", "palette8", bmp(7, 3, 8, 40));
    seed("KaBmpFuzz", "palette8-core", bmp(6, 2, 8, 12));
    seed("KaBmpFuzz", "palette4", bmp(6, 2, 4, 40));
}

Bytes tga(unsigned int width, unsigned int height, unsigned int bits, bool colourMapped, bool topOrigin)
{
    KaStream out;
    const char id[] = "seed";
    // TGA header: the id length, the colour map type, the image type (1 for colour-mapped, 2 for
    // true colour), the colour map's first index, length and entry size, the origin, the size, the
    // depth, and the descriptor, where 0x20 marks a top-left origin.
    out.write(static_cast<unsigned char>(sizeof id - 1));
    out.write(static_cast<unsigned char>(colourMapped ? 1 : 0));
    out.write(static_cast<unsigned char>(colourMapped ? 1 : 2));
    out.write(static_cast<unsigned short>(0));
    out.write(static_cast<unsigned short>(colourMapped ? 16 : 0));
    out.write(static_cast<unsigned char>(colourMapped ? 24 : 0));
    out.write(static_cast<unsigned short>(0));
    out.write(static_cast<unsigned short>(0));
    out.write(static_cast<unsigned short>(width));
    out.write(static_cast<unsigned short>(height));
    out.write(static_cast<unsigned char>(bits));
    out.write(static_cast<unsigned char>(topOrigin ? 0x20 : 0));
    out.writeData(id, sizeof id - 1);
    // For colour-mapped files, sixteen 24-bit entries follow the id text.
    if (colourMapped) {
        const Bytes map = pattern(16 * 3, 6);
        out.writeData(map.data(), map.size());
    }
    // Unpadded pixel bytes. For example, 4x2 at 16 bits gives 16 bytes, and the mapped 6x3 at 8
    // bits gives 18.
    const Bytes pixels = pattern(width * height * bits / 8, bits);
    out.writeData(pixels.data(), pixels.size());
    return bytesOf(out);
}

void tgas()
{
    seed("KaTgaFuzz", "rgb24", tga(5, 3, 24, false, false));
    seed("KaTgaFuzz", "rgba32-top", tga(3, 4, 32, false, true));
    seed("KaTgaFuzz", "rgb16", tga(4, 2, 16, false, false));
    seed("KaTgaFuzz", "mapped8", tga(6, 3, 8, true, false));
}

// ---------------------------------------------------------------------------
// Sound

Bytes wav(unsigned short channels, unsigned int rate, unsigned short bits, unsigned int frames, bool extraChunk)
{
    // Worked example: two 16-bit channels give 4-byte frames, so 300 frames make 1200 data bytes.
    // Six 24-bit channels give 18-byte frames, so 40 frames make 720.
    const unsigned int frameBytes = channels * bits / 8;
    const unsigned int dataBytes = frames * frameBytes;
    KaStream out;
    out.writeData("RIFF", 4);
    // The RIFF size is 36 for the "WAVE" tag plus the fmt and data chunk headers, plus the data.
    // The extra chunk adds 14: an 8-byte header, 5 bytes of payload and 1 pad byte.
    out.write(36u + dataBytes + (extraChunk ? 14u : 0u));
    out.writeData("WAVE", 4);
    if (extraChunk) {
        // An odd-sized chunk the reader must skip with its pad byte.
        out.writeData("LIST", 4);
        // The declared size is 5, but 6 bytes follow, the sixth being the pad byte that keeps the
        // next chunk on an even offset.
        out.write(5u);
        out.writeData("INFOx\0", 6);
    }
    out.writeData("fmt ", 4);
    // A 16-byte fmt chunk of format 1, followed by the channels, the rate, the byte rate (rate
    // times frame bytes), the block align and the bits per sample.
    out.write(16u);
    out.write(static_cast<unsigned short>(1));
    out.write(channels);
    out.write(rate);
    out.write(rate * frameBytes);
    out.write(static_cast<unsigned short>(frameBytes));
    out.write(bits);
    out.writeData("data", 4);
    // The data chunk's size. For the 501-frame mono 8-bit seed this is odd.
    out.write(dataBytes);
    const Bytes samples = pattern(dataBytes, channels);
    out.writeData(samples.data(), samples.size());
    return bytesOf(out);
}

void wavs()
{
    seed("KaWavFuzz", "stereo16", wav(2, 8000, 16, 300, false));
    seed("KaWavFuzz", "mono8-list", wav(1, 4000, 8, 501, true));
    seed("KaWavFuzz", "six24", wav(6, 2000, 24, 40, false));
}

// Flushes the pages the stream has ready into out.
void drainPages(ogg_stream_state& stream, Bytes& out, bool flush)
{
    ogg_page page;
    // flush forces out every pending packet, even on a short page, while pageout returns only
    // pages libogg considers full. The loop ends when no page is ready.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        // A page is its header followed by its body. Both are appended, so out is a plain Ogg
        // stream.
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    }
}

Bytes vorbis(int channels, long rate, unsigned int frames)
{
    Bytes out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Quality 0.0 in VBR mode. If the encoder rejects the channel count or rate, an empty seed is
    // returned after the info struct is cleared.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.0f) != 0) {
        fail("vorbis_encode_init_vbr");
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    // One comment tag, so the comment header is not empty.
    vorbis_comment_add_tag(&comment, "TITLE", "seed");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Every seed stream uses the fixed serial number 77.
    ogg_stream_init(&stream, 77);
    ogg_packet header, commentPacket, codebooks;
    // The identification, comment and codebook packets go into the stream before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    // Flushing here pushes the three headers out before any audio packet is added, so no audio
    // shares their pages.
    drainPages(stream, out, true);

    // Audio is fed in slices of at most 256 frames.
    const unsigned int slice = 256;
    for (unsigned int done = 0; done <= frames; done += slice) {
        // The slice size, or what remains of the frames for the last slice. For 600 frames the
        // counts are 256, 256 and 88; a count of 0 is used once done reaches frames.
        const unsigned int count = done < frames ? (frames - done < slice ? frames - done : slice) : 0;
        if (count) {
            // One buffer per channel. Channel c gets a sine whose frequency grows with c+1, so
            // every channel carries different samples.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (int c = 0; c < channels; ++c)
                for (unsigned int i = 0; i < count; ++i)
                    buffer[c][i] = 0.3f * std::sin(0.05f * (done + i) * (c + 1));
        }
        // Tells the encoder how many frames were filled. A count of 0 tells it that no more audio
        // follows.
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        // Each block the encoder can form is analysed, passed through bitrate management, and
        // every packet it releases is paged out as it comes.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                drainPages(stream, out, false);
            }
        }
        if (!count)
            break;
    }
    // A final flush writes the last, possibly partial, page.
    drainPages(stream, out, true);
    // Teardown in reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

void oggs()
{
    // Mono and six-channel streams at 8000 Hz, with 1500 and 600 frames.
    seed("KaOggFuzz", "mono", vorbis(1, 8000, 1500));
    seed("KaOggFuzz", "six", vorbis(6, 8000, 600));
}

// ---------------------------------------------------------------------------
// XML

void xml()
{
    // An options file with a declaration, a save with entities, a comment and a CDATA section, and
    // a short document with a multi-byte attribute value.
    const char* documents[] = {
        "<?xml version=\"1.0\" ?>\n<Options music=\"0.5\" sfx=\"1\">\n  <Language value=\"fr\" />\n</Options>\n",
        ("<Save slot=\"0\"><Scene name=\"hall\"><Item id=\"k&amp;y\">text &lt;here&gt;</Item></Scene>"
         "<!-- note --><![CDATA[raw <data>]]></Save>"),
        "\xEF\xBB\xBF<r a='\xC3\xA9t\xC3\xA9'/>",
    };
    int n = 0;
    for (const char* document : documents) {
        // The text without its terminating NUL. The same bytes seed both the XML loader and the
        // backup target.
        const Bytes bytes(document, document + std::strlen(document));
        seed("KaXMLLoadFuzz", "doc" + std::to_string(n), bytes);
        seed("KaBackupFuzz", "doc" + std::to_string(n), bytes);
        ++n;
    }
}

// GUI descriptions of every element kind, checked and written by TinyXML as
// the engine writes its XML.
void xmlGuis()
{
    const char* descriptions[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<gui><group name=\"menu\"><value name=\"title\" value=\"Hello\"/><value value=\"unnamed\"/>"
        "<Group NAME=\"sub\"><VALUE Name=\"deep\" Value=\"&lt;b&gt;x&lt;/b&gt;\"/></Group></group>"
        "<platform type=\"iPhone\"><value name=\"phone\" value=\"1\"/></platform>"
        "<platform type=\"PC\"><value name=\"pc\" value=\"1\"/></platform>"
        "<platform><group/></platform></gui>",

        "<gui><button name=\"b\" enable=\"0\" visible=\"1\"><position x=\"10\" y=\"20\" z=\"-1\"/>"
        "<size x=\"30\" y=\"40\"/><rotate value=\"90\"/><opacity value=\"0.5\"/><scale x=\"2\" y=\"2\" z=\"1\"/>"
        "<rect x=\"1\" y=\"1\"/></button><value name=\"v\" value=\"x\"/><position x=\"1\" y=\"1\"/>"
        "<img name=\"pic\" file=\"missing.png\"/><size x=\"9\" y=\"9\"/></gui>",

        "<gui><sprite name=\"pic\" file=\"./pic.png\"><position x=\"1\" y=\"2\"/><rotate value=\"30\"/></sprite>"
        "<sprite_button name=\"picb\" up_file=\"./pic.png\" disable_file=\"./pic.png\" enable=\"0\"/>"
        "<Sprite NAME=\"s\" file=\"./missing.png\" visible=\"1\"><scaleCenter x=\"0.5\" y=\"0.5\" z=\"0\"/>"
        "<position x=\"5\" y=\"5\"/></Sprite>"
        "<sprite_button name=\"sb\" up_file=\"./up.png\" down_file=\"./down.png\" disable_file=\"./off.png\""
        " enable=\"0\" text=\"t\" visible=\"1\"><leftMargin value=\"2\"/><rightMargin value=\"2\"/>"
        "<bottomMargin value=\"1\"/><topMargin value=\"1\"/><scaleCenter x=\"1\"/><margin x=\"3\" y=\"4\"/>"
        "</sprite_button><sprite_button2 name=\"sb2\" up_file=\"./up.png\"/><size x=\"50\" y=\"20\"/>"
        "<check_box name=\"c\" active_file=\"a.png\" unactive_file=\"u.png\" disable_active_file=\"da.png\""
        " disable_unactive_file=\"du.png\" visible=\"1\" mode=\"radio\"><margin x=\"1\" y=\"1\"/></check_box>"
        "</gui>",

        "<gui><group name=\"sounds\"><music name=\"m\" file=\"sounds/theme.ogg\" repeat=\"0\"/>"
        "<sfx name=\"s\" file=\"sounds/click.wav\" repeat=\"1\"/>"
        "<kasoundplayer name=\"p\" audio_file=\"sounds/tune.ogg\" x=\"1\" y=\"2\" z=\"3\">"
        "<PlayButton up_file=\"./play.png\"/><StopButton up_file=\"./stop.png\"/></kasoundplayer></group>"
        "<movement2 name=\"m2\"><Duration>500</Duration><PositionX><StartValue>0</StartValue>"
        "<EndValue>10</EndValue><Interpolation>0 0.5 1</Interpolation></PositionX>"
        "<Opacity><StartValue>1</StartValue><EndValue>0</EndValue></Opacity></movement2>"
        "<movement3 name=\"m3\"><Duration>250</Duration><RotationZ><EndValue>90</EndValue></RotationZ>"
        "<ScaleXY><EndValue>2</EndValue></ScaleXY></movement3></gui>",

        "<gui><kavideoplayer name=\"v\" video_file=\"videos/intro.ogv\" audio_file=\"videos/intro.ogg\">"
        "<position x=\"10\" y=\"10\"/><size x=\"64\" y=\"48\"/></kavideoplayer>"
        "<videoplayerbutton file=\"./close.png\" x=\"10\" y=\"20\"/></gui>",
    };
    int n = 0;
    for (const char* description : descriptions) {
        TiXmlDocument document;
        // Each description is parsed, then printed back out by TinyXML, so the seed is TinyXML's
        // output rather than the literal text.
        document.Parse(description);
        // A description that fails to parse is reported and skipped. n is not advanced, so the
        // written seed names stay consecutive.
        if (document.Error()) {
            fail(std::string("GUI seed ") + std::to_string(n) + ": " + document.ErrorDesc());
            continue;
        }
        TiXmlPrinter printer;
        document.Accept(&printer);
        const std::string text = printer.CStr();
        // Seeds are named gui0, gui1, and so on, in the order the descriptions parse.
        seed("KaXMLGUIFuzz", "gui" + std::to_string(n), Bytes(text.begin(), text.end()));
        ++n;
    }
}

// Saved Lua globals as the game's save writes them, inside their "Save"
// document and alone.
void contextLua()
{
    // The first script covers integers, floats, an exponent, a large negative power, booleans and
    // a string full of markup characters and quotes. The second covers infinity and negative zero.
    const char* scripts[] = {
        "score = 12 ; ratio = 0.1234567 ; tiny = 1e-7 ; big = -2^53 ; done = true ; lost = false"
        " ; note = '<b>\\'quoted\\' & \"marked\"</b>'",
        "name = 'hall' ; inf = math.huge ; nz = -0.0",
    };
    int n = 0;
    for (const char* script : scripts) {
        // A fresh context for each script, so no globals carry over from one seed to the next.
        KaLuaContext context;
        lua_State* state = context.luaState();
        // Runs the script. On failure the error message is on top of the Lua stack and the script
        // is skipped.
        if (luaL_dostring(state, script) != LUA_OK) {
            fail(std::string("lua: ") + lua_tostring(state, -1));
            continue;
        }
        TiXmlElement saved("ContextLua");
        // The context writes its globals as children of this element.
        context.save(saved);
        TiXmlDocument document;
        // The full form: a declaration and a "Save" root holding the saved element.
        document.InsertEndChild(TiXmlDeclaration("1.0", "UTF-8", ""));
        TiXmlElement root("Save");
        root.InsertEndChild(saved);
        document.InsertEndChild(root);
        TiXmlPrinter printer;
        document.Accept(&printer);
        const std::string text = printer.CStr();
        seed("KaLuaContextFuzz", "save" + std::to_string(n), Bytes(text.begin(), text.end()));
        // The same element printed alone, without a declaration or root, as a second seed.
        TiXmlPrinter alone;
        saved.Accept(&alone);
        const std::string element = alone.CStr();
        seed("KaLuaContextFuzz", "element" + std::to_string(n), Bytes(element.begin(), element.end()));
        ++n;
    }
    // A hand-written element: globals named after the library function "print", the "string" table
    // and the "OnClick" handler, a number out of double range, "nan", a repeated name with no
    // value, and a Boolean with no name.
    const char* forged = "<ContextLua><String name=\"print\" value=\"x\"/><Number name=\"string\" value=\"1\"/>"
                         "<Boolean name=\"OnClick\" value=\"1\"/><Number name=\"score\" value=\"1e400\"/>"
                         "<Number name=\"x\" value=\"nan\"/><String name=\"score\"/><Boolean value=\"1\"/></ContextLua>";
    seed("KaLuaContextFuzz", "forged", Bytes(forged, forged + std::strlen(forged)));
}

// Saved games as the game writes them: its own elements by its writer, the
// inventory, phone and dialog elements in their owners' shapes, the globals
// by the Lua context; and a few an older program or a hand left.
void saveDocuments()
{
    // One saved game: its Lua globals, zone and scene, up to three inventory objects (null leaves
    // a slot empty), up to two phone numbers (null means none), and whether it is the "jog"
    // variant.
    struct Game {
        const char* script;
        const char* zone;
        const char* scene;
        const char* objects[3];
        const char* numbers[2];
        bool jog;
    };
    // Three games: a rich one with a film and the jog mode, a bare one with empty slots and no
    // numbers, and one with full slots that include the only "Logbook".
    const Game games[] = {
        { "metAnsel = true ; gameStarted = true ; tide = 21.40 ; note = 'high <water> & \"wind\"'", "01", "01020",
            { "Lantern", "TideTable", nullptr }, { "5550142", "5550178" }, true },
        { "gameStarted = true", "01", "01010", { nullptr, nullptr, nullptr }, { nullptr, nullptr }, false },
        { "gameStarted = true", "01", "01020", { "Logbook", "BrassKey", "TideTable" }, { "5550142", nullptr }, false },
    };
    int n = 0;
    for (const Game& game : games) {
        KaLuaContext context;
        // A script that fails to run is reported, and its game is skipped without advancing n.
        if (luaL_dostring(context.luaState(), game.script) != LUA_OK) {
            fail(std::string("lua: ") + lua_tostring(context.luaState(), -1));
            continue;
        }
        TiXmlDocument document;
        // Heap nodes given to LinkEndChild are owned by the document from then on, so none of them
        // is deleted here.
        document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        TiXmlElement* save = new TiXmlElement("Save");
        document.LinkEndChild(save);
        // The version goes first in the Save element, before the other elements.
        SaveDocument::writeVersion(*save);
        TiXmlElement* inventory = new TiXmlElement("Inventory");
        TiXmlElement* page = new TiXmlElement("Page");
        // One Slot per object entry, three in all. An empty entry still adds an empty Slot.
        for (const char* id : game.objects) {
            TiXmlElement* slot = new TiXmlElement("Slot");
            if (id) {
                TiXmlElement* object = new TiXmlElement("Object");
                object->SetAttribute("id", id);
                slot->LinkEndChild(object);
            }
            page->LinkEndChild(slot);
        }
        inventory->LinkEndChild(page);
        save->LinkEndChild(inventory);
        TiXmlElement* phone = new TiXmlElement("Cellphone");
        // Null numbers are skipped, so the Cellphone element may have no children.
        for (const char* number : game.numbers) {
            if (!number)
                continue;
            TiXmlElement* entry = new TiXmlElement("Number");
            entry->SetAttribute("num", number);
            phone->LinkEndChild(entry);
        }
        save->LinkEndChild(phone);
        // The documents browser and the movies played, as the game writes
        // them: pages of slots, and one "Movie<n>" per film seen.
        TiXmlElement* browser = new TiXmlElement("DocumentsBrowser");
        TiXmlElement* documents = new TiXmlElement("Page");
        for (const char* id : game.objects) {
            TiXmlElement* slot = new TiXmlElement("Slot");
            // Only a "Logbook" entry becomes a document in its slot. The other slots stay empty,
            // so only the third game has a document.
            if (id && std::strcmp(id, "Logbook") == 0) {
                TiXmlElement* saved = new TiXmlElement("Document");
                saved->SetAttribute("id", id);
                slot->LinkEndChild(saved);
            }
            documents->LinkEndChild(slot);
        }
        browser->LinkEndChild(documents);
        save->LinkEndChild(browser);
        // Only the jog game records a film played.
        if (game.jog) {
            TiXmlElement* movies = new TiXmlElement("MoviesPlayed");
            TiXmlElement* movie = new TiXmlElement("Movie0");
            movie->SetAttribute("moviePath", "movies/quay.ogv");
            movie->SetAttribute("audioPath", "movies/quay.ogg");
            movies->LinkEndChild(movie);
            save->LinkEndChild(movies);
        }
        // An empty Dialog element.
        save->LinkEndChild(new TiXmlElement("Dialog"));
        TiXmlElement* globals = new TiXmlElement("ContextLua");
        // The context's globals are written into the ContextLua element after running the script
        // above.
        context.save(*globals);
        save->LinkEndChild(globals);
        // Fixed values written by the game's own writer, after the elements above. The zone,
        // scene, run mode and two flags vary with the game.
        SaveDocument values;
        values.zone = game.zone;
        values.scene = game.scene;
        values.difficulty = 1;
        values.playedSeconds = 754.9;
        values.objectsTaken = 2;
        values.objectsTakenBits = 4;
        // 1u << 15, which is 32768.
        values.dialogsTold = 1u << 15;
        values.previousScene = "01010";
        values.music = "sounds/Musics/harbour.ogg";
        values.runMode = game.jog ? "jog" : "walk";
        values.firstInInventory = !game.jog;
        values.tutorialActive = game.jog;
        values.write(*save);
        TiXmlPrinter printer;
        document.Accept(&printer);
        const std::string text = printer.CStr();
        // Each document seeds both the document reader and the restore target under the same name.
        seed("SaveDocumentFuzz", "save" + std::to_string(n), Bytes(text.begin(), text.end()));
        seed("SaveRestoreFuzz", "save" + std::to_string(n), Bytes(text.begin(), text.end()));
        ++n;
    }
    // Hand-written documents: one without a version and with a "run" mode, one with a version, a
    // negative count, large bit values and its own ContextLua.
    const char* older[] = {
        "<?xml version=\"1.0\" ?><Save><WarpName zone=\"01\" scene=\"01010\" /><PlayedTime value=\"12\" />"
        "<RunMode run=\"run\" /><FirstInInventory firstTime=\"0\" /></Save>",
        "<Save><GameVersion major=\"1\" minor=\"0\" /><WarpName scene=\"01020\" /><Difficulty value=\"2\" />"
        "<PlayedTime value=\"3600.5\" /><ObjectsTaken value=\"-1\" bits=\"31\" /><DialogsTold value=\"1048575\" />"
        "<ContextLua><Boolean name=\"b\" value=\"1\" /><Number name=\"BUTTON_VALID\" value=\"2\" />"
        "<String name=\"s\" value=\"\" /></ContextLua></Save>",
    };
    // n continues from the games, so with all three games loaded these are older3 and older4.
    for (const char* text : older) {
        seed("SaveDocumentFuzz", "older" + std::to_string(n), Bytes(text, text + std::strlen(text)));
        seed("SaveRestoreFuzz", "older" + std::to_string(n++), Bytes(text, text + std::strlen(text)));
    }
}

// ---------------------------------------------------------------------------
// The game's own text files, as the sample game ships them, and the files
// the game writes.

Bytes fileBytes(const std::string& path)
{
    Bytes bytes;
    // Reads the whole file in binary. A file that cannot be opened is reported and gives an empty
    // seed.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        fail("can't read " + path);
        return bytes;
    }
    unsigned char chunk[4096];
    size_t count;
    // Reads in 4096-byte chunks until fread returns 0, at end of file or on an error.
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return bytes;
}

// Paths gathered by collectContentFile during the nftw walk, in the order the walk visits them.
std::vector<std::string> gContentFiles;

// nftw callback: keeps regular files only, skipping folders and entries of other types, and
// returns 0 so the walk goes on.
int collectContentFile(const char* path, const struct stat*, int type, struct FTW*)
{
    if (type == FTW_F)
        gContentFiles.push_back(path);
    return 0;
}

// "content/menus/dialog.lua" gives "menus-dialog.lua".
std::string seedName(const std::string& path, const std::string& root)
{
    // Drops the root and the '/' after it, then turns each '/' into '-'. It expects every path to
    // begin with root, which holds for paths nftw reports from that root.
    std::string name = path.substr(root.size() + 1);
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // A suffix test that is false when end is longer than text, instead of computing a negative
    // offset.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void contentFiles()
{
    // KA_SOURCE_DIR is a build-supplied macro; the seeds come from the content folder under it.
    const std::string root = std::string(KA_SOURCE_DIR) + "/content";
    // FTW_PHYS walks symbolic links without following them. Up to 16 folders are kept open at
    // once. A walk that fails is reported and ends the whole step, including the hand-made seeds
    // below.
    if (nftw(root.c_str(), collectContentFile, 16, FTW_PHYS) != 0) {
        fail("can't list " + root);
        return;
    }
    for (const std::string& path : gContentFiles) {
        const std::string name = seedName(path, root);
        // The file name after the last '/', used for the name-based tests below.
        const std::string file = path.substr(path.rfind('/') + 1);
        if (endsWith(path, ".lua")) {
            // Scene scripts run as threads of the game's context; every other
            // Lua file describes a screen (or the Part file's values).
            const bool script = file.compare(0, 5, "Logic") == 0 || file == "logic.lua";
            seed(script ? "KaLuaThreadFuzz" : "KaLuaGUIFuzz", name, fileBytes(path));
            // The start-up reads the splashes' descriptions for their picture.
            if (path.find("/menus/splashes/") != std::string::npos)
                seed("SplashPictureFuzz", name, fileBytes(path));
        } else if (file == "lights.xml") {
            seed("LightsFileFuzz", name, fileBytes(path));
        } else if (file == "ModelsSettings.xml") {
            seed("CharacterSettingsFuzz", name, fileBytes(path));
        } else if (file == "ObjectsSettings.xml") {
            seed("ObjectsSettingsFuzz", name, fileBytes(path));
        } else if ((file.compare(0, 7, "Objects") == 0 || file.compare(0, 9, "Documents") == 0) && endsWith(file, ".xml")) {
            seed("ItemDatabasesFuzz", name, fileBytes(path));
        } else if (endsWith(path, "texts/en.xml") || endsWith(path, "texts/fr.xml") || file.compare(0, 5, "help_") == 0) {
            seed("LocFileFuzz", name, fileBytes(path));
        }
    }

    // A script that waits, and the same script precompiled: refused.
    const char* waiting = "loaded = true\nfunction OnEnter() Wait() done = 1 end\nfunction OnClick(name) return name end\n"
                          "Wait()\nafter = 'resumed'\n";
    // The source text of a script that calls Wait() at load time and inside OnEnter.
    seed("KaLuaThreadFuzz", "waiting.lua", Bytes(waiting, waiting + std::strlen(waiting)));
    // A bare state, separate from any KaLuaContext, used only to compile the script.
    lua_State* state = luaL_newstate();
    // Compiles without running. The compiled chunk is then dumped as bytes, and if compiling
    // fails, no .luac seed is written.
    if (luaL_loadstring(state, waiting) == LUA_OK) {
        Bytes chunk;
        lua_dump(
            state,
            [](lua_State*, const void* data, size_t size, void* out) {
                // lua_dump calls this writer with each piece of the chunk in turn; it appends them
                // to the vector passed as its last argument.
                const unsigned char* bytes = static_cast<const unsigned char*>(data);
                static_cast<Bytes*>(out)->insert(static_cast<Bytes*>(out)->end(), bytes, bytes + size);
                // Returning 0 tells lua_dump that the piece was written, so it goes on.
                return 0;
            },
            &chunk);
        seed("KaLuaThreadFuzz", "waiting.luac", chunk);
    }
    lua_close(state);

    // Localised entries of every kind, an avatar, markup in a value.
    const char* table = "<?xml version=\"1.0\" ?>\n<value name=\"hello\" value=\"Bonjour\" />\n"
                        "<dialog name=\"01010_KA_1\" value=\"Ah, &lt;b&gt;Mira&lt;/b&gt;\" avatar=\"Ansel.png\" />\n"
                        "<text name=\"empty\" value=\"\" />\n<other name=\"skipped\" value=\"x\" />\n"
                        "<value name=\"hello\" value=\"again\" />\n";
    // Covers a plain value, a dialog line with an avatar and escaped markup, an empty value, an
    // element kind the reader may skip, and a repeated name.
    seed("LocFileFuzz", "kinds.xml", Bytes(table, table + std::strlen(table)));

    // The options file as the application writes it.
    const char* options = "<?xml version=\"1.0\" ?>\n<GameVersion major=\"1\" minor=\"0\" />\n"
                          "<DebugResolution x=\"800\" y=\"600\" maximized=\"0\" />\n"
                          "<DebugWindowPosition x=\"10\" y=\"20\" />\n<DebugFullScreen value=\"0\" />\n"
                          "<SFXVolume value=\"0.500000\" />\n<MusicVolume value=\"0.250000\" />\n"
                          "<DialogVolume value=\"0.700000\" />\n<VideoVolume value=\"0.700000\" />\n"
                          "<MusicOn value=\"1\" />\n<SetLigthPlayerCharacter value=\"1\" />\n<ArtworksUnlocked>\n"
                          "    <Movie0 artworkPath=\"ArtworkTideTable\" unlocked=\"1\" />\n"
                          "    <Movie1 artworkPath=\"movies/intro.ogv\" unlocked=\"1\" />\n</ArtworksUnlocked>\n"
                          "<DebugLanguage value=\"fr\" />\n<DebugPlatform value=\"linux\" />\n"
                          "<DebugPart value=\"1\" />\n<AlreadyRated value=\"1\" />\n";
    // A full options file with a nested list of unlocked artworks.
    seed("OptionsFileFuzz", "options.xml", Bytes(options, options + std::strlen(options)));
    const char* first = "<?xml version=\"1.0\" ?>\n<GameVersion major=\"1\" minor=\"0\" />\n"
                        "<SFXVolume value=\"1.000000\" />\n<MusicVolume value=\"1.000000\" />\n"
                        "<DialogVolume value=\"1.000000\" />\n<VideoVolume value=\"1.000000\" />\n"
                        "<SetLigthPlayerCharacter value=\"0\" />\n<ArtworksUnlocked />\n<AlreadyRated value=\"0\" />\n";
    // A first-run file: default volumes, an empty ArtworksUnlocked element, and no debug entries.
    seed("OptionsFileFuzz", "first-run.xml", Bytes(first, first + std::strlen(first)));
}

// The build's version line, with and without its note.
void versionLines()
{
    // Seed names come from each line's length: "2.1" becomes version-3.ver and the empty line
    // version-0.ver. The five lengths differ, so no file overwrites another.
    for (const char* line : { "1.0.3:build 42 of 2026-12-12\n", "2.1", "", ":only a note", "v1 : a : b" })
        seed("VersionFileFuzz", "version-" + std::to_string(std::strlen(line)) + ".ver",
            Bytes(line, line + std::strlen(line)));
}

// The seed writer's own list of mappings as the kernel writes it, and one
// made by hand with every kind of line.
void mappingLists()
{
    Bytes own;
    // The running process's own mapping list. If it cannot be opened, own stays empty and an empty
    // seed is still written.
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, maps)) > 0)
            own.insert(own.end(), buffer, buffer + read);
        std::fclose(maps);
    }
    seed("KaZeroPagesMapsFuzz", "own.maps", own);
    // Lines with and without a path, with the bracketed names, an inaccessible "---p" range, a
    // file-backed range with an offset, and a final range that overlaps an earlier one.
    const char* made = "55ce61764000-55ce62a7e000 rw-p 00000000 00:00 0                          [heap]\n"
                       "7f00a0000000-7f00a0021000 rw-p 00000000 00:00 0 \n"
                       "7f00a0021000-7f00a4000000 ---p 00000000 00:00 0 \n"
                       "7f00a8000000-7f00a8800000 rw-p 00000000 00:00 0 \n"
                       "7f00b0000000-7f00b0010000 rw-p 0001c000 fe:01 123456                     /usr/lib/libc.so.6\n"
                       "7ffd1d6e0000-7ffd1d701000 rw-p 00000000 00:00 0                          [stack]\n"
                       "7f00a8000000-7f00a8c00000 rw-p 00000000 00:00 0 \n";
    seed("KaZeroPagesMapsFuzz", "made.maps", Bytes(made, made + std::strlen(made)));
}

// The activity log as the core writes it: records of file opens made while
// tracking is on, and a fresh log.
void activityLogs()
{
    // The engine's core object; its activity document collects file-open records while tracking is
    // on.
    KaCore* theCore = core.get();
    const std::string scratch = gRoot + "/activity-scratch.xml";
    // Two logs: one with no opens (opens = 0) and one with two (opens = 2).
    for (int opens = 0; opens < 3; opens += 2) {
        // Starts each log empty, then turns tracking on before the opens so they are recorded.
        theCore->resetActivityDocument();
        theCore->enableActivityTracking(true);
        for (int i = 0; i < opens; ++i) {
            KaFile file;
            // The first open names a file that is not there. The second names the scratch path,
            // which the previous pass removed.
            file.open(KaPath((gRoot + (i == 0 ? "/missing.bin" : "/activity-scratch.xml")).c_str()), KaFileSystem::Read);
        }
        // Saves the log through the engine's own XML writer to a scratch file, whose bytes become
        // the seed.
        if (!KaXMLSave(KaPath(scratch.c_str()), theCore->activityDocument()))
            fail("can't write the activity log");
        // Tracking is turned off before reading the scratch file back, so that read is not
        // recorded.
        theCore->enableActivityTracking(false);
        seed("KaActivityDocumentFuzz", "log-" + std::to_string(opens) + ".xml", fileBytes(scratch));
        // The scratch file does not stay in the output folder.
        std::remove(scratch.c_str());
    }
    // Leaves the core with an empty log for the steps that follow.
    theCore->resetActivityDocument();
}

// Easing curves: a count, then that many doubles.
void interpolations()
{
    // An empty curve, a two-point curve, and one that overshoots 1.0 before settling back.
    const std::vector<double> curves[] = { {}, { 0.0, 1.0 }, { 0.0, 0.1, 0.5, 0.9, 1.0, 1.2, 1.0 } };
    int n = 0;
    for (const std::vector<double>& samples : curves) {
        KaStream stream;
        stream.setMode(KaStream::Binary);
        // The count is written as an int, followed by each sample as a double, in binary mode.
        stream.write(static_cast<int>(samples.size()));
        for (double sample : samples)
            stream.write(sample);
        const Bytes bytes = bytesOf(stream);
        seed("KaInterpolationFuzz", "curve" + std::to_string(n++), bytes);
        // The "cut" seed drops the last three bytes, ending the file part-way through its last
        // value.
        if (!bytes.empty())
            seed("KaInterpolationFuzz", "cut" + std::to_string(n), Bytes(bytes.begin(), bytes.end() - 3));
    }
    // Comma-separated text with stray spaces and a trailing comma.
    const char* text = "0, 0.25,0.5 , 1,";
    seed("KaInterpolationFuzz", "text", Bytes(text, text + std::strlen(text)));
}

// ---------------------------------------------------------------------------
// Video and camera

Bytes theora(unsigned int width, unsigned int height, unsigned int frames, bool withSound, bool fullRange)
{
    KaTheoraClip clip;
    clip.width = width;
    clip.height = height;
    clip.frames = frames;
    clip.fpsNumerator = 10;
    clip.quality = 20;
    clip.keyFrameInterval = 4;
    // A sound stream the reader must skip, kept short.
    clip.withVorbis = withSound;
    clip.vorbisRate = 8000;
    if (fullRange)
        clip.comments.push_back("ColorRange=FullRange");
    // Samples that change across the picture and from frame to frame.
    const unsigned int codedWidth = (width + 15) & ~15u;
    // codedWidth rounds the width up to a multiple of 16; for example, 20 gives 32. Luma rises
    // with position and by 40 per frame n, wrapping at 256.
    clip.luma = [codedWidth](unsigned int n, unsigned int x, unsigned int y) {
        return static_cast<unsigned char>((y * codedWidth + x) * 3 + n * 40);
    };
    // Chroma uses half the coded width per row, and Cb and Cr are offset by 60 and 120, so the
    // three planes differ.
    clip.cb = [codedWidth](unsigned int n, unsigned int x, unsigned int y) {
        return static_cast<unsigned char>((y * codedWidth / 2 + x) * 3 + n * 40 + 60);
    };
    clip.cr = [codedWidth](unsigned int n, unsigned int x, unsigned int y) {
        return static_cast<unsigned char>((y * codedWidth / 2 + x) * 3 + n * 40 + 120);
    };
    // An empty result from the fixture's encoder is reported and gives an empty seed.
    const std::string file = KaEncodeTheora(clip);
    if (file.empty())
        fail("theora");
    return Bytes(file.begin(), file.end());
}

void videos()
{
    // A plain clip, and one with a sound stream and the full-range comment.
    seed("KaTheoraFuzz", "plain", theora(16, 16, 6, false, false));
    seed("KaTheoraFuzz", "sound-fullrange", theora(20, 12, 9, true, true));
}

// The older video player reads the same files and plays them on its timer;
// one clip repeats frames, which it counts as frames.
void videoRegistry()
{
    // The first two seeds use the same calls as the KaTheoraFuzz seeds, except the second one
    // keeps the normal colour range.
    seed("KaVideoFuzz", "plain", theora(16, 16, 6, false, false));
    seed("KaVideoFuzz", "sound", theora(20, 12, 9, true, false));
    KaTheoraClip clip;
    clip.width = 18;
    clip.height = 10;
    clip.frames = 12;
    clip.fpsNumerator = 30;
    clip.quality = 10;
    clip.keyFrameInterval = 4;
    clip.withVorbis = false;
    // Frames 2, 3 and 9 are listed as duplicates, and the clip runs at 30 frames per second.
    clip.duplicates = { 2, 3, 9 };
    const std::string file = KaEncodeTheora(clip);
    if (file.empty())
        fail("theora with duplicates");
    seed("KaVideoFuzz", "duplicates", Bytes(file.begin(), file.end()));
}

// The targets that read several files take them packed by KaFuzzJoin.
void alphaVideos()
{
    // Each seed joins two clips: the first with the second (the second full-range), clips
    // differing in sound, and clips of different widths.
    seed("KaTheoraWithAlphaFuzz", "pair",
        KaFuzzJoin({ theora(16, 16, 6, false, false), theora(16, 16, 6, false, true) }));
    seed("KaTheoraWithAlphaFuzz", "pair-sound-limited",
        KaFuzzJoin({ theora(20, 12, 9, true, true), theora(20, 12, 9, false, false) }));
    seed("KaTheoraWithAlphaFuzz", "other-size",
        KaFuzzJoin({ theora(16, 16, 3, false, false), theora(32, 16, 3, false, true) }));

    // The first byte picks the extension: png, jpg, bmp, tga, ogv, pvr.
    struct Pair {
        const char* name;
        unsigned char extension;
        Bytes rgb, alpha;
    };
    // Each pair holds a picture and its alpha picture of the same kind. The grey JPEG, the
    // top-down BMP and TGA, and the different-size PNG give the second file a different shape from
    // the first.
    const Pair pairs[] = {
        { "png", 0, enginePng(5, 4, RGB888), enginePng(5, 4, RGB888) },
        { "png-rgb", 0, enginePng(3, 6, RGB888), enginePng(3, 6, RGB888) },
        { "jpg-grey", 1, jpegFile(17, 9, 3, false, 0), jpegFile(17, 9, 1, false, 0) },
        { "jpg-progressive", 1, jpegFile(16, 12, 3, true, 0), jpegFile(16, 12, 3, false, 1) },
        { "bmp", 2, bmp(5, 3, 24, 40), bmp(5, -3, 24, 40) },
        { "tga", 3, tga(5, 3, 24, false, false), tga(5, 3, 24, false, true) },
        { "ogv", 4, theora(16, 16, 6, false, false), theora(16, 16, 6, false, true) },
        { "png-other-size", 0, enginePng(5, 4, RGB888), enginePng(4, 5, GREY8) },
    };
    for (const Pair& pair : pairs) {
        // The extension byte comes first, followed by the two files joined with KaFuzzJoin.
        Bytes bytes(1, pair.extension);
        const Bytes files = KaFuzzJoin({ pair.rgb, pair.alpha });
        bytes.insert(bytes.end(), files.begin(), files.end());
        seed("KaVideoWithAlphaFuzz", pair.name, bytes);
    }

    // Name, content, name, content...: a frame rate in the first name, a
    // stray note, a gap in the numbering, a picture of another size.
    // The target always reads six name and content pairs: empty names fill
    // the rest, so that every content keeps its byte count.
    const auto name = [](const char* text) { return Bytes(text, text + std::strlen(text)); };
    // Pads the parts to 12 entries, which is six name and content pairs, with empty vectors before
    // joining. For example, the png-rate list has 8 parts and gets 4 empty ones.
    const auto sequence = [](std::vector<Bytes> parts) {
        parts.resize(12);
        return KaFuzzJoin(parts);
    };
    // The first name carries a frame rate after its index, and "notes.txt" holds text instead of a
    // picture.
    seed("KaImagesSequenceFuzz", "png-rate",
        sequence({ name("0-12.5.png"), enginePng(5, 4, RGB888), name("1.png"), enginePng(5, 4, RGB888),
            name("2.png"), enginePng(5, 4, RGB888), name("notes.txt"), name("not a picture") }));
    seed("KaImagesSequenceFuzz", "jpg-gap",
        sequence({ name("001.jpg"), jpegFile(8, 8, 1, false, 0), name("000.jpg"), jpegFile(8, 8, 1, false, 0),
            name("003.jpg"), jpegFile(8, 8, 1, false, 0) }));
    seed("KaImagesSequenceFuzz", "mixed",
        sequence({ name("0.tga"), tga(5, 3, 24, false, false), name("1.tga"), tga(3, 5, 24, false, false),
            name("2.bmp"), bmp(5, 3, 24, 40), name("3.png"), enginePng(5, 3, RGBA8888) }));
}

void cameras()
{
    // The placement (position, rotation (0,0,0,1), unit scale) followed by four floats.
    KaStream out;
    KaVector3f32::serialize(out, KaVector3f32(0.0f, 1.7f, -5.0f));
    KaQuaternion::serialize(out, KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
    KaVector3f32::serialize(out, KaVector3f32(1.0f, 1.0f, 1.0f));
    out.write(0.9f); // horizontal field of view
    out.write(1.333f); // aspect
    out.write(0.1f); // near
    out.write(1000.0f); // far
    seed("KaCameraFuzz", "camera", out);
}

// Skeletal animations through the engine's writer: a keyed one (plain and
// wrapped in "KAZ0") and a per-frame table.
void skeletalAnimations()
{
    KaIntrusivePtr<KaModelAnimation> keyed(new KaModelAnimation());
    // A keyed animation of 12 frames at 30 frames per second with two bones, one of whose names
    // contains a space.
    keyed->setKeyed(true);
    keyed->setFrameCount(12);
    keyed->setFrameRate(30.0f);
    keyed->resizeNMOArrays(2);
    keyed->setBoneName(0, "Pere");
    keyed->setBoneName(1, "Bip01 Head");
    // Bone 0 gets translation and rotation keys at frames 0, 4, 8 and 12. The rotation turns about
    // the y axis by 0.3 radians per frame, reaching 3.6 at frame 12.
    for (int k = 0; k <= 12; k += 4) {
        KaVector3f32 t(static_cast<float>(k), 0.5f, -1.0f);
        KaQuaternion q = KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), 0.3f * static_cast<float>(k));
        keyed->setTranslation(0, static_cast<float>(k), t);
        keyed->setRotation(0, static_cast<float>(k), q);
    }
    KaVector3f32 head(0.0f, 1.6f, 0.0f);
    KaQuaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
    // Bone 1 has one translation key at frame 6 and one rotation key at frame 0, so its two tracks
    // have keys at different frames.
    keyed->setTranslation(1, 6.0f, head);
    keyed->setRotation(1, 0.0f, turn);
    KaStream keyedOut;
    keyed->save(keyedOut);
    seed("KaModelAnimationFuzz", "keyed", keyedOut);
    // "KAZ0" followed by a zlibBlock of the plain saved bytes.
    Bytes wrapped = { 'K', 'A', 'Z', '0' };
    const Bytes block = zlibBlock(bytesOf(keyedOut));
    wrapped.insert(wrapped.end(), block.begin(), block.end());
    seed("KaModelAnimationFuzz", "keyed-kaz0", wrapped);

    // The per-frame form: 25 frames per second, and no frame count is set.
    KaIntrusivePtr<KaModelAnimation> table(new KaModelAnimation());
    table->setKeyed(false);
    table->setFrameRate(25.0f);
    table->resizeFBXArrays(2);
    table->setBoneName(0, "a");
    table->setBoneName(1, "bone two");
    // Bone 0 gets a translation and an identity rotation on each of rows 0 to 4.
    for (int row = 0; row < 5; ++row) {
        KaVector3f32 t(0.0f, static_cast<float>(row), 0.0f);
        KaQuaternion q(0.0f, 0.0f, 0.0f, 1.0f);
        table->setTranslation(0, static_cast<float>(row), t);
        table->setRotation(0, static_cast<float>(row), q);
    }
    // Bone 1 gets only one translation, on row 2.
    KaVector3f32 t(1.0f, 2.0f, 3.0f);
    table->setTranslation(1, 2.0f, t);
    KaStream tableOut;
    table->save(tableOut);
    seed("KaModelAnimationFuzz", "table", tableOut);
}

// Vertex animations: version 2 through the engine's writer, and a version
// 256 file (vertices with matrices, which the writer never writes).
void vertexAnimations()
{
    const float times[] = { 0.0f, 10.0f, 20.0f };
    KaStream v256;
    v256.setMode(KaStream::Binary);
    // Written by hand: the "KAVA" tag, version 256, a HEAD with the name and the vertex and key
    // counts, a TIME list with one float per key, then DATA.
    v256.writeData("KAVA", 4);
    v256.write(256u);
    v256.writeData("HEAD", 4);
    KaString::serialize(v256, KaString("cape"));
    v256.write(3u); // vertices
    v256.write(3u); // keys
    v256.writeData("TIME", 4);
    for (float t : times)
        v256.write(t);
    v256.writeData("DATA", 4);
    // For each key and vertex: a position of (v, k, 0.5) followed by a 16-float matrix.
    for (int k = 0; k < 3; ++k) {
        for (int v = 0; v < 3; ++v) {
            v256.write(static_cast<float>(v));
            v256.write(static_cast<float>(k));
            v256.write(0.5f);
            // Identity except element 12, which holds the key index k.
            const float matrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(k), 0, 0, 1 };
            for (float m : matrix)
                v256.write(m);
        }
    }
    seed("KaModelVertexAnimationFuzz", "v256", v256);

    KaIntrusivePtr<KaModelVertexAnimation> anim(new KaModelVertexAnimation());
    // The same stream is rewound and loaded back, so the version 2 seed holds whatever the loader
    // kept of the version 256 data.
    v256.seek(0);
    // If the load fails, this is reported, but the animation is still saved and seeded.
    if (!anim->load(v256))
        fail("vertex animation seed does not load");
    KaStream v2;
    anim->save(v2);
    seed("KaModelVertexAnimationFuzz", "v2", v2);
}


// ---------------------------------------------------------------------------
// Models

void addBone(KaModel& model, const char* name, uint16_t parent, const KaVector3f32& translation)
{
    // The bone's parent is an index into the bones already added, or mNoParent for a root.
    KaModel::bone b;
    b.name = name;
    b.parent = parent;
    b.bindTransform = KaTRS(translation, KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f), KaVector3f32(1.0f, 1.0f, 1.0f));
    model.bones().pushBack(b);
    // The inverse bind matrix only undoes the translation, which is a complete inverse here
    // because every bone has an identity rotation and unit scale. Bones and matrices are added in
    // step, so index i of each belongs to bone i.
    KaMatrix4x4 inverse;
    inverse.translate(KaVector3f32(-translation.x, -translation.y, -translation.z));
    model.inverseBindMatrices().pushBack(inverse);
}

// A mesh of vertexCount vertices with one face per material, its vertices
// spread over matrices matrix indices.
KaMesh modelMesh(const char* name, unsigned int vertexCount, unsigned int materials, unsigned int matrices, bool uvs,
    bool colors)
{
    KaMesh mesh;
    // 3 indices per material, a triangle mesh, and the material count given for both of the last
    // two arguments.
    mesh.setConf(vertexCount, 3 * materials, KaMesh::TRIANGLES, materials, materials);
    mesh.setName(name);
    for (unsigned int v = 0; v < vertexCount; ++v) {
        const float f = static_cast<float>(v);
        mesh.setVertex(v, KaVector3f32(f, 1.0f - f, 0.5f * f));
        mesh.setNormal(v, KaVector3f32(0.0f, 1.0f, 0.0f));
        if (uvs)
            mesh.setTextureUV(v, KaVector2f32(0.25f * f, 1.0f));
        if (colors)
            mesh.setColor(v, KaColor(static_cast<unsigned char>(40 * v), 100, 200, 255));
        // Vertices cycle through the matrix indices: 5 vertices over 4 matrices give 0, 1, 2, 3,
        // 0.
        mesh.matrixIndex(v, v % matrices);
    }
    // Indices wrap around the vertices. For example, 5 vertices and 2 materials give 0, 1, 2, 3,
    // 4, 0.
    for (unsigned int i = 0; i < 3 * materials; ++i)
        mesh.setIndex(i, i % vertexCount);
    // Each material gets shininess 3 and exactly one face, matching the one triangle per material
    // set above.
    for (unsigned int m = 0; m < materials; ++m) {
        KaMaterial material;
        material.setShininess(3.0f);
        mesh.attachMaterial(m, material);
        mesh.facesPerMaterial(m, 1);
    }
    return mesh;
}

void models()
{
    KaModel model;
    // root has no parent, spine's parent is root (0), and head's parent is spine (1).
    addBone(model, "root", KaModel::mNoParent, KaVector3f32(0.0f, 1.0f, 0.0f));
    addBone(model, "spine", 0, KaVector3f32(0.0f, 2.0f, 0.0f));
    addBone(model, "head", 1, KaVector3f32(0.0f, 0.5f, 0.0f));
    // One weight set that splits a vertex evenly between bones 0 and 1.
    KaArray<KaModel::weightElement> list;
    list.pushBack(KaModel::weightElement { 0.5f, 0 });
    list.pushBack(KaModel::weightElement { 0.5f, 1 });
    model.findOrAddWeights(list);
    // "body" has UVs and no colours; "hat" has colours and no UVs.
    model.addMesh(modelMesh("body", 5, 2, 4, true, false));
    model.addMesh(modelMesh("hat", 3, 1, 2, false, true));

    // The same model is saved twice: once with flags 0 and once with the self-skinning flag.
    KaStream withMatrices;
    model.saveModel(withMatrices, 0);
    seed("KaModelFuzz", "skinned", withMatrices);
    KaStream selfSkinning;
    model.saveModel(selfSkinning, KaModel::mSelfSkinningFlag);
    seed("KaModelFuzz", "self-skinning", selfSkinning);

    // Version 11: no flags word.
    Bytes old = bytesOf(withMatrices);
    // Byte 4 is set to 11, and the four bytes from offset 20 are removed, so the rest of the file
    // shifts down by one word.
    old[4] = 11;
    old.erase(old.begin() + 20, old.begin() + 24);
    seed("KaModelFuzz", "version-11", old);

    // "KAZ0" followed by a zlibBlock of the flags-0 model.
    Bytes wrapped = { 'K', 'A', 'Z', '0' };
    const Bytes block = zlibBlock(bytesOf(withMatrices));
    wrapped.insert(wrapped.end(), block.begin(), block.end());
    seed("KaModelFuzz", "wrapped", wrapped);

    // A model with one mesh and no bones or weights.
    KaModel boneless;
    boneless.addMesh(modelMesh("plain", 3, 1, 1, true, true));
    KaStream plain;
    boneless.saveModel(plain, 0);
    seed("KaModelFuzz", "no-bones", plain);
}

// ---------------------------------------------------------------------------
// Walkable zones

// A floor of 10-unit squares, one per '#' of the rows (row index is z).
void buildZoneFloor(KaFreeMoveZone& zone, const char* const* rows, int count)
{
    // Each '#' cell adds two triangles (a,b,c) and (a,c,d) covering a 10x10 square on y=0. Row z
    // spans z*10 to z*10+10; for example, the '#' at row 2, column 1 covers x 10 to 20 and z 20 to
    // 30.
    std::vector<KaVector3f32> vertices;
    for (int z = 0; z < count; ++z) {
        // Each row is read until its terminating NUL, so rows may differ in length. Only '#' cells
        // add triangles.
        for (int x = 0; rows[z][x] != 0; ++x) {
            if (rows[z][x] != '#')
                continue;
            const float x0 = x * 10.0f, x1 = x0 + 10.0f, z0 = z * 10.0f, z1 = z0 + 10.0f;
            const KaVector3f32 a(x0, 0.0f, z0), b(x1, 0.0f, z0), c(x1, 0.0f, z1), d(x0, 0.0f, z1);
            for (const KaVector3f32& v : { a, b, c, a, c, d })
                vertices.push_back(v);
        }
    }
    // The triangle count is set before any vertex, then vertices are written in order, three per
    // triangle. The L shape has 5 cells, which gives 10 triangles and 30 vertices.
    zone.setNbTriangles(vertices.size() / 3);
    for (size_t i = 0; i < vertices.size(); ++i)
        zone.setVertex(i, vertices[i]);
}

void zoneBlocks()
{
    // kL is an L of five cells. kStrip is two cells in a row.
    static const char* const kL[] = { "#..", "#..", "###" };
    static const char* const kStrip[] = { "##" };
    {
        // Written clean: every derived field filled in.
        KaFreeMoveZone zone;
        zone.setName("floor");
        buildZoneFloor(zone, kL, 3);
        KaStream out;
        KaFreeMoveZone::serialize(out, zone, true);
        seed("KaFreeMoveZoneFuzz", "l-clean", out);
    }
    {
        // Written as built: everything marked dirty, no derived data.
        KaFreeMoveZone zone;
        zone.setName("floor");
        buildZoneFloor(zone, kStrip, 1);
        KaStream out;
        KaFreeMoveZone::serialize(out, zone, false);
        seed("KaFreeMoveZoneFuzz", "strip-dirty", out);
    }
    {
        // The third zone: a name with a number in it, a moved position and the derived data filled
        // in.
        KaFreeMoveZone zone;
        zone.setName("room_19000");
        buildZoneFloor(zone, kStrip, 1);
        zone.setPosition(KaVector3f32(5.0f, -1.0f, 2.0f));
        KaStream out;
        KaFreeMoveZone::serialize(out, zone, true);
        seed("KaFreeMoveZoneFuzz", "19000-moved", out);
    }
}

void zoneFiles()
{
    // Position, rotation, scale; four shared vertices; two triangles.
    KaStream out;
    // The same placement prefix as the other placed objects, with the position at the origin.
    KaVector3f32::serialize(out, KaVector3f32(0.0f, 0.0f, 0.0f));
    KaQuaternion::serialize(out, KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
    KaVector3f32::serialize(out, KaVector3f32(1.0f, 1.0f, 1.0f));
    const KaVector3f32 corners[] = { KaVector3f32(0.0f, 0.0f, 0.0f), KaVector3f32(30.0f, 0.0f, 5.0f),
        KaVector3f32(25.0f, 0.0f, 35.0f), KaVector3f32(-5.0f, 0.0f, 30.0f) };
    // Four vertex vectors follow their count.
    out.write(4u);
    for (const KaVector3f32& corner : corners)
        KaVector3f32::serialize(out, corner);
    // The triangle count comes before the six 16-bit indices, which reuse vertices 0 and 2 for
    // both triangles.
    out.write(2u);
    for (unsigned short index : { 0, 1, 2, 0, 2, 3 })
        out.write(index);
    seed("KaFreeMoveZoneLoadBinFuzz", "square", out);
}

// ---------------------------------------------------------------------------
// The scene's files

SceneGeometryFile::Object sceneObject(const char* name, const char* type, const KaColor& color)
{
    // A 40 by 80 upright quad placed at (50, 0, 20), with every vertex facing +z and every vertex
    // in the given colour.
    SceneGeometryFile::Object object;
    object.name = name;
    object.type = type;
    object.position = KaVector3f32(50.0f, 0.0f, 20.0f);
    object.rotation = KaQuaternion(0.0f, 0.0f, 0.0f, 1.0f);
    object.scale = KaVector3f32(1.0f, 1.0f, 1.0f);
    const KaVector3f32 corners[] = { KaVector3f32(0.0f, 0.0f, 0.0f), KaVector3f32(40.0f, 0.0f, 0.0f),
        KaVector3f32(40.0f, 80.0f, 0.0f), KaVector3f32(0.0f, 80.0f, 0.0f) };
    for (int i = 0; i < 4; ++i) {
        object.positions.pushBack(corners[i]);
        object.normals.pushBack(KaVector3f32(0.0f, 0.0f, 1.0f));
        // The UVs are the corners divided by the quad's size, so they run from 0 to 1 on both
        // axes.
        object.uvs.pushBack(KaVector2f32(corners[i].x / 40.0f, corners[i].y / 80.0f));
        object.colors.pushBack(color);
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
    for (unsigned int index : { 0u, 1u, 2u, 0u, 2u, 3u })
        object.indices.pushBack(index);
    return object;
}

void sceneFiles()
{
    // 3 rows of 4, 4 and 2 cells, which gives 10 cells and 20 triangles.
    static const char* const kRoom[] = { "####", "####", "##.." };
    SceneGeometryFile geometry;
    SceneGeometryFile::Camera camera;
    camera.position = KaVector3f32(20.0f, 160.0f, 300.0f);
    camera.rotation = KaQuaternion(-0.2f, 0.0f, 0.0f, 0.98f);
    camera.scale = KaVector3f32(1.0f, 1.0f, 1.0f);
    camera.fov = 0.8f;
    camera.aspect = 4.0f / 3.0f;
    camera.nearPlane = 10.0f;
    camera.farPlane = 3000.0f;
    camera.name = "CameraRoom";
    geometry.cameras.pushBack(camera);
    // The second camera reuses the first one's values and changes only its name and position.
    camera.name = "CameraDoor";
    camera.position = KaVector3f32(-80.0f, 150.0f, 100.0f);
    geometry.cameras.pushBack(camera);
    // One object with an empty type string and one with the type "chest".
    geometry.objects.pushBack(sceneObject("DoorClic", "", KaColor(0, 255, 0, 255)));
    geometry.objects.pushBack(sceneObject("Chest", "chest", KaColor(120, 80, 40, 255)));
    // The zone is made on the heap and handed to the geometry's zone list.
    KaFreeMoveZone* zone = new KaFreeMoveZone();
    zone->setName("RoomFloor");
    buildZoneFloor(*zone, kRoom, 3);
    geometry.zones.pushBack(zone);
    // A curve with a name, unit scale, a length of 42 and four points on the floor.
    SceneGeometryFile::Curve curve;
    curve.name = "CurveToDoor";
    curve.scale = KaVector3f32(1.0f, 1.0f, 1.0f);
    curve.length = 42.0f;
    for (int i = 0; i < 4; ++i)
        curve.points.pushBack(KaVector3f32(5.0f + 8.0f * i, 0.0f, 5.0f + 3.0f * i));
    geometry.curves.pushBack(curve);
    SceneGeometryFile::Dummy dummy;
    dummy.name = "DummyDoor";
    dummy.position = KaVector3f32(35.0f, 0.0f, 5.0f);
    dummy.rotation = KaQuaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    dummy.scale = KaVector3f32(1.0f, 1.0f, 1.0f);
    geometry.dummies.pushBack(dummy);
    {
        KaStream out;
        // A failed write is reported, and the stream's bytes are still seeded.
        if (!geometry.write(out))
            fail("scene geometry");
        seed("SceneGeometryFileFuzz", "room", out);
    }

    KaArray<KaActZone> actZones;
    // Both act zones name the floor zone above and use the same 10x10 square.
    KaActZone act;
    act.zoneName = "RoomFloor";
    act.name = "Door";
    act.corners[0] = KaVector2f32(30.0f, 0.0f);
    act.corners[1] = KaVector2f32(40.0f, 0.0f);
    act.corners[2] = KaVector2f32(40.0f, 10.0f);
    act.corners[3] = KaVector2f32(30.0f, 10.0f);
    act.flag = true;
    actZones.pushBack(act);
    // The second zone reuses the first one's corners and differs only in name and flag.
    act.name = "Window";
    act.flag = false;
    actZones.pushBack(act);
    {
        KaStream out;
        ActZonesFile::write(out, actZones);
        seed("ActZonesFileFuzz", "two", out);
    }

    KaArray<KaBlocker> blockers;
    KaBlocker blocker;
    blocker.zoneName = "RoomFloor";
    blocker.first = KaVector2f32(0.0f, 20.0f);
    blocker.second = KaVector2f32(25.0f, 20.0f);
    blockers.pushBack(blocker);
    KaArray<KaRectBlocker> rects;
    KaRectBlocker rect;
    rect.zoneName = "RoomFloor";
    // corners[0] keeps its default value, and the other three make a 5x5 square.
    rect.corners[1] = KaVector2f32(5.0f, 0.0f);
    rect.corners[2] = KaVector2f32(5.0f, 5.0f);
    rect.corners[3] = KaVector2f32(0.0f, 5.0f);
    rects.pushBack(rect);
    // The same blockers written with and without the leading magic.
    for (bool withMagic : { true, false }) {
        KaStream out;
        BlockersFile::write(out, blockers, rects, withMagic);
        seed("BlockersFileFuzz", withMagic ? "with-magic" : "without-magic", out);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Fonts and text

const char* const kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The tiny font whole, cut short and with its table directory and glyph data
// disturbed; and the start of an installed font, read at seed time, whose
// hinting programs the tiny font lacks.
void fonts()
{
    // The fixture's tiny font, seeded whole and in damaged copies.
    const std::string tiny = KaTinyFont();
    const Bytes whole(tiny.begin(), tiny.end());
    seed("KaFont3Fuzz", "tiny", whole);
    // The first half of the font's bytes.
    seed("KaFont3Fuzz", "tiny-cut", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
    Bytes directory = whole;
    // The directory follows a 12-byte header, and each table record is 16 bytes with the offset at
    // +8. This makes byte 52 the high byte of the third record's offset, and XOR with 0x7F flips
    // its low seven bits.
    directory[12 + 16 * 2 + 8] ^= 0x7F; // an offset of the third table
    seed("KaFont3Fuzz", "tiny-offset", directory);
    Bytes glyphs = whole;
    // Flips every bit of the byte 40 from the end, inside the data that follows the directory.
    glyphs[glyphs.size() - 40] ^= 0xFF;
    seed("KaFont3Fuzz", "tiny-glyph", glyphs);
    KaFile file;
    // If the installed font cannot be opened, this seed is left out and no failure is counted.
    if (!file.open(KaPath(kMonoFont), KaFileSystem::Read))
        return;
    Bytes start(24 * 1024);
    // Reads at most 24 KiB and cuts the buffer to what was really read.
    start.resize(file.readData(start.data(), start.size()));
    seed("KaFont3Fuzz", "mono-start", start);
}

void textMarkup()
{
    // A font tag that every text includes, pointing at the installed font.
    const std::string font = std::string("<font file=\"") + kMonoFont + "\" size=\"12\"/>";
    // Texts covering section styles, a colour, $(…) references (known, unknown, unclosed), line
    // breaks, entities, a Latin-1 byte, an out-of-range colour value, stray or unclosed tags, and
    // text before the font tag.
    const std::string texts[] = {
        "<section style=\"left\"/><color r=\"255\" g=\"255\" b=\"255\"/>" + font + "Hello world",
        font + "$(hello) $(br) $(amp) $(self) $(nothing) $(open)x) $(tag)red",
        "<section style=\"JUSTIFY\"/>" + font + "a b c d e f g h i j k l m n o p<br/><br/>q   r",
        "<section style=\"center\"/>" + font + "caf\xE9 &#233; &amp; & &#x41; <color a=\"300\"/>long" + "wordwordword",
        font + "<b>inner</b> after $(broken) < unclosed",
        "before" + font + "$(hello",
    };
    int n = 0;
    // Seeds are named text0 to text5 in list order.
    for (const std::string& text : texts)
        seed("KaTextLayoutFuzz", "text" + std::to_string(n++), Bytes(text.begin(), text.end()));
}

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder. Anything else prints the usage and returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    gRoot = argv[1];
    // The root is made first, so each target folder can be created inside it.
    makeFolder(gRoot);
    // Each step writes its own seeds. The zone and scene steps run after the ones they share
    // helpers with, and a failure in one step does not stop the rest.
    strings();
    streams();
    packages();
    zlibBlocks();
    palettes();
    curves();
    serialisedImages();
    pngs();
    jpegs();
    pvrs();
    bmps();
    tgas();
    wavs();
    oggs();
    xml();
    contextLua();
    saveDocuments();
    contentFiles();
    versionLines();
    mappingLists();
    activityLogs();
    interpolations();
    xmlGuis();
    videos();
    videoRegistry();
    alphaVideos();
    cameras();
    skeletalAnimations();
    vertexAnimations();
    models();
    zoneBlocks();
    zoneFiles();
    sceneFiles();
    fonts();
    textMarkup();
    // 0 only when no step reported a problem.
    return gFailures == 0 ? 0 : 1;
}
