// Decides, draw by draw, whether a set of opaque meshes can be shown from a texture holding the
// pixels they produced before, and takes that copy when they can. begin() builds a byte key from
// every input those pixels depend on. A key met two qualifying draws in a row makes placeEntries()
// compute the covered window rectangle and per-vertex texel coordinates, then starts an occlusion
// query around the caller's own draw. finish() counts the covered pixels with drawCoverage(),
// copies the rectangle with copyRect(), and keeps the copy only when both counts agree; later
// begin() calls under that key draw through drawCached(). Every live cache is linked into a static
// list so suspendAll() can release them all.
#define GL_GLEXT_PROTOTYPES 1
#include "engine/graphics/KaScreenCache.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/base/KaFreedMemory.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"

namespace {

// Occlusion queries came with GL 1.5: 1 when the current GL has them, 0 when
// not, -1 not asked yet.
int queriesAvailable = -1;

// Reads "major.minor" from GL_VERSION and caches the answer: "2.1 ..." gives 1, "1.4" gives 0. A
// null string (no current context) caches nothing, so a later call asks again.
bool hasQueries()
{
    if (queriesAvailable < 0) {
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!version)
            return false;
        char* end = nullptr;
        const long major = std::strtol(version, &end, 10);
        // When the major number is not followed by '.', the minor counts as 0: "1" reads as 1.0,
        // without queries.
        const long minor = end && *end == '.' ? std::strtol(end + 1, nullptr, 10) : 0;
        queriesAvailable = major > 1 || (major == 1 && minor >= 5) ? 1 : 0;
    }
    return queriesAvailable == 1;
}

void appendBytes(std::vector<unsigned char>& key, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    key.insert(key.end(), bytes, bytes + size);
}

// The raw bytes of the value go into the key, so two keys compare equal only when every appended
// byte matches.
template <class T> void append(std::vector<unsigned char>& key, const T& value) { appendBytes(key, &value, sizeof value); }

template <class Array> void appendArray(std::vector<unsigned char>& key, const Array& array)
{
    // The element count goes in before the elements, so arrays of 2 then 3 elements never produce
    // the same key as arrays of 3 then 2 with the same bytes.
    const uint64_t size = array.size();
    append(key, size);
    if (size != 0)
        appendBytes(key, array.constData(), size * sizeof(array[0]));
}

// The clip-space position of a point under a column-major matrix.
void transform(const KaMatrix4x4& matrix, const KaVector3f32& point, float clip[4])
{
    const float* m = matrix.m;
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * point.x + m[4 + row] * point.y + m[8 + row] * point.z + m[12 + row];
}

// Narrows [low, high) to its overlap with [otherLow, otherHigh) and reports whether anything is
// left: 5..20 against 0..10 gives 5..10 and true; against 20..30 it gives 20..20 and false.
bool intersect(int32_t& low, int32_t& high, int32_t otherLow, int32_t otherHigh)
{
    if (otherLow > low)
        low = otherLow;
    if (otherHigh < high)
        high = otherHigh;
    return low < high;
}

} // namespace

// Head of the intrusive list of live caches, newest first.
KaScreenCache* KaScreenCache::sFirstAlive = nullptr;
// Count of suspendAll() calls not yet matched by resumeAll(); begin() refuses every key while it
// is non-zero.
unsigned int KaScreenCache::sSuspended = 0;

// Only links itself at the front of the list; no GL object is made here, so a cache can be built
// before any context exists.
KaScreenCache::KaScreenCache()
    : mRect { 0, 0, 0, 0 }
    , mNextRect { 0, 0, 0, 0 }
    , mTexture(0)
    , mTextureWidth(0)
    , mTextureHeight(0)
    , mQueries { 0, 0 }
    , mWait(0)
    , mRefusals(0)
    , mValid(false)
    , mCapturing(false)
    , mServing(false)
    , mCopies(0)
    , mPreviousAlive(nullptr)
    , mNextAlive(sFirstAlive)
{
    if (sFirstAlive)
        sFirstAlive->mPreviousAlive = this;
    sFirstAlive = this;
}

