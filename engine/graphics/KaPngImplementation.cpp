/*
 * Reads and writes PNG pictures through libpng. A load opens the path or seeks the stream, then
 * readHeader creates a read struct whose error callback jumps back to a setjmp point. readHeader
 * reads the IHDR and checks the size against the image limits and against the bytes available.
 * update and decodeRows(KaRowSink&) go through readyToDecode, decode row by row with no libpng
 * transform, and release the decoder afterwards, so each decode reads the header again. Writing
 * uses its own write struct, callbacks and jump point in writePng, apart from the read state.
 */
#include "engine/graphics/KaPngImplementation.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/base/KaStd.h"
#include "engine/graphics/KaImage.h"

// Everything between a setjmp below and the libpng calls it guards holds
// plain data only: a longjmp skips destructors.

const char* const KaPngImplementation::mTitleKey = "Title";
const char* const KaPngImplementation::mTitleValue = "";
const char* const KaPngImplementation::mAuthorKey = "Author";
const char* const KaPngImplementation::mAuthorValue = "Ka Engine";
const char* const KaPngImplementation::mDescriptionKey = "Description";
const char* const KaPngImplementation::mDescriptionValue = "";
const char* const KaPngImplementation::mCopyrightKey = "Copyright";
const char* const KaPngImplementation::mCopyrightValue = "";
const char* const KaPngImplementation::mEMailKey = "E-mail";
const char* const KaPngImplementation::mEMailValue = "";
const char* const KaPngImplementation::mUrlKey = "Url";
const char* const KaPngImplementation::mUrlValue = "https://ka-engine.example.org/";

