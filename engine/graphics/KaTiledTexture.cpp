/*
 * Splits a picture into a grid of textures, each at most mDefaultTileSide texels on a side, and
 * records each tile's place and size as fractions of the whole picture so the grid can be drawn as
 * one image. Pictures come from a decoded image, a path, an existing texture or a KaTrimmedRows
 * source; in trim mode each tile keeps only the bounding box of its non-clear texels, widened by
 * mMargin. Tiles are stored row by row in mTiles at index row * numberOfColumns() + column. Every
 * loader calls release first, so mTiles, mPictureSize and mTrimmed describe only the latest
 * picture. update uploads into the existing textures when it can and reloads otherwise.
 */
#include "engine/graphics/KaTiledTexture.h"

#include "engine/base/KaResidentPages.h"
#include "engine/core/KaResourceManager.h"
#include "engine/core/KaString.h"

namespace {

const char* const tiledSuffix = ".tt";

// Rounds up, and gives 0 for an empty or negative extent: 600 over 256 gives 855 / 256 = 3.
int32_t ceilDiv(int32_t value, int32_t divisor) { return value <= 0 ? 0 : (value + divisor - 1) / divisor; }

int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }

} // namespace

// Starts with a square default tile and an empty picture, so both grid counts are 0.
KaTiledTexture::KaTiledTexture()
    : mTiles()
    , mTileSize(mDefaultTileSide, mDefaultTileSide)
    , mPictureSize(0, 0)
    , mTrimmed(false)
{
}

KaTiledTexture::~KaTiledTexture() { }

void KaTiledTexture::release()
{
    // mTileSize is left as it is, because each loader sets it before computing the grid.
    mTiles.clear();
    mPictureSize = KaVector2s32(0, 0);
    mTrimmed = false;
}

// A 600-wide picture with 256-wide tiles has 3 columns, and the last one is 88 texels wide.
int KaTiledTexture::numberOfColumns() const { return ceilDiv(mPictureSize.x, mTileSize.x); }

int KaTiledTexture::numberOfRow() const { return ceilDiv(mPictureSize.y, mTileSize.y); }

// No bounds check: position must lie inside the grid, or the index runs past mTiles.
const KaTiledTexture::Tile& KaTiledTexture::tile(const KaVector2s32& position) const
{
    return mTiles[static_cast<unsigned long>(position.y) * static_cast<unsigned long>(numberOfColumns())
        + static_cast<unsigned long>(position.x)];
}

KaImageFormat KaTiledTexture::imageFormat() const
{
    // Every tile of a grid shares the picture's format, so the first tile answers for all; NONE
    // means nothing is loaded.
    if (mTiles.size() == 0 || !mTiles[0].texture)
        return NONE;
    return mTiles[0].texture->getFormat();
}

KaVector2s32 KaTiledTexture::blockSize(int column, int row) const
{
    // Edge tiles get what remains of the picture: column 2 of a 600-wide picture gives 600 - 512 =
    // 88, which is below 256.
    return KaVector2s32(minimum(mPictureSize.x - column * mTileSize.x, mTileSize.x),
        minimum(mPictureSize.y - row * mTileSize.y, mTileSize.y));
}

void KaTiledTexture::uploadTile(
    Ka3DTexture& texture, const KaImage& image, int column, int row, const KaVector2s32& origin,
    const KaVector2s32& size, bool update) const
{
    // A block that covers the whole picture goes up as the image itself, under the image's own
    // access name.
    if (origin.x == 0 && origin.y == 0 && size.x == mPictureSize.x && size.y == mPictureSize.y) {
        if (update)
            texture.update(image, 0, 0);
        else
            texture.load(image);
        return;
    }
    // The block is read in place from the picture: a copy of it would be
    // one more picture in memory while the scene loads.
    const KaVector2s32 blockOrigin(column * mTileSize.x + origin.x, row * mTileSize.y + origin.y);
    if (update)
        texture.updateBlock(image, blockOrigin, size);
    else
        texture.loadBlock(image, blockOrigin, size);
    KaString name;
    // For column 1, row 2 this gives the image's access name followed by ".Tile1x2".
    name.format("%s.Tile%dx%d", image.getAccessName().c_str(), column, row);
    texture.setAccessName(Ka3DTexture::accessNameForPath(KaPath(name)));
}