// Unlinks first, then frees the texture; the queries are generated as a pair, so checking the
// first is enough.
KaScreenCache::~KaScreenCache()
{
    if (mPreviousAlive)
        mPreviousAlive->mNextAlive = mNextAlive;
    else
        sFirstAlive = mNextAlive;
    if (mNextAlive)
        mNextAlive->mPreviousAlive = mPreviousAlive;
    release();
    if (mQueries[0] != 0)
        glDeleteQueries(2, mQueries);
}

unsigned long KaScreenCache::textureBytes() const
{
    // Four bytes per RGBA8 texel of the allocated storage, not of the copied rectangle: 512x256
    // storage gives 524288.
    return mTexture != 0 ? 4ul * static_cast<unsigned long>(mTextureWidth) * static_cast<unsigned long>(mTextureHeight)
                         : 0;
}

// Textures are released at once, while the raised count keeps every begin() refusing until as many
// resumeAll() calls have followed.
void KaScreenCache::suspendAll()
{
    ++sSuspended;
    for (KaScreenCache* cache = sFirstAlive; cache; cache = cache->mNextAlive)
        cache->release();
}

void KaScreenCache::resumeAll()
{
    // The guard keeps an unmatched resume from wrapping the count below zero.
    if (sSuspended > 0)
        --sSuspended;
}

bool KaScreenCache::suspended() { return sSuspended > 0; }

void KaScreenCache::release()
{
    // The storage is first offered to Ka3DTexture::holdStorage; only when that is refused, or no
    // storage was ever allocated, is the texture deleted. Either way the cache forgets its name,
    // while its queries stay.
    if (mTexture != 0) {
        if (mTextureWidth <= 0 || mTextureHeight <= 0
            || !Ka3DTexture::holdStorage(mTexture, KaVector2s32(mTextureWidth, mTextureHeight), GL_RGBA8)) {
            glDeleteTextures(1, &mTexture);
            KaFreedMemory::note();
        }
    }
    mTexture = 0;
    mTextureWidth = 0;
    mTextureHeight = 0;
    mValid = false;
    mServing = false;
    mWait = 0;
    mRefusals = 0;
    // With both keys cleared, two more matching draws are needed before anything is copied again.
    mKeyCached.clear();
    mKeySeen.clear();
}

