/*
 * Loads compressed pictures from a file path or from a stream the caller owns. openAndReadHeader
 * reads a fixed-size header, maps its pixel-format word to a PVRTC or ETC1 image format, takes the
 * height and width, skips the metadata, and refuses a picture the rest of the stream cannot hold.
 * update then copies the stored blocks unchanged into an image buffer. mHeaderRead caches a good
 * header, and release clears it, so every update reads the header again. Saving always fails.
 */
#include "engine/graphics/KaPVR3.h"

#include "engine/base/KaStd.h"
#include "engine/graphics/KaImage.h"

namespace {

// Four bytes at offset, little-endian: bytes 01 02 00 00 give 0x0201, which is 513. The caller
// keeps offset + 4 within the buffer.
unsigned int word(const unsigned char* bytes, unsigned int offset)
{
    const unsigned char* p = bytes + offset;
    return static_cast<unsigned int>(p[0]) | static_cast<unsigned int>(p[1]) << 8
        | static_cast<unsigned int>(p[2]) << 16 | static_cast<unsigned int>(p[3]) << 24;
}

// Only pixel-format words 0, 1, 2, 3 and 6 are known. Any other word answers false and leaves
// format unchanged.
bool formatOf(unsigned int pixelFormat, KaImageFormat& format)
{
    switch (pixelFormat) {
    case 0:
        format = PVRTC2_RGB;
        return true;
    case 1:
        format = PVRTC2_RGBA;
        return true;
    case 2:
        format = PVRTC4_RGB;
        return true;
    case 3:
        format = PVRTC4_RGBA;
        return true;
    case 6:
        format = ETC1;
        return true;
    default:
        return false;
    }
}

} // namespace

KaPVR3::KaPVR3()
    : mStream(nullptr),
      mStreamPosition(0),
      mHeaderRead(false),
      mLeftBorder(0),
      mRightBorder(0),
      mBottomBorder(0),
      mTopBorder(0),
      mWidth(0),
      mHeight(0),
      mFormat(NONE)
{
}

KaPVR3::~KaPVR3() { release(); }

bool KaPVR3::matchFormat(const KaPath& path) { return matchExtension(path, "pvr"); }

bool KaPVR3::load(const KaPath& path)
{
    mPath = path;
    mHeaderRead = false;
    return openAndReadHeader();
}

// The stream is kept by pointer, so the caller keeps it alive while this reader is used. Its
// current position is remembered, and each header read seeks back to it.
bool KaPVR3::load(KaStream& stream)
{
    // The stream replaces an earlier path: the header reader opens a path
    // whenever it has one.
    mPath = KaPath();
    mFile.close();
    mStream = &stream;
    mStreamPosition = stream.getPos();
    mHeaderRead = false;
    return openAndReadHeader();
}

// After this, the next openAndReadHeader reopens the path, or seeks the stream back, and reads the
// header again.
void KaPVR3::release()
{
    mFile.close();
    mHeaderRead = false;
}

bool KaPVR3::openAndReadHeader()
{
    if (mHeaderRead)
        return true;
    // The size and format are reset first, so a failed read leaves width 0, height 0 and NONE.
    mFile.close();
    mLeftBorder = 0;
    mRightBorder = 0;
    mBottomBorder = 0;
    mTopBorder = 0;
    mWidth = 0;
    mHeight = 0;
    mFormat = NONE;

    if (mPath.length() != 0) {
        if (!openForReading(mFile, mPath)) {
            KaPrintf("[KaPVR3::LoadFromFile] File %s doesn't exist.\n", mPath.c_str());
            return false;
        }
        mStream = &mFile;
    } else if (mStream) {
        mStream->seek(mStreamPosition);
    } else {
        return false;
    }

    // The header holds the format word at 8, the height at 24, the width at 28 and the metadata
    // size at 48.
    unsigned char header[mHeaderSize];
    if (mStream->readData(header, mHeaderSize) != mHeaderSize) {
        KaPrintf("KaPVR3::openAndReadHeader: read error %s\n", mPath.c_str());
        release();
        return false;
    }
    KaImageFormat format = NONE;
    if (!formatOf(word(header, 8), format)) {
        KaPrintf("KaPVR3::openAndReadHeader: unknown format %s\n", mPath.c_str());
        release();
        return false;
    }
    const unsigned int height = word(header, 24);
    const unsigned int width = word(header, 28);
    if (!KaImage::sizeAllowed(width, height, format)) {
        KaPrintf("KaPVR3::openAndReadHeader: picture too large (%ux%u) %s\n", width, height, mPath.c_str());
        release();
        return false;
    }
    // Metadata longer than the file leaves nothing to read the picture from.
    const unsigned int metadataSize = word(header, 48);
    if (metadataSize != 0 && !mStream->seek(mStream->getPos() + metadataSize)) {
        KaPrintf("KaPVR3::openAndReadHeader: read error %s\n", mPath.c_str());
        release();
        return false;
    }
    // The blocks are stored as they are: a large picture the file is too
    // short for is refused before anything that size is allocated.
    const unsigned long available = KaImage::bytesFrom(*mStream, mStream->getPos());
    if (!KaImage::sizeBackedBy(width, height, available, 8, KaImageFormatBits(format))) {
        KaPrintf("KaPVR3::openAndReadHeader: picture data missing (%lu of %lu bytes) %s\n", available,
            static_cast<unsigned long>(width) * height * KaImageFormatBits(format) / 8, mPath.c_str());
        release();
        return false;
    }
    mWidth = width;
    mHeight = height;
    mFormat = format;
    mHeaderRead = true;
    return true;
}

bool KaPVR3::update(unsigned long, KaImage& image)
{
    if (!openAndReadHeader())
        return false;
    // With a format of 4 bits per pixel, a 256x256 picture gives 256 * 256 * 4 / 8 = 32768 bytes.
    const unsigned long pictureBytes = static_cast<unsigned long>(mWidth) * mHeight * KaImageFormatBits(mFormat) / 8;
    // Checking the buffer size keeps the read from writing past the image's buffer.
    if (!imageFits(image) || pictureBytes > image.bufferSize()) {
        KaPrintf("[KaPVR3::update] The image does not fit a %ux%u picture of format %d (%s).\n", mWidth, mHeight,
            static_cast<int>(mFormat), mPath.c_str());
        release();
        return false;
    }
    // The read starts where the header read left the stream, just past the metadata. That is why
    // release must follow, so that the next update seeks back.
    const bool read = mStream->readData(image.buffer(), pictureBytes) == pictureBytes;
    if (!read)
        KaPrintf("KaPVR3::update: read error %s\n", mPath.c_str());
    release();
    return read;
}

// Both save overloads always answer false and write nothing.
bool KaPVR3::save(const KaImage&, KaStream&) const { return false; }

bool KaPVR3::save(const KaImage&, const KaPath&) const { return false; }