void KaTiledTexture::placeTile(
    Tile& tile, int column, int row, const KaVector2s32& origin, const KaVector2s32& size, bool flipped) const
{
    const float width = static_cast<float>(mPictureSize.x);
    const float height = static_cast<float>(mPictureSize.y);
    // When a texture exists, its own dimensions set the drawn size rather than the requested block
    // size.
    const float textureWidth = tile.texture ? static_cast<float>(tile.texture->width()) : static_cast<float>(size.x);
    const float textureHeight = tile.texture ? static_cast<float>(tile.texture->height()) : static_cast<float>(size.y);
    // A flipped image stores its top row first, so its first row of tiles
    // is the top of the picture: count that row's place down from the top.
    const int32_t stored = row * mTileSize.y + origin.y;
    // With a 600-high picture, row 0, origin.y 0 and size.y 256, a flipped image gives 600 - 0 -
    // 256 = 344, while an unflipped one gives 0.
    const int32_t bottom = flipped ? mPictureSize.y - stored - size.y : stored;
    tile.position = KaVector3f32(
        static_cast<float>(column * mTileSize.x + origin.x) / width, static_cast<float>(bottom) / height, 0.0f);
    tile.size = KaVector3f32(textureWidth / width, textureHeight / height, 0.0f);
}

void KaTiledTexture::visiblePart(
    const KaImage& image, int column, int row, KaVector2s32& origin, KaVector2s32& size) const
{
    const KaVector2s32 block = blockSize(column, row);
    origin = KaVector2s32(0, 0);
    size = block;
    const int32_t margin = mMargin;
    // Trimming scans only borderless RGBA8888 images that have a buffer, and only blocks longer
    // than two margins on both sides; in every other case the whole block is kept.
    if (image.format() != RGBA8888 || !image.buffer() || image.leftBorder() != 0 || image.rightBorder() != 0
        || image.bottomBorder() != 0 || image.topBorder() != 0 || block.x <= 2 * margin || block.y <= 2 * margin)
        return;
    const int32_t firstColumn = column * mTileSize.x;
    const int32_t firstRow = row * mTileSize.y;
    int32_t left = block.x, right = -1, bottom = block.y, top = -1;
    for (int32_t y = 0; y < block.y; ++y) {
        // Points at the alpha byte of the block's first texel in this row; each step of 4 bytes
        // moves one texel.
        const unsigned char* alpha = image.row(static_cast<unsigned int>(firstRow + y)) + 4 * firstColumn + 3;
        int32_t first = 0;
        while (first < block.x && alpha[4 * first] == 0)
            ++first;
        if (first == block.x)
            continue;
        int32_t last = block.x - 1;
        // No bound is needed here: the forward scan found a non-zero alpha at first, so this loop
        // stops at first or later.
        while (alpha[4 * last] == 0)
            --last;
        left = minimum(left, first);
        right = last > right ? last : right;
        bottom = minimum(bottom, y);
        // Rows are scanned upward, so bottom ends as the first row with any visible texel and top
        // as the last.
        top = y;
    }
    widenVisible(block, left, right, bottom, top, origin, size);
}

void KaTiledTexture::widenVisible(const KaVector2s32& block, int32_t left, int32_t right, int32_t bottom,
    int32_t top, KaVector2s32& origin, KaVector2s32& size)
{
    // right is still -1 only when no row held a visible texel.
    if (right < 0) {
        // Clear all over: one clear texel draws nothing, as the block did.
        origin = KaVector2s32(0, 0);
        size = KaVector2s32(1, 1);
        return;
    }
    const int32_t margin = mMargin;
    // The box grows by mMargin on each side and is clamped to the block: with a margin of 2, left
    // 5 becomes 3 and right 254 in a 256 block becomes 255.
    left = left > margin ? left - margin : 0;
    bottom = bottom > margin ? bottom - margin : 0;
    right = minimum(right + margin, block.x - 1);
    top = minimum(top + margin, block.y - 1);
    origin = KaVector2s32(left, bottom);
    size = KaVector2s32(right - left + 1, top - bottom + 1);
}

void KaTiledTexture::visiblePart(
    const KaTrimmedRows& rows, int column, int row, KaVector2s32& origin, KaVector2s32& size) const
{
    const KaVector2s32 block = blockSize(column, row);
    origin = KaVector2s32(0, 0);
    size = block;
    if (block.x <= 2 * mMargin || block.y <= 2 * mMargin)
        return;
    int32_t left = 0, right = -1, bottom = 0, top = -1;
    // A false result is treated like a block that is clear all over.
    if (!rows.visibleBounds(static_cast<unsigned int>(column), static_cast<unsigned int>(row * mTileSize.y),
            static_cast<unsigned int>(block.y), left, right, bottom, top))
        right = -1;
    widenVisible(block, left, right, bottom, top, origin, size);
}

