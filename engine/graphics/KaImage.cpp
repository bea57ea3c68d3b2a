/*
 * Holds one picture in a single buffer that may be wider and taller than the picture, with rows
 * laid out at the buffer-width stride. Loading picks a codec by path or by extension: load()
 * empties the image, the codec reads its header, and loadFromCodec() creates the buffer at the
 * codec's size and format and lets update() decode frame 0 into it. The static limits
 * (sizeAllowed, sizeBackedBy, bytesFrom) are shared with codecs, which test a header against them
 * before anything is allocated. serialize() writes two flag bytes, the format, the width and the
 * height, then the picture without padding. deSerialize() checks that header and the stream's
 * length, reads into a temporary image, and only then takes over its buffer.
 */
#include "engine/graphics/KaImage.h"

#include <cstring>
#include <new>

#include "engine/base/KaFreedMemory.h"
#include "engine/base/KaLargeBlocks.h"
#include "engine/base/KaStd.h"
#include "engine/core/KaBaseFile.h"
#include "engine/core/KaCore.h"
#include "engine/core/KaStream.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImageCodecs.h"
#include "engine/graphics/KaPngImplementation.h"

namespace {

// Deprecation warnings printed when a BMP is asked for; the load or the support check still goes
// on.
const char* const kBmpDeprecatedLoad
    = "[KaImage::load] Le format BMP est deprecated, l'image risque d'etre a l'envers\n";
const char* const kBmpDeprecatedSupported
    = "[KaImage::isExtensionSupported] Le format BMP est deprecated, l'image risque d'etre a l'envers\n";

// Bytes per pixel of the uncompressed formats whose pixels can be addressed
// one by one; 0 for the compressed formats and NONE.
unsigned int pixelBytes(KaImageFormat format)
{
    // Sub-byte formats give 0, so callers skip per-pixel work on them; a 24-bit format gives 3.
    const unsigned int bits = KaImageFormatBits(format);
    return bits >= 8 ? bits / 8 : 0;
}

// These formats are moved as one run of blocks by serialize() and deSerialize(), never row by row.
bool isCompressed(KaImageFormat format)
{
    return format == PVRTC2_RGB || format == PVRTC2_RGBA || format == PVRTC4_RGB || format == PVRTC4_RGBA
        || format == ETC1;
}

// Bytes of the picture's own pixels as serialised: the rows without padding,
// or the compressed blocks.
unsigned long pictureBytes(unsigned int width, unsigned int height, KaImageFormat format)
{
    // The width is widened before the multiply, and the division comes last so sub-byte formats
    // still count: 10 x 10 at 24 bits is 300 bytes.
    return static_cast<unsigned long>(width) * height * KaImageFormatBits(format) / 8;
}

// Writes the colour in the format's byte order; GREY8 stores the channel average (30, 60, 90 gives
// 60); any other format is left untouched.
void writePixel(unsigned char* pixel, KaImageFormat format, const KaColor& color)
{
    switch (format) {
    case RGB888:
        pixel[0] = color.r;
        pixel[1] = color.g;
        pixel[2] = color.b;
        break;
    case RGBA8888:
        pixel[0] = color.r;
        pixel[1] = color.g;
        pixel[2] = color.b;
        pixel[3] = color.a;
        break;
    case BGR888:
        pixel[0] = color.b;
        pixel[1] = color.g;
        pixel[2] = color.r;
        break;
    case GREY8:
        pixel[0] = static_cast<unsigned char>((color.r + color.g + color.b) / 3);
        break;
    default:
        break;
    }
}

// The four formats writePixel() knows; drawPlot() returns early for the rest.
bool plotsFormat(KaImageFormat format)
{
    return format == RGB888 || format == RGBA8888 || format == BGR888 || format == GREY8;
}

} // namespace

