/*
 * Wraps one GL 2D texture and the picture mapped into it. create() makes a name with linear
 * filtering and edge clamping. Each load path records the picture's size, borders and format, then
 * goes through allocateAndUpload, which sizes the storage (a power of two when the GL needs it)
 * and uploads; buildTextureMatrix then maps the picture's area inside that storage for bind(). All
 * textures share a capability probe, a content stamp counter bumped by touch() on every change,
 * and a list of destroyed large textures that stays alive while any Recycling object exists, so a
 * new texture of the same storage and internal format can reuse one instead of allocating.
 */
#include "engine/graphics/Ka3DTexture.h"

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "engine/base/KaFreedMemory.h"
#include "engine/base/KaLargeBlocks.h"
#include "engine/base/KaStd.h"
#include "engine/core/KaResourceManager.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaRenderer.h"

namespace {

const char* const textureSuffix = ".3dtex";

// Smallest power of two from 8 up that is at least value, capped at 2^31. For example, 100 steps
// 8, 16, 32, 64, 128 and gives 128; 0, negatives and 8 itself give 8.
unsigned int nextPowerOfTwoAtLeast8(int32_t value)
{
    unsigned int size = 8;
    while (value > 0 && size < static_cast<unsigned int>(value) && size < 0x80000000u)
        size <<= 1;
    return size;
}

// Whether the GL current now takes textures of any size: 1 yes, 0 no, -1
// no GL current to ask.
int askAnySize()
{
    // glGetString answers null when no context is current, which is what the -1 reports.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version)
        return -1;
    // Only the version's first character is read: "2.1" answers yes at once, while "1.4" falls
    // through to the extension list.
    if (version[0] >= '2' && version[0] <= '9')
        return 1;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two") ? 1 : 0;
}

// Stays -1 until a GL context answers, so powerOfTwoOnly asks again on each call until then.
int anySize = -1;
bool powerOfTwoForced = false;
// Each touch() takes the next value, so a texture's stamp is higher than every stamp handed out
// before it: comparing stamps tells which texture changed last.
uint64_t lastContentStamp = 0;

// GL's upload format of the two formats textures take; 0 for the others.
GLenum uploadFormat(KaImageFormat format)
{
    if (format == RGB888)
        return GL_RGB;
    if (format == RGBA8888)
        return GL_RGBA;
    return 0;
}

// Textures destroyed while a recycling window is open, with their storage.
struct HeldTexture {
    GLuint name;
    KaVector2s32 storage;
    GLint internal;
};
std::vector<HeldTexture> held;
// A count rather than a flag, so windows may nest; held textures live until the outermost one
// closes.
unsigned int recyclingWindows = 0;
// Counts the successful takeHeld calls.
unsigned long recycledCount = 0;
// A screen or two's pictures: a window spans one change of screen.
const unsigned long maxHeld = 8;

// What the GL keeps for a storage of that size: four bytes a texel, as the
// software GL stores RGB; enough to tell a large texture.
unsigned long storageBytes(const KaVector2s32& storage)
{
    // For example, a 1024 by 512 storage counts as 2,097,152 bytes. Only storage at or above
    // KaLargeBlocks::threshold is held.
    return static_cast<unsigned long>(storage.x) * static_cast<unsigned long>(storage.y) * 4ul;
}

// Deletes every held name, notes each freed texture with KaFreedMemory, and empties the list.
void deleteHeld()
{
    for (const HeldTexture& texture : held) {
        glDeleteTextures(1, &texture.name);
        KaFreedMemory::note();
    }
    held.clear();
}

} // namespace

Ka3DTexture::Recycling::Recycling() { ++recyclingWindows; }

Ka3DTexture::Recycling::~Recycling()
{
    // The guard keeps the count from wrapping below zero.
    if (recyclingWindows > 0)
        --recyclingWindows;
    if (recyclingWindows == 0)
        deleteHeld();
}

