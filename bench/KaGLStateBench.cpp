// What the GL driver charges the calling thread for one small draw, by what
// was sent between it and the draw before: nothing; the renderer's usual
// setters sent again with the values GL already holds (matrix mode and
// texture matrix, a push, load and pop of the model-view, the material's
// colours, the combiner, the client arrays, the bound texture, the colour);
// a state switched away and back before the draw (texturing, the combiner's
// mode, blending, a client array); a real change between two states
// (lighting and the combiner's mode); that change with the redundant
// setters added; two textures bound in turn. The figure is the main
// thread's CPU time per draw (Google Benchmark's CPU column divided by the
// draws: see items_per_second), not the rasterising threads'.
//
// Why it is kept: the walking frame's GL calls looked like the place to save
// the main thread's time, and this shows where a saving can and cannot come
// from. Mesa validates its state at a draw once for everything flagged
// since the draw before, so setters that change nothing cost only their
// call, and on a draw whose state really changed, redundant setters add
// nothing; only a state switched away and back between two draws of equal
// state costs a validation that would not have been made.

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/KaBenchGLContext.h"

#include "engine/base/KaLargeBlocks.h"
#include "engine/containers/KaIntrusivePtr.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaCamera.h"
#include "engine/graphics/KaImage.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"

namespace {

const int kSide = 512;
const int kDrawsPerIteration = 64;

const GLfloat kPositions[] = { -0.1f, -0.1f, 0.0f, 0.1f, -0.1f, 0.0f, 0.1f, 0.1f, 0.0f, -0.1f, 0.1f, 0.0f };
const GLfloat kNormals[] = { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 };
const GLfloat kCoordinates[] = { 0, 0, 1, 0, 1, 1, 0, 1 };
const GLushort kIndices[] = { 0, 1, 2, 0, 2, 3 };
const GLfloat kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
const GLfloat kModel[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.1f, 0.05f, 0, 1 };

// The quad's three arrays, on and pointed at.
void pointArrays()
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 12, kPositions);
    glNormalPointer(GL_FLOAT, 12, kNormals);
    glTexCoordPointer(2, GL_FLOAT, 8, kCoordinates);
}

class Context {
public:
    Context()
    {
        // The program's allocation policy, so that the driver's blocks come
        // and go as they do in the game.
        KaLargeBlocks::keepOutOfTheHeap();
        mGL.reset(new KaBenchGLContext(kSide));
        if (!mGL->valid())
            return;
        const std::vector<unsigned char> texels(64 * 64 * 4, 180);
        glGenTextures(2, mTextures);
        for (GLuint name : mTextures) {
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        mValid = true;
    }

    ~Context()
    {
        if (mValid)
            glDeleteTextures(2, mTextures);
    }

    bool valid() const { return mValid; }
    GLuint texture(int i) const { return mTextures[i]; }

    // The state every case starts from: a lit, textured, blended mesh with
    // its three arrays, as a character's mesh draws.
    void baseState() const
    {
        glBindTexture(GL_TEXTURE_2D, mTextures[0]);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        pointArrays();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(kModel);
    }

private:
    std::unique_ptr<KaBenchGLContext> mGL;
    GLuint mTextures[2] = { 0, 0 };
    bool mValid = false;
};

Context& context()
{
    static Context shared;
    return shared;
}

void draw() { glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, kIndices); }

// The setters a mesh's draw sends, every value the one GL holds.
void redundantSetters(const Context& gl)
{
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(kIdentity);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(kModel);
    pointArrays();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl.texture(0));
    glDisable(GL_ALPHA_TEST);
    const GLfloat black[4] = { 0, 0, 0, 1 };
    const GLfloat white[4] = { 1, 1, 1, 1 };
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT, GL_SHININESS, 0.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glColor4ub(255, 255, 255, 255);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glPopMatrix();
}

// What a mesh's draw resets after itself and the next one sets again.
void switchedAwayAndBack(const Context&)
{
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_BLEND);
    glEnable(GL_BLEND);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
}

void nothing(const Context&) { }