// An empty image: no buffer, format NONE, every size and border 0.
KaImage::KaImage()
    : mUserFlag(false)
    , mUserFlag2(true)
    , mFormat(NONE)
    , mWidth(0)
    , mHeight(0)
    , mBufferWidth(0)
    , mBufferHeight(0)
    , mLeftBorder(0)
    , mRightBorder(0)
    , mBottomBorder(0)
    , mTopBorder(0)
    , mBuffer(nullptr)
    , mChanged(false)
    , mFlipped(false)
{
}

// Deep copy: the pixels are duplicated into a new block (bad_alloc when none is given), and the
// copy is marked changed and renamed so it does not share the source's resource name.
KaImage::KaImage(const KaImage& other)
    : KaObject(other)
    , KaResource(other)
    , KaSerialize(other)
    , mUserFlag(other.mUserFlag)
    , mUserFlag2(other.mUserFlag2)
    , mFormat(other.mFormat)
    , mWidth(other.mWidth)
    , mHeight(other.mHeight)
    , mBufferWidth(other.mBufferWidth)
    , mBufferHeight(other.mBufferHeight)
    , mLeftBorder(other.mLeftBorder)
    , mRightBorder(other.mRightBorder)
    , mBottomBorder(other.mBottomBorder)
    , mTopBorder(other.mTopBorder)
    , mBuffer(nullptr)
    , mChanged(true)
    // A copy keeps its row order, or its texture would come out upside down.
    , mFlipped(other.mFlipped)
{
    const unsigned long bytes = bufferSize();
    if (other.mBuffer && bytes > 0) {
        mBuffer = KaLargeBlocks::allocate(bytes);
        if (!mBuffer)
            throw std::bad_alloc();
        std::memcpy(mBuffer, other.mBuffer, bytes);
    }
    // "ui/bg.png" becomes "ui/bg_cpy" followed by this object's address and ".png".
    KaPath base = other.getAccessName();
    const KaString extension = base.extension();
    base.removeExtension();
    KaString name;
    name.format("%s_cpy%p.%s", base.c_str(), static_cast<const void*>(this), extension.c_str());
    setAccessName(KaPath(name));
}

namespace {

// A picture's pixels from this size on are worth handing back to the system
// once freed (a screen's background is megabytes).
const unsigned long largeBuffer = KaLargeBlocks::threshold;

// Large blocks are reported to KaFreedMemory before release; the pointer is nulled through the
// reference so the member does not keep a freed address.
void freeBuffer(unsigned char*& buffer, unsigned long size)
{
    if (buffer && size >= largeBuffer)
        KaFreedMemory::note();
    KaLargeBlocks::release(buffer, size);
    buffer = nullptr;
}

} // namespace

KaImage::~KaImage() { freeBuffer(mBuffer, bufferSize()); }

// The pointer is cleared before destroy(), so that call releases nothing and only zeroes the
// format, sizes and borders.
void KaImage::create()
{
    mUserFlag2 = true;
    mFlipped = false;
    mBuffer = nullptr;
    destroy();
}

// Drops the pixels and every size; the flags, the row order flag and the access name stay as they
// were.
void KaImage::destroy()
{
    freeBuffer(mBuffer, bufferSize());
    mFormat = NONE;
    mWidth = 0;
    mHeight = 0;
    mBufferWidth = 0;
    mBufferHeight = 0;
    mLeftBorder = 0;
    mRightBorder = 0;
    mBottomBorder = 0;
    mTopBorder = 0;
}

// A buffer exactly the size of the picture, with no padding.
bool KaImage::create(
    unsigned int width, unsigned int height, const KaIntrusivePtr<KaPalette>& palette, KaImageFormat format)
{
    return create(width, height, palette, format, width, height);
}

