#include "engine/graphics/KaRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/base/KaStd.h"
#include "engine/graphics/KaBezierCurveDrawer.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaLight.h"
#include "engine/graphics/KaMesh.h"
#include "engine/input/KaScreen.h"
#include "engine/world/KaBezierCurve.h"

KaSingleton<KaRenderer> renderer;

namespace {

// The default screen's lock() reaches the renderer through this: any program
// that draws links this file.
void applyScreenClearColor(KaRenderer* target, const KaColor& color)
{
    (target ? target : renderer.get())->setClearColor(color);
}

[[maybe_unused]] const bool kScreenApplierInstalled = (KaScreen::setClearColorApplier(&applyScreenClearColor), true);

// Every batch entry is one triangle.
const uint64_t triangleIndices = 3;

const GLenum glMatrixModes[3] = { GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE };

KaString glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return KaString(text ? reinterpret_cast<const char*>(text) : "");
}

// The batch refills its arrays every layer: growing them by doubling keeps a
// frame from reallocating once per mesh.
template <class T>
void growTo(KaArrayImplementation<T>& array, unsigned long size)
{
    if (array.capacity() < size)
        array.reserve(std::max<unsigned long>(size, array.capacity() * 2));
    array.resize(size);
}

// For scratch arrays that are written before they are read: never shrunk,
// so that a batch of the same size as the last one clears nothing.
template <class T>
void growAtLeast(KaArrayImplementation<T>& array, unsigned long size)
{
    if (array.size() < size)
        growTo(array, size);
}

// The draw order of the batch. A NaN key (a mesh with NaN positions) would
// break the sort's ordering; such a triangle draws first, where it can do
// the least harm.
float sortableKey(float key)
{
    return std::isnan(key) ? -FLT_MAX : key;
}

// Everything the merge step compares. The texture's GL name, the colours and
// the shininess are what material equality compares; the shadow-texture flag
// is not part of it, but triangles that differ in it draw with different
// client arrays and are kept apart.
bool sameState(const KaRenderer::TransparentState& a, const KaRenderer::TransparentState& b)
{
    return a.camera.get() == b.camera.get() && a.material == b.material
        && a.material.isShadowTexture() == b.material.isShadowTexture()
        && a.textureEnvironmentMode == b.textureEnvironmentMode && a.hasColors == b.hasColors
        && a.scissorEnabled == b.scissorEnabled && a.scissorX == b.scissorX && a.scissorY == b.scissorY
        && a.scissorWidth == b.scissorWidth && a.scissorHeight == b.scissorHeight;
}

uint64_t mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

uint64_t colorBits(const KaColor& color)
{
    return static_cast<uint64_t>(color.r) | static_cast<uint64_t>(color.g) << 8 | static_cast<uint64_t>(color.b) << 16
        | static_cast<uint64_t>(color.a) << 24;
}

uint64_t finishHash(uint64_t hash)
{
    // Spread the low bits, which pick the slot.
    hash ^= hash >> 31;
    hash *= 0xbf58476d1ce4e5b9ull;
    hash ^= hash >> 29;
    return hash;
}

// Lighting off and no shadow texture: what the flush draws takes its colour
// from the colour array alone, never from the material colours.
bool coloursFromArray(const KaMaterial& material)
{
    return !material.enableLights() && !material.isShadowTexture();
}

// Whether the triangles of two states draw alike: the same GL state once the
// material is applied, but for material colours that nothing shows. Whether
// the mesh had vertex colours only chose what went into the colour array.
bool sameDrawing(const KaRenderer::TransparentState& a, const KaRenderer::TransparentState& b)
{
    const KaMaterial& m = a.material;
    const KaMaterial& n = b.material;
    const Ka3DTexture* t = m.texture().get();
    const Ka3DTexture* u = n.texture().get();
    if ((t == nullptr) != (u == nullptr) || (t && *t != *u))
        return false;
    if (a.camera.get() != b.camera.get() || m.mode() != n.mode() || m.enableLights() != n.enableLights()
        || m.isShadowTexture() != n.isShadowTexture() || a.textureEnvironmentMode != b.textureEnvironmentMode
        || a.scissorEnabled != b.scissorEnabled || a.scissorX != b.scissorX || a.scissorY != b.scissorY
        || a.scissorWidth != b.scissorWidth || a.scissorHeight != b.scissorHeight)
        return false;
    return coloursFromArray(m) || m == n;
}

// A state that draws alike with itself.
bool drawingMergeable(const KaRenderer::TransparentState& state)
{
    return coloursFromArray(state.material) || state.mergeable;
}

// Equal states (sameState) hash equally.
uint64_t stateHash(const KaRenderer::TransparentState& state)
{
    const KaMaterial& material = state.material;
    const Ka3DTexture* texture = material.texture().get();
    uint64_t hash = mix(0, reinterpret_cast<uintptr_t>(state.camera.get()));
    hash = mix(hash, texture ? static_cast<uint64_t>(texture->glName()) + 1 : 0);
    hash = mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(material.mode())));
    hash = mix(hash, colorBits(material.ambient()) | colorBits(material.diffuse()) << 32);
    hash = mix(hash, colorBits(material.specular()) | colorBits(material.emission()) << 32);
    // 0 and -0 are equal shininesses.
    const float shininess = material.shininess() == 0.0f ? 0.0f : material.shininess();
    uint32_t shininessBits = 0;
    std::memcpy(&shininessBits, &shininess, sizeof shininessBits);
    hash = mix(hash, shininessBits);
    hash = mix(hash,
        (material.enableLights() ? 1u : 0u) | (material.isShadowTexture() ? 2u : 0u) | (state.hasColors ? 4u : 0u)
            | (state.scissorEnabled ? 8u : 0u));
    hash = mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(state.textureEnvironmentMode)));
    hash = mix(hash,
        static_cast<uint64_t>(static_cast<uint32_t>(state.scissorX)) << 32 | static_cast<uint32_t>(state.scissorY));
    hash = mix(hash, static_cast<uint64_t>(state.scissorWidth) << 32 | state.scissorHeight);
    return finishHash(hash);
}

