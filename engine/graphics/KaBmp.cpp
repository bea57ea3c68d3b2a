/*
 * Reads BMP pictures from a file or from a stream passed in. load() notes the stream position
 * where the picture starts and parses the file header and the information header. For depths of 8
 * bits or less it also reads the palette, and it refuses a file too short for its pixel rows.
 * update() then decodes the uncompressed rows into a KaImage through the same stream, so the
 * stream must still be readable between load() and update(). Only uncompressed pictures of 8, 16,
 * 24 or 32 bits decode, and both save() overloads fail.
 */
#include "engine/graphics/KaBmp.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "engine/base/KaStd.h"
#include "engine/graphics/KaImage.h"

namespace {

// The fixed file header: a two-byte signature, with the file size at byte 2 and the pixel data
// offset at byte 10; the information header's own size follows at byte 14.
const unsigned int kFileHeaderSize = 14;

// BMP fields are little-endian: bytes 0x34 0x12 read as 0x1234.
unsigned int u16(const unsigned char* p) { return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8; }

unsigned int u32(const unsigned char* p)
{
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8
        | static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24;
}

// Sign-extended through int32_t, so a stored height of 0xFFFFFF00 reads as -256; kept wide so that
// negating the lowest 32-bit value cannot overflow.
long long s32(const unsigned char* p) { return static_cast<long long>(static_cast<int32_t>(u32(p))); }

// A file whose first two bytes match none of these is refused by readHeader.
bool signatureKnown(const unsigned char* p)
{
    static const char* const kSignatures[] = {"BA", "BM", "CI", "CP", "IC", "PT"};
    for (const char* signature : kSignatures) {
        if (p[0] == static_cast<unsigned char>(signature[0]) && p[1] == static_cast<unsigned char>(signature[1]))
            return true;
    }
    return false;
}

} // namespace

// reset() starts every header field at zero, so update() fails until a load succeeds.
KaBmp::KaBmp() : mStream(nullptr), mStart(0) { reset(); }

KaBmp::~KaBmp() = default;

void KaBmp::reset()
{
    mFileSize = 0;
    mDataOffset = 0;
    mHeaderSize = 0;
    mWidth = 0;
    mHeight = 0;
    mTopDown = false;
    mBitsPerPixel = 0;
    mCompression = 0;
    mPaletteSize = 0;
    mPalette.destroy();
}

bool KaBmp::matchFormat(const KaPath& path) { return matchExtension(path, "bmp"); }

bool KaBmp::load(const KaPath& path)
{
    // Cleared first so that a failed open leaves no earlier stream for update() to read.
    mStream = nullptr;
    if (!openForReading(mFile, path)) {
        reset();
        return false;
    }
    mStream = &mFile;
    return load();
}

bool KaBmp::load(KaStream& stream)
{
    // Closes a file left open by an earlier path load; from now on reads go to the caller's
    // stream.
    mFile.close();
    mStream = &stream;
    return load();
}

bool KaBmp::load()
{
    reset();
    if (!mStream)
        return false;
    // Palette and pixel offsets count from here, so a BMP that starts partway through a stream
    // still decodes.
    mStart = mStream->getPos();
    if (!readHeader() || !readPalette()) {
        reset();
        return false;
    }
    // Only stored rows are decoded: a large picture the file is too short
    // for is refused before anything that size is allocated.
    const unsigned long available = KaImage::bytesFrom(*mStream, mStart + mDataOffset);
    // Pictures that decode to NONE skip this check; update() refuses them later.
    if (imageFormat() != NONE && !KaImage::sizeBackedBy(mWidth, mHeight, available, 8, mBitsPerPixel)) {
        KaPrintf("KaBmp::load: picture data missing (%lu bytes for %ux%u)\n", available, mWidth, mHeight);
        reset();
        return false;
    }
    return true;
}

bool KaBmp::readHeader()
{
    // The file header and the size of the information header after it.
    unsigned char header[kFileHeaderSize + 4];
    // 18 bytes: the 14-byte file header plus the 4-byte size of the information header.
    if (mStream->readData(header, sizeof(header)) != sizeof(header) || !signatureKnown(header))
        return false;
    mFileSize = u32(header + 2);
    mDataOffset = u32(header + 10);
    mHeaderSize = u32(header + 14);

    long long width = 0;
    long long height = 0;
    if (mHeaderSize == 12) {
        // The oldest header: 16-bit width, height, planes and depth.
        unsigned char core[8];
        if (mStream->readData(core, sizeof(core)) != sizeof(core))
            return false;
        width = u16(core);
        height = u16(core + 2);
        mBitsPerPixel = static_cast<unsigned short>(u16(core + 6));
        mCompression = Rgb;
    } else if (mHeaderSize == 40 || mHeaderSize == 108 || mHeaderSize == 124 || mHeaderSize == 240) {
        unsigned char info[16];
        if (mStream->readData(info, sizeof(info)) != sizeof(info))
            return false;
        width = s32(info);
        height = s32(info + 4);
        mBitsPerPixel = static_cast<unsigned short>(u16(info + 10));
        mCompression = u32(info + 12);
    } else {
        return false;
    }

    // A negative height is a picture stored top row first.
    mTopDown = height < 0;
    if (mTopDown)
        height = -height;
    // Zero or oversized sides refuse the file before anything is allocated.
    if (width <= 0 || height <= 0 || width > UINT_MAX || height > UINT_MAX)
        return false;
    mWidth = static_cast<unsigned int>(width);
    mHeight = static_cast<unsigned int>(height);
    return KaImage::sizeAllowed(mWidth, mHeight, imageFormat());
}