// destroy() comes first, so every failure below leaves an empty image; the palette argument is not
// used.
bool KaImage::create(unsigned int width, unsigned int height, const KaIntrusivePtr<KaPalette>&, KaImageFormat format,
    unsigned int bufferWidth, unsigned int bufferHeight)
{
    destroy();
    if (!KaImageFormatIsValid(format)) {
        KaPrintf("KaImage::create: Wrong format %d\n", static_cast<int>(format));
        return false;
    }
    // Example: a 100 x 50 picture asked with a 64 x 64 buffer gets a 100 x 64 buffer.
    if (bufferWidth < width || bufferHeight < height) {
        KaPrintf("KaImage::create: Buffer size smaller than size\n");
        // Every writer addresses the picture's rows: a smaller buffer would
        // be written past its end.
        if (bufferWidth < width)
            bufferWidth = width;
        if (bufferHeight < height)
            bufferHeight = height;
    }
    // Checked on the buffer size as enlarged, since that is what gets allocated.
    if (!sizeAllowed(bufferWidth, bufferHeight, format)) {
        KaPrintf("KaImage::create: Size too large (%u x %u)\n", bufferWidth, bufferHeight);
        return false;
    }
    const unsigned long bytes = bufferBytes(bufferWidth, bufferHeight, format);
    // A zero-byte request allocates nothing and still succeeds, so create(0, 0) leaves a null
    // buffer with a valid format.
    if (bytes > 0) {
        mBuffer = KaLargeBlocks::allocate(bytes);
        if (!mBuffer) {
            KaPrintf("KaImage::create: Out of memory (%lu bytes)\n", bytes);
            return false;
        }
    }
    mFormat = format;
    mWidth = width;
    mHeight = height;
    mBufferWidth = bufferWidth;
    mBufferHeight = bufferHeight;
    return true;
}

// A format must be valid, each side at most mMaxSide, and the buffer at most mMaxBufferBytes.
bool KaImage::sizeAllowed(unsigned int width, unsigned int height, int32_t format)
{
    if (!KaImageFormatIsValid(format))
        return false;
    if (width > mMaxSide || height > mMaxSide)
        return false;
    return bufferBytes(width, height, format) <= mMaxBufferBytes;
}

// Whether the data can hold a declared size: small pictures (up to mFreePixels) pass; others need
// width x height <= bytes x pixels / perBytes. With bytes 1000, pixels 2, perBytes 1, a 40 x 50
// picture passes (2000) and 41 x 50 (2050) does not.
bool KaImage::sizeBackedBy(
    unsigned int width, unsigned int height, unsigned long bytes, unsigned long pixels, unsigned long perBytes)
{
    // 64-bit product, so two large sides cannot wrap.
    const unsigned long long declared = static_cast<unsigned long long>(width) * height;
    if (declared <= mFreePixels)
        return true;
    // declared * perBytes <= bytes * pixels, without overflow on either side.
    const unsigned long long most = ~0ull;
    // When bytes x pixels would overflow, the capacity saturates at the largest value and the size
    // passes.
    const unsigned long long capacity
        = pixels != 0 && bytes > most / pixels ? most : static_cast<unsigned long long>(bytes) * pixels;
    // perBytes 0 is treated as 1; the division rounds down.
    return declared <= capacity / (perBytes != 0 ? perBytes : 1);
}

// Bytes left after position; 0 when position is at or past the end.
unsigned long KaImage::bytesFrom(const KaStream& stream, unsigned long position)
{
    const unsigned long length = stream.contentLength();
    return length > position ? length - position : 0;
}

// Uses the format's allocation bits, which the buffer is sized by, while rows are addressed with
// KaImageFormatBits; an invalid format gives 0.
unsigned long KaImage::bufferBytes(unsigned int bufferWidth, unsigned int bufferHeight, int32_t format)
{
    if (!KaImageFormatIsValid(format))
        return 0;
    return static_cast<unsigned long>(bufferWidth) * bufferHeight * KaImageFormatAllocationBits(format) / 8;
}

// A 128-pixel-wide RGBA8888 buffer has a 512-byte stride, padding columns included.
unsigned long KaImage::rowStride() const
{
    return static_cast<unsigned long>(mBufferWidth) * KaImageFormatBits(mFormat) / 8;
}

