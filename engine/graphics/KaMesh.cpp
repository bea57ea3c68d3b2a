/*
 * Holds a polygon mesh as parallel per-vertex arrays (positions, normals, texture coordinates,
 * colours, matrix indices) plus 16-bit indices, with materials applied to runs of faces counted in
 * mFacesPerMaterial. Skinning or vertex animation writes separate skinned arrays that vertex() and
 * normal() prefer over the rest pose. draw() hands transparent runs to the renderer's batch and
 * draws the rest through client-side GL arrays; drawInOrder() instead merges consecutive meshes
 * with identical state and matrix into one draw through a shared static buffer. serialize() and
 * deserialize() use the same tagged section order, and loading checks the announced counts against
 * the remaining stream bytes before allocating.
 */
#include "engine/graphics/KaMesh.h"

#include <GL/gl.h>

#include <cstring>
#include <typeinfo>
#include <vector>

#include "engine/base/KaStd.h"
#include "engine/core/KaStream.h"
#include "engine/core/KaString.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaRenderer.h"

// GL reads the vertex arrays straight from these element types.
static_assert(sizeof(KaVector3f32) == 12, "positions and normals are handed to GL as 3 packed floats");
static_assert(sizeof(KaVector2f32) == 8, "texture coordinates are handed to GL as 2 packed floats");
static_assert(sizeof(KaColor) == 4, "colours are handed to GL as 4 packed bytes");

namespace {

// The starting bounds lie far outside any real coordinate, so the first position replaces them.
const float boundingBoxStart = 1e15f;

// Smallest stored sizes of the sections, used to refuse counts that the rest
// of a stream cannot hold before anything is allocated for them.
const unsigned long long tagBytes = 4;
const unsigned long long smallestMaterialBytes = 4 + 4 + 4 * 4 + 4;

// Tags are exactly four bytes, such as "MESH", with no terminator.
bool writeTag(KaStream& stream, const char* tag) { return stream.writeData(tag, 4) == 4; }

bool readU32(KaStream& stream, unsigned int& value) { return stream.read(value) == sizeof(value); }

bool readU16(KaStream& stream, uint16_t& value)
{
    unsigned short read = 0;
    if (stream.read(read) != sizeof(read))
        return false;
    value = read;
    return true;
}

bool readFloat(KaStream& stream, float& value) { return stream.read(value) == sizeof(value); }

bool readVector3(KaStream& stream, KaVector3f32& value)
{
    return readFloat(stream, value.x) && readFloat(stream, value.y) && readFloat(stream, value.z);
}

bool writeVector3(KaStream& stream, const KaVector3f32& value)
{
    return stream.write(value.x) == 4 && stream.write(value.y) == 4 && stream.write(value.z) == 4;
}

KaMatrix4x4 identityMatrix() { return KaMatrix4x4(); }

} // namespace

KaMesh::KaMesh()
    : Ka3DObject2()
    , mMaterials()
    , mDrawNormals(false)
    , mColorsHaveAlpha(false)
    , mSortTransparentFaces(true)
    , mFaceCount(0)
    , mPrimitive(GL_POINTS)
    , mMatrixForced(false)
    , mForcedMatrix()
    , mTextureEnvironmentMode(GL_MODULATE)
{
}

// Members start from the same defaults as the default constructor before copy() overwrites them.
KaMesh::KaMesh(const KaMesh& other)
    : KaObject()
    , KaI3DObject2()
    , Ka3DObject2()
    , mMaterials()
    , mDrawNormals(false)
    , mColorsHaveAlpha(false)
    , mSortTransparentFaces(true)
    , mFaceCount(0)
    , mPrimitive(GL_POINTS)
    , mMatrixForced(false)
    , mForcedMatrix()
    , mTextureEnvironmentMode(GL_MODULATE)
{
    copy(other);
}

KaMesh& KaMesh::operator=(const KaMesh& other)
{
    // Self-assignment is caught inside copy().
    copy(other);
    return *this;
}

KaMesh::~KaMesh() { destroy(); }

// Resets the drawing flags to their constructor defaults; emptying the arrays is left to
// destroy().
void KaMesh::create()
{
    mDrawNormals = false;
    mColorsHaveAlpha = false;
    mSortTransparentFaces = true;
    mMatrixForced = false;
    mPrimitive = GL_POINTS;
    mTextureEnvironmentMode = GL_MODULATE;
}

void KaMesh::copy(const KaMesh& other)
{
    if (&other == this)
        return;
    // destroy() also drops the skinned arrays, and they are not copied, so the copy shows the rest
    // pose until its next update(); create() leaves mDrawNormals off as well.
    destroy();
    create();
    // The tree getters are not const; they only read.
    KaMesh& source = const_cast<KaMesh&>(other);
    setName(source.name());
    setPosition(source.position());
    setSize(source.size());
    setScale(source.scale());
    setRotation(source.rotation());
    // The node's colour only: the vertex colours come with the arrays.
    Ka3DObject2::setColor(source.Ka3DObject2::color());
    setColorInheritance(source.colorInheritance());

    mMaterials = other.mMaterials;
    mColorsHaveAlpha = other.mColorsHaveAlpha;
    mSortTransparentFaces = other.mSortTransparentFaces;
    mPrimitive = other.mPrimitive;
    mPositions = other.mPositions;
    mNormals = other.mNormals;
    mTextureCoordinates = other.mTextureCoordinates;
    mColors = other.mColors;
    mIndices = other.mIndices;
    mFaceCount = other.mFaceCount;
    mFaceMaterials = other.mFaceMaterials;
    mFacesPerMaterial = other.mFacesPerMaterial;
    mMatrixIndices = other.mMatrixIndices;
    mTextureEnvironmentMode = other.mTextureEnvironmentMode;
    mMatrixForced = other.mMatrixForced;
    mForcedMatrix = other.mForcedMatrix;
}