// States that draw alike (sameDrawing) hash equally.
uint64_t drawingHash(const KaRenderer::TransparentState& state)
{
    const KaMaterial& material = state.material;
    const Ka3DTexture* texture = material.texture().get();
    uint64_t hash = mix(0, reinterpret_cast<uintptr_t>(state.camera.get()));
    hash = mix(hash, texture ? static_cast<uint64_t>(texture->glName()) + 1 : 0);
    hash = mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(material.mode())));
    hash = mix(hash,
        (material.enableLights() ? 1u : 0u) | (material.isShadowTexture() ? 2u : 0u)
            | (state.scissorEnabled ? 8u : 0u));
    hash = mix(hash, static_cast<uint64_t>(static_cast<uint32_t>(state.textureEnvironmentMode)));
    hash = mix(hash,
        static_cast<uint64_t>(static_cast<uint32_t>(state.scissorX)) << 32 | static_cast<uint32_t>(state.scissorY));
    hash = mix(hash, static_cast<uint64_t>(state.scissorWidth) << 32 | state.scissorHeight);
    if (!coloursFromArray(material)) {
        hash = mix(hash, colorBits(material.ambient()) | colorBits(material.diffuse()) << 32);
        hash = mix(hash, colorBits(material.specular()) | colorBits(material.emission()) << 32);
    }
    return finishHash(hash);
}

// Open addressing over `slots`, which hold a number + 1 (0: free), a power of
// two long and at most half full: the number among 0 .. count - 1 that
// matches, or count, taken into the table, when none does. hashOf(n) and
// inTable(n) are asked of the numbers already there when the table grows.
template <class HashOf, class Matches, class InTable>
uint32_t findOrInsert(KaArrayImplementation<uint32_t>& slots, uint32_t count, uint64_t hash, HashOf hashOf,
    Matches matches, InTable inTable)
{
    if (slots.size() < 2 * (static_cast<unsigned long>(count) + 1)) {
        const unsigned long size = std::max<unsigned long>(64, slots.size() * 2);
        slots.resize(0);
        slots.resize(size);
        std::memset(slots.data(), 0, size * sizeof(uint32_t));
        for (uint32_t n = 0; n < count; ++n) {
            if (!inTable(n))
                continue;
            unsigned long slot = static_cast<unsigned long>(hashOf(n)) & (size - 1);
            while (slots[slot] != 0)
                slot = (slot + 1) & (size - 1);
            slots[slot] = n + 1;
        }
    }
    const unsigned long mask = slots.size() - 1;
    unsigned long slot = static_cast<unsigned long>(hash) & mask;
    while (slots[slot] != 0) {
        const uint32_t n = slots[slot] - 1;
        if (matches(n))
            return n;
        slot = (slot + 1) & mask;
    }
    slots[slot] = count + 1;
    return count;
}

void clearSlots(KaArrayImplementation<uint32_t>& slots)
{
    if (slots.size() != 0)
        std::memset(slots.data(), 0, slots.size() * sizeof(uint32_t));
}

// Below this many entries a comparison sort is quicker than a radix sort.
const unsigned long radixSortThreshold = 1024;
// No drawing applied yet.
const uint32_t noDrawing = 0xFFFFFFFFu;
// GL counts the vertices of a draw call, and where it starts, with a signed
// 32-bit number.
const uint64_t maxBatchTriangles = 0x7FFFFFFFull / 3;

} // namespace

KaRenderer::TransparentMeshProperties::TransparentMeshProperties()
    : textureEnvironmentMode(0)
    , firstVertex(0)
    , indexCount(0)
    , hasColors(false)
    , key(0.0f)
    , scissorEnabled(false)
    , scissorX(0)
    , scissorY(0)
    , scissorWidth(0)
    , scissorHeight(0)
    , drawn(false)
{
}

KaRenderer::TransparentState::TransparentState()
    : textureEnvironmentMode(0)
    , hasColors(false)
    , scissorEnabled(false)
    , scissorX(0)
    , scissorY(0)
    , scissorWidth(0)
    , scissorHeight(0)
    , mergeable(false)
    , drawing(0)
{
}

KaRenderer::Batch::Batch()
    : entriesCount(0)
    , trianglesCount(0)
    , sorted(false)
{
}

// The colour cache starts as GL's own initial colour, white, so that it
// never claims a colour GL does not have.
KaRenderer::KaRenderer()
    : mTextureEnabled(false)
    , mMatrixMode(MODELVIEW)
    , mLastTransparentDrawCalls(0)
    , mLastTransparentMaterialChanges(0)
    , mLastTransparentGLDrawCalls(0)
    , mCurrentColor(255, 255, 255, 255)
    , mCurrentColorDeferred(false)
    , mCurrentColorPending(false)
    , mScissorEnabled(false)
    , mScissorX(0)
    , mScissorY(0)
    , mScissorWidth(0)
    , mScissorHeight(0)
    , mShadowMode(SHADOW_NONE)
    , mClearColor(0, 0, 0, 255)
    , mWireFrame(false)
    , mViewport { 0, 0, 0, 0 }
    , mFrameBufferSize(0, 0)
    , mDeferredClear {}
    , mClearDeferred(false)
{
    KaBezierCurve::setDrawer(KaDrawBezierCurve);
}

KaRenderer::~KaRenderer() = default;

