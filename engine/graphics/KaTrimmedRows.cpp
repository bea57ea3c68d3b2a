/*
 * Cuts each decoded RGBA row into blocks of mBlockWidth columns and keeps only the stretch of each
 * block between its first and last texels that are not all zero, packed into fixed chunks, with
 * the stretch's visible bounds in mStretches. visibleBounds and copyBlock read the picture back
 * from those stretches, treating everything else as zero. Once the kept bytes pass a quarter of
 * the picture, makeWholeImage moves everything into the image mMakeWhole gives, frees the
 * stretches, and writeWholeRow sends later rows straight there. finish() or makeWholeImage,
 * whichever comes second, pads that image's spare rows.
 */
#include "engine/graphics/KaTrimmedRows.h"

#include <cstring>

#include "engine/base/KaResidentPages.h"

namespace {

// Large enough that a chunk's unused tail stays small beside it.
const unsigned long kChunkBytes = 64ul * 1024ul;

// A texel counts as empty only when all four bytes are zero; one with colour but zero alpha is
// kept, though not counted as visible.
bool zeroTexel(const unsigned char* texel) { return (texel[0] | texel[1] | texel[2] | texel[3]) == 0; }

} // namespace

// mWholeAbove is width x height, in bytes, a quarter of the 4-byte texels: for 1000 x 1000 the
// switch comes past 1,000,000 kept bytes. mBlocks rounds up, so width 5000 with blockWidth 2048
// gives 3 blocks, the last of 904 columns. A chunk is at least 4 x blockWidth bytes, so one
// block's stretch always fits in a fresh chunk.
KaTrimmedRows::KaTrimmedRows(unsigned int width, unsigned int height, unsigned int blockWidth, WholeMaker makeWhole)
    : mWidth(width)
    , mHeight(height)
    , mBlockWidth(blockWidth > 0 ? blockWidth : 1)
    , mBlocks(width == 0 ? 0 : (width + mBlockWidth - 1) / mBlockWidth)
    , mMakeWhole(std::move(makeWhole))
    , mStretches(static_cast<size_t>(height) * mBlocks, Stretch { 0, -1, 0, 0, nullptr })
    , mRowTaken(height, false)
    , mChunks()
    , mChunkUsed(0)
    , mChunkSize(kChunkBytes > 4ul * mBlockWidth ? kChunkBytes : 4ul * mBlockWidth)
    , mKeptBytes(0)
    , mWholeAbove(static_cast<unsigned long>(width) * height)
    , mWhole()
    , mWholeFailed(false)
    , mFinished(false)
{
}

KaTrimmedRows::~KaTrimmedRows() = default;

unsigned char* KaTrimmedRows::keep(unsigned long bytes)
{
    // Allocations never straddle chunks: a stretch that does not fit opens a new chunk, so earlier
    // `kept` pointers stay valid.
    if (mChunks.empty() || mChunkUsed + bytes > mChunkSize) {
        // Not zeroed: every byte handed out is written at once.
        mChunks.emplace_back(new unsigned char[mChunkSize]);
        mChunkUsed = 0;
    }
    unsigned char* kept = mChunks.back().get() + mChunkUsed;
    mChunkUsed += bytes;
    mKeptBytes += bytes;
    return kept;
}

void KaTrimmedRows::takeRow(unsigned int row, const unsigned char* pixels)
{
    // Rows past the height are dropped, as are all rows after the whole image could not be made.
    if (row >= mHeight || mWholeFailed)
        return;
    if (mWhole) {
        writeWholeRow(row, pixels);
        return;
    }
    for (unsigned int block = 0; block < mBlocks; ++block) {
        const unsigned int first = block * mBlockWidth;
        // The last block may be narrower than mBlockWidth.
        const int32_t columns = static_cast<int32_t>(mWidth - first < mBlockWidth ? mWidth - first : mBlockWidth);
        const unsigned char* texels = pixels + 4ul * first;
        Stretch& part = mStretches[static_cast<size_t>(row) * mBlocks + block];
        part = Stretch { 0, -1, 0, 0, nullptr };
        int32_t low = 0;
        while (low < columns && zeroTexel(texels + 4 * low))
            ++low;
        // An all-zero block leaves the reset stretch: no visible texels (-1 < 0) and keptCount 0.
        if (low == columns)
            continue;
        int32_t high = columns - 1;
        // Stops without a bound check: the texel at `low` is known to be nonzero.
        while (zeroTexel(texels + 4 * high))
            --high;
        int32_t visibleFirst = low;
        while (visibleFirst <= high && texels[4 * visibleFirst + 3] == 0)
            ++visibleFirst;
        int32_t visibleLast = high;
        while (visibleLast >= visibleFirst && texels[4 * visibleLast + 3] == 0)
            --visibleLast;
        part.visibleFirst = visibleFirst;
        part.visibleLast = visibleLast;
        part.keptFirst = low;
        part.keptCount = high - low + 1;
        unsigned char* kept = keep(4ul * static_cast<unsigned long>(part.keptCount));
        std::memcpy(kept, texels + 4 * low, 4ul * static_cast<unsigned long>(part.keptCount));
        part.kept = kept;
    }
    mRowTaken[row] = true;
    // Checked after each row, so the switch happens at most one row past the quarter.
    if (mKeptBytes > mWholeAbove)
        makeWholeImage();
}