// Empties every array but leaves mFaceCount, mPrimitive and the flags other than mColorsHaveAlpha
// untouched.
void KaMesh::destroy()
{
    mColorsHaveAlpha = false;
    mSkinnedPositions.clear();
    mSkinnedNormals.clear();
    mPositions.clear();
    mNormals.clear();
    mTextureCoordinates.clear();
    mColors.clear();
    mIndices.clear();
    mFaceMaterials.clear();
    mFacesPerMaterial.clear();
    mMatrixIndices.clear();
    mMaterials.clear();
}

// Discards all data, then sizes positions and matrix indices to vertexCount; normals, colours,
// texture coordinates and face materials stay empty until their setters grow them.
void KaMesh::setConf(
    unsigned long vertexCount, unsigned long indexCount, Mode mode, unsigned int materialCount, unsigned int faceCount)
{
    destroy();
    mFaceCount = faceCount;
    mPositions.resize(vertexCount);
    mMatrixIndices.resize(vertexCount);
    mIndices.resize(indexCount);
    mMaterials.resize(materialCount);
    // Mode values sit one above the GL primitive constants (GL_POINTS is 0), so mode value 5 is
    // stored as GL_TRIANGLES (4); a mode outside POINTS..TRIANGLE_FAN keeps the current primitive.
    if (mode >= POINTS && mode <= TRIANGLE_FAN)
        mPrimitive = static_cast<unsigned int>(mode) - 1;
}

KaMesh::Mode KaMesh::getMode() const
{
    // The inverse of setConf(): primitives above GL_TRIANGLE_FAN (6), such as GL_QUADS, have no
    // mode.
    if (mPrimitive > GL_TRIANGLE_FAN)
        return NO_MODE;
    return static_cast<Mode>(mPrimitive + 1);
}

// Positions are written by index without a check: i must be below the vertex count given to
// setConf().
void KaMesh::vertex(unsigned long i, float x, float y, float z) { mPositions[i] = KaVector3f32(x, y, z); }

void KaMesh::setVertex(unsigned long i, const KaVector3f32& position) { mPositions[i] = position; }

KaVector3f32 KaMesh::vertex(unsigned long i) const
{
    // Once update() or updateFromVertexAnimation() has filled the skinned array, it takes the
    // place of the rest pose.
    if (mSkinnedPositions.size() != 0)
        return mSkinnedPositions[i];
    return mPositions[i];
}

void KaMesh::normal(unsigned long i, float x, float y, float z) { setNormal(i, KaVector3f32(x, y, z)); }

void KaMesh::setNormal(unsigned long i, const KaVector3f32& normal)
{
    // The first normal set grows the array to the vertex count so every vertex has a slot; the
    // other slots start default-constructed. Texture coordinates and colours grow the same way.
    if (mNormals.size() < mPositions.size())
        mNormals.resize(mPositions.size());
    mNormals[i] = normal;
}

KaVector3f32 KaMesh::normal(unsigned long i) const
{
    if (mSkinnedNormals.size() != 0)
        return mSkinnedNormals[i];
    return mNormals[i];
}

void KaMesh::textureUV(unsigned long i, float u, float v) { setTextureUV(i, KaVector2f32(u, v)); }

void KaMesh::setTextureUV(unsigned long i, const KaVector2f32& uv)
{
    if (mTextureCoordinates.size() < mPositions.size())
        mTextureCoordinates.resize(mPositions.size());
    mTextureCoordinates[i] = uv;
}

KaVector2f32 KaMesh::textureUV(unsigned long i) const { return mTextureCoordinates[i]; }

void KaMesh::setColor(unsigned int i, const KaColor& color)
{
    // One partly transparent colour marks the whole colour array as having alpha; only destroy()
    // and create() paths through destroy() clear the flag.
    if (color.a < 255)
        mColorsHaveAlpha = true;
    if (mColors.size() < mPositions.size())
        mColors.resize(mPositions.size());
    mColors[i] = color;
}

KaColor KaMesh::color(unsigned int i) const { return mColors[i]; }

void KaMesh::clearColors() { mColors.clear(); }

// Sets the node colour, then paints every vertex with worldColor(), which may differ from the
// given colour; with no vertices only the node colour changes.
void KaMesh::setColor(const KaColor& color)
{
    Ka3DObject2::setColor(color);
    const unsigned long count = mPositions.size();
    if (count == 0)
        return;
    const KaColor world = worldColor();
    if (world.a < 255)
        mColorsHaveAlpha = true;
    if (mColors.size() < count)
        mColors.resize(count);
    KaColor* colors = mColors.data();
    for (unsigned long i = 0; i < count; ++i)
        colors[i] = world;
}

// Indices are kept in 16 bits: a value of 65536 or more keeps only its low 16 bits.
void KaMesh::setIndex(unsigned long i, unsigned int value) { mIndices[i] = static_cast<uint16_t>(value); }

unsigned int KaMesh::index(unsigned long i) const { return mIndices[i]; }

// The first call sizes the per-face table to mFaceCount, so face must be below it; material
// numbers are kept in 8 bits.
void KaMesh::materialIndex(unsigned long face, unsigned int material)
{
    if (mFaceMaterials.size() == 0)
        mFaceMaterials.resize(mFaceCount);
    mFaceMaterials[face] = static_cast<uint8_t>(material);
}

unsigned int KaMesh::materialIndex(unsigned long face) const
{
    return face < mFaceMaterials.size() ? mFaceMaterials[face] : 0u;
}

// Grows the count table to cover every material and at least this one; counts are kept in 16 bits.
void KaMesh::facesPerMaterial(unsigned long material, unsigned int count)
{
    unsigned long needed = mMaterials.size();
    if (needed <= material)
        needed = material + 1;
    if (mFacesPerMaterial.size() < needed)
        mFacesPerMaterial.resize(needed);
    mFacesPerMaterial[material] = static_cast<uint16_t>(count);
}