// Reuses a scratch image of the same size and format, or else creates one and appends it. It
// returns nullptr for a non-positive size or a failed create. The palette argument is ignored, and
// the returned image stays alive only while images holds it.
KaImage* KaTiledTexture::optimisedTileImage(KaArray<KaIntrusivePtr<KaImage>>& images, const KaVector2s32& size,
    const KaIntrusivePtr<KaPalette>& /* palette */, KaImageFormat format)
{
    const KaArray<KaIntrusivePtr<KaImage>>& found = images;
    for (unsigned long i = 0; i < found.size(); ++i) {
        KaImage* image = found[i].get();
        if (static_cast<int32_t>(image->width()) == size.x && static_cast<int32_t>(image->height()) == size.y
            && image->format() == format)
            return image;
    }
    KaIntrusivePtr<KaImage> image(new KaImage());
    KaIntrusivePtr<KaPalette> noPalette;
    if (size.x <= 0 || size.y <= 0
        || !image->create(static_cast<unsigned int>(size.x), static_cast<unsigned int>(size.y), noPalette, format))
        return nullptr;
    // The array now owns the image; the caller spots a new image because the array grew.
    images.pushBack(image);
    return image.get();
}

bool KaTiledTexture::loadTrimmed(KaTrimmedRows& rows, const KaPath& name)
{
    KaArray<KaIntrusivePtr<KaImage>> scratch;
    scratch.reserve(4);
    return loadTrimmed(rows, name, scratch);
}

bool KaTiledTexture::loadTrimmed(KaTrimmedRows& rows, const KaPath& name, KaArray<KaIntrusivePtr<KaImage>>& scratch)
{
    release();
    // Without a decoded whole image, the grid is sized from the row source; only a one-tile
    // picture is tested for going up whole.
    if (!rows.wholeImage()) {
        mTileSize = KaVector2s32(mDefaultTileSide, mDefaultTileSide);
        mPictureSize = KaVector2s32(static_cast<int32_t>(rows.width()), static_cast<int32_t>(rows.height()));
        KaVector2s32 origin(0, 0);
        KaVector2s32 size(0, 0);
        // A picture showing whole in its one tile goes up as its image, in
        // the buffer a decode would have filled.
        if (numberOfColumns() == 1 && numberOfRow() == 1) {
            visiblePart(rows, 0, 0, origin, size);
            // A single tile with no clear margin to cut is better decoded whole; if that decode
            // fails, the load fails.
            if (size.x == mPictureSize.x && size.y == mPictureSize.y && !rows.makeWholeImage())
                return false;
        }
    }
    if (rows.wholeImage()) {
        rows.wholeImage()->setAccessName(name);
        // loadTiles calls release again and takes the sizes from the image, in trim mode.
        return loadTiles(*rows.wholeImage(), true);
    }
    const int columns = numberOfColumns();
    const int tileRows = numberOfRow();
    mTiles.resize(static_cast<unsigned long>(tileRows) * static_cast<unsigned long>(columns));
    KaIntrusivePtr<KaPalette> noPalette;
    for (int r = 0; r < tileRows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Tile& tile = mTiles[static_cast<unsigned long>(r) * static_cast<unsigned long>(columns)
                + static_cast<unsigned long>(c)];
            KaVector2s32 origin(0, 0);
            KaVector2s32 size(0, 0);
            visiblePart(rows, c, r, origin, size);
            const KaVector2s32 block = blockSize(c, r);
            // This stays set once any tile is cut, and it later makes update reload instead of
            // upload in place.
            mTrimmed = mTrimmed || size.x != block.x || size.y != block.y;
            // Parts of one size are put together in one scratch image: a
            // picture of many whole tiles allocates one per edge size.
            const unsigned long scratchCount = scratch.size();
            KaImage* part = optimisedTileImage(scratch, size, noPalette, RGBA8888);
            if (!part) {
                // Dropping the tiles made so far leaves no half-built grid behind.
                release();
                return false;
            }
            // Only a newly created scratch image is populated, so this happens once for each
            // distinct part size.
            if (scratch.size() != scratchCount)
                KaResidentPages::populate(part->buffer(), part->bufferSize());
            rows.copyBlock(static_cast<unsigned int>(c * mTileSize.x + origin.x),
                static_cast<unsigned int>(r * mTileSize.y + origin.y), static_cast<unsigned int>(size.x),
                static_cast<unsigned int>(size.y), part->buffer());
            tile.texture = new Ka3DTexture();
            // copyBlock wrote the trimmed rectangle at the scratch image's corner, so the upload
            // starts at (0, 0).
            tile.texture->loadBlock(*part, KaVector2s32(0, 0), size);
            KaString tileName;
            tileName.format("%s.Tile%dx%d", name.c_str(), c, r);
            tile.texture->setAccessName(Ka3DTexture::accessNameForPath(KaPath(tileName)));
            // Row data is always placed unflipped here, whatever order the source stores.
            placeTile(tile, c, r, origin, size, false);
        }
    }
    setAccessName(KaPath(name + tiledSuffix));
    return true;
}