void KaRenderer::init()
{
    glDisable(GL_CULL_FACE);
    KaLight::disableAll();
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
    glClearDepth(1.0);
    glClearStencil(0);
    setClearColor(KaColor(0, 0, 0, 255));

    GLint stencilBits = 0;
    GLint depthBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    KaPrintf("[KaRenderer::init] Vendor : %s\n", glText(GL_VENDOR).c_str());
    KaPrintf("[KaRenderer::init] Renderer : %s\n", glText(GL_RENDERER).c_str());
    KaPrintf("[KaRenderer::init] Version : %s\n", glText(GL_VERSION).c_str());
    KaPrintf("[KaRenderer::init] Sentil buffer bits : %d\n", stencilBits);
    KaPrintf("[KaRenderer::init] Depth buffer bits : %d\n", depthBits);
    KaPrintf("[KaRenderer::init] Extensions : %s\n", glText(GL_EXTENSIONS).c_str());

    mExtensions.loadExtensions();
    mCurrentColor = KaColor(255, 255, 255, 255);
    mScissorEnabled = false;
    mScissorX = 0;
    mScissorY = 0;
    mScissorWidth = 0;
    mScissorHeight = 0;
}

void KaRenderer::reset()
{
    mClearDeferred = false;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    resetMatrices();
}

void KaRenderer::resetDeferringClear()
{
    // GL's state as the clear would have found it here: what changes before
    // clearFrame() (a script's clear colour, a mask left by a draw) must not
    // reach this frame's clear.
    mDeferredClear = currentClearState();
    mClearDeferred = true;
    resetMatrices();
}

void KaRenderer::clearFrame()
{
    if (!mClearDeferred)
        return;
    mClearDeferred = false;
    const ClearState now = currentClearState();
    const bool same = now == mDeferredClear;
    if (!same)
        applyClearState(mDeferredClear);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!same)
        applyClearState(now);
}

void KaRenderer::takeWindowBuffers()
{
    glClear(0);
}

void KaRenderer::resetMatrices()
{
    glMatrixMode(GL_PROJECTION);
    mMatrixMode = PROJECTION;
    mStacks[PROJECTION].loadIdentity();
    glMatrixMode(GL_MODELVIEW);
    mMatrixMode = MODELVIEW;
    mStacks[MODELVIEW].loadIdentity();
}

bool KaRenderer::ClearState::operator==(const ClearState& other) const
{
    return std::equal(color, color + 4, other.color) && depth == other.depth && stencil == other.stencil
        && stencilMask == other.stencilMask && std::equal(colorMask, colorMask + 4, other.colorMask)
        && depthMask == other.depthMask && scissorTest == other.scissorTest
        && std::equal(scissor, scissor + 4, other.scissor);
}

KaRenderer::ClearState KaRenderer::currentClearState()
{
    ClearState state {};
    GLfloat color[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    std::copy(color, color + 4, state.color);
    GLdouble depth = 1.0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &depth);
    state.depth = depth;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &value);
    state.stencil = value;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    state.stencilMask = static_cast<uint32_t>(value);
    GLboolean colorMask[4] = { GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE };
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    std::copy(colorMask, colorMask + 4, state.colorMask);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    state.depthMask = depthMask;
    state.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = { 0, 0, 0, 0 };
    glGetIntegerv(GL_SCISSOR_BOX, box);
    std::copy(box, box + 4, state.scissor);
    return state;
}

void KaRenderer::applyClearState(const ClearState& state)
{
    glClearColor(state.color[0], state.color[1], state.color[2], state.color[3]);
    glClearDepth(state.depth);
    glClearStencil(state.stencil);
    glStencilMask(state.stencilMask);
    glColorMask(state.colorMask[0], state.colorMask[1], state.colorMask[2], state.colorMask[3]);
    glDepthMask(state.depthMask);
    if (state.scissorTest)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glScissor(state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]);
}

void KaRenderer::create()
{
    mTextureEnabled = false;
    mCurrentCamera.release();
    mShadowMode = SHADOW_NONE;
    emptyBatch(mBatch);
    emptyBatch(mImmediateBatch);
}

KaString KaRenderer::vendor() const
{
    return glText(GL_VENDOR);
}

KaString KaRenderer::renderer() const
{
    return glText(GL_RENDERER);
}

KaMatricesStack& KaRenderer::stack(MatrixMode mode)
{
    return mStacks[mode];
}

const KaMatricesStack& KaRenderer::matricesStack(MatrixMode mode) const
{
    return mStacks[mode >= PROJECTION && mode <= TEXTURE ? mode : MODELVIEW];
}

void KaRenderer::setMatrixMode(MatrixMode mode)
{
    if (mode < PROJECTION || mode > TEXTURE)
        return;
    mMatrixMode = mode;
    glMatrixMode(glMatrixModes[mode]);
}

void KaRenderer::loadIdentityMatrix()
{
    stack(mMatrixMode).loadIdentity();
}

void KaRenderer::loadMatrix(const KaMatrix4x4& matrix)
{
    stack(mMatrixMode).loadMatrix(matrix);
}

void KaRenderer::multiplyMatrix(const KaMatrix4x4& matrix)
{
    stack(mMatrixMode).multiplyMatrix(matrix);
}

void KaRenderer::translate(float x, float y, float z)
{
    stack(mMatrixMode).translate(KaVector3f32(x, y, z));
}

void KaRenderer::rotate(const KaQuaternion& rotation)
{
    stack(mMatrixMode).rotate(rotation);
}

void KaRenderer::rotate(float angle, float x, float y, float z)
{
    stack(mMatrixMode).rotate(angle, KaVector3f32(x, y, z));
}

void KaRenderer::scale(float x, float y, float z)
{
    stack(mMatrixMode).scale(KaVector3f32(x, y, z));
}

void KaRenderer::pushMatrix()
{
    glPushMatrix();
    stack(mMatrixMode).pushMatrix();
}

void KaRenderer::popMatrix()
{
    glPopMatrix();
    stack(mMatrixMode).popMatrix();
}

KaMatrix4x4 KaRenderer::currentMatrix() const
{
    return mStacks[mMatrixMode].currentMatrix();
}

void KaRenderer::loadMatrixToGL(const KaMatrix4x4& matrix)
{
    glLoadMatrixf(matrix.m);
}