unsigned int KaMesh::facesPerMaterial(unsigned long material) const
{
    return material < mFacesPerMaterial.size() ? mFacesPerMaterial[material] : 0u;
}

void KaMesh::matrixIndex(unsigned long vertex, unsigned int matrix)
{
    mMatrixIndices[vertex] = static_cast<uint16_t>(matrix);
}

unsigned int KaMesh::matrixIndex(unsigned long vertex) const { return mMatrixIndices[vertex]; }

void KaMesh::attachMaterial(unsigned int m, const KaMaterial& material) { mMaterials[m] = material; }

// An out-of-range number yields a default material instead of failing.
KaMaterial KaMesh::material(unsigned int m) const
{
    if (m < mMaterials.size())
        return mMaterials[m];
    return KaMaterial();
}

void KaMesh::defaultMaterial(const KaIntrusivePtr<Ka3DTexture>& texture)
{
    mMaterials.clear();
    // No texture, or one with alpha, makes the material BLENDED; only a texture without alpha
    // gives OPAQUE.
    const KaMaterial::Mode mode = !texture || texture->hasAlpha() ? KaMaterial::BLENDED : KaMaterial::OPAQUE;
    mMaterials.pushBack(KaMaterial(texture, mode));
}

// Walks the runs in order: with counts {2, 3}, faces 0 and 1 give material 0 and faces 2 to 4
// material 1; face 5 and beyond fall back to 0.
unsigned int KaMesh::getFaceMaterial(unsigned long face) const
{
    unsigned long end = 0;
    const unsigned long count = mFacesPerMaterial.size();
    for (unsigned long m = 0; m < count; ++m) {
        end += mFacesPerMaterial[m];
        if (face < end)
            return static_cast<unsigned int>(m);
    }
    return 0;
}

// Shadow-texture materials never count as transparent; otherwise vertex colours with alpha (only
// while colours exist) make any material transparent, as do BLENDED mode or an ambient or diffuse
// alpha below 255. A material number past the table is judged by the colours alone.
bool KaMesh::hasAlpha(unsigned int m) const
{
    const bool colorsTransparent = mColorsHaveAlpha && hasColor();
    if (m >= mMaterials.size())
        return colorsTransparent;
    const KaMaterial& material = mMaterials[m];
    if (material.isShadowTexture())
        return false;
    if (colorsTransparent || material.mode() == KaMaterial::BLENDED)
        return true;
    return material.ambient().a < 255 || material.diffuse().a < 255;
}

// From now on drawnMatrix() returns this matrix instead of the world transformation, until
// create() resets the flag.
void KaMesh::forceMatrix(const KaMatrix4x4& matrix)
{
    mMatrixForced = true;
    mForcedMatrix = matrix;
}

void KaMesh::boundingBox(KaVector3f32& min, KaVector3f32& max) const
{
    // With no positions the box stays inverted: min at +1e15 and max at -1e15 on each axis.
    min = KaVector3f32(boundingBoxStart, boundingBoxStart, boundingBoxStart);
    max = KaVector3f32(-boundingBoxStart, -boundingBoxStart, -boundingBoxStart);
    const unsigned long count = mPositions.size();
    const KaVector3f32* positions = mPositions.constData();
    for (unsigned long i = 0; i < count; ++i) {
        const KaVector3f32& p = positions[i];
        min.x = p.x < min.x ? p.x : min.x;
        min.y = p.y < min.y ? p.y : min.y;
        min.z = p.z < min.z ? p.z : min.z;
        max.x = p.x > max.x ? p.x : max.x;
        max.y = p.y > max.y ? p.y : max.y;
        max.z = p.z > max.z ? p.z : max.z;
    }
}

void KaMesh::resizeUpdatedTables(unsigned long count)
{
    mSkinnedPositions.resize(count);
    mSkinnedNormals.resize(count);
}

void KaMesh::checkArrays() { }

// Hidden meshes skip skinning and keep whatever skinned arrays they had; without bones the skinned
// arrays are dropped, so the getters return the rest pose.
void KaMesh::update(const KaArray<KaMatrix4x4>* bones, KaArray<KaMatrix4x4>* extraBones)
{
    if (!worldVisible())
        return;
    if (!bones) {
        mSkinnedPositions.clear();
        mSkinnedNormals.clear();
        return;
    }
    // Sized to the rest arrays so updateTo() covers every vertex and normal.
    mSkinnedPositions.resize(mPositions.size());
    mSkinnedNormals.resize(mNormals.size());
    updateTo(bones, extraBones, mSkinnedPositions, mSkinnedNormals);
}

void KaMesh::updateTo(const KaArray<KaMatrix4x4>* bones, KaArray<KaMatrix4x4>* extraBones,
    KaArray<KaVector3f32>& outPositions, KaArray<KaVector3f32>& outNormals) const
{
    const KaMatrix4x4 identity = identityMatrix();
    const unsigned long boneCount = bones ? bones->size() : 0;
    const KaMatrix4x4* boneData = bones ? bones->constData() : nullptr;
    const unsigned long extraCount = extraBones ? extraBones->size() : 0;
    const KaMatrix4x4* extraData = extraBones ? extraBones->constData() : nullptr;

    const unsigned long vertexCount = mPositions.size();
    // Counts are clipped to the output sizes, and normals also to the vertex count, so no array is
    // read or written past its end.
    const unsigned long positionCount = vertexCount < outPositions.size() ? vertexCount : outPositions.size();
    unsigned long normalCount = mNormals.size() < outNormals.size() ? mNormals.size() : outNormals.size();
    if (normalCount > vertexCount)
        normalCount = vertexCount;
    const KaVector3f32* positions = mPositions.constData();
    const KaVector3f32* normals = mNormals.constData();
    const uint16_t* matrixIndices = mMatrixIndices.constData();
    const unsigned long matrixIndexCount = mMatrixIndices.size();
    KaVector3f32* outP = positionCount != 0 ? outPositions.data() : nullptr;
    KaVector3f32* outN = normalCount != 0 ? outNormals.data() : nullptr;

    for (unsigned long v = 0; v < positionCount; ++v) {
        // Vertices past the matrix index table use index 0.
        const unsigned long j = v < matrixIndexCount ? matrixIndices[v] : 0;
        const KaMatrix4x4* matrix = &identity;
        // Indices address the bones first and the extra bones after them: with 10 bones and 2
        // extra, index 11 picks extra[1], and 12 or more falls back to the identity.
        if (j < boneCount)
            matrix = &boneData[j];
        else if (j - boneCount < extraCount)
            matrix = &extraData[j - boneCount];
        outP[v] = matrix->mult4x3(positions[v]);
        if (v < normalCount)
            outN[v] = matrix->mult3x3(normals[v]);
    }
}

