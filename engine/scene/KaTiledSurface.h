#ifndef KA_TILED_SURFACE_H
#define KA_TILED_SURFACE_H

#include <memory>
#include <vector>

#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaPath.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaIVideoCodec.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaImageFormat.h"
#include "engine/graphics/KaScreenCache.h"
#include "engine/graphics/KaTiledTexture.h"
#include "engine/graphics/KaTrimmedRows.h"
#include "engine/scene/KaFrameAnim.h"
#include "engine/scene/KaModel.h"
#include "engine/color/KaColor.h"

// A model showing one picture, still or moving, as a flat unit square centred
// on the origin made of one textured quad per texture tile (mesh index = row
// x columns + column). The model's size and scale give it its size on screen.
//
// The picture comes from a file through the codec registry, from an image or
// from a texture; its tiles are a KaTiledTexture shared through the resource
// manager under the source's name + ".tt", so surfaces showing one still
// picture share one set of textures. Only a surface that made its own codec
// can play: its frame animation decodes each new frame into a fresh image and
// refreshes the tiles. Cropping cuts fractions of the picture off its edges.
// Main thread only.
class KaTiledSurface : public KaModel {
public:
    KaTiledSurface();
    KaTiledSurface(const KaTiledSurface&) = delete;
    KaTiledSurface& operator=(const KaTiledSurface&) = delete;
    ~KaTiledSurface() override;

    // From a file through the codec registry; false when no codec takes the
    // path, the file cannot be read, its format is none or its first frame
    // cannot be decoded. A failure leaves the surface empty and lists
    // nothing, so a later load of the path tries the file again.
    bool load(const KaPath& path) override;
    virtual bool load(const KaImage& image);
    virtual bool load(KaIntrusivePtr<Ka3DTexture>& texture);
    // Deletes the codec and drops the tiles.
    virtual void unload();
    // New pixels for the tiles; the meshes are rebuilt.
    virtual void update(const KaImage& image);
    using KaModel::update;
    virtual void setBufferSize(unsigned long size);
    virtual unsigned long bufferSize();
    // Playback through the frame animation; nothing without a codec.
    virtual void play();
    virtual void stop();
    virtual void pause();
    virtual void cont();
    virtual void updateVideoProperties();
    virtual void entry();
    // Only once loaded.
    void draw() override;

    // While one lives (they nest), a still picture whose file is still being
    // decoded ahead (KaDecodeAhead) is not waited for in load(): its header
    // is read and checked there as always, load() answers true, and the
    // surface waits for the picture (waitsAhead(), not loaded) until
    // finishAhead() takes it. Meanwhile the next still RGBA picture loaded
    // has its rows decoded and kept trimmed, and waits too, to go up after
    // it; any other load first finishes every surface waiting, in the order
    // they began to wait. So a scene's painted state decodes while its
    // background's thread works, and nothing of it is uploaded before the
    // background. Messages come when they would have, but for those of a
    // picture decoded ahead that must be decoded again (a damaged file),
    // which come when it finishes. The last window to close finishes every
    // surface still waiting, and so does a waiting surface's draw(). Main
    // thread only.
    class AheadWindow {
    public:
        AheadWindow();
        ~AheadWindow();
        AheadWindow(const AheadWindow&) = delete;
        AheadWindow& operator=(const AheadWindow&) = delete;
        // Finishes every surface waiting now, in the order they began to.
        void finish();
    };
    bool waitsAhead() const { return mWaitsAhead; }
    // Takes the waited-for picture (or decodes the file when the thread's
    // decode failed or said anything, its messages then) or uploads the
    // kept rows, and makes the tiles as load() would have; false when the
    // surface was not waiting or the picture could not be had (the surface
    // is then empty, as after a failed load()).
    bool finishAhead();

    // A surface that loads when shown takes only the header of a still
    // picture its codec can decode later (a PNG), outside an AheadWindow:
    // load() answers true with the picture's size known (pictureSize())
    // and no pixels decoded, no texture made (waitsToShow(), not loaded),
    // and the first draw(), or showPicture(), makes the tiles as load()
    // would have. A panel that stays hidden costs no texture. A file that
    // can no longer be read then gives its message and leaves the surface
    // empty, as a failed load(). Off by default: a scene's pictures are
    // wanted at once.
    void setLoadsWhenShown(bool loads) { mLoadsWhenShown = loads; }
    bool loadsWhenShown() const { return mLoadsWhenShown; }
    bool waitsToShow() const { return mWaitsToShow; }
    // Makes the tiles of the picture waiting to show; false when none
    // waited or the picture could not be had (the surface is then empty).
    bool showPicture();
    // The picture's size in pixels: the header's while it waits to show,
    // else the tiles'; (0, 0) without a picture.
    KaVector2s32 pictureSize() const;