namespace {

// The largest block libpng may take while reading. It decodes straight into
// the image's rows and needs little more than a row or two itself; without a
// ceiling, a text chunk whose length field was damaged is allocated at the
// length it announces (gigabytes) before its bytes are found missing.
const png_alloc_size_t kMaxReadAllocation = 32u * 1024u * 1024u;

// deflate packs at most a little over 1032 bytes into one, and a row of the
// picture takes its pixels' bits (depth x channels) plus a filter byte.
const unsigned long kDeflateRatio = 1032;

// Installed as libpng's allocator on the read side only; the ceiling is 33554432 bytes, so a
// request of 33554433 bytes gets null.
png_voidp limitedMalloc(png_structp, png_alloc_size_t size)
{
    // libpng reports a null block as "out of memory" through the error
    // callback: the load fails like any corrupt file.
    return size <= kMaxReadAllocation ? std::malloc(size) : nullptr;
}

// libpng frees the blocks limitedMalloc handed out through this function.
void limitedFree(png_structp, png_voidp block) { std::free(block); }

// What the writer's jump point needs to clean up and report.
struct WriteState {
    png_structp png;
    png_infop info;
    // 0 until the output is installed, 1 afterwards: picks the message.
    int stage;
};

// The io pointer is the KaStream given to png_set_write_fn. A short write raises a libpng error,
// which writeErrorCallback turns into a jump back to writePng's setjmp.
void writeCallback(png_structp png, png_bytep data, size_t length)
{
    KaStream* stream = static_cast<KaStream*>(png_get_io_ptr(png));
    if (stream->writeData(data, length) != length)
        png_error(png, "Write error");
}

// libpng's own flush would take the stream for a FILE*.
void flushCallback(png_structp) { }

// Prints nothing and jumps straight to writePng's setjmp, which prints a message picked by the
// stage.
void writeErrorCallback(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void writeWarningCallback(png_structp, png_const_charp message) { KaPrintf("png warning: %s\n", message); }

void setText(png_text& text, const char* key, const char* value)
{
    // Zeroing leaves every field not set below null or zero.
    std::memset(&text, 0, sizeof(text));
    // Uncompressed, so each pair is written as a plain text chunk.
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    // libpng only reads them.
    text.key = const_cast<char*>(key);
    text.text = const_cast<char*>(value);
    text.text_length = std::strlen(value);
}

void writeRows(png_structp png, const KaImage& image)
{
    // PNG wants the top row first. A flipped image already stores the top at row 0; otherwise the
    // top is row height - 1, so with height 3 and no flip the rows go out 2, 1, 0.
    const unsigned int height = image.height();
    for (unsigned int i = 0; i < height; ++i)
        png_write_row(png, image.row(image.flipped() ? i : height - 1 - i));
}

} // namespace

KaPngImplementation::KaPngImplementation()
    : mPath()
    , mFile()
    , mStream(nullptr)
    , mStreamPosition(0)
    , mWidth(0)
    , mHeight(0)
    , mBitDepth(0)
    , mColourType(0)
    , mCompressionMethod(0)
    , mFilterMethod(0)
    , mInterlaceMethod(0)
    , mReadStruct(nullptr)
    , mInfoStruct(nullptr)
    , mFinished()
    , mHeaderRead(false)
{
}

// Frees any libpng structures and closes the file when the codec goes away.
KaPngImplementation::~KaPngImplementation() { release(); }

bool KaPngImplementation::matchFormat(const KaPath& path) { return matchExtension(path, "png"); }

bool KaPngImplementation::load(const KaPath& path)
{
    release();
    mPath = path;
    return openAndReadHeader();
}

bool KaPngImplementation::load(KaStream& stream)
{
    release();
    // A path left from an earlier load would be re-opened instead of the
    // stream.
    mPath.clear();
    mStream = &stream;
    mStreamPosition = stream.getPos();
    return openAndReadHeader();
}

KaImageFormat KaPngImplementation::imageFormat() const
{
    // Decoding sets no libpng transformation, so only layouts that already match an engine format
    // qualify. A 16-bit RGBA file, or an interlaced 8-bit one, answers NONE.
    if (mInterlaceMethod != PNG_INTERLACE_NONE || mBitDepth != 8)
        return NONE;
    if (mColourType == PNG_COLOR_TYPE_RGB_ALPHA)
        return RGBA8888;
    if (mColourType == PNG_COLOR_TYPE_RGB)
        return RGB888;
    return NONE;
}

void KaPngImplementation::releaseDecoder()
{
    // The info struct is freed along with the read struct when one exists; both pointers are
    // nulled, so a second call frees nothing.
    if (mReadStruct)
        png_destroy_read_struct(&mReadStruct, mInfoStruct ? &mInfoStruct : nullptr, nullptr);
    mReadStruct = nullptr;
    mInfoStruct = nullptr;
    mFile.close();
    mHeaderRead = false;
}

void KaPngImplementation::release()
{
    releaseDecoder();
    mWidth = 0;
    mHeight = 0;
    mBitDepth = 0;
    mColourType = 0;
    mCompressionMethod = 0;
    mFilterMethod = 0;
    mInterlaceMethod = 0;
    mHeaderRead = false;
}

bool KaPngImplementation::openAndReadHeader()
{
    // After a successful header read, the decoder is kept until a decode or a release, so repeated
    // calls reuse it.
    if (mHeaderRead)
        return true;
    // Drops a half-made decoder and the old header fields. mPath and mStream survive release, so
    // the source below is still known.
    release();
    if (mPath.length() > 0) {
        if (!openForReading(mFile, mPath)) {
            KaPrintf("[KaPngImplementation::openAndReadHeader] File %s doesn't exist.\n", mPath.c_str());
            return false;
        }
        // From here on, both kinds of source are read through mStream, which readCallback uses.
        mStream = &mFile;
    } else if (mStream) {
        // The position recorded by load(KaStream&) is where the PNG starts. Without seeking back,
        // a second header read would begin where the last decode stopped.
        if (!mStream->seek(static_cast<unsigned long>(mStreamPosition))) {
            KaPrintf("[KaPngImplementation::openAndReadHeader] Can't seek back to %llu\n",
                static_cast<unsigned long long>(mStreamPosition));
            return false;
        }
    } else {
        return false;
    }
    return readHeader();
}

bool KaPngImplementation::readHeader()
{
    // this is passed as the error pointer so errorCallback can print the path, and the allocator
    // pair caps every read-side block.
    mReadStruct = png_create_read_struct_2(
        PNG_LIBPNG_VER_STRING, this, errorCallback, warningCallback, nullptr, limitedMalloc, limitedFree);
    if (!mReadStruct) {
        KaPrintf("[KaPngImplementation::openAndReadHeader] png_create_read_struct failed (%s)\n", mPath.c_str());
        release();
        return false;
    }
    mInfoStruct = png_create_info_struct(mReadStruct);
    if (!mInfoStruct) {
        KaPrintf("[KaPngImplementation::openAndReadHeader] png_create_info_struct failed (%s)\n", mPath.c_str());
        release();
        return false;
    }
    // Every libpng error raised later in this function lands here through errorCallback's longjmp;
    // release then frees both structs and closes the file.
    if (setjmp(png_jmpbuf(mReadStruct))) {
        release();
        return false;
    }
    // A bad checksum in any chunk, critical or ancillary, becomes an error that ends the load
    // instead of a warning.
    png_set_crc_action(mReadStruct, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // A header asking for more than an image may hold is refused before
    // anything is allocated for it.
    png_set_user_limits(mReadStruct, KaImage::mMaxSide, KaImage::mMaxSide);
    // Replaces libpng's FILE-based reading with readCallback, which reaches mStream through this.
    png_set_read_fn(mReadStruct, this, readCallback);
    png_read_info(mReadStruct, mInfoStruct);
    png_get_IHDR(mReadStruct, mInfoStruct, &mWidth, &mHeight, &mBitDepth, &mColourType, &mInterlaceMethod,
        &mCompressionMethod, &mFilterMethod);
    // Files answering NONE skip this check and the next one; they still load, and readyToDecode
    // refuses them later.
    if (imageFormat() != NONE && !KaImage::sizeAllowed(mWidth, mHeight, imageFormat())) {
        KaPrintf(
            "[KaPngImplementation::openAndReadHeader] Image too large (%u x %u): %s\n", mWidth, mHeight, mPath.c_str());
        release();
        return false;
    }
    // The file's bytes bound what its image data can inflate to.
    const unsigned long available
        = KaImage::bytesFrom(*mStream, mPath.length() > 0 ? 0 : static_cast<unsigned long>(mStreamPosition));
    // Bits per pixel as stored: 8-bit RGB has 3 channels, so 24, and 8-bit RGBA gives 32.
    const unsigned long pixelBits = static_cast<unsigned long>(mBitDepth) * png_get_channels(mReadStruct, mInfoStruct);
    // A header whose dimensions the file's bytes cannot account for at the deflate ratio is
    // refused before any row buffer is sized from it.
    if (imageFormat() != NONE && !KaImage::sizeBackedBy(mWidth, mHeight, available, kDeflateRatio * 8, pixelBits)) {
        KaPrintf("[KaPngImplementation::openAndReadHeader] Image too large for its data (%u x %u, %lu bytes): %s\n",
            mWidth, mHeight, available, mPath.c_str());
        release();
        return false;
    }
    mHeaderRead = true;
    return true;
}

bool KaPngImplementation::readyToDecode()
{
    if (!openAndReadHeader())
        return false;
    // The header keeps its values after releaseDecoder, so width, height and this message stay
    // available for a NONE file.
    if (imageFormat() == NONE) {
        KaPrintf("[KaPngImplementation::update] Unsupported PNG (colour type %d, depth %d, interlace %d): %s\n",
            mColourType, mBitDepth, mInterlaceMethod, mPath.c_str());
        releaseDecoder();
        return false;
    }
    return true;
}

bool KaPngImplementation::update(unsigned long, KaImage& image)
{
    if (!readyToDecode())
        return false;
    // Fails without touching the image, and releases the decoder so the next try reads the header
    // again.
    if (!imageFits(image)) {
        KaPrintf("[KaPngImplementation::update] Image of format %d and buffer %u x %u can't take %u x %u: %s\n",
            static_cast<int>(image.format()), image.bufferWidth(), image.bufferHeight(), mWidth, mHeight,
            mPath.c_str());
        releaseDecoder();
        return false;
    }
    const bool decoded = decodeRows(image);
    // Only a path load names the image; a stream has no name to give.
    if (decoded && mPath.length() > 0)
        image.setAccessName(mPath);
    releaseDecoder();
    return decoded;
}

bool KaPngImplementation::decodeRows(KaImage& image)
{
    // The jump point sits in this small function, which holds no object with a destructor. A
    // corrupt row or a short read returns false here and leaves the image partly overwritten.
    if (setjmp(png_jmpbuf(mReadStruct)))
        return false;
    readRows(image);
    // Reads the chunks after the image data, so an error there fails the decode too.
    png_read_end(mReadStruct, nullptr);
    return true;
}

void KaPngImplementation::readRows(KaImage& image)
{
    // Only RGB888 and RGBA8888 get here, since readyToDecode refuses NONE; the byte count sizes
    // the padding copies.
    const unsigned long bytes = ImgFormatBPP[imageFormat()] / 8;
    const unsigned int spare = image.bufferWidth() - mWidth;
    const bool topFirst = image.flipped();
    for (unsigned int i = 0; i < mHeight; ++i) {
        // The image is marked before each row is written, so an error that jumps out mid-row still
        // leaves the touched image flagged as changed.
        image.setChanged(true);
        // Without flipping, image row 0 is the bottom: with mHeight 4, file rows 0 to 3 land in
        // image rows 3, 2, 1, 0.
        unsigned char* target = image.row(topFirst ? i : mHeight - 1 - i);
        png_read_row(mReadStruct, target, nullptr);
        // With width 100 in a 128-wide RGBA buffer, spare is 28 and the last pixel starts at byte
        // 396. Its 4 bytes are copied 28 times, filling bytes 400 to 511.
        if (spare > 0) {
            const unsigned char* last = target + (mWidth - 1) * bytes;
            unsigned char* pad = target + mWidth * bytes;
            for (unsigned int c = 0; c < spare; ++c, pad += bytes)
                std::memcpy(pad, last, bytes);
        }
    }
    image.setChanged(true);
    // The last row written is the one that meets the spare rows.
    const unsigned long stride = image.rowStride();
    const unsigned char* edge = image.row(mHeight - 1);
    // With 100 rows in a 128-row buffer, rows 100 to 127 each get a full-stride copy of row 99.
    for (unsigned int r = mHeight; r < image.bufferHeight(); ++r)
        std::memcpy(image.row(r), edge, stride);
}

bool KaPngImplementation::decodeRows(KaRowSink& sink)
{
    if (!readyToDecode())
        return false;
    // One row at a time: the only picture memory the decode itself takes.
    std::vector<unsigned char> row(static_cast<size_t>(mWidth) * (ImgFormatBPP[imageFormat()] / 8));
    // The vector lives here, and the libpng calls with their jump point run in streamRows, so a
    // longjmp skips no destructor and the vector is freed on return either way.
    const bool decoded = streamRows(sink, row.data());
    releaseDecoder();
    return decoded;
}

bool KaPngImplementation::streamRows(KaRowSink& sink, unsigned char* row)
{
    if (setjmp(png_jmpbuf(mReadStruct)))
        return false;
    // The file holds the top row first.
    for (unsigned int i = 0; i < mHeight; ++i) {
        png_read_row(mReadStruct, row, nullptr);
        // Indices count from the bottom whatever the sink's own order: with mHeight 4 the sink
        // gets 3, 2, 1, 0. The same buffer is reused for every row, so the sink must take the
        // bytes before returning.
        sink.takeRow(mHeight - 1 - i, row);
    }
    png_read_end(mReadStruct, nullptr);
    return true;
}

void KaPngImplementation::readCallback(png_struct_def* png, unsigned char* data, size_t length)
{
    KaPngImplementation* self = static_cast<KaPngImplementation*>(png_get_io_ptr(png));
    // With no stream, a read yields zero bytes and fails just like a truncated file.
    const unsigned long got = self->mStream ? self->mStream->readData(data, length) : 0;
    if (got != length)
        png_error(png, "Read error: unexpected end of data");
}

void KaPngImplementation::errorCallback(png_struct_def* png, const char* message)
{
    const KaPngImplementation* self = static_cast<const KaPngImplementation*>(png_get_error_ptr(png));
    // self is the this given to png_create_read_struct_2, so the message names the file being
    // read.
    KaPrintf("png error: %s (%s)\n", message, self ? self->mPath.c_str() : "");
    // Jumps to the latest setjmp on this read struct, in readHeader, decodeRows or streamRows,
    // which then returns false.
    png_longjmp(png, 1);
}

void KaPngImplementation::warningCallback(png_struct_def* png, const char* message)
{
    const KaPngImplementation* self = static_cast<const KaPngImplementation*>(png_get_error_ptr(png));
    // Warnings are only printed; reading goes on.
    KaPrintf("png warning: %s (%s)\n", message, self ? self->mPath.c_str() : "");
}

// ---------------------------------------------------------------------------
// Writing

bool KaPngImplementation::save(const KaImage& image, const KaPath& path) const
{
    const KaImageFormat format = image.format();
    // Checked before the file is created, so that a refused image leaves
    // nothing behind.
    if (format != GREY8 && format != RGBA8888 && format != RGB888)
        return false;
    KaFile file;
    if (!file.open(path, KaFileSystem::Write)) {
        KaPrintf("[KaPngImplementation::Save] File %s could not be opened for writing", path.c_str());
        return false;
    }
    const bool saved = save(image, file);
    file.close();
    // A write that failed partway would leave a truncated file, so the file is removed and only a
    // complete PNG stays at the path.
    if (!saved)
        KaBaseFile::deleteFile(path);
    return saved;
}

bool KaPngImplementation::save(const KaImage& image, KaStream& stream) const
{
    const KaImageFormat format = image.format();
    // The check is repeated for callers that pass a stream directly.
    if (format != GREY8 && format != RGBA8888 && format != RGB888)
        return false;
    return writePng(image, stream);
}

bool KaPngImplementation::writePng(const KaImage& image, KaStream& stream) const
{
    WriteState state;
    // stage starts at 0, so an error before the write function is installed reports the init step.
    state.stage = 0;
    state.info = nullptr;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, writeErrorCallback, writeWarningCallback);
    if (!state.png) {
        KaPrintf("[KaPngImplementation::Save] png_create_write_struct failed");
        return false;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        KaPrintf("[KaPngImplementation::Save] png_create_info_struct failed");
        png_destroy_write_struct(&state.png, nullptr);
        return false;
    }
    // Errors from the libpng calls below jump here through writeErrorCallback, and both structs
    // are destroyed before returning false.
    if (setjmp(png_jmpbuf(state.png))) {
        KaPrintf(state.stage == 0 ? "[KaPngImplementation::Save] Error during init_io"
                                  : "[KaPngImplementation::Save] Error during writing header");
        png_destroy_write_struct(&state.png, &state.info);
        return false;
    }
    png_set_write_fn(state.png, &stream, writeCallback, flushCallback);
    // From here on, any error, including one during the rows or the end chunk, prints the header
    // message.
    state.stage = 1;

    // Level 9 is zlib's strongest compression.
    png_set_compression_level(state.png, 9);
    // RGB888 is the remaining accepted format; all three formats are written at 8 bits per
    // channel.
    int colourType = PNG_COLOR_TYPE_RGB;
    if (image.format() == GREY8)
        colourType = PNG_COLOR_TYPE_GRAY;
    else if (image.format() == RGBA8888)
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(state.png, state.info, image.width(), image.height(), 8, colourType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    png_time modification;
    // The modification time chunk records the moment of writing, taken from the current clock.
    png_convert_from_time_t(&modification, std::time(nullptr));
    png_set_tIME(state.png, state.info, &modification);

    png_text texts[6];
    setText(texts[0], mTitleKey, mTitleValue);
    setText(texts[1], mAuthorKey, mAuthorValue);
    setText(texts[2], mDescriptionKey, mDescriptionValue);
    setText(texts[3], mCopyrightKey, mCopyrightValue);
    setText(texts[4], mEMailKey, mEMailValue);
    setText(texts[5], mUrlKey, mUrlValue);
    // The same six key and value pairs go into every file.
    png_set_text(state.png, state.info, texts, 6);

    png_write_info(state.png, state.info);
    writeRows(state.png, image);
    // Writes the chunks that follow the image data, then the end chunk.
    png_write_end(state.png, nullptr);
    png_destroy_write_struct(&state.png, &state.info);
    return true;
}