// Takes over a name the caller made. It refuses when no window is open, the name is 0 or mNoName,
// the storage is empty, below the threshold, or the list is full. On false the caller still owns
// the name.
bool Ka3DTexture::holdStorage(unsigned int glName, const KaVector2s32& storage, int internalFormat)
{
    if (recyclingWindows == 0 || glName == 0 || glName == mNoName || storage.x <= 0 || storage.y <= 0
        || storageBytes(storage) < KaLargeBlocks::threshold || held.size() >= maxHeld)
        return false;
    held.push_back(HeldTexture { static_cast<GLuint>(glName), storage, static_cast<GLint>(internalFormat) });
    return true;
}

unsigned long Ka3DTexture::heldTextures() { return static_cast<unsigned long>(held.size()); }

unsigned long Ka3DTexture::recycledTextures() { return recycledCount; }

Ka3DTexture::Ka3DTexture()
    : mWidth(0)
    , mHeight(0)
    , mTextureWidth(0)
    , mTextureHeight(0)
    , mLeftBorder(0)
    , mRightBorder(0)
    , mBottomBorder(0)
    , mTopBorder(0)
    , mTextureMatrix()
    , mFormat(NONE)
    , mGLName(mNoName)
    , mInternalFormat(mImageInternalFormat)
    , mStorage(0, 0)
    , mStorageInternal(0)
    , mCreated(false)
    , mFlipped(false)
    , mLoaded(false)
    , mAdopted(false)
    , mContentStamp(0)
{
    // A texture therefore has a GL name from construction whenever a context is current.
    create();
}

Ka3DTexture::~Ka3DTexture() { destroy(); }

void Ka3DTexture::touch() { mContentStamp = ++lastContentStamp; }

// Resets the picture's state. A new name is generated only when none was created, so calling this
// again on a created texture keeps its name and only reapplies the sampling parameters.
void Ka3DTexture::create()
{
    touch();
    mFlipped = false;
    mWidth = 0;
    mHeight = 0;
    mTextureWidth = 0;
    mTextureHeight = 0;
    mLeftBorder = 0;
    mRightBorder = 0;
    mBottomBorder = 0;
    mTopBorder = 0;
    mFormat = NONE;
    mLoaded = false;
    if (!mCreated) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // GL's 0 means no texture, so it is stored as mNoName and leaves mCreated false.
        mGLName = name == 0 ? mNoName : name;
        mAdopted = false;
    }
    if (mGLName != mNoName) {
        mCreated = true;
        glBindTexture(GL_TEXTURE_2D, mGLName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        mCreated = false;
    }
}

void Ka3DTexture::destroy()
{
    touch();
    // The name is first offered to the held list; it is deleted only when holdForRecycling
    // refuses. mStorage is still intact at this point, which that test needs.
    if (mCreated && !holdForRecycling()) {
        GLuint name = mGLName;
        glDeleteTextures(1, &name);
        KaFreedMemory::note();
    }
    mCreated = false;
    mLoaded = false;
    // With the storage cleared, a second destroy or unload cannot hold stale storage; mGLName
    // itself is left as it was.
    mStorage = KaVector2s32(0, 0);
}

bool Ka3DTexture::holdForRecycling()
{
    // Applies the same tests as holdStorage, to this texture's own name and storage.
    if (recyclingWindows == 0 || mGLName == mNoName || mStorage.x <= 0 || mStorage.y <= 0
        || storageBytes(mStorage) < KaLargeBlocks::threshold || held.size() >= maxHeld)
        return false;
    held.push_back(HeldTexture { static_cast<GLuint>(mGLName), mStorage, static_cast<GLint>(mStorageInternal) });
    return true;
}