void KaTrimmedRows::writeWholeRow(unsigned int row, const unsigned char* pixels)
{
    std::memcpy(mWhole->row(row), pixels, 4ul * mWidth);
    padColumns(row);
}

void KaTrimmedRows::padColumns(unsigned int row)
{
    // The spare columns repeat the row's last pixel, as a codec's decode
    // pads them.
    unsigned char* target = mWhole->row(row);
    const unsigned char* last = target + 4ul * (mWidth - 1);
    for (unsigned int c = mWidth; c < mWhole->bufferWidth(); ++c)
        std::memcpy(target + 4ul * c, last, 4);
}

void KaTrimmedRows::padWholeRows()
{
    mWhole->setChanged(true);
    const unsigned long stride = mWhole->rowStride();
    const unsigned char* edge = mWhole->row(mHeight - 1);
    for (unsigned int r = mHeight; r < mWhole->bufferHeight(); ++r)
        std::memcpy(mWhole->row(r), edge, stride);
}

bool KaTrimmedRows::makeWholeImage()
{
    if (mWhole)
        return true;
    // Width or height 0 fails without setting mWholeFailed.
    if (mWholeFailed || mWidth == 0 || mHeight == 0)
        return false;
    KaIntrusivePtr<KaImage> whole = mMakeWhole ? mMakeWhole() : KaIntrusivePtr<KaImage>();
    if (!whole || whole->format() != RGBA8888 || whole->flipped() || whole->width() != mWidth
        || whole->height() != mHeight || !whole->buffer()) {
        mWholeFailed = true;
    } else {
        // mWhole is set only after every check passes, so any whole image has width of at least 1,
        // which padColumns relies on.
        KaResidentPages::populate(whole->buffer(), whole->bufferSize());
        mWhole = whole;
        for (unsigned int r = 0; r < mHeight; ++r) {
            if (!mRowTaken[r])
                continue;
            // Rows never taken are not written.
            copyBlock(0, r, mWidth, 1, mWhole->row(r));
            padColumns(r);
        }
        if (mFinished)
            padWholeRows();
    }
    // What was kept is in the image now, or no longer wanted.
    std::vector<std::unique_ptr<unsigned char[]>>().swap(mChunks);
    // The stretches are dropped even on failure; visibleBounds then returns false and copyBlock
    // writes only zeros.
    std::vector<Stretch>().swap(mStretches);
    mChunkUsed = 0;
    mKeptBytes = 0;
    return !mWholeFailed;
}

bool KaTrimmedRows::finish()
{
    if (mWholeFailed)
        return false;
    mFinished = true;
    if (mWhole)
        padWholeRows();
    return true;
}

bool KaTrimmedRows::visibleBounds(unsigned int block, unsigned int firstRow, unsigned int rows, int32_t& left,
    int32_t& right, int32_t& bottom, int32_t& top) const
{
    left = INT32_MAX;
    right = -1;
    bottom = -1;
    top = -1;
    if (block >= mBlocks || mStretches.empty())
        return false;
    // Rows past the height are skipped, so a last band of tiles shorter than `rows` is handled.
    for (unsigned int y = 0; y < rows && firstRow + y < mHeight; ++y) {
        const Stretch& part = stretch(firstRow + y, block);
        if (part.visibleFirst > part.visibleLast)
            continue;
        left = part.visibleFirst < left ? part.visibleFirst : left;
        right = part.visibleLast > right ? part.visibleLast : right;
        if (bottom < 0)
            bottom = static_cast<int32_t>(y);
        top = static_cast<int32_t>(y);
    }
    return right >= 0;
}

void KaTrimmedRows::copyBlock(
    unsigned int x, unsigned int y, unsigned int columns, unsigned int rows, unsigned char* target) const
{
    for (unsigned int r = 0; r < rows; ++r, target += 4ul * columns) {
        std::memset(target, 0, 4ul * columns);
        const unsigned int row = y + r;
        if (row >= mHeight || mStretches.empty())
            continue;
        // Block column i covers picture columns [i x mBlockWidth, (i+1) x mBlockWidth).
        for (unsigned int block = x / mBlockWidth; block < mBlocks && block * mBlockWidth < x + columns; ++block) {
            const Stretch& part = stretch(row, block);
            if (part.keptCount <= 0)
                continue;
            // The kept texels and the rectangle, in the picture's columns.
            const unsigned int keptFrom = block * mBlockWidth + static_cast<unsigned int>(part.keptFirst);
            const unsigned int keptTo = keptFrom + static_cast<unsigned int>(part.keptCount);
            // Example: blockWidth 2048, block 1, keptFirst 10, keptCount 100 give kept columns
            // [2058, 2158); for x 2100 and 2048 columns that copies 58 texels, from kept offset 42
            // to target offset 0.
            const unsigned int from = keptFrom > x ? keptFrom : x;
            const unsigned int to = keptTo < x + columns ? keptTo : x + columns;
            if (from < to)
                std::memcpy(target + 4ul * (from - x), part.kept + 4ul * (from - keptFrom), 4ul * (to - from));
        }
    }
}