// Rows past the picture but inside the buffer are returned too, so the padding rows can be
// written; null with no buffer or past the buffer height.
unsigned char* KaImage::row(unsigned int r)
{
    if (!mBuffer || r >= mBufferHeight)
        return nullptr;
    return mBuffer + r * rowStride();
}

const unsigned char* KaImage::row(unsigned int r) const
{
    if (!mBuffer || r >= mBufferHeight)
        return nullptr;
    return mBuffer + r * rowStride();
}

// Repeats the row's last picture pixel into every spare column: width 3 in a 4-wide RGB888 buffer
// copies bytes 6 to 8 to bytes 9 to 11. Does nothing for sub-byte formats, an empty picture or no
// spare columns.
void KaImage::padRow(unsigned int r)
{
    const unsigned int bytes = pixelBytes(mFormat);
    unsigned char* start = row(r);
    if (!start || bytes == 0 || mWidth == 0 || mBufferWidth <= mWidth)
        return;
    const unsigned char* last = start + static_cast<unsigned long>(mWidth - 1) * bytes;
    for (unsigned int c = mWidth; c < mBufferWidth; ++c)
        std::memcpy(start + static_cast<unsigned long>(c) * bytes, last, bytes);
}

// Copies row mHeight - 1 (the top picture row when not flipped) into each spare row at full
// stride, so padRow() should run first for that row's spare columns to follow.
void KaImage::padRows()
{
    if (!mBuffer || pixelBytes(mFormat) == 0 || mHeight == 0 || mBufferHeight <= mHeight)
        return;
    const unsigned char* last = row(mHeight - 1);
    const unsigned long stride = rowStride();
    for (unsigned int r = mHeight; r < mBufferHeight; ++r)
        std::memcpy(row(r), last, stride);
}

// ---------------------------------------------------------------------------
// Loading

bool KaImage::isExtensionSupported(const KaPath& path)
{
    // BMP only adds a warning; the answer comes from the codec registry.
    if (KaIVideoCodec::matchExtension(path, "bmp"))
        KaPrintf("%s", kBmpDeprecatedSupported);
    return KaImageCodecs::supports(path);
}

// The image is emptied and unflipped first, so any failure leaves it empty; it is named after the
// path so loadFromCodec() messages name the file asked for. Borders here come only from what the
// codec's update() sets on the image.
bool KaImage::load(const KaPath& path)
{
    destroy();
    mFlipped = false;
    setAccessName(path);

    KaIVideoCodec* codec = KaImageCodecs::createForPath(path);
    if (!codec) {
        KaPrintf("[KaImage::load] wrong img type\n");
        return false;
    }
    // One resolution of the content name, language fallback included: the
    // codec opens the file it names as it stands.
    codec->setPathResolved(true);
    // loadFromCodec() runs only when the header was read; the codec is deleted on both outcomes.
    bool loaded = codec->load(KaBaseFile::localizedRealPath(path)) && loadFromCodec(*codec, false);
    delete codec;
    // The codec names the image after the file it opened, which may be the
    // language variant: the resource is known by the path it was asked for.
    setAccessName(path);
    return loaded;
}

// Stream loads are not named and take the codec's border sizes; a null stream fails after the
// reset.
bool KaImage::load(KaStream* stream, const KaPath& extension)
{
    destroy();
    mFlipped = false;
    if (!stream)
        return false;
    const KaString text = extension.toLowerCase();
    // The extension may be given bare ("bmp") or as a file name ending in .bmp.
    if (text == "bmp" || KaIVideoCodec::matchExtension(extension, "bmp"))
        KaPrintf("%s", kBmpDeprecatedLoad);
    KaIVideoCodec* codec = KaImageCodecs::createForExtension(extension);
    if (!codec)
        return false;
    bool loaded = codec->load(*stream) && loadFromCodec(*codec, true);
    delete codec;
    return loaded;
}