    // A still picture that stays put on screen, drawn opaque, can keep the
    // window's pixels it gave and show them again (KaScreenCache: the same
    // pixels, for a screen-sized texture). Off by default; a moving picture
    // is never kept.
    void setScreenCached(bool cached);
    bool screenCached() const { return mScreenCache != nullptr; }
    const KaScreenCache* screenCache() const { return mScreenCache.get(); }

    void setTiledTexture(const KaIntrusivePtr<KaTiledTexture>& texture);
    const KaIntrusivePtr<KaTiledTexture>& tiledTexture() const { return mTiledTexture; }
    bool isLoaded() const;

    void setLeftCropping(float fraction);
    void setRightCropping(float fraction);
    void setTopCropping(float fraction);
    void setBottomCropping(float fraction);
    float leftCropping() const { return mLeftCropping; }
    float rightCropping() const { return mRightCropping; }
    float topCropping() const { return mTopCropping; }
    float bottomCropping() const { return mBottomCropping; }
    bool sortTransparentFaces() const { return mSortTransparentFaces; }
    void setSortTransparentFaces(bool sort) { mSortTransparentFaces = sort; }

    void setColorKeyActivated(bool activated);
    void setColorKey(const KaColor& color);
    void setColorKeyTolerence(float tolerance);

    // The image a frame of the codec's is decoded into: the codec's size, in
    // a buffer of the size the textures take.
    static KaIntrusivePtr<KaImage> createFrameImage(const KaIVideoCodec& codec, KaImageFormat format);

    const KaPath& path() const { return mPath; }
    KaIVideoCodec* codec() const { return mCodec; }
    KaImageFormat imageFormat() const { return mImageFormat; }
    KaFrameAnim& frameAnim() { return mFrameAnim; }

    // Decodes the frame animation's current frame and refreshes the tiles.
    bool onFrameAnimCurrentFrameChanged();

private:
    void updateSurface();
    // An image at the codec's size and format with the buffer the tiles
    // want, frame decoded into it; null when it cannot be made or decoded.
    // fresh: the whole buffer made resident before the decode writes it.
    KaIntrusivePtr<KaImage> decodeFrame(unsigned long frame, bool fresh = false);
    // The picture of path if it was decoded ahead and still matches the
    // codec's header; else null.
    KaIntrusivePtr<KaImage> aheadImage(const KaPath& path) const;
    // A still RGBA picture decoded row by row into the texture's trimmed
    // tiles; false when the decode fails.
    bool loadStill(const KaPath& path, KaTiledTexture& texture);
    // The codec's header of path read and checked, for load() and again for
    // a picture that waited to show (waitedToShow), which must still be a
    // still one; false, the surface emptied, when the codec cannot read it
    // or it holds nothing the surface shows ("Wrong image format").
    bool readHeader(const KaPath& path, bool waitedToShow);
    // load()'s part after the header: the picture decoded (or taken) and
    // the tiles made and listed.
    bool loadPicture(const KaPath& path);
    // The tiles made from image (or already made) listed and shown.
    bool list(const KaPath& path, const KaIntrusivePtr<KaTiledTexture>& texture, const KaIntrusivePtr<KaImage>& image);
    // Whether the picture goes through KaTrimmedRows (loadStill()).
    bool takesRows() const;
    // The rows of a still picture for texture; finishFirst: the surfaces
    // waiting are finished before a whole image is made.
    std::unique_ptr<KaTrimmedRows> makeRows(KaTiledTexture& texture, bool finishFirst);
    bool decodeRowsAhead(const KaPath& path);
    void waitAhead();
    static bool rowsWaiting();
    static void finishWaitingAhead();

    KaIntrusivePtr<KaTiledTexture> mTiledTexture;
    bool mSortTransparentFaces;
    float mLeftCropping;
    float mRightCropping;
    float mTopCropping;
    float mBottomCropping;
    KaPath mPath;
    KaIVideoCodec* mCodec;
    KaImageFormat mImageFormat;
    bool mColorKeyActivated;
    float mColorKeyTolerance;
    KaColor mColorKey;
    KaFrameAnim mFrameAnim;
    std::unique_ptr<KaScreenCache> mScreenCache;
    std::vector<KaMesh*> mMeshList;
    bool mWaitsAhead;
    bool mLoadsWhenShown;
    bool mWaitsToShow;
    // A still picture's decoded rows and the tiles they go into, kept while
    // it waits.
    std::unique_ptr<KaTrimmedRows> mWaitingRows;
    KaIntrusivePtr<KaTiledTexture> mWaitingTexture;
};

#endif
