#ifndef KA_SCREEN_CACHE_H
#define KA_SCREEN_CACHE_H

#include <cstdint>
#include <vector>

#include "engine/maths/KaMatrix4x4.h"
#include "engine/maths/KaVector2f32.h"

class KaMesh;

// The pixels GL drew for opaque meshes that stay where they are on screen (a
// scene's painted background while the player walks over it), kept and shown
// again texel for pixel.
//
// A picture minified into the window costs a software rasteriser its
// filtering at every pixel of every frame. Once the same meshes have been
// drawn twice in a row under the same key, the window's pixels they cover are
// copied into a texture; later frames with that key draw the same meshes,
// under the same matrices (so that they cover the same pixels and write the
// same depths), each pixel taking its own texel, unfiltered. The pixels are
// then GL's own, by construction.
//
// The key is everything those pixels depend on: the projection, the
// model-view top, the model's and each mesh's matrix, the viewport, the
// scissor, the frame buffer's size, the meshes' positions, indices, texture
// coordinates and colours, their material and its texture's content stamp.
// A key that changes every frame (a scroll) is never copied: such frames
// draw as they always did. Only meshes that draw opaque, unlit and unblended
// qualify, whose pixels do not depend on what lies under them; and a copy is
// kept only when every pixel the meshes cover passed the depth test (an
// occlusion query against a count of the covered pixels), so that no pixel
// of something drawn before them is taken for theirs.
//
// Main thread, with the GL context current. Not copyable.
class KaScreenCache {
public:
    KaScreenCache();
    ~KaScreenCache();
    KaScreenCache(const KaScreenCache&) = delete;
    KaScreenCache& operator=(const KaScreenCache&) = delete;

    // Meshes as a model draws them: each under the model-view top x world x
    // the mesh's own matrix. True when they were drawn from the cache; false
    // when the caller must draw them itself and call finish() right after.
    bool begin(const KaMatrix4x4& world, KaMesh* const* meshes, unsigned long count);
    // Copies what the caller just drew when begin() chose to.
    void finish();
    // Frees the texture; what follows is drawn as usual until copied again.
    // Its storage goes to Ka3DTexture's recycling while a window of it is
    // open, for a texture of the same size to take.
    void release();

    // While a whole frame is held elsewhere (a fade's capture of the
    // window), every cache gives its texture up and keeps no copy: the two
    // would hold a window's worth of texels each, and the copy would be
    // taken of frames the capture covers. Nested: copies start again once
    // each suspend has been resumed.
    static void suspendAll();
    static void resumeAll();
    static bool suspended();
    // Whether any cache exists (a scene's painting that may keep pixels).
    static bool anyAlive() { return sFirstAlive != nullptr; }

    // Whether the last begin() drew from the cache.
    bool serving() const { return mServing; }
    // Copies made and kept so far.
    unsigned long copies() const { return mCopies; }
    // The texture's storage in bytes, 0 without one.
    unsigned long textureBytes() const;

private:
    struct Rect {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    };
    // One mesh as the key found it.
    struct Entry {
        KaMesh* mesh;
        KaMatrix4x4 modelView;
    };

    // The key of these meshes into mKeyBuilt, their entries into mEntries;
    // false when they do not qualify.
    bool buildKey(const KaMatrix4x4& world, KaMesh* const* meshes, unsigned long count);
    // The window rectangle the entries may cover, and each vertex's texture
    // coordinate in a texture of that size at that place; false when they
    // cover nothing or their mapping to the window is not affine.
    bool placeEntries(Rect& rect, std::vector<std::vector<KaVector2f32>>& coordinates) const;
    void drawCached();
    // The window's pixels of rect into the texture's lower-left corner.
    void copyRect(const Rect& rect);
    // The entries' covered pixels counted, nothing written.
    void drawCoverage();
    bool ensureObjects();

    std::vector<unsigned char> mKeyBuilt;
    std::vector<unsigned char> mKeySeen;
    std::vector<unsigned char> mKeyCached;
    std::vector<Entry> mEntries;
    std::vector<std::vector<KaVector2f32>> mCoordinates;
    std::vector<std::vector<KaVector2f32>> mNextCoordinates;
    Rect mRect;
    Rect mNextRect;
    unsigned int mTexture;
    int32_t mTextureWidth;
    int32_t mTextureHeight;
    unsigned int mQueries[2];
    // After a copy refused, frames to wait before the next one, and how
    // long the wait grows: something drawn under the meshes at every frame
    // must not cost a copy at every frame.
    unsigned int mWait;
    unsigned int mRefusals;
    bool mValid;
    bool mCapturing;
    bool mServing;
    unsigned long mCopies;
    // Every cache alive, for suspendAll(): a list through the caches
    // themselves, which needs nothing made or destroyed with the program
    // (a cache may outlive static destruction's start).
    KaScreenCache* mPreviousAlive;
    KaScreenCache* mNextAlive;
    static KaScreenCache* sFirstAlive;
    static unsigned int sSuspended;
};

#endif