// Creates the picture at the codec's size and format, decodes frame 0 into it, and on a failed
// decode empties it again so no half-decoded picture remains.
bool KaImage::loadFromCodec(KaIVideoCodec& codec, bool takeBorders)
{
    const KaImageFormat format = codec.imageFormat();
    if (format == NONE || !KaImageFormatIsValid(format)) {
        KaPrintf("[KaImage::load] Unsupported image content: %s\n", getAccessName().c_str());
        return false;
    }
    KaIntrusivePtr<KaPalette> noPalette;
    if (!create(codec.width(), codec.height(), noPalette, format))
        return false;
    if (!codec.update(0, *this)) {
        KaPrintf("[KaImage::load] Decoding failed: %s\n", getAccessName().c_str());
        destroy();
        return false;
    }
    if (takeBorders) {
        mLeftBorder = codec.leftBorderSize();
        mRightBorder = codec.rightBorderSize();
        mBottomBorder = codec.bottomBorderSize();
        mTopBorder = codec.topBorderSize();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pixels

void KaImage::fill(unsigned char value)
{
    if (mBuffer)
        std::memset(mBuffer, value, static_cast<unsigned long>(mBufferWidth) * mBufferHeight);
}

// Sets every pixel of the buffer, padding included; 555 and 565 words are packed by KaColor and
// copied in the host's byte order; alpha is used only by RGBA8888, and other formats are left as
// they are.
void KaImage::fill(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha)
{
    if (!mBuffer)
        return;
    const unsigned long count = static_cast<unsigned long>(mBufferWidth) * mBufferHeight;
    switch (mFormat) {
    case RGB555:
    case RGB565: {
        const unsigned short word
            = mFormat == RGB555 ? KaColor::rgb24to15(red, green, blue) : KaColor::rgb24to16(red, green, blue);
        unsigned char bytes[2];
        std::memcpy(bytes, &word, 2);
        for (unsigned long i = 0; i < count; ++i)
            std::memcpy(mBuffer + i * 2, bytes, 2);
        break;
    }
    case RGB888:
        for (unsigned long i = 0; i < count; ++i) {
            mBuffer[i * 3] = red;
            mBuffer[i * 3 + 1] = green;
            mBuffer[i * 3 + 2] = blue;
        }
        break;
    case RGBA8888:
        for (unsigned long i = 0; i < count; ++i) {
            mBuffer[i * 4] = red;
            mBuffer[i * 4 + 1] = green;
            mBuffer[i * 4 + 2] = blue;
            mBuffer[i * 4 + 3] = alpha;
        }
        break;
    default:
        break;
    }
}

// Copies a w x h block starting at (x, y) into out, whose rows are w pixels apart; the block is
// clipped to the picture, so with width 10, x 8 and w 4 only 2 pixels per row are copied and the
// rest of out is not written.
void KaImage::getBuff(unsigned int x, unsigned int y, unsigned char* out, unsigned int w, unsigned int h)
{
    const unsigned int bytes = pixelBytes(mFormat);
    if (!out || !mBuffer || bytes == 0 || w == 0 || h == 0 || x >= mWidth || y >= mHeight)
        return;
    mChanged = true;
    const unsigned int columns = w < mWidth - x ? w : mWidth - x;
    const unsigned int rows = h < mHeight - y ? h : mHeight - y;
    const unsigned long outStride = static_cast<unsigned long>(w) * bytes;
    for (unsigned int k = 0; k < rows; ++k)
        std::memcpy(out + k * outStride, row(y + k) + static_cast<unsigned long>(x) * bytes,
            static_cast<unsigned long>(columns) * bytes);
}

// Writes into a caller buffer of size.x x size.y pixels packed without padding, in this image's
// format: (3, 2) with size.x 100 in RGB888 lands at byte (2 x 100 + 3) x 3 = 609.
void KaImage::drawPlot(unsigned char* buffer, int x, int y, const KaVector2s32& size, const KaColor& color)
{
    mChanged = true;
    const unsigned int bytes = pixelBytes(mFormat);
    if (!buffer || !plotsFormat(mFormat) || x < 0 || y < 0 || x >= size.x || y >= size.y)
        return;
    const unsigned long offset = (static_cast<unsigned long>(y) * static_cast<unsigned long>(size.x) + x) * bytes;
    writePixel(buffer + offset, mFormat, color);
}

// Picture coordinates on this image's own rows; points outside the picture are ignored.
void KaImage::drawPlot(int x, int y, const KaColor& color)
{
    mChanged = true;
    if (!mBuffer || !plotsFormat(mFormat) || x < 0 || y < 0 || static_cast<unsigned int>(x) >= mWidth
        || static_cast<unsigned int>(y) >= mHeight)
        return;
    writePixel(row(static_cast<unsigned int>(y)) + static_cast<unsigned long>(x) * pixelBytes(mFormat), mFormat, color);
}

// Outside the picture, or in a format not listed below, the default KaColor comes back; GREY8
// spreads its byte to r, g and b, and alpha is read only from RGBA8888.
KaColor KaImage::pixelColor(const KaVector2s32& position) const
{
    mChanged = true;
    KaColor color;
    if (!mBuffer || position.x < 0 || position.y < 0 || static_cast<unsigned int>(position.x) >= mWidth
        || static_cast<unsigned int>(position.y) >= mHeight)
        return color;
    const unsigned char* pixel
        = row(static_cast<unsigned int>(position.y)) + static_cast<unsigned long>(position.x) * pixelBytes(mFormat);
    switch (mFormat) {
    case RGB888:
        color.r = pixel[0];
        color.g = pixel[1];
        color.b = pixel[2];
        break;
    case RGBA8888:
        color.r = pixel[0];
        color.g = pixel[1];
        color.b = pixel[2];
        color.a = pixel[3];
        break;
    case BGR888:
        color.b = pixel[0];
        color.g = pixel[1];
        color.r = pixel[2];
        break;
    case GREY8:
        color.r = pixel[0];
        color.g = pixel[0];
        color.b = pixel[0];
        break;
    default:
        break;
    }
    return color;
}

// Walks only the picture's columns of each row, skipping the padding; alpha is compared only in
// RGBA8888, and other formats count 0.
unsigned int KaImage::countPixelsOfColor(const KaColor& color)
{
    if (!mBuffer || (mFormat != RGB888 && mFormat != RGBA8888))
        return 0;
    mChanged = true;
    const unsigned int bytes = pixelBytes(mFormat);
    unsigned int count = 0;
    for (unsigned int r = 0; r < mHeight; ++r) {
        const unsigned char* pixel = row(r);
        for (unsigned int c = 0; c < mWidth; ++c, pixel += bytes) {
            if (pixel[0] == color.r && pixel[1] == color.g && pixel[2] == color.b
                && (mFormat == RGB888 || pixel[3] == color.a))
                ++count;
        }
    }
    return count;
}

// A negative source position shrinks the block from that side; a source past the picture, a
// negative destination or an empty size copies nothing.
void KaImage::copy(KaImage& destination, const KaVector2s32& destinationPosition, const KaVector2s32& sourcePosition,
    const KaVector2s32& size) const
{
    if (sourcePosition.x > static_cast<long long>(mWidth) || sourcePosition.y > static_cast<long long>(mHeight)
        || destinationPosition.x < 0 || destinationPosition.y < 0 || size.x <= 0 || size.y <= 0)
        return;
    long long sourceX = sourcePosition.x;
    long long sourceY = sourcePosition.y;
    long long blockWidth = size.x;
    long long blockHeight = size.y;
    // Example: source x -2 with width 5 becomes a 3-wide block from column 0.
    if (sourceX < 0) {
        blockWidth += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        blockHeight += sourceY;
        sourceY = 0;
    }
    // The destination must hold position + size, not only the size: a block
    // copied to (x, y) of a re-created image would otherwise land past its end.
    const long long neededWidth = static_cast<long long>(destinationPosition.x) + size.x;
    const long long neededHeight = static_cast<long long>(destinationPosition.y) + size.y;
    if (destination.mFormat != mFormat || destination.mWidth < neededWidth || destination.mHeight < neededHeight) {
        // Re-creating the source itself would free the pixels being copied.
        if (&destination == this)
            return;
        // A needed size over mMaxSide is refused before create() is tried.
        if (neededWidth > mMaxSide || neededHeight > mMaxSide)
            return;
        KaIntrusivePtr<KaPalette> noPalette;
        // Re-creating releases the destination's former pixels; only the copied block is written
        // afterwards.
        if (!destination.create(
                static_cast<unsigned int>(neededWidth), static_cast<unsigned int>(neededHeight), noPalette, mFormat))
            return;
    }
    // Clipped to the source picture: height 10, source y 8 and block height 5 copy 2 rows.
    const long long rows = blockHeight < mHeight - sourceY ? blockHeight : mHeight - sourceY;
    const long long columns = blockWidth < mWidth - sourceX ? blockWidth : mWidth - sourceX;
    const unsigned int bytes = pixelBytes(mFormat);
    if (rows <= 0 || columns <= 0 || bytes == 0 || !mBuffer || !destination.mBuffer)
        return;
    const unsigned long rowBytes = static_cast<unsigned long>(columns) * bytes;
    // Within one image a block moved up must be copied from its top row
    // down, or its lower rows would overwrite source rows not yet copied.
    const bool topDown = &destination == this && destinationPosition.y > sourceY;
    // memmove also handles a block moved sideways within one row.
    for (long long k = 0; k < rows; ++k) {
        const long long i = topDown ? rows - 1 - k : k;
        mChanged = true;
        destination.mChanged = true;
        const unsigned char* from
            = row(static_cast<unsigned int>(sourceY + i)) + static_cast<unsigned long>(sourceX) * bytes;
        unsigned char* to = destination.row(static_cast<unsigned int>(destinationPosition.y + i))
            + static_cast<unsigned long>(destinationPosition.x) * bytes;
        std::memmove(to, from, rowBytes);
    }
}

// ---------------------------------------------------------------------------
// Serialisation

unsigned long KaImage::serialize(KaStream& stream)
{
    // Layout: two flag bytes, the format as an int, width, height, then the payload; borders and
    // the row order flag are not written. The count is what the stream reports written.
    unsigned long written = 0;
    written += stream.write(static_cast<unsigned char>(mUserFlag ? 1 : 0));
    written += stream.write(static_cast<unsigned char>(mUserFlag2 ? 1 : 0));
    written += stream.write(static_cast<int>(mFormat));
    written += stream.write(mWidth);
    written += stream.write(mHeight);
    // Computed from the picture size, so padding never reaches the stream; with no payload or no
    // buffer only the header is written.
    const unsigned long payload = pictureBytes(mWidth, mHeight, mFormat);
    if (payload == 0 || !mBuffer)
        return written;
    mChanged = true;
    if (isCompressed(mFormat)) {
        // The blocks are not rows of whole bytes: they go as one run from the
        // start of the buffer, where the codecs put them.
        written += stream.writeData(mBuffer, payload);
        return written;
    }
    // Each row's padding is skipped: 3-wide RGB888 in a 4-wide buffer writes 9 of each row's 12
    // bytes.
    const unsigned long rowBytes = static_cast<unsigned long>(mWidth) * pixelBytes(mFormat);
    for (unsigned int r = 0; r < mHeight; ++r)
        written += stream.writeData(row(r), rowBytes);
    return written;
}

// Returns 0 on any failure, and every check and read happens before this image is touched, so a
// failure leaves it as it was.
unsigned long KaImage::deSerialize(KaStream& stream)
{
    unsigned char userFlag = 0;
    unsigned char userFlag2 = 0;
    int format = NONE;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned long read = 0;
    // A binary value read short leaves its target as it was; in text mode a
    // number is complete whatever its length.
    const bool binary = stream.mode() == KaStream::Binary;
    // Binary mode needs all 4 bytes; text mode accepts any nonzero count.
    auto complete4 = [binary](unsigned int got) { return binary ? got == 4 : got > 0; };
    unsigned int got = stream.read(userFlag);
    read += got;
    // Each later field is read only when the one before it was complete.
    bool complete = got == 1;
    if (complete) {
        got = stream.read(userFlag2);
        read += got;
        complete = got == 1;
    }
    if (complete) {
        got = stream.read(format);
        read += got;
        complete = complete4(got);
    }
    if (complete) {
        got = stream.read(width);
        read += got;
        complete = complete4(got);
    }
    if (complete) {
        got = stream.read(height);
        read += got;
        complete = complete4(got);
    }
    if (!complete) {
        KaPrintf("KaImage::deSerialize: Unexpected end of stream\n");
        return 0;
    }
    // Checked before the int is cast to the enum.
    if (!KaImageFormatIsValid(format)) {
        KaPrintf("KaImage::deSerialize: Wrong format %d\n", format);
        return 0;
    }
    const KaImageFormat imageFormat = static_cast<KaImageFormat>(format);
    if (!sizeAllowed(width, height, imageFormat)) {
        KaPrintf("KaImage::deSerialize: Size too large (%u x %u)\n", width, height);
        return 0;
    }

    // The picture must be in the stream before a buffer is taken for it: a
    // damaged header of a few bytes may announce the largest image allowed.
    const unsigned long payload = pictureBytes(width, height, imageFormat);
    // A record without a format stores no pixels: nothing backs a large
    // buffer for one.
    if (payload == 0 && !sizeBackedBy(width, height, 0, 1)) {
        KaPrintf("KaImage::deSerialize: Size too large (%u x %u)\n", width, height);
        return 0;
    }
    // The payload must fit in what is left of the stream: position 17 in 100 bytes leaves 83, so a
    // 300-byte payload is refused.
    const unsigned long streamLength = stream.contentLength();
    const unsigned long position = stream.getPos();
    if (payload > (position < streamLength ? streamLength - position : 0)) {
        KaPrintf("KaImage::deSerialize: Unexpected end of stream\n");
        return 0;
    }

    // Read into a fresh image first: a stream that runs short leaves this one
    // as it was.
    KaImage incoming;
    KaIntrusivePtr<KaPalette> noPalette;
    // Picture-sized buffer, so the rows read below match what serialize() wrote.
    if (!incoming.create(width, height, noPalette, imageFormat))
        return 0;
    if (payload > 0) {
        // Blocks are read as one run to the buffer's start, where the codecs put them.
        if (isCompressed(imageFormat)) {
            got = stream.readData(incoming.mBuffer, payload);
            read += got;
            complete = got == payload;
        } else {
            const unsigned long rowBytes = static_cast<unsigned long>(width) * pixelBytes(imageFormat);
            for (unsigned int r = 0; complete && r < height; ++r) {
                // Each row lands at the buffer stride; reading stops at the first short row.
                got = stream.readData(incoming.row(r), rowBytes);
                read += got;
                complete = got == rowBytes;
            }
        }
    }
    if (!complete) {
        KaPrintf("KaImage::deSerialize: Unexpected end of stream\n");
        return 0;
    }

    // Only now is this image changed: its old pixels and borders go, and it takes over the
    // temporary's buffer.
    destroy();
    mUserFlag = userFlag != 0;
    mUserFlag2 = userFlag2 != 0;
    mFormat = imageFormat;
    mWidth = width;
    mHeight = height;
    mBufferWidth = incoming.mBufferWidth;
    mBufferHeight = incoming.mBufferHeight;
    mBuffer = incoming.mBuffer;
    // Cleared so the temporary's destructor does not release the buffer now owned here.
    incoming.mBuffer = nullptr;
    mChanged = true;
    return read;
}

// ---------------------------------------------------------------------------
// Saving

bool KaImage::save(const KaString& path, ImageType type) const
{
    // Only PNG is written; any other type returns false without touching the file.
    if (type != PNG)
        return false;
    KaPngImplementation writer;
    return writer.save(*this, KaPath(path));
}
