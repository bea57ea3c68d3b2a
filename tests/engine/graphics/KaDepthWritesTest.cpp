/*
 * Tests KaDepthWrites, which keeps a pixel rectangle bounding the depth writes made since the last
 * whole depth clear, and tests the renderer's depth clear that uses it. The first two tests drive
 * KaDepthWrites directly. Positions go through the model-view, projection and viewport into a
 * rectangle widened by one pixel. A scissor can empty that rectangle, and a position that cannot
 * be projected turns it into "everywhere". The fixture then draws each frame twice, once ending in
 * the renderer's clear and once in glClear, and requires identical colour and depth read-backs.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/graphics/KaDepthWrites.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"

namespace {

// Column-major identity, used for whichever matrix a case leaves alone.
const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// Column-major, as GL: x' = x + 3, y' = 2 y.
const float shiftAndStretch[16] = { 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1 };

TEST(KaDepthWritesTest, BoundsOfTheDrawnPositionsWithAPixelAround)
{
    // This viewport maps NDC x to (x + 1) * 50 pixels and NDC y to (y + 1) * 25 pixels.
    const int viewport[4] = { 0, 0, 100, 50 };
    // Scissor columns 60 to 69 lie right of the 25..55 span that `inside` covers orthographically,
    // so the scissored case ends empty.
    const int scissor[4] = { 60, 0, 10, 50 };
    const KaVector3f32 inside[2] = { KaVector3f32(-0.5f, -0.5f, 0.0f), KaVector3f32(0.1f, 0.2f, 0.5f) };
    const KaVector3f32 atTheOrigin[2] = { KaVector3f32(0.0f, 0.0f, 0.0f), KaVector3f32(0.0f, 0.0f, 0.0f) };
    // A NaN coordinate gives no usable bounds, and the case expects "everywhere" instead.
    const KaVector3f32 notANumber[1] = { KaVector3f32(NAN, 0.0f, 0.0f) };
    // w = 1 - z through this projection: z = 2 is behind the eye.
    const float perspectiveW[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 1 };
    const KaVector3f32 behind[1] = { KaVector3f32(0.0f, 0.0f, 2.0f) };
    struct Case {
        const char* name;
        const float* modelView;
        const float* projection;
        const int* scissor;
        const KaVector3f32* positions;
        unsigned long count;
        bool everywhere;
        bool empty;
        int x0, y0, x1, y1;
    };
    // In the perspective case the origin has w = 1, so it lands on pixel (50, 25), and the pixel
    // around gives 49, 24, 51, 26. Two equal positions still give a rectangle three pixels wide.
    // With a count of zero nothing is added and the set stays empty.
    const Case cases[] = {
        // NDC -0.5..0.1 x -0.5..0.2 -> pixels 25..55 x 12.5..30, then a pixel around.
        { "orthographic", identity, identity, nullptr, inside, 2, false, false, 24, 11, 56, 31 },
        // x + 3 puts both past the right edge (pixels 175 to 205): kept, GL
        // clips them itself; 2 y takes the lower one to the bottom edge.
        { "through the model-view", shiftAndStretch, identity, nullptr, inside, 2, false, false, 174, 0, 206, 36 },
        { "cut by the scissor", identity, identity, scissor, inside, 2, false, true, 0, 0, 0, 0 },
        { "nothing", identity, identity, nullptr, inside, 0, false, true, 0, 0, 0, 0 },
        { "in front of the eye in perspective", identity, perspectiveW, nullptr, atTheOrigin, 2, false, false, 49, 24, 51, 26 },
        { "behind the eye", identity, perspectiveW, nullptr, behind, 1, true, false, 0, 0, 0, 0 },
        { "not a number", identity, identity, nullptr, notANumber, 1, true, false, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KaDepthWrites writes;
        // A whole clear comes first, because before one add tracks nothing, as the next test
        // shows.
        writes.cleared(1.0f);
        writes.add(c.modelView, c.projection, viewport, c.scissor, c.positions, c.count);
        EXPECT_EQ(c.everywhere, writes.everywhere());
        EXPECT_EQ(c.empty, writes.empty());
        // Bounds mean nothing for an empty or everywhere set, so only the other cases check them.
        if (c.everywhere || c.empty)
            continue;
        EXPECT_EQ(c.x0, writes.x0());
        EXPECT_EQ(c.y0, writes.y0());
        EXPECT_EQ(c.x1, writes.x1());
        EXPECT_EQ(c.y1, writes.y1());
    }
}

TEST(KaDepthWritesTest, UnitesDrawsAndForgetsNothingUntilCleared)
{
    // In this 100 x 100 viewport, left at -0.8 maps to pixel (10, 10) and right at (0.6, 0.4) maps
    // to (80, 70). With a pixel around each, the union is 9, 9, 81, 71.
    const int viewport[4] = { 0, 0, 100, 100 };
    const KaVector3f32 left[1] = { KaVector3f32(-0.8f, -0.8f, 0.0f) };
    const KaVector3f32 right[1] = { KaVector3f32(0.6f, 0.4f, 0.0f) };
    KaDepthWrites writes;
    // Before any whole clear nothing is known, and nothing is tracked.
    writes.add(identity, identity, viewport, nullptr, left, 1);
    // The add before any clear left the state unknown, and the rectangle was not started.
    EXPECT_FALSE(writes.known());
    writes.cleared(0.5f);
    EXPECT_TRUE(writes.known());
    EXPECT_EQ(0.5f, writes.clearValue());
    EXPECT_TRUE(writes.empty());
    writes.add(identity, identity, viewport, nullptr, left, 1);
    writes.add(identity, identity, viewport, nullptr, right, 1);
    EXPECT_EQ(9, writes.x0());
    EXPECT_EQ(9, writes.y0());
    EXPECT_EQ(81, writes.x1());
    EXPECT_EQ(71, writes.y1());
    // addEverywhere overrides the rectangle until the next whole clear, which resets both it and
    // the bounds.
    writes.addEverywhere();
    EXPECT_TRUE(writes.everywhere());
    writes.cleared(1.0f);
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(writes.everywhere());
    // forget drops what cleared established, so the state goes back to unknown.
    writes.forget();
    EXPECT_FALSE(writes.known());
}

// The renderer's depth clears against GL's own whole clear: the same
// drawing, then a depth clear each way, then a full-window quad half-way
// in depth that shows wherever the depth buffer was left at its clear value.
class KaDepthClearTest : public KaGLRendererTest {
protected:
    // Reads the whole 256 x 256 depth buffer as floats with GL's bottom-left origin, so index y *
    // 256 + x is pixel (x, y).
    std::vector<float> depth() const
    {
        std::vector<float> values(256 * 256);
        glReadPixels(0, 0, 256, 256, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
        return values;
    }

    // Runs the frame with the renderer's clear (or GL's); returns colour and depth.
    void frame(const std::function<void()>& drawing, bool renderersClear, std::vector<unsigned char>& colour,
        std::vector<float>& depthValues)
    {
        KaRenderer* r = renderer.get();
        KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(256, 256);
        r->setClearColor(KaColor(0, 0, 0, 255));
        r->reset();
        camera->apply();
        r->setCurrentColor(KaColor(255, 0, 0, 255));
        drawing();
        r->renderTransparentMeshes();
        camera->restore();
        // This branch is the only difference between the two runs of a case.
        if (renderersClear)
            r->clearBuffer(KaRenderer::DEPTH_BUFFER);
        else
            glClear(GL_DEPTH_BUFFER_BIT);
        // The quad at z = 0 lies half-way between the camera's planes.
        camera->apply();
        r->setCurrentColor(KaColor(0, 255, 0, 255));
        KaMesh quad;
        KaTestMakeRectangle(quad, 0.0f, 0.0f, 256.0f, 256.0f, false);
        quad.draw();
        camera->restore();
        colour = context().readPixels();
        // Depth is compared as well as colour, so a pixel the clear missed shows even where the
        // quad's colour would match.
        depthValues = depth();
    }
};

TEST_F(KaDepthClearTest, LeavesTheBufferAsAWholeClearWould)
{
    KaRenderer* r = renderer.get();
    KaMesh corner;
    KaTestMakeRectangle(corner, 10.0f, 20.0f, 60.0f, 50.0f, false);
    corner.setPosition(KaVector3f32(0.0f, 0.0f, 50.0f));
    KaMesh everywhere;
    KaTestMakeRectangle(everywhere, 0.0f, 0.0f, 256.0f, 256.0f, false);
    everywhere.setPosition(KaVector3f32(0.0f, 0.0f, 50.0f));
    struct Case {
        const char* name;
        std::function<void()> drawing;
    };
    // Each case is drawing the renderer must account for: plain meshes, a line, a scissored draw,
    // a draw with the depth test off, a clear under a scissor set straight through GL, and a
    // triangle partly behind the eye.
    const Case cases[] = {
        { "nothing drawn", []() {} },
        { "a corner", [&]() { corner.draw(); } },
        { "the whole window", [&]() { everywhere.draw(); } },
        { "a line", [&]() { r->drawLine(KaVector3f32(5.0f, 200.0f, 50.0f), KaVector3f32(250.0f, 210.0f, 50.0f)); } },
        { "a corner within the scissor",
            [&]() {
                // The renderer's scissor covers columns 30 to 129, so only part of the corner
                // reaches the depth buffer.
                r->setScissor(30, 0, 100, 256);
                r->setScissorEnabled(true);
                corner.draw();
                r->setScissorEnabled(false);
            } },
        { "depth test off",
            [&]() {
                // With the depth test off the whole-window mesh is still drawn, and the later
                // clear must leave the same depth values as glClear would.
                r->disableZBuffer();
                everywhere.draw();
                r->enableZBuffer();
            } },
        { "a clear under GL's own scissor, then a corner",
            [&]() {
                // This scissor is set through GL rather than the renderer, so the renderer's clear
                // inside it reaches only the 128-pixel square. Depth drawn outside that square
                // must still be cleared at the end of the frame.
                glEnable(GL_SCISSOR_TEST);
                glScissor(0, 0, 128, 128);
                everywhere.draw();
                r->clearBuffer(KaRenderer::DEPTH_BUFFER);
                glDisable(GL_SCISSOR_TEST);
                corner.draw();
            } },
        { "the model-view moved, behind the eye in perspective",
            [&]() {
                // The projection is switched through GL directly, while the model-view goes
                // through the renderer. Under glFrustum, w = -z in eye space, so the vertex at z =
                // 3 gets w = -3. That puts it behind the eye, and the triangle's bounds cannot be
                // projected.
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
                glLoadIdentity();
                glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
                KaMesh triangle;
                triangle.setConf(3, 3, KaMesh::TRIANGLES, 0, 0);
                triangle.setVertex(0, KaVector3f32(-1.0f, -1.0f, -2.0f));
                triangle.setVertex(1, KaVector3f32(1.0f, -1.0f, -2.0f));
                triangle.setVertex(2, KaVector3f32(0.0f, 0.5f, 3.0f));
                for (unsigned int i = 0; i < 3; ++i)
                    triangle.setIndex(i, i);
                r->setMatrixMode(KaRenderer::MODELVIEW);
                r->pushMatrix();
                r->loadIdentityMatrix();
                triangle.draw();
                r->popMatrix();
                glMatrixMode(GL_PROJECTION);
                glPopMatrix();
                r->setMatrixMode(KaRenderer::MODELVIEW);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> wholeColour;
        std::vector<float> wholeDepth;
        // The run ending in glClear is the reference each case must match.
        frame(c.drawing, false, wholeColour, wholeDepth);
        std::vector<unsigned char> colour;
        std::vector<float> depthValues;
        frame(c.drawing, true, colour, depthValues);
        EXPECT_TRUE(colour == wholeColour);
        EXPECT_TRUE(depthValues == wholeDepth);
        // After either kind of clear, the renderer's tracking is in the known state.
        EXPECT_TRUE(r->depthWrites().known());
    }
}

TEST_F(KaDepthClearTest, AClearUnderAFalseDepthMaskStillClearsNothing)
{
    KaRenderer* r = renderer.get();
    KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(256, 256);
    KaMesh corner;
    KaTestMakeRectangle(corner, 10.0f, 20.0f, 60.0f, 50.0f, false);
    r->reset();
    camera->apply();
    // The corner is drawn at z = 0, half-way between the camera's planes, leaving depth 0.5
    // wherever it covers.
    corner.draw();
    glDepthMask(GL_FALSE);
    // With the depth mask off, this clear writes no depth at all.
    r->clearBuffer(KaRenderer::DEPTH_BUFFER);
    glDepthMask(GL_TRUE);
    camera->restore();
    const std::vector<float> kept = depth();
    // Index 30 * 256 + 20 is pixel (20, 30), inside the corner. Pixel (100, 100) lies outside it
    // and holds the clear value 1.
    EXPECT_FLOAT_EQ(0.5f, kept[30 * 256 + 20]);
    EXPECT_FLOAT_EQ(1.0f, kept[100 * 256 + 100]);
    // What it did not clear is still known to need a clear.
    r->clearBuffer(KaRenderer::DEPTH_BUFFER);
    EXPECT_FLOAT_EQ(1.0f, depth()[30 * 256 + 20]);
}

} // namespace