bool KaScreenCache::buildKey(const KaMatrix4x4& world, KaMesh* const* meshes, unsigned long count)
{
    // Cleared first, so a refused set leaves no entries from an earlier call behind.
    mKeyBuilt.clear();
    mEntries.clear();
    KaRenderer* r = renderer.get();
    // Shadows, wireframe, or a matrix mode other than MODELVIEW refuse the whole set; the last
    // matters because currentMatrix() must be the model-view top that drawCached() reloads.
    if (count == 0 || r->shadowMode() != KaRenderer::SHADOW_NONE || r->matrixMode() != KaRenderer::MODELVIEW
        || r->wireFrame())
        return false;
    const int32_t* viewport = r->viewport();
    const KaVector2s32 frameBuffer = r->frameBufferSize();
    if (viewport[2] <= 0 || viewport[3] <= 0 || frameBuffer.x <= 0 || frameBuffer.y <= 0)
        return false;
    const KaMatrix4x4 top = r->currentMatrix();
    const KaMatrix4x4 projection = r->matricesStack(KaRenderer::PROJECTION).currentMatrix();
    // The keys are compared byte for byte, so a change to any value appended here produces a
    // different key and prevents serving.
    append(mKeyBuilt, projection.m);
    append(mKeyBuilt, top.m);
    append(mKeyBuilt, world.m);
    appendBytes(mKeyBuilt, viewport, 4 * sizeof(int32_t));
    append(mKeyBuilt, frameBuffer.x);
    append(mKeyBuilt, frameBuffer.y);
    const bool scissor = r->scissorEnabled();
    append(mKeyBuilt, scissor);
    if (scissor) {
        append(mKeyBuilt, r->scissorX());
        append(mKeyBuilt, r->scissorY());
        append(mKeyBuilt, r->scissorWidth());
        append(mKeyBuilt, r->scissorHeight());
    }
    // The model multiplies its world matrix in, then each mesh its own: the
    // same products, in the same order, give the same matrices.
    const KaMatrix4x4 modelTop = top * world;
    for (unsigned long i = 0; i < count; ++i) {
        KaMesh* mesh = meshes[i];
        // A single mesh that is hidden, drawn with normals, skinned, split by material, has more
        // than one material, has alpha, has no UVs, or is empty refuses the whole set.
        if (!mesh || !mesh->worldVisible() || mesh->drawNormals() || mesh->hasSkinnedPositions()
            || mesh->facesPerMaterialCount() != 0 || mesh->materialCount() != 1 || mesh->hasAlpha(0)
            || !mesh->hasUVs() || mesh->vertexCount() == 0 || mesh->indexCount() == 0)
            return false;
        const unsigned int primitive = mesh->primitive();
        if (primitive != GL_TRIANGLES && primitive != GL_TRIANGLE_STRIP && primitive != GL_TRIANGLE_FAN)
            return false;
        const KaMaterial& material = mesh->materials()[0];
        const Ka3DTexture* texture = material.texture().get();
        // Only an opaque, unlit, non-shadow material with a loaded texture and a non-zero content
        // stamp qualifies; the stamp in the key is what makes a redrawn texture invalidate the
        // copy.
        if (material.mode() != KaMaterial::OPAQUE || material.enableLights() || material.isShadowTexture() || !texture
            || !texture->isLoaded() || texture->contentStamp() == 0)
            return false;
        // The forced matrix, when set, replaces the world transform; the same matrix goes into
        // both the entry and the key.
        const KaMatrix4x4 own = mesh->matrixForced() ? mesh->forcedMatrix() : mesh->worldTransformationMatrix();
        Entry entry;
        entry.mesh = mesh;
        entry.modelView = modelTop * own;
        mEntries.push_back(entry);
        append(mKeyBuilt, own.m);
        append(mKeyBuilt, primitive);
        append(mKeyBuilt, texture->glName());
        append(mKeyBuilt, texture->contentStamp());
        // Without a colour array the diffuse colour is the vertices' colour.
        append(mKeyBuilt, material.diffuse());
        appendArray(mKeyBuilt, mesh->positions());
        appendArray(mKeyBuilt, mesh->textureCoordinates());
        appendArray(mKeyBuilt, mesh->colors());
        appendArray(mKeyBuilt, mesh->indices());
    }
    return true;
}

