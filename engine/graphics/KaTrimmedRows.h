#ifndef KA_TRIMMED_ROWS_H
#define KA_TRIMMED_ROWS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/containers/KaIntrusivePtr.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"

// An RGBA picture taken row by row from a codec (KaIVideoCodec::decodeRows)
// without ever being held whole: of each row, cut into blocks of blockWidth
// columns (a tiled texture's tile side), it keeps the stretch between the
// first and the last texel that is not zero in every byte, and notes where
// its first and last texels that are not fully clear lie. Every texel of the
// picture can be read back from that, the rest being zero, so a tiled
// texture can trim and upload its tiles from it (KaTiledTexture::loadTrimmed)
// as it would from the whole picture. A state painted over a scene but
// showing in a corner of it then costs that corner's memory while it loads.
//
// A picture where that saves little (opaque, or with colour in its clear
// texels) costs no more than its whole image: once the kept stretches pass a
// quarter of it, the image the whole-picture path decodes into is made
// (makeWhole), the kept rows are written into it, and the later rows go
// straight there, padded as the codecs pad theirs.
class KaTrimmedRows : public KaRowSink {
public:
    // The image of the whole picture, as the codec would decode into: at
    // least width x height RGBA, not flipped; null when it cannot be made.
    typedef std::function<KaIntrusivePtr<KaImage>()> WholeMaker;

    KaTrimmedRows(unsigned int width, unsigned int height, unsigned int blockWidth, WholeMaker makeWhole);
    KaTrimmedRows(const KaTrimmedRows&) = delete;
    KaTrimmedRows& operator=(const KaTrimmedRows&) = delete;
    ~KaTrimmedRows() override;

    void takeRow(unsigned int row, const unsigned char* pixels) override;
    // After the last row: pads the whole image's spare rows, if there is one.
    // False when the whole image was needed and could not be made.
    bool finish();
    // Moves to the whole image now, if not there yet (for a picture whose
    // trimmed part would be all of it); after finish() its spare rows are
    // padded too. False when it cannot be made.
    bool makeWholeImage();

    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    // The whole image once made, else null.
    const KaIntrusivePtr<KaImage>& wholeImage() const { return mWhole; }
    // Bytes kept for the rows so far (0 once the whole image is made).
    unsigned long keptBytes() const { return mKeptBytes; }

    // Over the rows [firstRow, firstRow + rows) of block column `block`: the
    // smallest rectangle holding every texel that is not fully clear, its
    // columns relative to the block's first and its rows to firstRow. False
    // when all of them are clear.
    bool visibleBounds(unsigned int block, unsigned int firstRow, unsigned int rows, int32_t& left, int32_t& right,
        int32_t& bottom, int32_t& top) const;
    // Writes the texels of the rectangle at (x, y) (in the image's row
    // order) of that size into target, rows of 4 x columns bytes one after
    // the other. Only before the whole image is made.
    void copyBlock(unsigned int x, unsigned int y, unsigned int columns, unsigned int rows,
        unsigned char* target) const;

private:
    // One row's part in one block.
    struct Stretch {
        // The first and last texels that are not fully clear, relative to
        // the block; first > last when there is none.
        int32_t visibleFirst;
        int32_t visibleLast;
        // The texels kept, from keptFirst, relative to the block: those
        // outside are zero in every byte.
        int32_t keptFirst;
        int32_t keptCount;
        const unsigned char* kept;
    };

    unsigned char* keep(unsigned long bytes);
    void writeWholeRow(unsigned int row, const unsigned char* pixels);
    void padColumns(unsigned int row);
    void padWholeRows();
    const Stretch& stretch(unsigned int row, unsigned int block) const
    {
        return mStretches[static_cast<size_t>(row) * mBlocks + block];
    }

    unsigned int mWidth;
    unsigned int mHeight;
    unsigned int mBlockWidth;
    unsigned int mBlocks;
    WholeMaker mMakeWhole;
    std::vector<Stretch> mStretches;
    std::vector<bool> mRowTaken;
    // The kept texels, in chunks that never move.
    std::vector<std::unique_ptr<unsigned char[]>> mChunks;
    unsigned long mChunkUsed;
    unsigned long mChunkSize;
    unsigned long mKeptBytes;
    unsigned long mWholeAbove;
    KaIntrusivePtr<KaImage> mWhole;
    bool mWholeFailed;
    bool mFinished;
};

#endif
