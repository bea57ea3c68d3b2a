#ifndef KA_TILED_TEXTURE_H
#define KA_TILED_TEXTURE_H

#include "engine/containers/KaArray.h"
#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaPath.h"
#include "engine/core/KaResource.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaImageFormat.h"
#include "engine/graphics/KaTrimmedRows.h"
#include "engine/maths/KaVector2s32.h"
#include "engine/maths/KaVector3f32.h"
#include "engine/color/KaPalette.h"
#include "engine/containers/KaIsRelocatable.h"

// A picture larger than one texture, cut into tiles of at most 2048 x 2048
// pixels, each its own Ka3DTexture. Each tile records where it lies in the
// picture as fractions of the whole (its lower-left corner and its size,
// y counted up from the picture's bottom), which is all a surface needs to
// place one quad per tile.
//
// Tiles are kept row after row (tile (c, r) at r x columns + c) in the
// image's own row order: from the picture's bottom for a normal image, from
// its top for a flipped one, whose rows are stored top first. The positions
// always count from the bottom, so both show upright.
//
// Named after its source with ".tt", so surfaces showing one picture can
// share it. Counted (KaIntrusivePtr). Main thread only.
class KaTiledTexture : public KaResource {
public:
    struct Tile {
        Tile()
            : position()
            , size()
            , texture()
        {
        }
        // Lower-left corner in the picture, as fractions of its size.
        KaVector3f32 position;
        // The tile's picture size as fractions of the whole picture.
        KaVector3f32 size;
        KaIntrusivePtr<Ka3DTexture> texture;
    };

    static const int32_t mDefaultTileSide = 2048;

    KaTiledTexture();
    KaTiledTexture(const KaTiledTexture&) = delete;
    KaTiledTexture& operator=(const KaTiledTexture&) = delete;
    ~KaTiledTexture() override;

    // Cuts the image into tiles and names the whole after the image + ".tt".
    // Always true.
    bool load(const KaImage& image);
    // The same for a picture that will not change: each tile keeps only the
    // part of its block where some pixel is not fully clear, with a margin
    // of clear texels so that filtering at its edge reads what it reads on
    // the whole picture. A state painted over a whole scene but changing a
    // corner of it costs the memory of that corner, and shows the same.
    bool loadTrimmed(const KaImage& image);
    // The same from the rows of a picture decoded without its whole image,
    // named after `name` as that image would be: each tile's part is put
    // together from the rows alone, unless the rows went to the whole image
    // or the part is the whole picture, which then goes up as above. False
    // when the whole image was wanted and could not be made.
    bool loadTrimmed(KaTrimmedRows& rows, const KaPath& name);
    // The same, putting the parts together in the given scratch images
    // (optimisedTileImage), which stay there for the caller to count or to
    // share with the next load.
    bool loadTrimmed(KaTrimmedRows& rows, const KaPath& name, KaArray<KaIntrusivePtr<KaImage>>& scratch);
    // The image of the path (the resource manager's, else loaded from the
    // file), trimmed; false when it cannot be loaded.
    bool load(const KaPath& path) override;
    // One tile that is the texture itself.
    bool load(const KaIntrusivePtr<Ka3DTexture>& texture);
    // A new picture of the size last loaded replaces the pixels of the
    // existing tile textures; one of another size, or one replacing a
    // trimmed picture, is loaded anew (untrimmed: it may change again).
    void update(const KaImage& image);
    void release();
    bool isLoaded() const { return mTiles.size() != 0; }

    int numberOfColumns() const;
    int numberOfRow() const;
    // (column, row), both below their counts.
    const Tile& tile(const KaVector2s32& position) const;
    const KaArray<Tile>& tiles() const { return mTiles; }
    const KaVector2s32& tileSize() const { return mTileSize; }
    const KaVector2s32& pictureSize() const { return mPictureSize; }
    // NONE without tiles, else the first tile's format.
    KaImageFormat imageFormat() const;

    // The first scratch image in images of that width, height and format,
    // else a new one of that size and format (the palette is not kept)
    // appended to them: one load puts every tile part of one size together
    // in one image. Null when the image cannot be made.
    static KaImage* optimisedTileImage(KaArray<KaIntrusivePtr<KaImage>>& images, const KaVector2s32& size,
        const KaIntrusivePtr<KaPalette>& palette, KaImageFormat format);

    // Tiled textures are never written: false.
    bool save(const KaPath& path) const;

private:
    // Loads (or, with update, updates) the texture with the part of tile
    // (c, r) at origin (in the block, in the image's row order) of that
    // size: the image itself when that is the whole picture, else that
    // block of it, named after the image and the tile.
    void uploadTile(Ka3DTexture& texture, const KaImage& image, int column, int row, const KaVector2s32& origin,
        const KaVector2s32& size, bool update) const;
    // Lower-left corner and size of that part of tile (c, r) as fractions
    // of the picture.
    void placeTile(Tile& tile, int column, int row, const KaVector2s32& origin, const KaVector2s32& size,
        bool flipped) const;
    KaVector2s32 blockSize(int column, int row) const;
    // The part of block (c, r) a trimmed tile keeps.
    void visiblePart(const KaImage& image, int column, int row, KaVector2s32& origin, KaVector2s32& size) const;
    void visiblePart(const KaTrimmedRows& rows, int column, int row, KaVector2s32& origin, KaVector2s32& size) const;
    // Linear filtering reads one texel around the point drawn: two clear
    // texels around what shows keep every sample at the edge what it was.
    static const int32_t mMargin = 2;
    // The bounds of what shows in a block of that size, widened by the
    // margin within it.
    static void widenVisible(const KaVector2s32& block, int32_t left, int32_t right, int32_t bottom, int32_t top,
        KaVector2s32& origin, KaVector2s32& size);
    bool loadTiles(const KaImage& image, bool trim);

    KaArray<Tile> mTiles;
    KaVector2s32 mTileSize;
    KaVector2s32 mPictureSize;
    // Some tile holds less than its block.
    bool mTrimmed;
};

KA_RELOCATABLE(KaTiledTexture::Tile);

#endif