// Copies one frame of animated positions into the skinned array; the normals are copied unchanged
// from the rest pose.
void KaMesh::updateFromVertexAnimation(const KaArray<KaVector3f32>& vertices)
{
    const unsigned long count = mPositions.size();
    mSkinnedPositions.resize(count);
    mSkinnedNormals.resize(mNormals.size());
    const unsigned long available = vertices.size();
    KaVector3f32* skinned = count != 0 ? mSkinnedPositions.data() : nullptr;
    const KaVector3f32* source = vertices.constData();
    const KaVector3f32* own = mPositions.constData();
    // A frame with fewer vertices than the mesh leaves the rest in place.
    for (unsigned long v = 0; v < count; ++v)
        skinned[v] = v < available ? source[v] : own[v];
    if (mNormals.size() != 0)
        mSkinnedNormals.copy(mNormals.constData(), mNormals.size());
}

// Merges exact duplicates, vertices whose position and every present attribute match, by comparing
// every pair.
void KaMesh::optimizeVertices()
{
    unsigned long count = mPositions.size();
    KaPrintf("optimizeVertices before: %d ", static_cast<int>(count));
    const bool withNormals = mNormals.size() != 0;
    const bool withUVs = mTextureCoordinates.size() != 0;
    const bool withColors = mColors.size() != 0;
    const bool withMatrices = mMatrixIndices.size() != 0;
    const unsigned long indexCount = mIndices.size();
    for (unsigned long i = 0; i < count; ++i) {
        unsigned long j = i + 1;
        while (j < count) {
            const bool same = mPositions[i] == mPositions[j] && (!withNormals || mNormals[i] == mNormals[j])
                && (!withUVs || mTextureCoordinates[i] == mTextureCoordinates[j])
                && (!withColors || mColors[i].getPacked() == mColors[j].getPacked())
                && (!withMatrices || mMatrixIndices[i] == mMatrixIndices[j]);
            if (!same) {
                ++j;
                continue;
            }
            // The index rewrite matches a removal that moves the last vertex into slot j:
            // references to j go to its twin i, references to the old last vertex go to j.
            // Example: count 5, i 1, j 3 turns index 3 into 1 and 4 into 3. j is not advanced, so
            // the moved vertex is compared next.
            const unsigned long last = count - 1;
            mPositions.removeFastAt(j);
            if (withNormals)
                mNormals.removeFastAt(j);
            if (withUVs)
                mTextureCoordinates.removeFastAt(j);
            if (withColors)
                mColors.removeFastAt(j);
            if (withMatrices)
                mMatrixIndices.removeFastAt(j);
            uint16_t* indices = indexCount != 0 ? mIndices.data() : nullptr;
            for (unsigned long k = 0; k < indexCount; ++k) {
                if (indices[k] == j)
                    indices[k] = static_cast<uint16_t>(i);
                else if (indices[k] == last)
                    indices[k] = static_cast<uint16_t>(j);
            }
            --count;
        }
    }
    KaPrintf("after: %d\n", static_cast<int>(count));
}

// Reorders the triangles so each material's faces form one run, keeping their order within a
// material, and records each run's length; the per-face materials are then dropped because the
// runs carry that information. Example: faces with materials {1, 0, 1} become face 1, face 0, face
// 2, with counts {1, 2}.
void KaMesh::sortFaces()
{
    if (mMaterials.size() == 0) {
        mFaceMaterials.clear();
        return;
    }
    const unsigned long materialCount = mMaterials.size();
    mFacesPerMaterial.clear();
    mFacesPerMaterial.resize(materialCount);
    // The old indices are read from this copy while mIndices is overwritten in place.
    const KaArray<uint16_t> old(mIndices);
    const unsigned long faces = old.size() / 3;
    uint16_t* indices = mIndices.data();
    unsigned long next = 0;
    for (unsigned long m = 0; m < materialCount; ++m) {
        unsigned int count = 0;
        for (unsigned long face = 0; face < faces; ++face) {
            if (materialIndex(face) != m)
                continue;
            indices[3 * next] = old[3 * face];
            indices[3 * next + 1] = old[3 * face + 1];
            indices[3 * next + 2] = old[3 * face + 2];
            ++next;
            ++count;
        }
        mFacesPerMaterial[m] = static_cast<uint16_t>(count);
    }
    mFaceMaterials.clear();
}

bool KaMesh::batched(unsigned int m) const
{
    // The batch only cuts triangles and strips into triangles; anything
    // else handed to it would be dropped.
    const bool batchable = mPrimitive == GL_TRIANGLES || mPrimitive == GL_TRIANGLE_STRIP;
    // Only transparent runs in a pass other than the shadow texture pass, with sorting enabled, go
    // to the batch.
    return batchable && mSortTransparentFaces && renderer.get()->shadowMode() != KaRenderer::SHADOW_TEXTURE
        && hasAlpha(m);
}

