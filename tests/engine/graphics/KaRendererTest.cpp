/*
 * Checks KaRenderer against a live GL context supplied by the KaGLRendererTest fixture, which
 * provides the renderer and a pixel reader over a 256 x 256 frame buffer. Most tests change state
 * through the renderer and then ask GL directly, through glGet calls and glReadPixels, whether the
 * two agree: the three matrix stacks, the cached current colour, shadow modes, the stored scissor,
 * line drawing and frame-buffer extraction. KaExtensions is checked on fixed strings and on the
 * context's own list. The last tests compare a deferred frame clear with an immediate one, and
 * check that taking the window's buffers leaves every pixel and clear input as it was.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaExtensions.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaRenderer.h"
#include "engine/maths/KaMatrix4x4.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/support/KaTestSupport.h"

namespace {

// Reads one of GL's current matrices straight into the engine type's 16 floats, in GL's element
// order.
KaMatrix4x4 glMatrix(GLenum which)
{
    KaMatrix4x4 m;
    glGetFloatv(which, m.m);
    return m;
}

// Reads a single integer state; the value stays 0 if GL writes nothing, as for an invalid name.
GLint glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Entries step by 0.25 from the seed, with 3 taken off at indices 0, 5, 10 and 15 (where i % 5 is
// 0), giving a non-identity, non-symmetric matrix so that a product taken in the wrong order is
// likely to differ. With seed 1, element 0 is -2, element 1 is 1.25 and element 5 is -0.75.
KaMatrix4x4 sampleMatrix(float seed)
{
    KaMatrix4x4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = seed + 0.25f * static_cast<float>(i) - (i % 5 == 0 ? 3.0f : 0.0f);
    return m;
}

// Element by element with a 1e-4 tolerance, since the engine and GL may round the same products
// differently.
void expectMatrixNear(const KaMatrix4x4& expected, const KaMatrix4x4& actual)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], 1e-4f) << "element " << i;
}

// An orthographic camera mapping one unit to one pixel of the 256 x 256
// buffer, origin at the bottom-left corner, looking along +z.
KaIntrusivePtr<KaCamera> pixelCamera()
{
    KaIntrusivePtr<KaCamera> camera(new KaCamera());
    camera->setProjectionType(KaCamera::ORTHOGRAPHIC);
    camera->orthogonalParams(0.0f, 256.0f, 0.0f, 256.0f);
    camera->setNearDistance(-100.0f);
    camera->setFarDistance(100.0f);
    camera->viewport(0, 0, 256, 256);
    return camera;
}

using KaRendererTest = KaGLRendererTest;

TEST_F(KaRendererTest, InitSetsTheBaseStateAndReportsTheContext)
{
    // The fixture has already initialised the renderer, so it is torn down and init runs again
    // under capture to see its log lines.
    renderer.destroy();
    KaCaptureStdout capture;
    KaRenderer* r = renderer.get();
    r->init();
    const std::string text = capture.text();

    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Depth passes on less-or-equal, and blending is source alpha over the destination.
    EXPECT_EQ(GL_LEQUAL, glInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(GL_SRC_ALPHA, glInteger(GL_BLEND_SRC));
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, glInteger(GL_BLEND_DST));
    EXPECT_EQ(GL_SMOOTH, glInteger(GL_SHADE_MODEL));
    EXPECT_EQ(KaColor(0, 0, 0, 255), r->clearColor());
    EXPECT_EQ(KaColor(255, 255, 255, 255), r->currentColor());
    EXPECT_FALSE(r->scissorEnabled());

    // The log is searched by substring, since vendor, version and extension text depend on the
    // driver; the 8 stencil and 24 depth bits are those of the fixture's context.
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Vendor : "));
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Renderer : " + std::string(r->renderer().c_str())));
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Version : "));
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Sentil buffer bits : 8\n"));
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Depth buffer bits : 24\n"));
    EXPECT_NE(std::string::npos, text.find("[KaRenderer::init] Extensions : "));
}

// The engine stacks and GL's must agree after every operation that a draw
// routine relies on, in every mode.
TEST_F(KaRendererTest, MatrixStacksMirrorGL)
{
    // An engine matrix mode, the GL mode it must select, and the query that reads that mode's
    // matrix back.
    struct Mode {
        KaRenderer::MatrixMode mode;
        GLenum glMode;
        GLenum query;
    };
    const Mode modes[] = {
        { KaRenderer::PROJECTION, GL_PROJECTION, GL_PROJECTION_MATRIX },
        { KaRenderer::MODELVIEW, GL_MODELVIEW, GL_MODELVIEW_MATRIX },
        { KaRenderer::TEXTURE, GL_TEXTURE, GL_TEXTURE_MATRIX },
    };
    KaRenderer* r = renderer.get();
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        const KaMatrix4x4 a = sampleMatrix(1.0f);
        const KaMatrix4x4 b = sampleMatrix(-2.0f);

        // Selecting the mode must switch GL's matrix mode in the same call.
        r->setMatrixMode(m.mode);
        EXPECT_EQ(static_cast<GLint>(m.glMode), glInteger(GL_MATRIX_MODE));
        r->loadMatrix(a);
        // The engine keeps its own stacks, and loadMatrixToGL is what sends the top to GL, done
        // here after the load and again after the arithmetic.
        r->loadMatrixToGL(r->currentMatrix());
        r->pushMatrix();
        r->multiplyMatrix(b);
        r->translate(3.0f, -4.0f, 5.0f);
        r->scale(2.0f, 0.5f, -1.0f);
        r->loadMatrixToGL(r->currentMatrix());
        const KaMatrix4x4 engineTop = r->currentMatrix();

        // GL doing the same arithmetic itself gives the same matrix.
        glPushMatrix();
        // GL's stack was pushed just above, so these calls work on a copy, and the engine's top is
        // back once it is popped.
        glLoadMatrixf(a.m);
        glMultMatrixf(b.m);
        glTranslatef(3.0f, -4.0f, 5.0f);
        glScalef(2.0f, 0.5f, -1.0f);
        expectMatrixNear(glMatrix(m.query), engineTop);
        glPopMatrix();
        // After the pop, GL holds what loadMatrixToGL sent, which must still equal the engine's
        // top.
        expectMatrixNear(glMatrix(m.query), engineTop);

        // Popping returns both sides to what was pushed.
        r->popMatrix();
        EXPECT_EQ(a, r->currentMatrix());
        expectMatrixNear(a, glMatrix(m.query));
        // One entry is left because the load replaced the bottom matrix rather than pushing a new
        // one.
        EXPECT_EQ(1u, r->matricesStack(m.mode).size());
    }
    // Each mode worked on its own stack.
    EXPECT_EQ(sampleMatrix(1.0f), r->matricesStack(KaRenderer::PROJECTION).currentMatrix());
    // Any GL errors raised by the calls above are drained, so none are left for later checks.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(KaRendererTest, PopMatrixNeverPopsTheLastEngineMatrix)
{
    KaRenderer* r = renderer.get();
    r->setMatrixMode(KaRenderer::MODELVIEW);
    const KaMatrix4x4 a = sampleMatrix(4.0f);
    r->loadMatrix(a);
    // A pop on a one-entry stack keeps the engine matrix, yet the call is still passed on to GL.
    r->popMatrix();
    EXPECT_EQ(1u, r->matricesStack(KaRenderer::MODELVIEW).size());
    EXPECT_EQ(a, r->currentMatrix());
    // GL was still asked, and refused it on its own side.
    EXPECT_EQ(static_cast<GLenum>(GL_STACK_UNDERFLOW), glGetError());
}

TEST_F(KaRendererTest, ResetAndLoadProjectionMatrixLeaveModelViewWithIdentity)
{
    KaRenderer* r = renderer.get();
    const KaMatrix4x4 p = sampleMatrix(7.0f);
    r->setMatrixMode(KaRenderer::MODELVIEW);
    r->loadMatrix(sampleMatrix(1.0f));
    // loadProjectionMatrix sets the projection top and returns to MODELVIEW with the modelview top
    // reset to identity, so the sample matrix loaded just before is gone.
    r->loadProjectionMatrix(p);
    EXPECT_EQ(KaRenderer::MODELVIEW, r->matrixMode());
    EXPECT_EQ(GL_MODELVIEW, glInteger(GL_MATRIX_MODE));
    EXPECT_EQ(p, r->matricesStack(KaRenderer::PROJECTION).currentMatrix());
    EXPECT_EQ(KaMatrix4x4(), r->currentMatrix());
    // GL's projection is the camera's business, not this call's.
    EXPECT_EQ(KaMatrix4x4(), glMatrix(GL_PROJECTION_MATRIX));

    r->setMatrixMode(KaRenderer::PROJECTION);
    // Called from PROJECTION mode: both tops go back to identity, and the mode ends at MODELVIEW
    // in the engine and in GL.
    r->reset();
    EXPECT_EQ(KaRenderer::MODELVIEW, r->matrixMode());
    EXPECT_EQ(GL_MODELVIEW, glInteger(GL_MATRIX_MODE));
    EXPECT_EQ(KaMatrix4x4(), r->matricesStack(KaRenderer::PROJECTION).currentMatrix());
    EXPECT_EQ(KaMatrix4x4(), r->matricesStack(KaRenderer::MODELVIEW).currentMatrix());

    // An unknown mode selects nothing.
    r->setMatrixMode(static_cast<KaRenderer::MatrixMode>(3));
    // Mode 3 lies outside the three known modes, so the earlier mode stays.
    EXPECT_EQ(KaRenderer::MODELVIEW, r->matrixMode());
}

TEST_F(KaRendererTest, CurrentColorReachesGLOnlyWhenItChanges)
{
    KaRenderer* r = renderer.get();
    GLfloat color[4];
    // KaColor components run from 0 to 255 and reach GL as 0 to 1, so 255 reads back as 1.0.
    r->setCurrentColor(KaColor(255, 0, 0, 255));
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(1.0f, color[0]);
    EXPECT_FLOAT_EQ(0.0f, color[2]);

    // Someone else changes GL's colour behind the cache's back: the same
    // colour again is not sent, a new one is.
    glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
    // Equal to the cached colour, so nothing is sent and GL keeps the blue set behind the cache.
    r->setCurrentColor(KaColor(255, 0, 0, 255));
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(1.0f, color[2]);
    r->setCurrentColor(KaColor(0, 255, 0, 128));
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(0.0f, color[2]);
    EXPECT_FLOAT_EQ(1.0f, color[1]);
    // 128 of 255 reads back as 128/255, about 0.502.
    EXPECT_NEAR(128.0f / 255.0f, color[3], 1e-6f);
}

TEST_F(KaRendererTest, ShadowModesSetCullingShadingBlendingAndLighting)
{
    // A shadow mode and the state it must leave: culling, shade model, and whether blending is
    // forced on and lighting off.
    struct Case {
        KaRenderer::ShadowMode mode;
        bool cull;
        GLint shade;
        bool blendAndUnlitForced;
    };
    // Every value other than SHADOW_NONE forces blending on and lighting off with flat shading;
    // only SHADOW_TEXTURE culls, and the out-of-range mode 3 is handled like SHADOW_PROJECTION.
    const Case cases[] = {
        { KaRenderer::SHADOW_TEXTURE, true, GL_FLAT, true },
        { KaRenderer::SHADOW_PROJECTION, false, GL_FLAT, true },
        { static_cast<KaRenderer::ShadowMode>(3), false, GL_FLAT, true },
        { KaRenderer::SHADOW_NONE, false, GL_SMOOTH, false },
    };
    KaRenderer* r = renderer.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The opposite of what the shadow modes set, so each case shows only what the call itself
        // changed.
        glDisable(GL_BLEND);
        glEnable(GL_LIGHTING);
        glBlendFunc(GL_ONE, GL_ONE);
        r->shadowMode(c.mode);
        EXPECT_EQ(c.mode, r->shadowMode());
        EXPECT_EQ(c.cull, glIsEnabled(GL_CULL_FACE) == GL_TRUE);
        if (c.cull) {
            EXPECT_EQ(GL_BACK, glInteger(GL_CULL_FACE_MODE));
        }
        EXPECT_EQ(c.shade, glInteger(GL_SHADE_MODEL));
        if (c.blendAndUnlitForced) {
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
            EXPECT_EQ(GL_SRC_ALPHA, glInteger(GL_BLEND_SRC));
        } else {
            // Mode 0 leaves blending and lighting as it finds them.
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
            EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        }
    }
}

TEST_F(KaRendererTest, ScissorIsStoredAndAppliedOnlyAroundDrawCalls)
{
    KaRenderer* r = renderer.get();
    // Storing and enabling the scissor do not touch GL; only beginScissor does.
    r->setScissor(10, 20, 30, 40);
    r->setScissorEnabled(true);
    EXPECT_EQ(10, r->scissorX());
    EXPECT_EQ(20, r->scissorY());
    EXPECT_EQ(30u, r->scissorWidth());
    EXPECT_EQ(40u, r->scissorHeight());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    // What a draw routine does: clear the whole buffer red inside its
    // scissor, then switch the test off again.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // beginScissor returns whether it switched GL's test on, and that result is handed to
    // endScissor, which here turns the test off again.
    const bool on = r->beginScissor();
    EXPECT_TRUE(on);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    KaRenderer::endScissor(on);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    const KaPixel red = { 255, 0, 0, 255 };
    const KaPixel black = { 0, 0, 0, 255 };
    // The box spans x 10 to 39 and y 20 to 59: (10,20) and (39,59) are its corners, while (9,20),
    // (40,20) and (10,60) each lie one pixel outside it.
    EXPECT_EQ(red, pixel(10, 20));
    EXPECT_EQ(red, pixel(39, 59));
    EXPECT_EQ(black, pixel(9, 20));
    EXPECT_EQ(black, pixel(40, 20));
    EXPECT_EQ(black, pixel(10, 60));

    r->setScissorEnabled(false);
    // With the scissor disabled, beginScissor reports false and leaves GL's test off.
    EXPECT_FALSE(r->beginScissor());
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(KaRendererTest, DrawLineUsesTheModelViewTopAndTheCurrentColor)
{
    KaRenderer* r = renderer.get();
    KaIntrusivePtr<KaCamera> camera = pixelCamera();
    camera->apply();
    r->setCurrentColor(KaColor(0, 255, 0, 255));
    r->pushMatrix();
    // With one unit per pixel, y 100.5 puts the line through the centre of pixel row 100, from x
    // 10 to x 200.
    r->translate(0.0f, 100.5f, 0.0f);
    r->drawLine(KaVector3f32(10.0f, 0.0f, 0.0f), KaVector3f32(200.0f, 0.0f, 0.0f));
    // The engine stack is left as it was, apart from the mode.
    EXPECT_EQ(2u, r->matricesStack(KaRenderer::MODELVIEW).size());
    r->popMatrix();
    camera->restore();

    const KaPixel green = { 0, 255, 0, 255 };
    EXPECT_EQ(green, pixel(100, 100));
    // Ten rows above the line, and five columns left of its start, there is no green.
    EXPECT_NE(green, pixel(100, 110));
    EXPECT_NE(green, pixel(5, 100));
    // No client array is left enabled after drawLine.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    // After the pop and the camera's restore, GL's model view is identity again.
    expectMatrixNear(KaMatrix4x4(), glMatrix(GL_MODELVIEW_MATRIX));
}

TEST_F(KaRendererTest, ExtractFrameBufferGivesBottomUpRGBARows)
{
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 256, 5); // the five bottom rows red
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    KaImage image;
    // Origin (2,3) and size (7,4) cover frame-buffer columns 2 to 8 and rows 3 to 6, read into a
    // 7x4 RGBA8888 image.
    ASSERT_TRUE(renderer.get()->extractFrameBufferToImg(KaVector2s32(2, 3), KaVector2s32(7, 4), image));
    EXPECT_EQ(RGBA8888, image.format());
    EXPECT_EQ(7u, image.width());
    EXPECT_EQ(4u, image.height());
    // Rows 3 and 4 of the frame buffer are red, rows 5 and 6 blue.
    const unsigned char* row0 = image.row(0);
    const unsigned char* row3 = image.row(3);
    // Image row 0 is frame row 3, which is red; byte 24 of row 1 is the red component of its
    // seventh pixel; row 2 is frame row 5, which is blue, as byte 2 of row 3 also shows.
    EXPECT_EQ(255, row0[0]);
    EXPECT_EQ(0, row0[2]);
    EXPECT_EQ(255, image.row(1)[6 * 4]);
    EXPECT_EQ(0, image.row(2)[0]);
    EXPECT_EQ(255, row3[2]);

    // A size the image cannot take is refused, not read into.
    KaCaptureStdout capture;
    // A zero or negative width is refused with a logged line.
    EXPECT_FALSE(renderer.get()->extractFrameBufferToImg(KaVector2s32(0, 0), KaVector2s32(0, 4), image));
    EXPECT_FALSE(renderer.get()->extractFrameBufferToImg(KaVector2s32(0, 0), KaVector2s32(-3, 4), image));
    EXPECT_NE(std::string::npos, capture.text().find("[KaRenderer::extractFrameBufferToImg]"));
}

TEST(KaExtensionsTest, NamesMatchOnlyAsWholeWords)
{
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
    // Each list, the name sought, and whether it must be found as a whole space-separated word.
    const Case cases[] = {
        { "GL_A GL_B GL_C", "GL_B", true },
        { "GL_A GL_B GL_C", "GL_A", true },
        { "GL_A GL_B GL_C", "GL_C", true },
        { "GL_AB GL_C", "GL_A", false }, // a prefix of a longer name
        { "XGL_A GL_C", "GL_A", false }, // a suffix of a longer name
        { "GL_AB GL_A", "GL_A", true }, // found after a rejected occurrence
        { "GL_A", "", false },
        { "GL_A GL_B", "GL_A GL_B", false }, // a name with a space
        { "", "GL_A", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.name);
        EXPECT_EQ(c.found, KaExtensions::isExtensionInList(c.list, KaString(c.name)));
    }
    // A null list finds nothing.
    EXPECT_FALSE(KaExtensions::isExtensionInList(nullptr, KaString("GL_A")));
    // A name holding a NUL never matches a shorter word.
    EXPECT_FALSE(KaExtensions::isExtensionInList("GL_A", KaString("GL_A\0B", 6)));
}

TEST_F(KaRendererTest, ExtensionsOfTheLiveContext)
{
    const std::string list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The live list's first word must be found; the same word one character short must not, and
    // neither must the empty name.
    const std::string first = list.substr(0, list.find(' '));
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(KaExtensions::isGLExtensionSupported(KaString(first.c_str())));
    EXPECT_FALSE(KaExtensions::isGLExtensionSupported(KaString(first.substr(0, first.size() - 1).c_str())));
    EXPECT_FALSE(KaExtensions::isGLExtensionSupported(KaString("")));
}

} // namespace

namespace {

// What glClear reads from GL's state, as GL reports it.
struct ClearInputs {
    GLfloat color[4] = {};
    GLdouble depth = 0.0;
    GLint stencil = 0;
    GLint stencilMask = 0;
    GLboolean colorMask[4] = {};
    GLboolean depthMask = GL_FALSE;
    GLboolean scissorTest = GL_FALSE;
    GLint scissor[4] = {};

    // Exact comparison; values read from GL twice over unchanged state compare equal.
    bool operator==(const ClearInputs& o) const
    {
        return std::equal(color, color + 4, o.color) && depth == o.depth && stencil == o.stencil
            && stencilMask == o.stencilMask && std::equal(colorMask, colorMask + 4, o.colorMask)
            && depthMask == o.depthMask && scissorTest == o.scissorTest && std::equal(scissor, scissor + 4, o.scissor);
    }
};

// Reads every clear input in one go; it must be called before readFrameBuffers, which switches the
// masks and the scissor.
ClearInputs clearInputs()
{
    ClearInputs in;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, in.color);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &in.depth);
    in.stencil = glInteger(GL_STENCIL_CLEAR_VALUE);
    in.stencilMask = glInteger(GL_STENCIL_WRITEMASK);
    glGetBooleanv(GL_COLOR_WRITEMASK, in.colorMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &in.depthMask);
    in.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, in.scissor);
    return in;
}

// Every write on, no scissor: what the reads back and the fills need.
void writeEverywhere()
{
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xff);
}

// Colour, depth and stencil of the whole buffer.
struct FrameBuffers {
    std::vector<unsigned char> color;
    std::vector<float> depth;
    std::vector<unsigned char> stencil;
};

// Reads all three buffers of the whole 256 x 256 frame, leaving writeEverywhere's state in force
// afterwards.
FrameBuffers readFrameBuffers()
{
    writeEverywhere();
    FrameBuffers buffers { std::vector<unsigned char>(256 * 256 * 4), std::vector<float>(256 * 256),
        std::vector<unsigned char>(256 * 256) };
    // Alignment 1 packs the colour rows to 256 * 4 bytes and the stencil rows to 256 bytes with no
    // padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, buffers.color.data());
    glReadPixels(0, 0, 256, 256, GL_DEPTH_COMPONENT, GL_FLOAT, buffers.depth.data());
    glReadPixels(0, 0, 256, 256, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, buffers.stencil.data());
    return buffers;
}

void expectSameBuffers(const FrameBuffers& expected, const FrameBuffers& actual)
{
    // Whole-vector equality; a mismatch reports only which buffer differs.
    EXPECT_TRUE(expected.color == actual.color);
    EXPECT_TRUE(expected.depth == actual.depth);
    EXPECT_TRUE(expected.stencil == actual.stencil);
}

// The frame before: something in every buffer for a clear to overwrite,
// and the clear values of an ordinary frame.
void fillPreviousFrame()
{
    // Clears all three buffers to unusual values, then sets ordinary clear values without
    // clearing, so a clear that does not happen leaves visible old contents.
    writeEverywhere();
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    glClearDepth(0.3);
    glClearStencil(7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
}

} // namespace

TEST_F(KaRendererTest, DeferredClearGivesTheBuffersAnImmediateClearGives)
{
    // What is changed before the reset (left by the frame before), then
    // what the frame's work changes before its first drawing.
    using Change = void (*)();
    // A case pairs the state in force when the reset is called with the state changed between the
    // reset and the first drawing.
    struct Case {
        const char* name;
        Change atReset;
        Change afterReset;
    };
    const Change nothing = [] {};
    const Change otherColour = [] { glClearColor(0.75f, 0.0f, 0.0f, 0.5f); };
    const Change noDepthWrites = [] { glDepthMask(GL_FALSE); };
    const Change greenOnly = [] { glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE); };
    const Change scissored = [] {
        glEnable(GL_SCISSOR_TEST);
        glScissor(30, 40, 100, 50);
    };
    const Change otherValues = [] {
        glClearDepth(0.6);
        glClearStencil(3);
        glStencilMask(0x0f);
    };
    // Each change is tried at the reset and after it. For a clear colour set after the reset, the
    // immediate reset has already cleared to black, so the deferred clear must also give black
    // although red is in force when clearFrame runs.
    const Case cases[] = {
        { "nothing changes", nothing, nothing },
        { "a clear colour set after the reset", nothing, otherColour },
        { "a clear colour set before the reset", otherColour, nothing },
        { "depth writes off after the reset", nothing, noDepthWrites },
        { "depth writes off at the reset", noDepthWrites, nothing },
        { "a colour mask after the reset", nothing, greenOnly },
        { "a colour mask at the reset", greenOnly, otherColour },
        { "a scissor after the reset", nothing, scissored },
        { "a scissor at the reset", scissored, nothing },
        { "depth and stencil values and mask after the reset", nothing, otherValues },
        { "depth and stencil values and mask at the reset", otherValues, scissored },
    };
    KaRenderer* r = renderer.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // First pass: an immediate reset followed by the after-reset changes gives the reference
        // buffers.
        fillPreviousFrame();
        c.atReset();
        r->reset();
        c.afterReset();
        const FrameBuffers immediate = readFrameBuffers();

        // Second pass from the same starting frame: the clear is deferred, the same changes
        // follow, and clearFrame must produce the same buffers.
        fillPreviousFrame();
        c.atReset();
        // PROJECTION is selected first, so the deferring reset is seen to leave MODELVIEW
        // selected, as reset does.
        r->setMatrixMode(KaRenderer::PROJECTION);
        r->resetDeferringClear();
        EXPECT_EQ(KaRenderer::MODELVIEW, r->matrixMode());
        EXPECT_EQ(GL_MODELVIEW, glInteger(GL_MATRIX_MODE));
        c.afterReset();
        // Recorded before clearFrame to show that clearFrame leaves every clear input as it found
        // it.
        const ClearInputs frameState = clearInputs();
        r->clearFrame();
        // The frame's own state is left in force.
        EXPECT_TRUE(frameState == clearInputs());
        expectSameBuffers(immediate, readFrameBuffers());
    }
}

TEST_F(KaRendererTest, TakingTheWindowsBuffersChangesNoPixelAndNoState)
{
    // Called after every swap, whatever GL state the frame left.
    using Change = void (*)();
    // States a frame might leave behind; the third sets every mask and the scissor at once.
    const Change states[] = {
        [] {},
        [] { glClearColor(0.75f, 0.0f, 0.0f, 0.5f); },
        [] {
            glEnable(GL_SCISSOR_TEST);
            glScissor(30, 40, 100, 50);
            glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
            glDepthMask(GL_FALSE);
            glStencilMask(0x0f);
        },
    };
    KaRenderer* r = renderer.get();
    for (const Change& state : states) {
        fillPreviousFrame();
        // A drawing over the clear, in every buffer.
        glDepthFunc(GL_ALWAYS);
        // The triangle writes colour, depth regardless of the depth buffer, and stencil 5, so all
        // three buffers differ from the clear.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 5, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glColor4ub(10, 200, 30, 255);
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.5f, -0.5f, -0.2f);
        glVertex3f(0.7f, -0.3f, 0.1f);
        glVertex3f(0.0f, 0.6f, 0.4f);
        glEnd();
        glDisable(GL_STENCIL_TEST);
        glDepthFunc(GL_LEQUAL);
        const FrameBuffers before = readFrameBuffers();
        // The triangle must actually reach the stencil, or the stencil comparison would prove
        // nothing.
        ASSERT_GT(std::count(before.stencil.begin(), before.stencil.end(), 5), 0);
        state();
        const ClearInputs left = clearInputs();
        // takeWindowBuffers is then checked against both the recorded state and the recorded
        // buffers.
        r->takeWindowBuffers();
        EXPECT_TRUE(left == clearInputs());
        expectSameBuffers(before, readFrameBuffers());
    }
}

TEST_F(KaRendererTest, DeferredClearIsMadeOnce)
{
    KaRenderer* r = renderer.get();
    fillPreviousFrame();
    // The deferred clear is made here, so the pixel takes the ordinary clear colour, black.
    r->resetDeferringClear();
    r->clearFrame();
    EXPECT_EQ((KaPixel { 0, 0, 0, 255 }), pixel(10, 10));
    // Drawn after the clear: a second call keeps it.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Nothing deferred remains, so the green drawn after the first call stays.
    r->clearFrame();
    EXPECT_EQ((KaPixel { 0, 255, 0, 255 }), pixel(10, 10));

    // A reset clears at once and leaves nothing deferred.
    fillPreviousFrame();
    r->resetDeferringClear();
    // A reset right after a deferring reset clears at once and drops the pending clear, so the
    // later clearFrame keeps the blue.
    r->reset();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    r->clearFrame();
    EXPECT_EQ((KaPixel { 0, 0, 255, 255 }), pixel(10, 10));
}