void realChange(int draw)
{
    if (draw % 2 == 0) {
        glDisable(GL_LIGHTING);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        glEnable(GL_LIGHTING);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
}

template <typename Between>
void run(benchmark::State& state, Between between)
{
    Context& gl = context();
    if (!gl.valid()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    gl.baseState();
    glFinish();
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerIteration; ++i) {
            between(gl, i);
            draw();
        }
        // Lets the rasterising threads take the scene, so that it never
        // fills up and makes a draw wait for them.
        glFlush();
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}

void BM_DrawUnchanged(benchmark::State& state)
{
    run(state, [](const Context& gl, int) { nothing(gl); });
}

void BM_DrawAfterRedundantSetters(benchmark::State& state)
{
    run(state, [](const Context& gl, int) { redundantSetters(gl); });
}

void BM_DrawAfterStateSwitchedAndBack(benchmark::State& state)
{
    run(state, [](const Context& gl, int) { switchedAwayAndBack(gl); });
}

void BM_DrawAfterRealChange(benchmark::State& state)
{
    run(state, [](const Context&, int i) { realChange(i); });
}

void BM_DrawAfterRealChangeAndRedundantSetters(benchmark::State& state)
{
    run(state, [](const Context& gl, int i) {
        redundantSetters(gl);
        realChange(i);
    });
}

void BM_DrawAfterTextureChange(benchmark::State& state)
{
    run(state, [](const Context& gl, int i) { glBindTexture(GL_TEXTURE_2D, gl.texture(i % 2)); });
}

// A character's model as the game draws it: three lit meshes under one
// opaque textured material (a body of 264 triangles and two quads), one
// after the other, each drawn by KaMesh::draw with its matrices, material
// and resets. Per frame of the three meshes.
void BM_ModelMeshes(benchmark::State& state)
{
    Context& gl = context();
    if (!gl.valid()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    KaIntrusivePtr<KaImage> picture(new KaImage());
    KaIntrusivePtr<KaPalette> noPalette;
    picture->create(64, 64, noPalette, RGBA8888);
    for (unsigned int y = 0; y < 64; ++y)
        for (unsigned int x = 0; x < 64 * 4; ++x)
            picture->row(y)[x] = static_cast<unsigned char>(x * 7 + y * 3);
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*picture);
    KaMaterial material(texture, KaMaterial::OPAQUE);
    material.setEnableLights(true);

    // The body: a grid of 12 x 11 cells, two triangles a cell.
    const unsigned int cells = 12;
    const unsigned int rows = 11;
    KaMesh meshes[3];
    KaMesh& body = meshes[0];
    body.setConf((cells + 1) * (rows + 1), cells * rows * 6, KaMesh::TRIANGLES, 1, 0);
    for (unsigned int y = 0; y <= rows; ++y) {
        for (unsigned int x = 0; x <= cells; ++x) {
            const unsigned int v = y * (cells + 1) + x;
            body.setVertex(v, KaVector3f32(-0.5f + x / 24.0f, -0.5f + y / 22.0f, 0.01f * static_cast<float>(x % 3)));
            body.setNormal(v, KaVector3f32(0.0f, 0.0f, 1.0f));
            body.setTextureUV(v, KaVector2f32(x / 12.0f, y / 11.0f));
        }
    }
    unsigned int index = 0;
    for (unsigned int y = 0; y < rows; ++y) {
        for (unsigned int x = 0; x < cells; ++x) {
            const unsigned int v = y * (cells + 1) + x;
            const unsigned int corners[6] = { v, v + 1, v + cells + 2, v, v + cells + 2, v + cells + 1 };
            for (unsigned int corner : corners)
                body.setIndex(index++, corner);
        }
    }
    body.attachMaterial(0, material);
    for (int m = 1; m < 3; ++m) {
        KaMesh& quad = meshes[m];
        quad.setConf(4, 6, KaMesh::TRIANGLES, 1, 0);
        const float x = m == 1 ? 0.1f : 0.3f;
        quad.setVertex(0, KaVector3f32(x, 0.2f, 0.1f));
        quad.setVertex(1, KaVector3f32(x + 0.1f, 0.2f, 0.1f));
        quad.setVertex(2, KaVector3f32(x + 0.1f, 0.3f, 0.1f));
        quad.setVertex(3, KaVector3f32(x, 0.3f, 0.1f));
        const unsigned int corners[6] = { 0, 1, 2, 0, 2, 3 };
        for (unsigned int i = 0; i < 6; ++i)
            quad.setIndex(i, corners[i]);
        for (unsigned int i = 0; i < 4; ++i) {
            quad.setNormal(i, KaVector3f32(0.0f, 0.0f, 1.0f));
            quad.setTextureUV(i, KaVector2f32(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f));
        }
        quad.attachMaterial(0, material);
    }

    KaIntrusivePtr<KaCamera> camera(new KaCamera());
    camera->setProjectionType(KaCamera::ORTHOGRAPHIC);
    camera->orthogonalParams(-1.0f, 1.0f, -1.0f, 1.0f);
    camera->setNearDistance(-10.0f);
    camera->setFarDistance(10.0f);
    camera->viewport(0, 0, kSide, kSide);
    KaRenderer* r = renderer.get();
    r->reset();
    camera->apply();
    glEnable(GL_LIGHT0);
    glFinish();
    unsigned int frames = 0;
    for (auto _ : state) {
        // Something else drawn between two models, as between two
        // characters: unlit and untextured.
        glDisable(GL_LIGHTING);
        glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, kIndices);
        for (KaMesh& mesh : meshes)
            mesh.draw();
        if (++frames % 16 == 0)
            glFlush();
    }
    glFinish();
    camera->restore();
    glDisable(GL_LIGHT0);
    state.SetItemsProcessed(state.iterations() * 3);
}

} // namespace

BENCHMARK(BM_ModelMeshes);
BENCHMARK(BM_DrawUnchanged);
BENCHMARK(BM_DrawAfterRedundantSetters);
BENCHMARK(BM_DrawAfterStateSwitchedAndBack);
BENCHMARK(BM_DrawAfterRealChange);
BENCHMARK(BM_DrawAfterRealChangeAndRedundantSetters);
BENCHMARK(BM_DrawAfterTextureChange);