// Takes the first held texture with exactly this storage size and internal format. The current
// name's sampling parameters are read, the name is deleted, and the held name is adopted with
// those parameters copied across, so the texture samples as it did before.
bool Ka3DTexture::takeHeld(const KaVector2s32& storage, int internal)
{
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->storage.x != storage.x || it->storage.y != storage.y || it->internal != internal)
            continue;
        const GLuint name = it->name;
        // The entry leaves the list before any GL call; the iterator is not touched again because
        // the function returns within this pass.
        held.erase(it);
        // The sampling this texture was given since its name was made goes
        // with it; the held texture's own goes.
        static const GLenum parameters[] = { GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S,
            GL_TEXTURE_WRAP_T };
        GLint values[4] = { GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE };
        glBindTexture(GL_TEXTURE_2D, mGLName);
        for (int i = 0; i < 4; ++i)
            glGetTexParameteriv(GL_TEXTURE_2D, parameters[i], &values[i]);
        GLuint made = mGLName;
        glDeleteTextures(1, &made);
        mGLName = name;
        glBindTexture(GL_TEXTURE_2D, mGLName);
        for (int i = 0; i < 4; ++i)
            glTexParameteri(GL_TEXTURE_2D, parameters[i], values[i]);
        ++recycledCount;
        return true;
    }
    return false;
}

// For example, "a.png" is listed as "a.png.3dtex", the name load2 looks textures up by.
KaPath Ka3DTexture::accessNameForPath(const KaPath& path) { return KaPath(path + textureSuffix); }

bool Ka3DTexture::load(const KaPath& path)
{
    KaIntrusivePtr<KaImage> image = resourceManager.get()->getResource<KaImage>(path);
    // A failed image load still hands back an (empty) image.
    if (!image || image->format() == NONE) {
        KaPrintf("[Ka3DTexture::load] Can't load image : %s.\n", path.c_str());
        return false;
    }
    load(*image);
    // load(*image) already named the texture from the image's access name; the path the caller
    // passed overrides it.
    setAccessName(accessNameForPath(path));
    return true;
}

// An alignment of 1 matters because an RGB888 row is three bytes a texel: a width of 5 gives
// 15-byte rows, which a 4-byte alignment would misread.
void Ka3DTexture::setUnpackState(unsigned int rowLength, unsigned int skipPixels, unsigned int skipRows)
{
    glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowLength));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, static_cast<GLint>(skipRows));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, static_cast<GLint>(skipPixels));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

bool Ka3DTexture::blockInBuffer(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size)
{
    // The sums are taken in long long so a large origin plus a large size cannot overflow int. For
    // example, origin.x 10 with size.x 20 needs a buffer at least 30 wide.
    return origin.x >= 0 && origin.y >= 0 && size.x > 0 && size.y > 0
        && static_cast<long long>(origin.x) + size.x <= static_cast<long long>(image.bufferWidth())
        && static_cast<long long>(origin.y) + size.y <= static_cast<long long>(image.bufferHeight());
}

// The texture size fields are updated even when allocate is false; in that case nothing is
// uploaded and the storage stays as it was.
void Ka3DTexture::allocateAndUpload(const unsigned char* pixels, unsigned int bufferWidth, const KaVector2s32& origin,
    const KaVector2s32& size, bool allocate)
{
    touch();
    const KaVector2s32 textureSize = storageSize(size);
    mTextureWidth = static_cast<unsigned int>(textureSize.x);
    mTextureHeight = static_cast<unsigned int>(textureSize.y);

    glBindTexture(GL_TEXTURE_2D, mGLName);
    // A block narrower than the buffer is read in place, its rows the
    // buffer's: no copy of it is made to upload it.
    const bool wholeRows = origin.x == 0 && size.x == static_cast<int32_t>(bufferWidth);
    // A row length of 0 makes GL take the upload width as the row. For a 640-wide buffer and a
    // block at x 100 that is 200 wide, rows are 640 texels with 100 skipped.
    setUnpackState(wholeRows ? 0u : bufferWidth, static_cast<unsigned int>(origin.x),
        static_cast<unsigned int>(origin.y));
    const GLenum format = uploadFormat(mFormat);
    if (format != 0 && allocate) {
        // mImageInternalFormat stands for using the upload format as the internal format.
        const GLint internal = mInternalFormat == mImageInternalFormat ? static_cast<GLint>(format)
                                                                       : static_cast<GLint>(mInternalFormat);
        // A block filling the storage goes up in one call: made empty
        // first, the storage would be cleared for nothing.
        const bool fills = textureSize.x == size.x && textureSize.y == size.y;
        if (!held.empty() && storageBytes(textureSize) >= KaLargeBlocks::threshold) {
            // Only a picture that covers every texel may go into storage
            // that showed another; so may storage whose texels are left
            // undefined (loadEmpty(), for a copy of the whole frame).
            if (fills && mCreated && takeHeld(textureSize, internal)) {
                if (pixels)
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, format, GL_UNSIGNED_BYTE, pixels);
                mStorage = textureSize;
                mStorageInternal = internal;
                setUnpackState();
                return;
            }
            // A large allocation that could not reuse storage drops every held texture, so their
            // memory is released before this storage is made.
            deleteHeld();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, internal, textureSize.x, textureSize.y, 0, format, GL_UNSIGNED_BYTE,
            fills ? pixels : nullptr);
        if (!fills && pixels)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, format, GL_UNSIGNED_BYTE, pixels);
        mStorage = textureSize;
        mStorageInternal = internal;
    }
    // GL's unpack state is global, so row length and skips are put back before any other upload
    // reads them.
    setUnpackState();
}

