#ifndef KA_3D_TEXTURE_H
#define KA_3D_TEXTURE_H

#include <cstdint>

#include "engine/containers/KaIntrusivePtr.h"
#include "engine/core/KaPath.h"
#include "engine/core/KaResource.h"
#include "engine/graphics/KaImageFormat.h"
#include "engine/maths/KaMatrix4x4.h"
#include "engine/maths/KaVector2s32.h"

class KaImage;

// One OpenGL 2D texture holding a KaImage, as a shared resource.
//
// The texture's sides are powers of two (at least 8), so a picture rarely
// fills it. The texture matrix maps the unit square onto the picture's
// visible part: callers always give texture coordinates 0..1, whatever the
// picture's size, its border padding and its row order (a flipped image,
// stored top row first, still shows upright). bind() loads that matrix.
//
// Only RGB (format 5) and RGBA (format 6) pictures are uploaded; any other
// format leaves the texture without storage, and such a texture samples as
// if texturing were off.
//
// The access name is the image's name followed by ".3dtex", so a texture is
// never confused with the image it came from; the resource manager looks a
// Ka3DTexture up under that name (accessNameForPath), so
// getResource<Ka3DTexture>(path) finds a texture already loaded from path.
//
// A texture owns the GL name it generated and deletes it on destruction;
// it needs the GL context it was made in. Counted (KaIntrusivePtr). Main
// thread only.
class Ka3DTexture : public KaResource {
public:
    // While one lives (they nest), a texture destroyed with storage of
    // KaLargeBlocks::threshold bytes or more keeps its GL name and storage,
    // and the next texture made of the same size and internal format from a
    // picture that fills it takes them: the picture is written over every
    // texel, in pages the GL driver already has, where new storage would
    // have been allocated, cleared and faulted in. A large texture that
    // finds none to take deletes those held first, as does the last window
    // to close, so no more storage is held than a fresh one would take. For
    // a change of screen, whose new background is often the old one's size.
    // Main thread, with the GL context the textures were made in current
    // from its opening to its closing.
    class Recycling {
    public:
        Recycling();
        ~Recycling();
        Recycling(const Recycling&) = delete;
        Recycling& operator=(const Recycling&) = delete;
    };
    // A GL name made elsewhere, with storage of that size and internal
    // format, held as a destroyed texture's would be (loadEmpty() takes it
    // too); its owner lets go of it. False when no window is open or it
    // cannot be held: the owner deletes it as before.
    static bool holdStorage(unsigned int glName, const KaVector2s32& storage, int internalFormat);
    // Textures held now, and made from a held one since the program started.
    static unsigned long heldTextures();
    static unsigned long recycledTextures();

    // The internal format that means "upload in the image's own format".
    static const unsigned int mImageInternalFormat = 0x500;
    // The GL name of a texture that has none.
    static const unsigned int mNoName = 0xFFFFFFFFu;

    // Generates the GL name at once (see create()).
    Ka3DTexture();
    Ka3DTexture(const Ka3DTexture&) = delete;
    Ka3DTexture& operator=(const Ka3DTexture&) = delete;
    ~Ka3DTexture() override;

    // Back to an unloaded texture (sizes 0, format NONE, not flipped),
    // generating a GL name when there is none yet, with linear filtering and
    // edge clamping.
    void create();
    // Deletes an owned GL name; created and loaded go off.
    void destroy();

    // Uploads the image that the resource manager holds (or loads) for the
    // path and takes the name path + ".3dtex". False, with a message, when
    // no image can be had for the path.
    bool load(const KaPath& path) override;
    // Uploads the picture into a texture of storageSize(buffer size) and
    // builds the texture matrix. Always true.
    bool load(const KaImage& image);
    // Uploads the block of the picture's buffer at origin (in the buffer's
    // row order) of that size, as load() would upload a picture holding
    // only that block: no borders, the picture's format and row order,
    // and no copy of the block on the CPU. False, uploading nothing, when
    // the block does not lie within the buffer.
    bool loadBlock(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size);
    // What load() makes of a picture of that size and format without
    // borders, but with nothing uploaded: the texels are undefined until
    // written, for a texture that copyCurrentRender() fills whole, and so
    // it may take a held texture's storage. Spares making, clearing and
    // copying a picture of nothing. Always true.
    bool loadEmpty(unsigned int width, unsigned int height, KaImageFormat format);
    // The texture named name + ".3dtex" in the resource manager, or a new one
    // made with that internal format from the image of that name (from the
    // manager, else loaded from the file), named and listed. Never null.
    static KaIntrusivePtr<Ka3DTexture> load2(const KaString& name, unsigned int internalFormat);

    // The access name a texture loaded from path carries.
    static KaPath accessNameForPath(const KaPath& path);

    // Each side rounded up to a power of two, at least 8.
    static KaVector2s32 optimisedSize(const KaVector2s32& size);
    // The storage a picture's buffer of that size is uploaded into: the
    // buffer's own size where the GL takes any size (GL 2.0, or its
    // extension for it), optimisedSize otherwise. Padding costs memory and
    // the time to clear it, the splashes' 1280 x 720 picture 8 MiB instead
    // of 3.5. Asked of the GL current at the first call that has one.
    static KaVector2s32 storageSize(const KaVector2s32& size);
    // Whether storageSize pads to powers of two, as found from the GL, or
    // forced (a GL that claims any size but draws such textures wrongly,
    // or a test of the padded storage); unforced by passing false after
    // forcing.
    static bool powerOfTwoOnly();
    static void forcePowerOfTwo(bool forced);