void KaRenderer::loadProjectionMatrix(const KaMatrix4x4& matrix)
{
    glMatrixMode(GL_PROJECTION);
    mMatrixMode = PROJECTION;
    mStacks[PROJECTION].loadIdentity();
    mStacks[PROJECTION].loadMatrix(matrix);
    glMatrixMode(GL_MODELVIEW);
    mMatrixMode = MODELVIEW;
    mStacks[MODELVIEW].loadIdentity();
}

void KaRenderer::sendModelMatrix(const KaMatrix4x4&) {}

void KaRenderer::setCurrentColor(const KaColor& color)
{
    if (color == mCurrentColor)
        return;
    mCurrentColor = color;
    if (mCurrentColorDeferred) {
        mCurrentColorPending = true;
        return;
    }
    glColor4ub(color.r, color.g, color.b, color.a);
}

void KaRenderer::deferCurrentColor(bool defer)
{
    mCurrentColorDeferred = defer;
    if (defer || !mCurrentColorPending)
        return;
    glColor4ub(mCurrentColor.r, mCurrentColor.g, mCurrentColor.b, mCurrentColor.a);
    mCurrentColorPending = false;
}

void KaRenderer::setClearColor(const KaColor& color)
{
    mClearColor = color;
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
}

void KaRenderer::clearBuffer(unsigned int mask)
{
    glClear(mask);
}

void KaRenderer::enableZBuffer()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void KaRenderer::disableZBuffer()
{
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
}

void KaRenderer::enableTexture()
{
    glEnable(GL_TEXTURE_2D);
    mTextureEnabled = true;
}

void KaRenderer::disableTexture()
{
    glDisable(GL_TEXTURE_2D);
    mTextureEnabled = false;
}

void KaRenderer::enableWireFrame()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    mWireFrame = true;
}

void KaRenderer::disableWireFrame()
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    mWireFrame = false;
}

void KaRenderer::setViewport(int x, int y, unsigned int width, unsigned int height)
{
    glViewport(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    mViewport[0] = x;
    mViewport[1] = y;
    mViewport[2] = static_cast<int32_t>(width);
    mViewport[3] = static_cast<int32_t>(height);
}

void KaRenderer::setFrameBufferSize(int32_t width, int32_t height)
{
    mFrameBufferSize = KaVector2s32(width > 0 ? width : 0, height > 0 ? height : 0);
}

void KaRenderer::setScissor(int x, int y, unsigned int width, unsigned int height)
{
    mScissorX = x;
    mScissorY = y;
    mScissorWidth = width;
    mScissorHeight = height;
}

bool KaRenderer::beginScissor() const
{
    if (!mScissorEnabled)
        return false;
    glEnable(GL_SCISSOR_TEST);
    glScissor(mScissorX, mScissorY, static_cast<GLsizei>(mScissorWidth), static_cast<GLsizei>(mScissorHeight));
    return true;
}

void KaRenderer::endScissor(bool switchedOn)
{
    if (switchedOn)
        glDisable(GL_SCISSOR_TEST);
}

void KaRenderer::setCurrentCamera(const KaIntrusivePtr<KaCamera>& camera)
{
    mCurrentCamera = camera;
}

void KaRenderer::shadowMode(ShadowMode mode)
{
    mShadowMode = mode;
    if (mode == SHADOW_NONE) {
        glDisable(GL_CULL_FACE);
        glShadeModel(GL_SMOOTH);
        return;
    }
    if (mode == SHADOW_TEXTURE) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_FLAT);
    KaLight::disableAll();
}

void KaRenderer::drawLine(const KaVector3f32& from, const KaVector3f32& to)
{
    const GLfloat vertices[6] = { from.x, from.y, from.z, to.x, to.y, to.z };
    const GLfloat normals[6] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f };
    const GLushort indices[2] = { 0, 1 };
    setMatrixMode(MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(mStacks[MODELVIEW].currentMatrix().m);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 12, vertices);
    glNormalPointer(GL_FLOAT, 12, normals);
    glDrawElements(GL_LINES, 2, GL_UNSIGNED_SHORT, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glPopMatrix();
}

bool KaRenderer::extractFrameBufferToImg(const KaVector2s32& position, const KaVector2s32& size, KaImage& image)
{
    if (size.x <= 0 || size.y <= 0) {
        KaPrintf("[KaRenderer::extractFrameBufferToImg] Bad size : %d x %d.\n", size.x, size.y);
        return false;
    }
    const unsigned int width = static_cast<unsigned int>(size.x);
    const unsigned int height = static_cast<unsigned int>(size.y);
    if (!image.create(width, height, KaIntrusivePtr<KaPalette>(), RGBA8888) || !image.buffer())
        return false;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image.bufferWidth()));
    glReadPixels(position.x, position.y, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
        GL_UNSIGNED_BYTE, image.buffer());
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}

void KaRenderer::checkError(const KaString&) {}

// ---------------------------------------------------------------------------
// Transparent batch

int KaRenderer::compareTransparentMeshProperties(
    const TransparentMeshProperties& a, const TransparentMeshProperties& b)
{
    if (a.key > b.key)
        return 1;
    if (a.key == b.key)
        return 0;
    return -1;
}

KaRenderer::TransparentMeshProperties KaRenderer::transparentMeshProperties(unsigned long i) const
{
    const TransparentEntry& entry = mBatch.entries[i];
    const TransparentState& state = mBatch.states[entry.state];
    TransparentMeshProperties properties;
    properties.camera = state.camera;
    properties.material = state.material;
    properties.textureEnvironmentMode = state.textureEnvironmentMode;
    properties.matrix.setIdentity();
    properties.firstVertex = entry.firstVertex;
    properties.drawn = entry.indexCount != 0;
    properties.indexCount = properties.drawn ? entry.indexCount : triangleIndices;
    properties.hasColors = state.hasColors;
    properties.key = entry.key;
    properties.scissorEnabled = state.scissorEnabled;
    properties.scissorX = state.scissorX;
    properties.scissorY = state.scissorY;
    properties.scissorWidth = state.scissorWidth;
    properties.scissorHeight = state.scissorHeight;
    return properties;
}

