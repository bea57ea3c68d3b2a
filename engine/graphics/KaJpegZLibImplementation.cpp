/*
 * Reads a JPEG whose bytes are stored zlib-packed. load() unpacks the whole block into mUnpacked,
 * and libjpeg then parses only the header through a source manager that serves those bytes from
 * memory. Component and size checks run before the object reports width, height and format.
 * update() then decodes the rows into a caller's KaImage and tears the decoder down, so each
 * successful load allows one decode. Errors inside libjpeg reach the installed error manager,
 * which returns to the setjmp points in readHeader() and decode().
 */
#include "engine/graphics/KaJpegZLibImplementation.h"

#include "engine/base/KaStd.h"
#include "engine/core/KaFile.h"
#include "engine/graphics/KaImage.h"

namespace {


} // namespace

KaJpegZLibImplementation::KaJpegZLibImplementation()
    : mStream(nullptr),
      mReadPosition(0),
      mWidth(0),
      mHeight(0),
      mFormat(NONE),
      mDecompressor(),
      mSourceManager(),
      mErrorManager(),
      mDecompressorCreated(false),
      mEndOfData(false)
{
}

KaJpegZLibImplementation::~KaJpegZLibImplementation() { releaseDecoder(); }

// Works in any state: the decompressor is destroyed only if readHeader() created it, and the
// unpacked bytes and read position are reset. It runs before every load and after every update, so
// a decoder never outlives one decode.
void KaJpegZLibImplementation::releaseDecoder()
{
    if (mDecompressorCreated) {
        jpeg_destroy_decompress(&mDecompressor);
        mDecompressorCreated = false;
    }
    mUnpacked.release();
    mReadPosition = 0;
}

bool KaJpegZLibImplementation::load(const KaPath& path)
{
    KaFile file;
    if (!openForReading(file, path)) {
        KaPrintf("[KaJpeg::LoadFromFile] File %s doesn't exist.\n", path.c_str());
        return false;
    }
    const bool loaded = unpackAndReadHeader(file, path);
    // The stream was the local file: nothing may point at it any more.
    mStream = nullptr;
    return loaded;
}

// With no path, the empty name is what readHeader() hands the error manager and what update()
// prints.
bool KaJpegZLibImplementation::load(KaStream& stream) { return unpackAndReadHeader(stream, KaPath()); }

bool KaJpegZLibImplementation::unpackAndReadHeader(KaStream& stream, const KaPath& name)
{
    // Starting from a released decoder means a failed load keeps no header or bytes from an
    // earlier one; width, height and format stay 0/NONE until every check below passes.
    releaseDecoder();
    mStream = &stream;
    mName = name;
    mWidth = 0;
    mHeight = 0;
    mFormat = NONE;

    // The whole packed block is read and unpacked now; libjpeg later reads only mUnpacked, never
    // the stream.
    switch (mUnpacked.unpack(stream)) {
    case KaPackedBlock::Unpacked:
        break;
    case KaPackedBlock::UncompressError:
        KaPrintf("KaJpegZLibImplementation::LoadFromStream: uncompress error\n");
        return false;
    case KaPackedBlock::SizeError:
        KaPrintf("KaJpegZLibImplementation::LoadFromStream: wrong packed or unpacked size\n");
        return false;
    case KaPackedBlock::ReadError:
        KaPrintf("KaJpegZLibImplementation::LoadFromStream: read error\n");
        return false;
    }

    // A jump out of libjpeg may come after the decompressor was created, so this release is what
    // destroys it.
    if (!readHeader()) {
        releaseDecoder();
        return false;
    }
    KaImageFormat format = NONE;
    // Three components decode as RGB and one as grey, each matching the image format reported; any
    // other count is refused.
    if (mDecompressor.num_components == 3) {
        format = RGB888;
        mDecompressor.out_color_space = JCS_RGB;
    } else if (mDecompressor.num_components == 1) {
        format = GREY8;
        mDecompressor.out_color_space = JCS_GRAYSCALE;
    } else {
        KaPrintf("KaJpeg::LoadFromStream: wrong format");
        releaseDecoder();
        return false;
    }
    if (!KaImage::sizeAllowed(mDecompressor.image_width, mDecompressor.image_height, format)) {
        KaPrintf("KaJpegZLibImplementation::LoadFromStream: picture too large (%ux%u)\n",
            mDecompressor.image_width, mDecompressor.image_height);
        releaseDecoder();
        return false;
    }
    // The wrapper's own ratio already bounds the unpacked bytes by the packed
    // ones (KaPackedBlock).
    if (!KaJpegLibrary::sizeBacked(mDecompressor, mUnpacked.size())) {
        KaPrintf("KaJpegZLibImplementation::LoadFromStream: picture too large for its data (%ux%u, %lu bytes)\n",
            mDecompressor.image_width, mDecompressor.image_height, mUnpacked.size());
        releaseDecoder();
        return false;
    }
    // The members are set only after every check has passed.
    mFormat = format;
    mWidth = mDecompressor.image_width;
    mHeight = mDecompressor.image_height;
    return true;
}