// Projects every vertex to window coordinates while tracking their bounding box, turns that box
// into a pixel rectangle clipped like GL clips, then rewrites the window coordinates relative to
// the rectangle's lower-left corner.
bool KaScreenCache::placeEntries(Rect& rect, std::vector<std::vector<KaVector2f32>>& coordinates) const
{
    KaRenderer* r = renderer.get();
    const int32_t* viewport = r->viewport();
    const KaMatrix4x4 projection = r->matricesStack(KaRenderer::PROJECTION).currentMatrix();
    const float halfWidth = 0.5f * static_cast<float>(viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(viewport[3]);
    coordinates.resize(mEntries.size());
    float low[2] = { 0.0f, 0.0f };
    float high[2] = { 0.0f, 0.0f };
    bool first = true;
    float commonW = 0.0f;
    for (unsigned long e = 0; e < mEntries.size(); ++e) {
        const KaMatrix4x4 clipMatrix = projection * mEntries[e].modelView;
        const KaArray<KaVector3f32>& positions = mEntries[e].mesh->positions();
        std::vector<KaVector2f32>& window = coordinates[e];
        window.resize(positions.size());
        for (unsigned long v = 0; v < positions.size(); ++v) {
            float clip[4];
            transform(clipMatrix, positions[v], clip);
            // Texture coordinates follow the window linearly only when every
            // vertex has the same w: a picture seen in perspective is not
            // kept.
            if (first)
                commonW = clip[3];
            // The first projected vertex of the whole set fixes commonW. Each later one must have
            // exactly that w and a positive one (the negated test also rejects NaN); an
            // orthographic projection gives w = 1 everywhere.
            if (!(clip[3] > 0.0f) || clip[3] != commonW)
                return false;
            // NDC -1..1 mapped onto the viewport: with x 0 and width 800, an x/w of 0.5 gives 0 +
            // 1.5 * 400 = 600.
            const float x = static_cast<float>(viewport[0]) + (clip[0] / clip[3] + 1.0f) * halfWidth;
            const float y = static_cast<float>(viewport[1]) + (clip[1] / clip[3] + 1.0f) * halfHeight;
            // The bound keeps the int32_t conversions of the rectangle's edges in range.
            if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1.0e6f || std::fabs(y) > 1.0e6f)
                return false;
            window[v] = KaVector2f32(x, y);
            if (first || x < low[0])
                low[0] = x;
            if (first || y < low[1])
                low[1] = y;
            if (first || x > high[0])
                high[0] = x;
            if (first || y > high[1])
                high[1] = y;
            first = false;
        }
    }
    // Still true here only when no vertex was projected at all.
    if (first)
        return false;
    // Every pixel whose centre the meshes may cover, within what GL lets them
    // reach: the viewport, the scissor and the buffer. GL snaps positions to
    // a fraction of a pixel finer than the margin.
    const float margin = 1.0f / 64.0f;
    // Pixel i has its centre at i + 0.5 and is kept when that centre lies inside the box widened
    // by the margin. A box from 10.3 to 20.6 gives left 10 and right 21 (exclusive): centres 10.5
    // to 20.5.
    int32_t left = static_cast<int32_t>(std::ceil(low[0] - 0.5f - margin));
    int32_t right = static_cast<int32_t>(std::floor(high[0] - 0.5f + margin)) + 1;
    int32_t bottom = static_cast<int32_t>(std::ceil(low[1] - 0.5f - margin));
    int32_t top = static_cast<int32_t>(std::floor(high[1] - 0.5f + margin)) + 1;
    const KaVector2s32 frameBuffer = r->frameBufferSize();
    if (!intersect(left, right, viewport[0], viewport[0] + viewport[2])
        || !intersect(bottom, top, viewport[1], viewport[1] + viewport[3])
        || !intersect(left, right, 0, frameBuffer.x) || !intersect(bottom, top, 0, frameBuffer.y))
        return false;
    if (r->scissorEnabled()) {
        const int32_t x = r->scissorX();
        const int32_t y = r->scissorY();
        if (!intersect(left, right, x, x + static_cast<int32_t>(r->scissorWidth()))
            || !intersect(bottom, top, y, y + static_cast<int32_t>(r->scissorHeight())))
            return false;
    }
    rect = Rect { left, bottom, right - left, top - bottom };
    // Dividing by the storage size rather than the rectangle size places each window pixel on its
    // own texel: with left 10 and storage width 16, window x 10.5 becomes 0.5/16, the centre of
    // texel 0.
    const KaVector2s32 storage = Ka3DTexture::storageSize(KaVector2s32(rect.width, rect.height));
    const float width = static_cast<float>(storage.x);
    const float height = static_cast<float>(storage.y);
    for (std::vector<KaVector2f32>& window : coordinates)
        for (KaVector2f32& point : window)
            point = KaVector2f32((point.x - static_cast<float>(left)) / width, (point.y - static_cast<float>(bottom)) / height);
    return true;
}

// Queries are made once and survive release(); the texture is made on demand with nearest
// filtering and edge clamping, so no texel is blended with a neighbour. Zero sizes make finish()
// allocate storage, and any failure here leaves the caller drawing normally.
bool KaScreenCache::ensureObjects()
{
    if (!hasQueries())
        return false;
    if (mQueries[0] == 0) {
        glGenQueries(2, mQueries);
        if (mQueries[0] == 0 || mQueries[1] == 0)
            return false;
    }
    if (mTexture == 0) {
        glGenTextures(1, &mTexture);
        if (mTexture == 0)
            return false;
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        mTextureWidth = 0;
        mTextureHeight = 0;
    }
    return true;
}