    // Replaces the block at (x, y) by the image's whole buffer: the cheap way
    // to show a new video frame. The size, borders and matrix stay. An image
    // of another format than the texture's, or whose buffer does not fit in
    // the texture at (x, y), cannot be uploaded into this storage: at (0, 0)
    // the texture reloads from it instead, elsewhere nothing is uploaded. An
    // empty image (a side of 0) changes nothing, not even the name.
    void update(const KaImage& image, unsigned int x, unsigned int y);
    // update(block, 0, 0) for the block loadBlock takes, without copying it:
    // a block of another format, or larger than the storage, reloads.
    void updateBlock(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size);

    // Binds the texture and loads its matrix into the renderer's texture
    // stack and GL's texture matrix; the renderer is left in model-view mode.
    void bind() const;
    // Identity texture matrix and no texture bound; model-view mode.
    static void unbind();

    // Adopts a GL name made elsewhere, at that size, without owning it.
    void ForceTexData(unsigned int glName, unsigned int width, unsigned int height);
    // Copies the frame buffer's rectangle at (x, y), the texture's size, into
    // the texture at (xOffset, yOffset); the matrix is rebuilt unflipped.
    void copyCurrentRender(unsigned int xOffset, unsigned int yOffset, unsigned int x, unsigned int y);
    // Drops the storage (a 0 x 0 image); the GL name stays.
    bool unload();

    // Formats 1, 2, 6, 9 and 11.
    bool hasAlpha() const;
    virtual KaImageFormat getFormat() const;

    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    unsigned int textureWidth() const { return mTextureWidth; }
    unsigned int textureHeight() const { return mTextureHeight; }
    unsigned int leftBorder() const { return mLeftBorder; }
    unsigned int rightBorder() const { return mRightBorder; }
    unsigned int bottomBorder() const { return mBottomBorder; }
    unsigned int topBorder() const { return mTopBorder; }
    const KaMatrix4x4& textureMatrix() const { return mTextureMatrix; }
    unsigned int glName() const { return mGLName; }
    unsigned int internalFormat() const { return mInternalFormat; }
    void setInternalFormat(unsigned int format) { mInternalFormat = format; }
    bool isCreated() const { return mCreated; }
    bool isFlipped() const { return mFlipped; }
    bool isLoaded() const { return mLoaded; }
    // Changes whenever the texels, the storage, the matrix or the GL name
    // may have changed, and is never given to two textures: one stamp means
    // one picture. 0 for a GL name adopted from elsewhere, whose texels can
    // change behind this object's back.
    uint64_t contentStamp() const { return mAdopted ? 0 : mContentStamp; }

private:
    void buildTextureMatrix(bool flip);
    // A new content stamp.
    void touch();
    // Rows of rowLength pixels (0: as wide as the block), the block
    // starting skipPixels into its first row, skipRows rows in.
    static void setUnpackState(unsigned int rowLength = 0, unsigned int skipPixels = 0, unsigned int skipRows = 0);
    // Allocates storageSize(size) and uploads the block at origin of that
    // size, in a buffer of rows bufferWidth pixels long, into its
    // lower-left corner (without pixels, left undefined). Without allocate
    // only the storage's size is noted and the GL is not asked for any.
    void allocateAndUpload(const unsigned char* pixels, unsigned int bufferWidth, const KaVector2s32& origin,
        const KaVector2s32& size, bool allocate);
    // A texture of the block's size, without borders, of that format and
    // row order, its storage made by allocateAndUpload.
    void loadWithoutBorders(const unsigned char* pixels, unsigned int bufferWidth, const KaVector2s32& origin,
        const KaVector2s32& size, KaImageFormat format, bool flipped, bool allocate);
    static bool blockInBuffer(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size);
    // Hands the GL name and its storage to the recycling windows when they
    // can take them; false when the name is to be deleted.
    bool holdForRecycling();
    // Takes a held texture of that storage in place of the GL name made for
    // this one, with this one's sampling parameters; false when none is
    // held.
    bool takeHeld(const KaVector2s32& storage, int internal);

    unsigned int mWidth;
    unsigned int mHeight;
    unsigned int mTextureWidth;
    unsigned int mTextureHeight;
    unsigned int mLeftBorder;
    unsigned int mRightBorder;
    unsigned int mBottomBorder;
    unsigned int mTopBorder;
    KaMatrix4x4 mTextureMatrix;
    KaImageFormat mFormat;
    unsigned int mGLName;
    unsigned int mInternalFormat;
    // The storage the GL was last asked for under this name (0 x 0: none
    // known), and its internal format.
    KaVector2s32 mStorage;
    int mStorageInternal;
    bool mCreated;
    bool mFlipped;
    bool mLoaded;
    bool mAdopted;
    uint64_t mContentStamp;
};

// Two textures are equal when they use the same GL texture.
bool operator==(const Ka3DTexture& left, const Ka3DTexture& right);
bool operator!=(const Ka3DTexture& left, const Ka3DTexture& right);

#endif