bool Ka3DTexture::load(const KaImage& image)
{
    setAccessName(accessNameForPath(image.getAccessName()));
    mWidth = image.width();
    mHeight = image.height();
    mLeftBorder = image.leftBorder();
    mRightBorder = image.rightBorder();
    mBottomBorder = image.bottomBorder();
    mTopBorder = image.topBorder();
    mFormat = image.format();
    mFlipped = image.flipped();
    // A picture without pixels leaves the texture's storage as it was.
    allocateAndUpload(image.buffer(), image.bufferWidth(), KaVector2s32(0, 0),
        KaVector2s32(static_cast<int32_t>(image.bufferWidth()), static_cast<int32_t>(image.bufferHeight())),
        image.buffer() != nullptr);
    buildTextureMatrix(mFlipped);
    mLoaded = true;
    return true;
}

bool Ka3DTexture::loadBlock(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size)
{
    if (!blockInBuffer(image, origin, size))
        return false;
    loadWithoutBorders(image.buffer(), image.bufferWidth(), origin, size, image.format(), image.flipped(),
        image.buffer() != nullptr);
    return true;
}

bool Ka3DTexture::loadEmpty(unsigned int width, unsigned int height, KaImageFormat format)
{
    // A null buffer with allocate true makes storage whose texels are undefined; the buffer width
    // equals the width, so the whole-rows path is taken.
    loadWithoutBorders(nullptr, width, KaVector2s32(0, 0),
        KaVector2s32(static_cast<int32_t>(width), static_cast<int32_t>(height)), format, false, true);
    return true;
}

void Ka3DTexture::loadWithoutBorders(const unsigned char* pixels, unsigned int bufferWidth,
    const KaVector2s32& origin, const KaVector2s32& size, KaImageFormat format, bool flipped, bool allocate)
{
    mWidth = static_cast<unsigned int>(size.x);
    mHeight = static_cast<unsigned int>(size.y);
    mLeftBorder = 0;
    mRightBorder = 0;
    mBottomBorder = 0;
    mTopBorder = 0;
    mFormat = format;
    mFlipped = flipped;
    allocateAndUpload(pixels, bufferWidth, origin, size, allocate);
    buildTextureMatrix(mFlipped);
    mLoaded = true;
}

// The picture's texels form a corner of the storage. For example, 200 by 100 inside 256 by 128
// scales both axes by 0.78125. A left border of 10 then shifts by 0.05 and shrinks the width by
// the borders' share, and a flip adds a translate by one and a y scale of -1.
void Ka3DTexture::buildTextureMatrix(bool flip)
{
    mTextureMatrix.setIdentity();
    // An empty picture has no area to map onto: keep the identity rather
    // than a matrix of infinities.
    if (mWidth == 0 || mHeight == 0 || mTextureWidth == 0 || mTextureHeight == 0)
        return;
    const float width = static_cast<float>(mWidth);
    const float height = static_cast<float>(mHeight);
    mTextureMatrix.scale(
        KaVector3f32(width / static_cast<float>(mTextureWidth), height / static_cast<float>(mTextureHeight), 1.0f));
    mTextureMatrix.translate(
        KaVector3f32(static_cast<float>(mLeftBorder) / width, static_cast<float>(mBottomBorder) / height, 0.0f));
    mTextureMatrix.scale(KaVector3f32(1.0f - static_cast<float>(mLeftBorder + mRightBorder) / width,
        1.0f - static_cast<float>(mBottomBorder + mTopBorder) / height, 1.0f));
    if (flip) {
        mTextureMatrix.translate(KaVector3f32(0.0f, 1.0f, 0.0f));
        mTextureMatrix.scale(KaVector3f32(1.0f, -1.0f, 1.0f));
    }
}