void KaRenderer::addTransparentMesh(
    const KaMesh& mesh, unsigned long firstFace, unsigned long faceCount, unsigned long materialIndex)
{
    KaCamera* camera = mCurrentCamera.get();
    if (camera) {
        appendTriangles(mBatch, mesh, firstFace, faceCount, materialIndex, camera);
        return;
    }
    // Without a camera there is no view to sort in: draw now, in whatever
    // projection GL holds, as the mesh itself would.
    appendTriangles(mImmediateBatch, mesh, firstFace, faceCount, materialIndex, nullptr);
    // Drawn in the mesh's own order, as its other faces are.
    mImmediateBatch.sorted = true;
    drawBatch(mImmediateBatch);
    emptyBatch(mImmediateBatch);
}

uint32_t KaRenderer::stateFor(Batch& batch, const KaMesh& mesh, const KaMaterial& material, KaCamera* camera)
{
    TransparentState state;
    state.camera = camera;
    state.material = material;
    state.textureEnvironmentMode = mesh.textureEnvironmentMode();
    state.hasColors = mesh.hasColor();
    state.scissorEnabled = mScissorEnabled;
    state.scissorX = mScissorX;
    state.scissorY = mScissorY;
    state.scissorWidth = mScissorWidth;
    state.scissorHeight = mScissorHeight;
    state.mergeable = material == material;

    const uint32_t count = static_cast<uint32_t>(batch.states.size());
    // Meshes drawn one after another mostly share their state.
    if (count != 0 && sameState(batch.states[count - 1], state))
        return count - 1;
    const KaArrayImplementation<TransparentState>& states = batch.states;
    if (state.mergeable) {
        const uint32_t found = findOrInsert(
            batch.stateSlots, count, stateHash(state), [&states](uint32_t s) { return stateHash(states[s]); },
            [&states, &state](uint32_t s) { return sameState(states[s], state); },
            [&states](uint32_t s) { return states[s].mergeable; });
        if (found != count)
            return found;
    }
    // A new state (one equal to nothing, not even itself, is new every
    // time): find the states it draws alike with.
    const KaArrayImplementation<uint32_t>& drawings = batch.drawings;
    const uint32_t drawingCount = static_cast<uint32_t>(drawings.size());
    state.drawing = drawingCount;
    if (drawingMergeable(state)) {
        state.drawing = findOrInsert(
            batch.drawingSlots, drawingCount, drawingHash(state),
            [&states, &drawings](uint32_t d) { return drawingHash(states[drawings[d]]); },
            [&states, &drawings, &state](uint32_t d) { return sameDrawing(states[drawings[d]], state); },
            [&states, &drawings](uint32_t d) { return drawingMergeable(states[drawings[d]]); });
    }
    if (state.drawing == drawingCount)
        batch.drawings.pushBack(count);
    batch.states.pushBack(state);
    return count;
}