bool KaScreenCache::begin(const KaMatrix4x4& world, KaMesh* const* meshes, unsigned long count)
{
    mServing = false;
    mCapturing = false;
    // A refused set clears the seen key, so the next qualifying draw starts counting from one
    // again.
    if (sSuspended > 0 || !buildKey(world, meshes, count)) {
        mKeySeen.clear();
        return false;
    }
    // mEntries from this call's buildKey supply the meshes and matrices drawCached() uses.
    if (mValid && mKeyBuilt == mKeyCached) {
        drawCached();
        mServing = true;
        return true;
    }
    if (mKeyBuilt != mKeySeen) {
        // The swap remembers the key on its first appearance; mKeyBuilt receives the older key,
        // which the next buildKey() clears.
        mKeySeen.swap(mKeyBuilt);
        return false;
    }
    // After a refused copy, that many further draws under the same key pass without trying.
    if (mWait != 0) {
        --mWait;
        return false;
    }
    // The second draw in a row under this key: copied after it is drawn.
    if (!placeEntries(mNextRect, mNextCoordinates) || !ensureObjects())
        return false;
    mCapturing = true;
    // Query 0 counts the samples of the caller's own draw that pass the depth test; that draw must
    // come between this call and finish().
    glBeginQuery(GL_SAMPLES_PASSED, mQueries[0]);
    return false;
}

void KaScreenCache::finish()
{
    if (!mCapturing)
        return;
    mCapturing = false;
    glEndQuery(GL_SAMPLES_PASSED);
    glBeginQuery(GL_SAMPLES_PASSED, mQueries[1]);
    // Query 1 counts every pixel the same meshes cover, with no depth test, so both queries are
    // compared over the same pixels.
    drawCoverage();
    glEndQuery(GL_SAMPLES_PASSED);

    // The previous 2D binding is saved and restored around the copy, so the caller's texture state
    // is unchanged.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    const KaVector2s32 storage = Ka3DTexture::storageSize(KaVector2s32(mNextRect.width, mNextRect.height));
    // Storage is reallocated only when the storage size changes; the copy always goes into its
    // lower-left corner.
    if (storage.x != mTextureWidth || storage.y != mTextureHeight) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, storage.x, storage.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        mTextureWidth = storage.x;
        mTextureHeight = storage.y;
    }
    copyRect(mNextRect);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));

    GLuint passed = 0;
    GLuint covered = 0;
    glGetQueryObjectuiv(mQueries[0], GL_QUERY_RESULT, &passed);
    glGetQueryObjectuiv(mQueries[1], GL_QUERY_RESULT, &covered);
    // A pixel where the depth test failed holds what was drawn before.
    mValid = covered != 0 && passed == covered;
    if (!mValid) {
        // Capped at 6, so successive refusals wait 2, 4, 8 and up to 64 draws.
        mRefusals = mRefusals < 6 ? mRefusals + 1 : 6;
        mWait = 1u << mRefusals;
        return;
    }
    mRefusals = 0;
    // The seen key is this draw's key, since begin() only started a capture when the built key
    // equalled it.
    mKeyCached = mKeySeen;
    mRect = mNextRect;
    mCoordinates.swap(mNextCoordinates);
    ++mCopies;
}