// A texture already listed under the access name is returned shared. Otherwise the listed image is
// used, or a fresh unlisted one is loaded, and the new texture is loaded from it and listed.
KaIntrusivePtr<Ka3DTexture> Ka3DTexture::load2(const KaString& name, unsigned int internalFormat)
{
    KaResourceManager* manager = resourceManager.get();
    const KaPath path(name);
    Ka3DTexture* listed = manager->findResource<Ka3DTexture>(accessNameForPath(path));
    if (listed)
        return KaIntrusivePtr<Ka3DTexture>(listed);

    KaIntrusivePtr<KaImage> image(manager->findResource<KaImage>(path));
    if (!image) {
        // Not listed: nobody else asked for the picture, only the texture
        // keeps it.
        image = new KaImage();
        image->load(path);
    }
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->setInternalFormat(internalFormat);
    texture->load(*image);
    texture->setAccessName(accessNameForPath(path));
    manager->addResource(*texture);
    return texture;
}

KaVector2s32 Ka3DTexture::optimisedSize(const KaVector2s32& size)
{
    // For example, 300 by 5 gives 512 by 8.
    return KaVector2s32(
        static_cast<int32_t>(nextPowerOfTwoAtLeast8(size.x)), static_cast<int32_t>(nextPowerOfTwoAtLeast8(size.y)));
}

KaVector2s32 Ka3DTexture::storageSize(const KaVector2s32& size)
{
    if (powerOfTwoOnly())
        return optimisedSize(size);
    // When any size is allowed, a side of zero or less still gets one texel, so the storage is
    // never empty.
    return KaVector2s32(size.x > 0 ? size.x : 1, size.y > 0 ? size.y : 1);
}

bool Ka3DTexture::powerOfTwoOnly()
{
    // Forcing overrides the probe. An unanswered probe (-1) also counts as power of two only.
    if (powerOfTwoForced)
        return true;
    if (anySize < 0)
        anySize = askAnySize();
    return anySize != 1;
}

void Ka3DTexture::forcePowerOfTwo(bool forced) { powerOfTwoForced = forced; }

// For example, with 256 by 256 storage, a 100 by 100 image at (200, 0) reaches 300 and does not
// fit: at a nonzero origin nothing happens, and at (0, 0) the texture reloads with new storage.
void Ka3DTexture::update(const KaImage& image, unsigned int x, unsigned int y)
{
    if (image.width() == 0 || image.height() == 0)
        return;
    // GL would read the image's buffer with the texture's pixel size, past
    // its end when the image's pixels are smaller, and a block reaching past
    // the storage uploads nothing: such an image needs new storage.
    const unsigned long right = static_cast<unsigned long>(x) + image.bufferWidth();
    const unsigned long top = static_cast<unsigned long>(y) + image.bufferHeight();
    const bool sameFormat = image.format() == mFormat;
    const bool fits = right <= mTextureWidth && top <= mTextureHeight;
    // Formats without an upload format skip the fit test, since nothing would be uploaded for
    // them.
    if (!sameFormat || (uploadFormat(mFormat) != 0 && !fits)) {
        if (x == 0 && y == 0)
            load(image);
        return;
    }
    setAccessName(accessNameForPath(image.getAccessName()));
    touch();
    glBindTexture(GL_TEXTURE_2D, mGLName);
    // The default unpack state uploads the image's whole buffer rather than a block of it.
    setUnpackState();
    const GLenum format = uploadFormat(mFormat);
    if (format != 0 && image.buffer()) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(x), static_cast<GLint>(y),
            static_cast<GLsizei>(image.bufferWidth()), static_cast<GLsizei>(image.bufferHeight()), format,
            GL_UNSIGNED_BYTE, image.buffer());
    }
}