void KaRenderer::appendTriangles(Batch& batch, const KaMesh& mesh, unsigned long firstFace, unsigned long faceCount,
    unsigned long materialIndex, KaCamera* camera)
{
    const unsigned long indexCount = mesh.indexCount();
    const bool strip = mesh.primitive() == GL_TRIANGLE_STRIP;
    if (!strip && mesh.primitive() != GL_TRIANGLES)
        return;
    unsigned long count = faceCount;
    if (count == 0) {
        if (strip)
            count = mesh.vertexCount() > 2 ? mesh.vertexCount() - 2 : 0;
        else
            count = indexCount / 3;
    }
    // Never read index slots the mesh does not have.
    const unsigned long slotsPerTriangle = strip ? 1 : 3;
    const unsigned long firstSlot = firstFace * slotsPerTriangle;
    if (firstSlot >= indexCount)
        return;
    const unsigned long available = strip ? (indexCount - firstSlot >= 3 ? indexCount - firstSlot - 2 : 0)
                                          : (indexCount - firstSlot) / 3;
    count = std::min(count, available);
    if (batch.trianglesCount + count > maxBatchTriangles)
        count = static_cast<unsigned long>(maxBatchTriangles - batch.trianglesCount);
    if (count == 0)
        return;

    const bool skinned = mesh.hasSkinnedPositions();
    const KaVector3f32* positions = skinned ? mesh.skinnedPositions().constData() : mesh.positions().constData();
    const unsigned long vertexCount = skinned ? mesh.skinnedPositions().size() : mesh.vertexCount();
    const bool skinnedNormals = mesh.skinnedNormals().size() != 0;
    const KaVector3f32* normals = skinnedNormals ? mesh.skinnedNormals().constData() : mesh.normals().constData();
    const unsigned long normalCount = skinnedNormals ? mesh.skinnedNormals().size() : mesh.normalCount();
    const KaVector2f32* uvs = mesh.hasUVs() ? mesh.textureCoordinates().constData() : nullptr;
    const unsigned long uvCount = mesh.textureCoordinates().size();
    const KaColor* colors = mesh.hasColor() ? mesh.colors().constData() : nullptr;
    const unsigned long colorCount = mesh.colors().size();
    const uint16_t* indices = mesh.indices().constData();
    const KaMaterial material = mesh.material(static_cast<unsigned int>(materialIndex));
    const KaColor diffuse = material.diffuse();
    // A mesh without normals draws with GL's default normal.
    const KaVector3f32 defaultNormal(0.0f, 0.0f, 1.0f);

    const KaMatrix4x4 modelView = mStacks[MODELVIEW].currentMatrix();
    const float nearDistance = camera ? camera->nearDistance() : 0.0f;
    const int projectionType = camera ? camera->projectionType() : -1;
    // Every triangle of the call draws with the same state: one number for
    // all of them.
    const uint32_t state = stateFor(batch, mesh, material, camera);

    const uint64_t firstTriangle = batch.trianglesCount;
    const unsigned long vertexTotal = static_cast<unsigned long>((firstTriangle + count) * 3);
    TransparentMeshesArrays& arrays = batch.arrays;
    growTo(arrays.positions, vertexTotal);
    growTo(arrays.normals, vertexTotal);
    growTo(arrays.textureCoordinates, vertexTotal);
    growTo(arrays.colors, vertexTotal);
    growTo(batch.entries, static_cast<unsigned long>(batch.entriesCount + count));

    uint64_t written = 0;
    for (unsigned long t = 0; t < count; ++t) {
        unsigned int corner[3];
        bool inside = true;
        for (unsigned long k = 0; k < 3; ++k) {
            const unsigned long slot = strip ? firstFace + t + k : 3 * (firstFace + t) + k;
            corner[k] = indices[slot];
            inside = inside && corner[k] < vertexCount;
        }
        // An index past the vertices has nothing to draw; the triangle goes.
        if (!inside)
            continue;
        const uint64_t d = (firstTriangle + written) * 3;
        KaVector3f32 centroid(0.0f, 0.0f, 0.0f);
        for (unsigned long k = 0; k < 3; ++k) {
            const unsigned int v = corner[k];
            const KaVector3f32 position = modelView.mult4x3(positions[v]);
            arrays.positions[d + k] = position;
            arrays.normals[d + k] = modelView.mult3x3(v < normalCount ? normals[v] : defaultNormal);
            if (uvs && v < uvCount)
                arrays.textureCoordinates[d + k] = uvs[v];
            arrays.colors[d + k] = colors && v < colorCount ? colors[v] : diffuse;
            centroid += position;
        }
        centroid /= 3.0f;
        centroid.z -= nearDistance;
        const float squared = centroid.x * centroid.x + centroid.y * centroid.y + centroid.z * centroid.z;
        float key;
        if (projectionType == KaCamera::PERSPECTIVE_Y || projectionType == KaCamera::PERSPECTIVE_X)
            key = -squared;
        else if (projectionType == KaCamera::ORTHOGRAPHIC)
            key = centroid.z * centroid.z;
        else
            key = squared;

        TransparentEntry& entry = batch.entries[static_cast<unsigned long>(batch.entriesCount + written)];
        entry.key = sortableKey(key);
        entry.firstVertex = static_cast<uint32_t>(d);
        entry.state = state;
        entry.indexCount = triangleIndices;
        ++written;
    }
    batch.trianglesCount += written;
    batch.entriesCount += written;
    const unsigned long used = static_cast<unsigned long>(batch.entriesCount);
    batch.entries.resize(used);
    arrays.positions.resize(used * 3);
    arrays.normals.resize(used * 3);
    arrays.textureCoordinates.resize(used * 3);
    arrays.colors.resize(used * 3);
    batch.sorted = false;
}

namespace {

// The key's bits as an unsigned number in the same order as the floats.
uint32_t sortableBits(float key)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof bits);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

} // namespace

void KaRenderer::sortBatch(Batch& batch)
{
    const unsigned long count = static_cast<unsigned long>(batch.entriesCount);
    TransparentEntry* entries = batch.entries.data();
    // Equal keys may come out in any order. The keys hold no NaN
    // (sortableKey), so comparing them is a strict weak order.
    if (count < radixSortThreshold) {
        std::sort(entries, entries + count,
            [](const TransparentEntry& a, const TransparentEntry& b) { return a.key < b.key; });
        batch.sorted = true;
        return;
    }
    // A full layer has tens of thousands of triangles: three passes of 11
    // bits over the keys cost less than a comparison sort.
    growAtLeast(batch.sortScratch, count);
    TransparentEntry* from = entries;
    TransparentEntry* to = batch.sortScratch.data();
    const int radixBits = 11;
    const uint32_t radixMask = (1u << radixBits) - 1;
    unsigned long counts[1u << radixBits];
    for (int shift = 0; shift < 32; shift += radixBits) {
        std::memset(counts, 0, sizeof counts);
        for (unsigned long i = 0; i < count; ++i)
            ++counts[(sortableBits(from[i].key) >> shift) & radixMask];
        unsigned long position = 0;
        for (unsigned long& bucket : counts) {
            const unsigned long size = bucket;
            bucket = position;
            position += size;
        }
        for (unsigned long i = 0; i < count; ++i)
            to[counts[(sortableBits(from[i].key) >> shift) & radixMask]++] = from[i];
        std::swap(from, to);
    }
    // Three passes leave the result in the scratch array.
    if (from != entries)
        std::memcpy(static_cast<void*>(entries), from, count * sizeof(TransparentEntry));
    batch.sorted = true;
}

void KaRenderer::optimiseTransparentMeshProperties()
{
    optimiseBatch(mBatch);
}

void KaRenderer::optimiseBatch(Batch& batch)
{
    if (!batch.sorted)
        sortBatch(batch);
    const unsigned long count = static_cast<unsigned long>(batch.entriesCount);
    TransparentEntry* entries = batch.entries.data();
    const TransparentState* states = batch.states.data();
    TransparentEntry* base = nullptr;
    // Equal states share their number, so a run is a run of one number.
    for (unsigned long i = 0; i < count; ++i) {
        TransparentEntry& entry = entries[i];
        if (base && entry.state == base->state && states[entry.state].mergeable) {
            base->indexCount += triangleIndices;
            entry.indexCount = 0;
        } else {
            entry.indexCount = triangleIndices;
            base = &entry;
        }
    }
}