void KaMesh::drawRun(const Geometry& geometry, unsigned long firstIndex, unsigned long count) const
{
    // Face counts come from files: never let GL read past the indices.
    const unsigned long indexCount = geometry.indexCount;
    if (firstIndex >= indexCount)
        return;
    // Example: 6 indices, first index 3 and count 6 draw only 3 indices.
    if (count > indexCount - firstIndex)
        count = indexCount - firstIndex;
    glDrawElements(mPrimitive, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT, geometry.indices + firstIndex);
}

void KaMesh::drawOpaqueAware(
    const Geometry& geometry, const KaMaterial* applied, unsigned long firstIndex, unsigned long count) const
{
    // An opaque material's texture stage gives every fragment alpha 1, so
    // blending would leave the picture as it is while costing a read of
    // every pixel covered: on a software rasteriser a full-screen
    // background costs several times as much blended. The shadow passes
    // keep blending, which they rely on.
    const bool opaque = applied && applied->mode() == KaMaterial::OPAQUE && applied->texture()
        && !applied->isShadowTexture() && renderer.get()->shadowMode() == KaRenderer::SHADOW_NONE;
    if (opaque)
        glDisable(GL_BLEND);
    drawRun(geometry, firstIndex, count);
    if (opaque)
        glEnable(GL_BLEND);
}

// Points the GL client arrays at the geometry, then draws either the whole index range under
// material 0 (oneRun, or no face counts) or each material's run in turn, skipping runs that
// batched() hands to the transparent pass. Offsets count faces: a run of n faces after k earlier
// faces covers indices 3k up to 3k + 3n.
void KaMesh::drawGeometry(const Geometry& geometry, bool oneRun) const
{
    KaRenderer* r = renderer.get();
    const bool withUVs = geometry.textureCoordinates != nullptr;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 12, geometry.positions);
    if (geometry.normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 12, geometry.normals);
    }
    if (geometry.colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 4, geometry.colors);
    }
    if (withUVs)
        glTexCoordPointer(2, GL_FLOAT, 8, geometry.textureCoordinates);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mTextureEnvironmentMode);
    const bool scissor = r->beginScissor();

    const unsigned long facesCount = mFacesPerMaterial.size();
    if (facesCount == 0 || oneRun) {
        const bool withMaterial = mMaterials.size() != 0;
        if (withMaterial)
            mMaterials[0].apply(withUVs);
        drawOpaqueAware(geometry, withMaterial ? &mMaterials[0] : nullptr, 0, geometry.indexCount);
        if (withMaterial) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            r->disableTexture();
        }
    } else {
        unsigned long offset = 0;
        for (unsigned long m = 0; m < facesCount; ++m) {
            const unsigned long count = mFacesPerMaterial[m];
            if (count == 0)
                continue;
            if (!batched(static_cast<unsigned int>(m))) {
                const KaMaterial& runMaterial = material(static_cast<unsigned int>(m));
                runMaterial.apply(withUVs);
                drawOpaqueAware(geometry, &runMaterial, 3 * offset, 3 * count);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                r->disableTexture();
            }
            // Skipped runs still advance the offset so later runs start at their own faces.
            offset += count;
        }
    }

    // Scissor, texture mode and client arrays are restored so later draws do not inherit these
    // settings or pointers.
    KaRenderer::endScissor(scissor);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

bool KaMesh::drawsAlone() const
{
    // One draw of all its triangles under one material, nothing handed to
    // the transparent batch, no debugging lines, in the plain pass: what
    // follows it can join that draw. A class of its own may draw otherwise.
    if (typeid(*this) != typeid(KaMesh) || renderer.get()->shadowMode() != KaRenderer::SHADOW_NONE)
        return true;
    // A single face count over every index draws as no face count does.
    const bool oneRun = mFacesPerMaterial.size() == 0
        || (mFacesPerMaterial.size() == 1 && 3ul * mFacesPerMaterial[0] == mIndices.size());
    // A mesh with mDrawNormals set draws its normal lines after its triangles, so it cannot be
    // merged with others.
    if (mPrimitive != GL_TRIANGLES || !oneRun || mMaterials.size() == 0 || mDrawNormals || batched(0))
        return true;
    const unsigned long vertices = drawnPositions().size();
    if (vertices == 0 || mIndices.size() == 0 || mIndices.size() % 3 != 0)
        return true;
    // Joined arrays are laid end to end: each must hold one element a vertex.
    const unsigned long normals = drawnNormals().size();
    return (normals != 0 && normals != vertices) || (mColors.size() != 0 && mColors.size() != vertices)
        || (mTextureCoordinates.size() != 0 && mTextureCoordinates.size() != vertices);
}

// The forced matrix, if set, replaces the world transformation for single and joined draws alike.
KaMatrix4x4 KaMesh::drawnMatrix()
{
    return mMatrixForced ? mForcedMatrix : worldTransformationMatrix();
}

// Both meshes must be joinable on their own, carry the same set of arrays and texture mode, share
// material 0 exactly and have the same matrix; any difference stops the join.
bool KaMesh::drawsLike(KaMesh& next, const KaMatrix4x4& matrix) const
{
    if (drawsAlone() || next.drawsAlone())
        return false;
    if ((drawnNormals().size() != 0) != (next.drawnNormals().size() != 0)
        || (mColors.size() != 0) != (next.mColors.size() != 0)
        || (mTextureCoordinates.size() != 0) != (next.mTextureCoordinates.size() != 0)
        || mTextureEnvironmentMode != next.mTextureEnvironmentMode)
        return false;
    // Every value apply() sends, the texture itself and the shadow flag
    // included.
    const KaMaterial& a = mMaterials[0];
    const KaMaterial& b = next.mMaterials[0];
    if (!(a == b) || a.texture().get() != b.texture().get() || a.isShadowTexture() != b.isShadowTexture())
        return false;
    const KaMatrix4x4 theirs = next.drawnMatrix();
    // A byte comparison: matrices equal only within rounding, or differing only in the sign of a
    // zero, do not join.
    return std::memcmp(matrix.m, theirs.m, sizeof matrix.m) == 0;
}