bool KaBmp::readPalette()
{
    // Deeper pictures have no palette.
    if (mBitsPerPixel > 8)
        return true;
    // Only the entries that lie between the headers and the pixels: a file
    // may store fewer than 2^bits, and the pixels are not colours.
    const unsigned int entryBytes = mHeaderSize == 12 ? 3 : 4;
    const unsigned long start = kFileHeaderSize + mHeaderSize;
    unsigned long count = 1ul << mBitsPerPixel;
    const unsigned long room = mDataOffset > start ? (mDataOffset - start) / entryBytes : 0;
    if (room < count)
        count = room;

    // Created even when no entries fit, so every shallow picture has a palette.
    mPalette.create(KaPalette::PlttRgb24);
    if (count == 0)
        return true;
    // 1024 bytes is enough for the largest case: 256 entries of 4 bytes.
    unsigned char entries[256 * 4];
    if (!mStream->seek(mStart + start) || mStream->readData(entries, count * entryBytes) != count * entryBytes)
        return false;
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned char* entry = entries + i * entryBytes;
        const unsigned char alpha = entryBytes == 4 ? entry[3] : 255;
        // Entries are stored blue, green, red; a 3-byte entry is taken as opaque.
        mPalette.setColor(static_cast<unsigned char>(i), KaColor(entry[2], entry[1], entry[0], alpha));
    }
    mPaletteSize = static_cast<unsigned int>(count);
    return true;
}

KaImageFormat KaBmp::imageFormat() const
{
    if (mCompression != Rgb)
        return NONE;
    switch (mBitsPerPixel) {
    case 8:
        return PALETTE8;
    case 16:
        return RGB565;
    case 24:
        return RGB888;
    case 32:
        return RGBA8888;
    default:
        return NONE;
    }
}

bool KaBmp::update(unsigned long, KaImage& image)
{
    if (!mStream || mWidth == 0)
        return false;
    // Compressed variants are reported here, and then refused by the Rgb check below.
    switch (mBitsPerPixel) {
    case 1:
    case 4:
        if (mBitsPerPixel == 4 && mCompression == Rle4)
            KaPrintf("[KaBmp::update] BI_RLE4 is not supported.\n");
        return false;
    case 8:
        if (mCompression == Rle8)
            KaPrintf("[KaBmp::update] BI_RLE8 is not supported.\n");
        break;
    case 16:
    case 32:
        if (mCompression == BitFields)
            KaPrintf("[KaBmp::update] BI_BITFIELDS is not supported.\n");
        break;
    case 24:
        break;
    default:
        return false;
    }
    if (mCompression != Rgb)
        return false;
    if (!imageFits(image)) {
        KaPrintf("[KaBmp::update] The image does not fit a %ux%u picture of format %d.\n", mWidth, mHeight,
            static_cast<int>(imageFormat()));
        return false;
    }
    // Depth 8, 16, 24 or 32 gives 1, 2, 3 or 4 bytes per pixel.
    return readRows(image, mBitsPerPixel / 8);
}

bool KaBmp::readRows(KaImage& image, unsigned int bytesPerPixel)
{
    // Stored rows are padded to a multiple of 4 bytes.
    const unsigned long storedBytes = (static_cast<unsigned long>(mBitsPerPixel) * mWidth + 31) / 32 * 4;
    std::unique_ptr<unsigned char[]> stored(new (std::nothrow) unsigned char[storedBytes]);
    if (!stored || !mStream->seek(mStart + mDataOffset))
        return false;

    // A flipped image keeps its top row at row 0; otherwise row 0 is the bottom, as in the file.
    const bool imageTopFirst = image.flipped();
    for (unsigned int r = 0; r < mHeight; ++r) {
        if (mStream->readData(stored.get(), storedBytes) != storedBytes)
            return false;
        // Stored rows run from the bottom of the picture up, unless the height
        // was negative.
        const unsigned int fromTop = mTopDown ? r : mHeight - 1 - r;
        // For a bottom-up file of height 4, r = 0 gives fromTop = 3, which is row 0 of an
        // unflipped image and row 3 of a flipped one.
        const unsigned int row = imageTopFirst ? fromTop : mHeight - 1 - fromTop;
        unsigned char* out = image.row(row);
        const unsigned char* in = stored.get();
        switch (bytesPerPixel) {
        case 1:
            std::memcpy(out, in, mWidth);
            break;
        case 2:
            // x1r5g5b5 words to the engine's RGB565 (red in the low bits).
            for (unsigned int c = 0; c < mWidth; ++c, in += 2, out += 2) {
                // The file word holds red in bits 10-14, green in bits 5-9 and blue in bits 0-4.
                // Green is widened to 6 bits by repeating its top bit, so 31 becomes 63.
                const unsigned int word = u16(in);
                const unsigned int red = (word >> 10) & 31;
                const unsigned int green = (word >> 5) & 31;
                const unsigned int blue = word & 31;
                const unsigned int packed = red | ((green << 1) | (green >> 4)) << 5 | blue << 11;
                out[0] = static_cast<unsigned char>(packed);
                out[1] = static_cast<unsigned char>(packed >> 8);
            }
            break;
        case 3:
            for (unsigned int c = 0; c < mWidth; ++c, in += 3, out += 3) {
                // BGR to RGB.
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        default:
            // BGRA to RGBA, with the fourth byte kept as alpha.
            for (unsigned int c = 0; c < mWidth; ++c, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
            break;
        }
        image.padRow(row);
    }
    // Textures sample past the picture's edge: the spare rows repeat it.
    image.padRows();
    return true;
}

// Writing is not supported: both save overloads return false.
bool KaBmp::save(const KaImage&, KaStream&) const { return false; }

bool KaBmp::save(const KaImage&, const KaPath&) const { return false; }