namespace {

// The vertices of entries first .. end - 1 to their places in draw order
// (entry i at 3i), the attributes asked for only: positions always.
void copyInDrawOrder(const KaRenderer::TransparentMeshesArrays& from, KaRenderer::TransparentMeshesArrays& to,
    const KaRenderer::TransparentEntry* entries, unsigned long first, unsigned long end, bool normals,
    bool coordinates, bool colours)
{
    const KaVector3f32* positionsFrom = from.positions.data();
    KaVector3f32* positionsTo = to.positions.data();
    for (unsigned long i = first; i < end; ++i)
        std::memcpy(positionsTo + 3 * i, positionsFrom + entries[i].firstVertex, 3 * sizeof(KaVector3f32));
    if (colours) {
        const KaColor* colorsFrom = from.colors.data();
        KaColor* colorsTo = to.colors.data();
        for (unsigned long i = first; i < end; ++i)
            std::memcpy(colorsTo + 3 * i, colorsFrom + entries[i].firstVertex, 3 * sizeof(KaColor));
    }
    if (normals) {
        const KaVector3f32* normalsFrom = from.normals.data();
        KaVector3f32* normalsTo = to.normals.data();
        for (unsigned long i = first; i < end; ++i)
            std::memcpy(normalsTo + 3 * i, normalsFrom + entries[i].firstVertex, 3 * sizeof(KaVector3f32));
    }
    if (coordinates) {
        const KaVector2f32* coordinatesFrom = from.textureCoordinates.data();
        KaVector2f32* coordinatesTo = to.textureCoordinates.data();
        for (unsigned long i = first; i < end; ++i)
            std::memcpy(coordinatesTo + 3 * i, coordinatesFrom + entries[i].firstVertex, 3 * sizeof(KaVector2f32));
    }
}

void setClientArray(GLenum array, bool wanted, bool& enabled)
{
    if (wanted == enabled)
        return;
    if (wanted)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    enabled = wanted;
}

} // namespace