namespace {

// The joined arrays of the last meshes drawn together; main thread only.
struct JoinedGeometry {
    // drawInOrder() fills the mesh list and drawJoined() the arrays; being static, the vectors
    // keep their capacity from one frame to the next.
    std::vector<KaMesh*> meshes;
    std::vector<KaVector3f32> positions;
    std::vector<KaVector3f32> normals;
    std::vector<KaColor> colors;
    std::vector<KaVector2f32> textureCoordinates;
    std::vector<uint16_t> indices;
};

JoinedGeometry& joinedGeometry()
{
    static JoinedGeometry joined;
    return joined;
}

// Copies an array's elements to the end of a vector; an empty array adds nothing.
template <typename T>
void append(std::vector<T>& to, const KaArray<T>& from)
{
    to.insert(to.end(), from.constData(), from.constData() + from.size());
}

} // namespace

// Draws the meshes in the given order, merging each run of consecutive joinable meshes into one
// draw, and returns how many draws that saved: a run of three joined meshes adds 2.
unsigned long KaMesh::drawInOrder(KaMesh* const* meshes, unsigned long count)
{
    JoinedGeometry& joined = joinedGeometry();
    unsigned long joinedCount = 0;
    unsigned long i = 0;
    while (i < count) {
        KaMesh& first = *meshes[i];
        joined.meshes.clear();
        unsigned long end = i + 1;
        // A hidden first mesh, or one that must draw alone, goes through draw(), which returns at
        // once when hidden.
        if (first.worldVisible() && !first.drawsAlone()) {
            joined.meshes.push_back(&first);
            const KaMatrix4x4 matrix = first.drawnMatrix();
            // Indices are 16-bit.
            unsigned long vertices = first.drawnPositions().size();
            for (; end < count; ++end) {
                KaMesh& next = *meshes[end];
                // Hidden, it would draw nothing.
                if (!next.worldVisible())
                    continue;
                // The total stays at most 65536 vertices so every joined index, base plus local
                // index, fits in 16 bits; the first visible mesh that differs ends the run.
                if (!first.drawsLike(next, matrix) || vertices + next.drawnPositions().size() > 65536)
                    break;
                joined.meshes.push_back(&next);
                vertices += next.drawnPositions().size();
            }
        }
        if (joined.meshes.size() < 2) {
            first.draw();
            ++i;
            continue;
        }
        first.drawJoined(joined.meshes.data(), joined.meshes.size());
        joinedCount += joined.meshes.size() - 1;
        // Hidden meshes inside the run are passed over with it.
        i = end;
    }
    return joinedCount;
}

void KaMesh::drawJoined(KaMesh* const* meshes, unsigned long count)
{
    // The same triangles in the same order, under the same state, in one
    // draw: a software rasteriser spends tens of microseconds on each draw
    // whatever its size, and a character's eyes and mouth are a quad each.
    JoinedGeometry& joined = joinedGeometry();
    joined.positions.clear();
    joined.normals.clear();
    joined.colors.clear();
    joined.textureCoordinates.clear();
    joined.indices.clear();
    for (unsigned long i = 0; i < count; ++i) {
        const KaMesh& mesh = *meshes[i];
        // Each mesh's indices are shifted by the vertices already joined: after a 4-vertex quad,
        // the next quad's index 0 becomes 4.
        const uint16_t base = static_cast<uint16_t>(joined.positions.size());
        append(joined.positions, mesh.drawnPositions());
        append(joined.normals, mesh.drawnNormals());
        append(joined.colors, mesh.mColors);
        append(joined.textureCoordinates, mesh.mTextureCoordinates);
        for (unsigned long k = 0; k < mesh.mIndices.size(); ++k)
            joined.indices.push_back(static_cast<uint16_t>(base + mesh.mIndices[k]));
    }

    KaRenderer* r = renderer.get();
    r->pushMatrix();
    // The first mesh's matrix serves every mesh in the run, as drawsLike() required equal
    // matrices.
    r->multiplyMatrix(drawnMatrix());
    r->setMatrixMode(KaRenderer::MODELVIEW);
    r->pushMatrix();
    r->loadMatrixToGL(r->currentMatrix());
    Geometry geometry;
    geometry.positions = joined.positions.data();
    geometry.normals = joined.normals.empty() ? nullptr : joined.normals.data();
    geometry.colors = joined.colors.empty() ? nullptr : joined.colors.data();
    geometry.textureCoordinates = joined.textureCoordinates.empty() ? nullptr : joined.textureCoordinates.data();
    geometry.indices = joined.indices.data();
    geometry.indexCount = joined.indices.size();
    // oneRun draws everything under this mesh's material 0, which drawsLike() matched across the
    // run.
    drawGeometry(geometry, true);
    r->setMatrixMode(KaRenderer::MODELVIEW);
    r->popMatrix();
    r->popMatrix();
}