void Ka3DTexture::updateBlock(const KaImage& image, const KaVector2s32& origin, const KaVector2s32& size)
{
    if (!blockInBuffer(image, origin, size))
        return;
    // Only the size is compared with the storage because the block always lands at texel (0, 0).
    const bool fits = static_cast<unsigned int>(size.x) <= mTextureWidth
        && static_cast<unsigned int>(size.y) <= mTextureHeight;
    if (image.format() != mFormat || (uploadFormat(mFormat) != 0 && !fits)) {
        loadBlock(image, origin, size);
        return;
    }
    touch();
    glBindTexture(GL_TEXTURE_2D, mGLName);
    setUnpackState(image.bufferWidth(), static_cast<unsigned int>(origin.x), static_cast<unsigned int>(origin.y));
    const GLenum format = uploadFormat(mFormat);
    if (format != 0 && image.buffer())
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, format, GL_UNSIGNED_BYTE, image.buffer());
    setUnpackState();
}

// The renderer's texture matrix and GL's are both loaded, and the mode is returned to MODELVIEW,
// which the rest of the renderer expects.
void Ka3DTexture::bind() const
{
    glBindTexture(GL_TEXTURE_2D, mGLName);
    KaRenderer* r = renderer.get();
    r->setMatrixMode(KaRenderer::TEXTURE);
    r->loadMatrix(mTextureMatrix);
    r->loadMatrixToGL(mTextureMatrix);
    r->setMatrixMode(KaRenderer::MODELVIEW);
}

void Ka3DTexture::unbind()
{
    KaRenderer* r = renderer.get();
    r->setMatrixMode(KaRenderer::TEXTURE);
    r->loadIdentityMatrix();
    r->loadMatrixToGL(KaMatrix4x4());
    glBindTexture(GL_TEXTURE_2D, 0);
    r->setMatrixMode(KaRenderer::MODELVIEW);
}

// Adopts a name made elsewhere; the current name is first held or deleted by destroy. mCreated
// stays false afterwards, so a later destroy neither deletes nor holds the adopted name.
void Ka3DTexture::ForceTexData(unsigned int glName, unsigned int width, unsigned int height)
{
    if (mGLName != mNoName) {
        destroy();
    }
    mGLName = glName;
    mAdopted = true;
    touch();
    mWidth = width;
    mHeight = height;
    mTextureWidth = width;
    mTextureHeight = height;
}

// Copies a region the full size of the storage from the framebuffer at (x, y) into the texture at
// the given offset. The matrix is rebuilt unflipped to match the framebuffer's layout.
void Ka3DTexture::copyCurrentRender(unsigned int xOffset, unsigned int yOffset, unsigned int x, unsigned int y)
{
    touch();
    buildTextureMatrix(false);
    glBindTexture(GL_TEXTURE_2D, mGLName);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(xOffset), static_cast<GLint>(yOffset),
        static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(mTextureWidth),
        static_cast<GLsizei>(mTextureHeight));
}

bool Ka3DTexture::unload()
{
    touch();
    glBindTexture(GL_TEXTURE_2D, mGLName);
    // A zero-size image releases the storage but keeps the name; with mStorage cleared, a later
    // destroy will not hold it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    mLoaded = false;
    mStorage = KaVector2s32(0, 0);
    return true;
}

bool Ka3DTexture::hasAlpha() const { return KaImageFormatHasAlpha(mFormat); }

KaImageFormat Ka3DTexture::getFormat() const { return mFormat; }

// Two textures are equal exactly when they share a GL name, whatever their pictures.
bool operator==(const Ka3DTexture& left, const Ka3DTexture& right) { return left.glName() == right.glName(); }

bool operator!=(const Ka3DTexture& left, const Ka3DTexture& right) { return !(left == right); }