// The GL state the batch sets is sent once per flush (client arrays, depth
// mask), once per camera (projection, viewport, model-view) or when it
// changes from one run to the next (material, texture, scissor, texture
// environment), never around every draw call: what each draw sees is what
// setting and resetting it around every call would give.
//
// Runs whose states draw alike (TransparentState::drawing: the same GL state
// but for material colours that lighting off leaves unseen, the colour array
// carrying each triangle's own) follow one another in one glDrawArrays call.
// The vertices are copied in draw order first, so that each such stretch is
// one block, and only with the attributes its drawing reads: normals under
// lighting or a shadow texture's generated coordinates, texture coordinates
// while texturing is on, colours while the colour array is.
KaRenderer::DrawCounts KaRenderer::drawBatch(Batch& batch)
{
    DrawCounts counts = { 0, 0, 0 };
    if (batch.trianglesCount == 0)
        return counts;
    glDepthMask(GL_FALSE);
    optimiseBatch(batch);

    const unsigned long count = static_cast<unsigned long>(batch.entriesCount);
    TransparentMeshesArrays& drawn = batch.drawOrder;
    growAtLeast(drawn.positions, count * 3);
    growAtLeast(drawn.normals, count * 3);
    growAtLeast(drawn.textureCoordinates, count * 3);
    growAtLeast(drawn.colors, count * 3);
    glVertexPointer(3, GL_FLOAT, 12, drawn.positions.data());
    glNormalPointer(GL_FLOAT, 12, drawn.normals.data());
    glTexCoordPointer(2, GL_FLOAT, 8, drawn.textureCoordinates.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 4, drawn.colors.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    bool normalsOn = false;
    bool coordinatesOn = false;
    bool coloursOn = true;
    // Every material sets the current colour, which the colour array hides:
    // GL receives only the last one, once the array is off.
    deferCurrentColor(true);

    bool cameraOpen = false;
    KaCamera* appliedCamera = nullptr;
    uint32_t appliedDrawing = noDrawing;
    // The material applied last, and the material of the run before.
    const KaMaterial* lastMaterial = nullptr;
    const KaMaterial* runMaterial = nullptr;
    // The material whose colours GL holds.
    const KaMaterial* coloursHeld = nullptr;
    bool textureOn = false;
    bool shadowArraysOff = false;
    bool scissorOn = false;
    int32_t scissorX = 0;
    int32_t scissorY = 0;
    uint32_t scissorWidth = 0;
    uint32_t scissorHeight = 0;
    bool environmentKnown = false;
    int environment = 0;
    // The stretch of entries waiting to be drawn in one call.
    unsigned long stretchBegin = 0;
    unsigned long stretchEnd = 0;

    const TransparentEntry* entries = batch.entries.data();
    const TransparentState* states = batch.states.data();
    auto drawStretch = [&]() {
        if (stretchEnd == stretchBegin)
            return;
        copyInDrawOrder(
            batch.arrays, drawn, entries, stretchBegin, stretchEnd, normalsOn, coordinatesOn, coloursOn);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(3 * stretchBegin),
            static_cast<GLsizei>(3 * (stretchEnd - stretchBegin)));
        ++counts.glDrawCalls;
        stretchBegin = stretchEnd;
    };

    for (unsigned long i = 0; i < count; ++i) {
        const TransparentEntry& entry = entries[i];
        if (entry.indexCount == 0)
            continue;
        const TransparentState& state = states[entry.state];
        const KaMaterial& material = state.material;
        ++counts.runs;
        if (!runMaterial || material != *runMaterial)
            ++counts.materialChanges;
        runMaterial = &material;
        const unsigned long runEnd = i + entry.indexCount / triangleIndices;
        // Colours that differ unseen are no reason for another call; in the
        // shadow passes every state draws on its own.
        if (stretchEnd != stretchBegin && state.drawing == appliedDrawing && drawingMergeable(state)
            && mShadowMode == SHADOW_NONE) {
            stretchEnd = runEnd;
            continue;
        }
        drawStretch();
        stretchBegin = i;
        stretchEnd = runEnd;

        // A camera's projection and the entries' identity model-view (the
        // positions are in view space) stay loaded for all its entries.
        KaCamera* camera = state.camera.get();
        if (!cameraOpen || camera != appliedCamera) {
            if (cameraOpen) {
                glPopMatrix();
                glPopMatrix();
                mStacks[MODELVIEW].popMatrix();
                if (appliedCamera)
                    appliedCamera->restore();
            }
            cameraOpen = true;
            appliedCamera = camera;
            if (camera)
                camera->applyProjection();
            setMatrixMode(MODELVIEW);
            glPushMatrix();
            mStacks[MODELVIEW].pushMatrix();
            mStacks[MODELVIEW].loadIdentity();
            glPushMatrix();
            glLoadMatrixf(mStacks[MODELVIEW].currentMatrix().m);
        }

        bool materialApplied = false;
        const bool textured = material.texture().get() != nullptr;
        if (textured && !textureOn) {
            glEnable(GL_TEXTURE_2D);
            mTextureEnabled = true;
            textureOn = true;
        } else if (!textured && textureOn) {
            glDisable(GL_TEXTURE_2D);
            mTextureEnabled = false;
            textureOn = false;
        }
        if (material.isShadowTexture() != shadowArraysOff) {
            shadowArraysOff = material.isShadowTexture();
            deferCurrentColor(!shadowArraysOff);
        }
        // The first material is applied whole: GL still holds the state of
        // whatever drew before the batch, which a default material would
        // otherwise inherit. After it, only what differs.
        if (!lastMaterial || material != *lastMaterial) {
            const bool whole = !lastMaterial || mShadowMode != SHADOW_NONE || material.isShadowTexture()
                || lastMaterial->isShadowTexture();
            if (whole) {
                material.apply();
                coloursHeld = &material;
                environmentKnown = false;
            } else {
                // Unlit, the material colours show nowhere: they are sent
                // when a lit material or the end of the flush needs them.
                material.applyChanges(*lastMaterial, true, false);
                if (material.enableLights()) {
                    material.applyColours(*coloursHeld);
                    coloursHeld = &material;
                }
            }
            lastMaterial = &material;
            materialApplied = true;
        }
        if (state.scissorEnabled) {
            const bool rectangleChanged = state.scissorX != scissorX || state.scissorY != scissorY
                || state.scissorWidth != scissorWidth || state.scissorHeight != scissorHeight;
            if (!scissorOn)
                glEnable(GL_SCISSOR_TEST);
            if (!scissorOn || rectangleChanged) {
                glScissor(state.scissorX, state.scissorY, static_cast<GLsizei>(state.scissorWidth),
                    static_cast<GLsizei>(state.scissorHeight));
                scissorX = state.scissorX;
                scissorY = state.scissorY;
                scissorWidth = state.scissorWidth;
                scissorHeight = state.scissorHeight;
            }
            scissorOn = true;
        } else if (scissorOn) {
            glDisable(GL_SCISSOR_TEST);
            scissorOn = false;
        }
        appliedDrawing = state.drawing;
        if (!environmentKnown || environment != state.textureEnvironmentMode) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, state.textureEnvironmentMode);
            environment = state.textureEnvironmentMode;
            environmentKnown = true;
        }
        // Without the colour array the current colour shows: white, as a
        // camera's restore leaves it, unless this entry applied its
        // material.
        if (shadowArraysOff && !materialApplied && camera)
            setCurrentColor(KaColor(255, 255, 255, 255));

        // The arrays this drawing reads. A material may have switched the
        // texture-coordinate array on itself; texturing may also be on from
        // before the flush. A shadow texture generates every coordinate,
        // possibly from the normals.
        coordinatesOn = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
        setClientArray(GL_COLOR_ARRAY, !shadowArraysOff, coloursOn);
        setClientArray(GL_TEXTURE_COORD_ARRAY, !shadowArraysOff && glIsEnabled(GL_TEXTURE_2D), coordinatesOn);
        setClientArray(
            GL_NORMAL_ARRAY, material.isShadowTexture() || glIsEnabled(GL_LIGHTING) == GL_TRUE, normalsOn);
    }
    drawStretch();

    // GL ends holding the last run's material, as if each had been applied.
    if (runMaterial && runMaterial != lastMaterial)
        setCurrentColor(runMaterial->diffuse());
    if (runMaterial && coloursHeld && coloursHeld != runMaterial)
        runMaterial->applyColours(*coloursHeld);
    deferCurrentColor(false);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (scissorOn)
        glDisable(GL_SCISSOR_TEST);
    if (textureOn) {
        glDisable(GL_TEXTURE_2D);
        mTextureEnabled = false;
    }
    if (cameraOpen) {
        glPopMatrix();
        glPopMatrix();
        mStacks[MODELVIEW].popMatrix();
        if (appliedCamera)
            appliedCamera->restore();
    }

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(GL_TRUE);
    return counts;
}

void KaRenderer::emptyBatch(Batch& batch)
{
    // Sizes go to 0 but the storage stays for the next layer. The copy in
    // draw order and the sort's scratch are only ever written before they
    // are read: they keep their size too, and are not cleared again.
    batch.entries.resize(0);
    batch.states.resize(0);
    batch.drawings.resize(0);
    clearSlots(batch.stateSlots);
    clearSlots(batch.drawingSlots);
    batch.arrays.positions.resize(0);
    batch.arrays.normals.resize(0);
    batch.arrays.textureCoordinates.resize(0);
    batch.arrays.colors.resize(0);
    batch.entriesCount = 0;
    batch.trianglesCount = 0;
    batch.sorted = false;
}

void KaRenderer::renderTransparentMeshes()
{
    const DrawCounts counts = drawBatch(mBatch);
    mLastTransparentDrawCalls = counts.runs;
    mLastTransparentMaterialChanges = counts.materialChanges;
    mLastTransparentGLDrawCalls = counts.glDrawCalls;
    emptyBatch(mBatch);
}