// Pushes the mesh's matrix, hands transparent runs to the renderer's batch, then draws the rest
// with drawGeometry() and, if asked, the normals as lines; both pushed matrices are popped on
// every path.
void KaMesh::draw()
{
    if (!worldVisible())
        return;
    KaRenderer* r = renderer.get();
    r->pushMatrix();
    r->multiplyMatrix(drawnMatrix());

    const KaArray<KaVector3f32>& positions = drawnPositions();
    const KaArray<KaVector3f32>& normals = drawnNormals();
    const unsigned long facesCount = mFacesPerMaterial.size();
    const unsigned long availableFaces
        = mPrimitive == GL_TRIANGLE_STRIP ? (mIndices.size() >= 2 ? mIndices.size() - 2 : 0) : mIndices.size() / 3;

    if (r->shadowMode() != KaRenderer::SHADOW_TEXTURE) {
        if (facesCount == 0) {
            if (batched(0)) {
                // With no face counts the whole mesh is one batched run, drawn later by the
                // renderer, so nothing is drawn here.
                r->addTransparentMesh(*this, 0, 0, 0);
                r->popMatrix();
                return;
            }
        } else {
            unsigned long offset = 0;
            for (unsigned long m = 0; m < facesCount; ++m) {
                unsigned long count = mFacesPerMaterial[m];
                if (count == 0)
                    continue;
                if (batched(static_cast<unsigned int>(m)) && offset < availableFaces) {
                    // Runs reaching past the indices are clipped; the offset below still advances
                    // by the stored count so it matches drawGeometry()'s offsets.
                    if (count > availableFaces - offset)
                        count = availableFaces - offset;
                    r->addTransparentMesh(*this, offset, count, m);
                }
                offset += mFacesPerMaterial[m];
            }
        }
    }

    r->setMatrixMode(KaRenderer::MODELVIEW);
    r->pushMatrix();
    r->loadMatrixToGL(r->currentMatrix());

    const bool drawable = positions.size() != 0 && mIndices.size() != 0;
    if (drawable) {
        const bool withNormals = normals.size() != 0;
        // Projection shadows draw without texture coordinates.
        const bool withUVs = mTextureCoordinates.size() != 0 && r->shadowMode() != KaRenderer::SHADOW_PROJECTION;
        Geometry geometry;
        geometry.positions = positions.constData();
        geometry.normals = withNormals ? normals.constData() : nullptr;
        geometry.colors = mColors.size() != 0 ? mColors.constData() : nullptr;
        geometry.textureCoordinates = withUVs ? mTextureCoordinates.constData() : nullptr;
        geometry.indices = mIndices.constData();
        geometry.indexCount = mIndices.size();
        drawGeometry(geometry, false);

        if (mDrawNormals && withNormals) {
            // The normals are drawn unlit in white, as a line from each position to that position
            // plus its normal.
            KaLight::disableAll();
            r->setCurrentColor(KaColor(255, 255, 255, 255));
            const unsigned long count = normals.size() < positions.size() ? normals.size() : positions.size();
            glBegin(GL_LINES);
            for (unsigned long i = 0; i < count; ++i) {
                const KaVector3f32& p = positions[i];
                const KaVector3f32& n = normals[i];
                glVertex3f(p.x, p.y, p.z);
                glVertex3f(p.x + n.x, p.y + n.y, p.z + n.z);
            }
            glEnd();
        }
    }

    r->setMatrixMode(KaRenderer::MODELVIEW);
    r->popMatrix();
    r->popMatrix();
}

// Writes the sections in the order deserialize() reads them: header counts, flags and name, then
// MTRL, VERT, optional TUVS, NORM, optional COLS, FCPM, MTXI and IDXS, aligning where the reader
// aligns. Missing per-vertex entries are written as defaults so each per-vertex section holds
// exactly vertexCount items.
bool KaMesh::serialize(KaStream& stream, const KaMesh& mesh)
{
    const unsigned long vertexCount = mesh.mPositions.size();
    const unsigned long materialCount = mesh.mMaterials.size();
    const unsigned long indexCount = mesh.mIndices.size();
    const bool withUVs = mesh.hasUVs();
    const bool withColors = mesh.hasColor();
    const unsigned int flags = (withUVs ? mHasUVsFlag : 0u) | (withColors ? mHasColorsFlag : 0u);

    bool ok = writeTag(stream, "MESH");
    // Each write comes before && ok, so every write is still attempted after a failure and the
    // result reports whether any failed.
    ok = stream.write(static_cast<unsigned int>(vertexCount)) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(materialCount)) == 4 && ok;
    // mFaceCount goes in the third header word, which deserialize() reads as matrixCount and
    // passes back to setConf() as the face count.
    ok = stream.write(mesh.mFaceCount) == 4 && ok;
    ok = stream.write(static_cast<unsigned int>(indexCount)) == 4 && ok;
    ok = stream.write(flags) == 4 && ok;
    ok = KaString::serialize(stream, mesh.name()) && ok;
    ok = KaMaterial::saveAlign(stream) && ok;

    ok = writeTag(stream, "MTRL") && ok;
    for (unsigned long m = 0; m < materialCount; ++m)
        ok = KaMaterial::serialize(stream, mesh.mMaterials[m]) && ok;

    ok = writeTag(stream, "VERT") && ok;
    for (unsigned long v = 0; v < vertexCount; ++v)
        ok = writeVector3(stream, mesh.mPositions[v]) && ok;
    if (withUVs) {
        ok = writeTag(stream, "TUVS") && ok;
        for (unsigned long v = 0; v < vertexCount; ++v) {
            const KaVector2f32 uv = v < mesh.mTextureCoordinates.size() ? mesh.mTextureCoordinates[v] : KaVector2f32();
            ok = stream.write(uv.x) == 4 && stream.write(uv.y) == 4 && ok;
        }
    }
    ok = writeTag(stream, "NORM") && ok;
    for (unsigned long v = 0; v < vertexCount; ++v)
        ok = writeVector3(stream, v < mesh.mNormals.size() ? mesh.mNormals[v] : KaVector3f32()) && ok;
    if (withColors) {
        ok = writeTag(stream, "COLS") && ok;
        for (unsigned long v = 0; v < vertexCount; ++v)
            ok = KaColor::serialize(stream, v < mesh.mColors.size() ? mesh.mColors[v] : KaColor()) && ok;
    }
    ok = writeTag(stream, "FCPM") && ok;
    for (unsigned long m = 0; m < materialCount; ++m)
        ok = stream.write(static_cast<unsigned short>(mesh.facesPerMaterial(m))) == 2 && ok;
    ok = KaMaterial::saveAlign(stream) && ok;
    ok = writeTag(stream, "MTXI") && ok;
    for (unsigned long v = 0; v < vertexCount; ++v) {
        const unsigned int matrix = v < mesh.mMatrixIndices.size() ? mesh.mMatrixIndices[v] : 0u;
        ok = stream.write(static_cast<unsigned short>(matrix)) == 2 && ok;
    }
    ok = KaMaterial::saveAlign(stream) && ok;
    ok = writeTag(stream, "IDXS") && ok;
    for (unsigned long i = 0; i < indexCount; ++i)
        ok = stream.write(static_cast<unsigned short>(mesh.mIndices[i])) == 2 && ok;
    ok = KaMaterial::saveAlign(stream) && ok;
    return ok;
}