bool KaTiledTexture::load(const KaImage& image) { return loadTiles(image, false); }

bool KaTiledTexture::loadTrimmed(const KaImage& image) { return loadTiles(image, true); }

bool KaTiledTexture::loadTiles(const KaImage& image, bool trim)
{
    release();
    // The tile size is reset on each load, because load(texture) sets it to the texture's own
    // dimensions.
    mTileSize = KaVector2s32(mDefaultTileSide, mDefaultTileSide);
    mPictureSize = KaVector2s32(static_cast<int32_t>(image.width()), static_cast<int32_t>(image.height()));
    const int columns = numberOfColumns();
    const int rows = numberOfRow();
    mTiles.resize(static_cast<unsigned long>(rows) * static_cast<unsigned long>(columns));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            Tile& tile = mTiles[static_cast<unsigned long>(r) * static_cast<unsigned long>(columns)
                + static_cast<unsigned long>(c)];
            KaVector2s32 origin(0, 0);
            KaVector2s32 size = blockSize(c, r);
            if (trim) {
                visiblePart(image, c, r, origin, size);
                const KaVector2s32 block = blockSize(c, r);
                mTrimmed = mTrimmed || size.x != block.x || size.y != block.y;
            }
            tile.texture = new Ka3DTexture();
            uploadTile(*tile.texture, image, c, r, origin, size, false);
            placeTile(tile, c, r, origin, size, image.flipped());
        }
    }
    setAccessName(KaPath(image.getAccessName() + tiledSuffix));
    return true;
}

bool KaTiledTexture::load(const KaPath& path)
{
    release();
    // An image the resource manager already holds is used without decoding it again.
    KaIntrusivePtr<KaImage> image(resourceManager.get()->findResource<KaImage>(path));
    if (!image) {
        image = new KaImage();
        if (!image->load(path))
            return false;
    }
    // Pictures loaded from a path always go through the trimming path.
    loadTrimmed(*image);
    return true;
}

bool KaTiledTexture::load(const KaIntrusivePtr<Ka3DTexture>& texture)
{
    release();
    if (!texture)
        return false;
    // Making the tile size equal to the picture size gives a 1 by 1 grid whose single tile is the
    // given texture, shared and not uploaded again.
    mTileSize = KaVector2s32(static_cast<int32_t>(texture->width()), static_cast<int32_t>(texture->height()));
    mPictureSize = mTileSize;
    Tile tile;
    tile.position = KaVector3f32(0.0f, 0.0f, 0.0f);
    tile.size = KaVector3f32(1.0f, 1.0f, 0.0f);
    tile.texture = texture;
    mTiles.pushBack(tile);
    setAccessName(KaPath(texture->getAccessName() + tiledSuffix));
    return true;
}

void KaTiledTexture::update(const KaImage& image)
{
    // Uploading in place needs the same dimensions, the same row order, existing tiles and no
    // trimmed tile. Otherwise the picture is reloaded untrimmed, which clears mTrimmed.
    const bool sameSize = static_cast<int32_t>(image.width()) == mPictureSize.x
        && static_cast<int32_t>(image.height()) == mPictureSize.y;
    // The row order decides where each tile goes: a change of it needs the
    // tiles placed anew.
    const bool sameOrder
        = mTiles.size() == 0 || !mTiles[0].texture || mTiles[0].texture->isFlipped() == image.flipped();
    if (!sameSize || !sameOrder || mTiles.size() == 0 || mTrimmed) {
        load(image);
        return;
    }
    setAccessName(KaPath(image.getAccessName() + tiledSuffix));
    const int columns = numberOfColumns();
    const int rows = numberOfRow();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const unsigned long index
                = static_cast<unsigned long>(r) * static_cast<unsigned long>(columns) + static_cast<unsigned long>(c);
            // Stops early if the grid implies more tiles than mTiles holds.
            if (index >= mTiles.size())
                return;
            // The local pointer keeps the texture alive while it is uploaded.
            KaIntrusivePtr<Ka3DTexture> texture = static_cast<const KaArray<Tile>&>(mTiles)[index].texture;
            if (texture)
                uploadTile(*texture, image, c, r, KaVector2s32(0, 0), blockSize(c, r), true);
        }
    }
}

bool KaTiledTexture::save(const KaPath& path) const
{
    (void)path;
    // Nothing is written: saving always reports failure.
    return false;
}