// No object with a destructor lives here: libjpeg may jump back to the
// setjmp below from inside any of its calls.
bool KaJpegZLibImplementation::readHeader()
{
    KaJpegLibrary::installErrorManager(mDecompressor, mErrorManager, mName.c_str());
    if (setjmp(mErrorManager.jumpBuffer))
        return false;
    jpeg_CreateDecompress(&mDecompressor, KaJpegLibrary::mVersion, sizeof(mDecompressor));
    // Set before jpeg_read_header so that a jump from it still lets releaseDecoder() destroy the
    // object; a jump from jpeg_CreateDecompress itself leaves the flag false.
    mDecompressorCreated = true;
    // The static callbacks below recover this object from client_data.
    mDecompressor.client_data = this;
    mSourceManager.init_source = initSource;
    mSourceManager.fill_input_buffer = fillInputBuffer;
    mSourceManager.skip_input_data = skipInputData;
    mSourceManager.resync_to_restart = jpeg_resync_to_restart;
    mSourceManager.term_source = termSource;
    // An empty buffer makes libjpeg's first read call fillInputBuffer().
    mSourceManager.next_input_byte = nullptr;
    mSourceManager.bytes_in_buffer = 0;
    mDecompressor.src = &mSourceManager;
    mReadPosition = 0;
    mEndOfData = false;
    // With TRUE, a stream holding only tables and no image is an error and jumps back instead of
    // returning.
    jpeg_read_header(&mDecompressor, TRUE);
    return true;
}

bool KaJpegZLibImplementation::update(unsigned long, KaImage& image)
{
    // The data went with the previous decode.
    if (!mDecompressorCreated)
        return false;
    if (!imageFits(image)) {
        KaPrintf("[KaJpegZLibImplementation::update] The image does not fit a %ux%u picture of format %d (%s).\n",
            mWidth, mHeight, static_cast<int>(mFormat), mName.c_str());
        releaseDecoder();
        return false;
    }
    // Released whether or not decoding succeeded, so a second update() returns false until the
    // next load.
    const bool decoded = decode(image);
    releaseDecoder();
    return decoded;
}

// The jump point is set in this frame, which stays active for every libjpeg
// call of the decode.
bool KaJpegZLibImplementation::decode(KaImage& image)
{
    if (setjmp(mErrorManager.jumpBuffer))
        return false;
    KaJpegLibrary::readRows(mDecompressor, image);
    // Running out of bytes makes fillInputBuffer() supply an end marker; rows read after that are
    // not picture data, so the decode is reported as failed.
    if (mEndOfData)
        return false;
    jpeg_finish_decompress(&mDecompressor);
    return !mEndOfData;
}


void KaJpegZLibImplementation::initSource(j_decompress_ptr decompressor)
{
    KaJpegZLibImplementation* self = static_cast<KaJpegZLibImplementation*>(decompressor->client_data);
    self->mSourceManager.next_input_byte = nullptr;
    self->mSourceManager.bytes_in_buffer = 0;
}

// Hands out the unpacked bytes in place, a slice at a time.
boolean KaJpegZLibImplementation::fillInputBuffer(j_decompress_ptr decompressor)
{
    KaJpegZLibImplementation* self = static_cast<KaJpegZLibImplementation*>(decompressor->client_data);
    const unsigned long size = self->mUnpacked.size();
    // Once every byte has been served, an end-of-image marker is supplied and mEndOfData records
    // it, so libjpeg ends instead of asking for more input.
    if (self->mReadPosition >= size) {
        self->mEndOfData = true;
        KaJpegLibrary::insertEndOfImage(*decompressor);
        return TRUE;
    }
    // Each slice is at most mInputBufferSize bytes: with 10 bytes left and a larger slice size,
    // the slice is those 10 and the read position reaches the end.
    unsigned long count = size - self->mReadPosition;
    if (count > mInputBufferSize)
        count = mInputBufferSize;
    self->mSourceManager.next_input_byte = self->mUnpacked.data() + self->mReadPosition;
    self->mSourceManager.bytes_in_buffer = count;
    self->mReadPosition += count;
    return TRUE;
}

void KaJpegZLibImplementation::skipInputData(j_decompress_ptr decompressor, long count)
{
    // Zero or negative skip counts are ignored.
    if (count <= 0)
        return;
    KaJpegZLibImplementation* self = static_cast<KaJpegZLibImplementation*>(decompressor->client_data);
    jpeg_source_mgr& source = self->mSourceManager;
    const unsigned long wanted = static_cast<unsigned long>(count);
    if (wanted <= source.bytes_in_buffer) {
        source.next_input_byte += wanted;
        source.bytes_in_buffer -= wanted;
        return;
    }
    // Past the slice: move the read position instead, never beyond the data,
    // so the next fill starts at the skipped-to byte or hands out the end.
    const unsigned long beyond = wanted - source.bytes_in_buffer;
    const unsigned long left = self->mUnpacked.size() - self->mReadPosition;
    // Example: 100 bytes in the slice, a skip of 150 and 30 bytes left in the data give beyond 50,
    // so the position moves 30 and the next fill reports the end.
    self->mReadPosition += beyond < left ? beyond : left;
    source.bytes_in_buffer = 0;
}

void KaJpegZLibImplementation::termSource(j_decompress_ptr) {}

bool KaJpegZLibImplementation::save(const KaImage&, KaStream&) const { return false; }

bool KaJpegZLibImplementation::save(const KaImage&, const KaPath&) const { return false; }