// Reads the layout that serialize() writes and returns false at the first tag, count or value that
// does not fit; the mesh may then hold partly read data.
bool KaMesh::deserialize(KaStream& stream, KaMesh& mesh, const KaPath& textureFolder, bool enableLights)
{
    if (!stream.readTag("MESH"))
        return false;
    unsigned int vertexCount = 0;
    unsigned int materialCount = 0;
    unsigned int matrixCount = 0;
    unsigned int indexCount = 0;
    unsigned int flags = 0;
    if (!readU32(stream, vertexCount) || !readU32(stream, materialCount) || !readU32(stream, matrixCount)
        || !readU32(stream, indexCount) || !readU32(stream, flags))
        return false;
    KaString name;
    if (!KaString::deserialize(stream, name) || !KaMaterial::loadAlign(stream))
        return false;

    const bool withColors = (flags & mHasColorsFlag) != 0;
    const bool withUVs = (flags & mHasUVsFlag) != 0;
    // What the counts announce at the least (without padding): a record
    // that cannot hold it is refused before anything is allocated.
    const unsigned long long vertices = vertexCount;
    // Example: 2 vertices, 1 material, 3 indices and no optional sections need 32 + 28 + 28 + 6 +
    // 8 + 10 = 112 bytes.
    unsigned long long needed = tagBytes + materialCount * smallestMaterialBytes;
    needed += tagBytes + vertices * 12;
    if (withUVs)
        needed += tagBytes + vertices * 8;
    needed += tagBytes + vertices * 12;
    if (withColors)
        needed += tagBytes + vertices * 4;
    needed += tagBytes + 2ull * materialCount;
    needed += tagBytes + vertices * 2;
    needed += tagBytes + 2ull * indexCount;
    if (needed > stream.remainingBytes())
        return false;

    mesh.setConf(vertexCount, indexCount, TRIANGLES, materialCount, matrixCount);
    mesh.setName(name);
    // These calls size the colour and texture coordinate arrays to the vertex count, so the loops
    // below can write into them by index.
    if (withColors && vertexCount != 0)
        mesh.setColor(0u, KaColor(255, 255, 255, 255));
    if (withUVs && vertexCount != 0)
        mesh.setTextureUV(0, KaVector2f32(0.0f, 0.0f));

    if (!stream.readTag("MTRL"))
        return false;
    for (unsigned int m = 0; m < materialCount; ++m) {
        KaMaterial material;
        if (!KaMaterial::deserialize(stream, material, textureFolder))
            return false;
        // enableLights can only switch lighting on; when it is false each material keeps the
        // setting it was stored with.
        if (enableLights)
            material.setEnableLights(true);
        mesh.attachMaterial(m, material);
    }

    if (!stream.readTag("VERT"))
        return false;
    KaVector3f32* positions = vertexCount != 0 ? mesh.mPositions.data() : nullptr;
    for (unsigned int v = 0; v < vertexCount; ++v) {
        if (!readVector3(stream, positions[v]))
            return false;
    }
    if (withUVs) {
        if (!stream.readTag("TUVS"))
            return false;
        KaVector2f32* uvs = vertexCount != 0 ? mesh.mTextureCoordinates.data() : nullptr;
        for (unsigned int v = 0; v < vertexCount; ++v) {
            if (!readFloat(stream, uvs[v].x) || !readFloat(stream, uvs[v].y))
                return false;
        }
    }
    if (!stream.readTag("NORM"))
        return false;
    if (vertexCount != 0) {
        // Normals are always stored, so they are sized here rather than by setConf().
        mesh.mNormals.resize(vertexCount);
        KaVector3f32* normals = mesh.mNormals.data();
        for (unsigned int v = 0; v < vertexCount; ++v) {
            if (!readVector3(stream, normals[v]))
                return false;
        }
    }
    if (withColors) {
        if (!stream.readTag("COLS"))
            return false;
        for (unsigned int v = 0; v < vertexCount; ++v) {
            KaColor color;
            if (!KaColor::deserialize(stream, color))
                return false;
            mesh.setColor(v, color);
        }
    }

    if (!stream.readTag("FCPM"))
        return false;
    // Summed in 64 bits so that many large 16-bit counts cannot overflow before the check.
    unsigned long long faces = 0;
    for (unsigned int m = 0; m < materialCount; ++m) {
        uint16_t count = 0;
        if (!readU16(stream, count))
            return false;
        mesh.facesPerMaterial(m, count);
        faces += count;
    }
    // The face counts together may not need more indices than the record holds: counts {1, 2} need
    // 9.
    if (!KaMaterial::loadAlign(stream) || faces * 3 > indexCount)
        return false;

    if (!stream.readTag("MTXI"))
        return false;
    uint16_t* matrices = vertexCount != 0 ? mesh.mMatrixIndices.data() : nullptr;
    for (unsigned int v = 0; v < vertexCount; ++v) {
        if (!readU16(stream, matrices[v]))
            return false;
    }
    if (!KaMaterial::loadAlign(stream))
        return false;

    if (!stream.readTag("IDXS"))
        return false;
    uint16_t* indices = indexCount != 0 ? mesh.mIndices.data() : nullptr;
    for (unsigned int i = 0; i < indexCount; ++i) {
        // Every index must name a loaded vertex.
        if (!readU16(stream, indices[i]) || indices[i] >= vertexCount)
            return false;
    }
    return KaMaterial::loadAlign(stream);
}