void KaScreenCache::copyRect(const Rect& rect)
{
    // Read back and sent up rather than copied within the GL: a texture
    // filled by a copy is a render target to llvmpipe, and sampling it later
    // made every following frame's first texture upload wait for the frame
    // before to be rasterised. A strip at a time: the window's whole
    // picture on the heap would add to the peak.
    GLint packAlignment = 4, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
    GLint unpackAlignment = 4, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    const size_t rowBytes = 4u * static_cast<size_t>(rect.width);
    // About 64 KiB per strip: a width of 300 gives 1200-byte rows and 54 rows per strip; rows
    // wider than 65536 bytes go one at a time.
    const int32_t rows = static_cast<int32_t>(std::max<size_t>(1, 65536 / rowBytes));
    std::vector<unsigned char> strip(rowBytes * static_cast<size_t>(std::min(rows, rect.height)));
    for (int32_t y = 0; y < rect.height; y += rows) {
        const int32_t count = std::min(rows, rect.height - y);
        glReadPixels(rect.x, rect.y + y, rect.width, count, GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
        // Row y of the rectangle goes to texture row y, so the rectangle's bottom row lands in
        // texture row 0, matching placeEntries().
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, rect.width, count, GL_RGBA, GL_UNSIGNED_BYTE, strip.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels);
}

void KaScreenCache::drawCached()
{
    KaRenderer* r = renderer.get();
    for (const Entry& entry : mEntries) {
        // The entry's position gives its coordinates; both lists follow the same mesh order, since
        // the served key equals the key that was copied.
        const unsigned long index = static_cast<unsigned long>(&entry - mEntries.data());
        const KaMesh& mesh = *entry.mesh;
        const KaMaterial& material = mesh.materials()[0];
        glPushMatrix();
        glLoadMatrixf(entry.modelView.m);
        // The arrays the mesh's own draw gives GL, but for the coordinates.
        const bool withNormals = mesh.normalCount() != 0;
        const bool withColors = mesh.hasColor();
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, mesh.positions().constData());
        if (withNormals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 12, mesh.normals().constData());
        }
        if (withColors) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, mesh.colors().constData());
        }
        glTexCoordPointer(2, GL_FLOAT, 8, mCoordinates[index].data());
        const bool scissor = r->beginScissor();
        // The state the picture's own draw leaves behind, then its pixels.
        material.apply(true);
        // After the material's own state, the cache texture replaces its texture: identity texture
        // matrix, GL_REPLACE, no blending, so each texel reaches the pixel unmodulated.
        glBindTexture(GL_TEXTURE_2D, mTexture);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glDisable(GL_BLEND);
        glDrawElements(mesh.primitive(), static_cast<GLsizei>(mesh.indexCount()), GL_UNSIGNED_SHORT,
            mesh.indices().constData());
        glEnable(GL_BLEND);
        // The texture matrix, binding and environment mode are then set back from the material's
        // texture, with blending on.
        const Ka3DTexture& texture = *material.texture();
        glLoadMatrixf(texture.textureMatrix().m);
        glMatrixMode(GL_MODELVIEW);
        glBindTexture(GL_TEXTURE_2D, texture.glName());
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        r->disableTexture();
        KaRenderer::endScissor(scissor);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glPopMatrix();
    }
    KaLight::disableAll();
}

void KaScreenCache::drawCoverage()
{
    KaRenderer* r = renderer.get();
    // The colour mask and depth-test enable are read first and restored at the end, so the
    // caller's draw state is unchanged.
    GLboolean mask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // No depth test: every covered pixel counts, and no depth is written.
    glDisable(GL_DEPTH_TEST);
    glEnableClientState(GL_VERTEX_ARRAY);
    // The same scissor and model-view matrices as the caller's draw, so the count covers exactly
    // the pixels that draw could reach.
    const bool scissor = r->beginScissor();
    for (const Entry& entry : mEntries) {
        const KaMesh& mesh = *entry.mesh;
        glPushMatrix();
        glLoadMatrixf(entry.modelView.m);
        glVertexPointer(3, GL_FLOAT, 12, mesh.positions().constData());
        glDrawElements(mesh.primitive(), static_cast<GLsizei>(mesh.indexCount()), GL_UNSIGNED_SHORT,
            mesh.indices().constData());
        glPopMatrix();
    }
    KaRenderer::endScissor(scissor);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    glColorMask(mask[0], mask[1], mask[2], mask[3]);
}
