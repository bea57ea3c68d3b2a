// What the main thread pays inside the GL driver (Mesa's llvmpipe, the same
// code as the game's window driver) for the walk's kinds of draw, by how their
// vertices reach GL: client-side arrays drawn with glDrawElements, as the
// engine draws (Mesa scans the indices for their range and copies the
// vertices it needs at every draw); the same with glDrawRangeElements and the
// range given; vertex buffer objects, with the skinned positions and normals
// sent again each frame (glBufferSubData) or, for a mesh that does not change,
// nothing sent. The draws: a character's three lit, textured meshes (a body
// of 264 triangles and two small ones); the screen cache's one window-sized quad
// with the state it sets and resets around it, after the frame's clear; the
// transparent batch's 60 triangles from the renderer's arrays or from a
// buffer refilled each frame. The figure is the main thread's CPU time per
// iteration (Google Benchmark's CPU column), not the rasterising threads';
// do not pin it to one core, where the main thread's CPU time takes in the
// rasterising too.
//
// Why it is kept: the main thread's time in the driver looked like the
// arrays' scan and copy, and this shows it is not (see README, "The draws'
// vertices handed to GL in buffers"): every way costs the same within the
// noise for these sizes, and a buffer refilled while the rasteriser still
// reads it makes the main thread wait.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/support/KaBenchGLContext.h"

#include "engine/base/KaLargeBlocks.h"

namespace {

const int kSide = 600;

struct Geometry {
    std::vector<GLfloat> positions;
    std::vector<GLfloat> normals;
    std::vector<GLfloat> coordinates;
    std::vector<GLushort> indices;
    GLuint vertexCount = 0;
};

// A mesh of a character's size: a grid bent round part of a cylinder.
Geometry character(unsigned int cells, unsigned int rows, float x0)
{
    Geometry g;
    for (unsigned int y = 0; y <= rows; ++y) {
        for (unsigned int x = 0; x <= cells; ++x) {
            const float a = static_cast<float>(x) / cells * 3.0f;
            g.positions.insert(
                g.positions.end(), { x0 + 0.2f * std::sin(a), -0.6f + 1.2f * y / rows, 0.2f * std::cos(a) });
            g.normals.insert(g.normals.end(), { std::sin(a), 0.0f, std::cos(a) });
            g.coordinates.insert(g.coordinates.end(), { static_cast<float>(x) / cells, static_cast<float>(y) / rows });
        }
    }
    for (unsigned int y = 0; y < rows; ++y) {
        for (unsigned int x = 0; x < cells; ++x) {
            const GLushort v = static_cast<GLushort>(y * (cells + 1) + x);
            const GLushort corners[6] = { v, static_cast<GLushort>(v + 1), static_cast<GLushort>(v + cells + 2), v,
                static_cast<GLushort>(v + cells + 2), static_cast<GLushort>(v + cells + 1) };
            g.indices.insert(g.indices.end(), corners, corners + 6);
        }
    }
    g.vertexCount = (cells + 1) * (rows + 1);
    return g;
}

// The offscreen context, made once under the program's allocation policy,
// with two textures: one sampled linearly (the characters' and the sprites'
// pictures), one texel for pixel (the cache's copy).
struct Shared {
    std::unique_ptr<KaBenchGLContext> gl;
    GLuint textures[2] = { 0, 0 };
};

Shared makeShared()
{
    Shared made;
    KaLargeBlocks::keepOutOfTheHeap();
    made.gl.reset(new KaBenchGLContext(kSide));
    if (!made.gl->valid())
        return made;
    std::vector<unsigned char> texels(256 * 256 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<unsigned char>(i * 7 + i / 1024);
    glGenTextures(2, made.textures);
    for (int i = 0; i < 2; ++i) {
        const GLint filter = i == 0 ? GL_LINEAR : GL_NEAREST;
        glBindTexture(GL_TEXTURE_2D, made.textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    return made;
}

// Null without a context (the benchmark then reports the error).
const Shared* shared(benchmark::State& state)
{
    static const Shared made = makeShared();
    if (made.gl->valid())
        return &made;
    state.SkipWithError("no offscreen GL context");
    return nullptr;
}

// How the vertices reach GL. BUFFERS_DYNAMIC sends the positions and normals
// again before each draw, as a skinned mesh would.
enum Way { CLIENT_ELEMENTS = 0, CLIENT_RANGE = 1, BUFFERS_DYNAMIC = 2, BUFFERS_STATIC = 3 };

struct Buffers {
    GLuint names[4] = { 0, 0, 0, 0 };
    void make(const Geometry& g)
    {
        glGenBuffers(4, names);
        glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        glBufferData(GL_ARRAY_BUFFER, g.positions.size() * 4, g.positions.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, names[1]);
        glBufferData(GL_ARRAY_BUFFER, g.normals.size() * 4, g.normals.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, names[2]);
        glBufferData(GL_ARRAY_BUFFER, g.coordinates.size() * 4, g.coordinates.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[3]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, g.indices.size() * 2, g.indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    void free() { glDeleteBuffers(4, names); }
};

void drawGeometry(const Geometry& g, Way way, const Buffers& b, bool upload)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (way == CLIENT_ELEMENTS || way == CLIENT_RANGE) {
        glVertexPointer(3, GL_FLOAT, 12, g.positions.data());
        glNormalPointer(GL_FLOAT, 12, g.normals.data());
        glTexCoordPointer(2, GL_FLOAT, 8, g.coordinates.data());
        if (way == CLIENT_ELEMENTS)
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_SHORT, g.indices.data());
        else
            glDrawRangeElements(GL_TRIANGLES, 0, g.vertexCount - 1, static_cast<GLsizei>(g.indices.size()),
                GL_UNSIGNED_SHORT, g.indices.data());
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, b.names[0]);
        if (upload)
            glBufferSubData(GL_ARRAY_BUFFER, 0, g.positions.size() * 4, g.positions.data());
        glVertexPointer(3, GL_FLOAT, 12, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, b.names[1]);
        if (upload)
            glBufferSubData(GL_ARRAY_BUFFER, 0, g.normals.size() * 4, g.normals.data());
        glNormalPointer(GL_FLOAT, 12, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, b.names[2]);
        glTexCoordPointer(2, GL_FLOAT, 8, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.names[3]);
        glDrawRangeElements(
            GL_TRIANGLES, 0, g.vertexCount - 1, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

const GLfloat kIdentity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
const GLfloat kScaled[16] = { 0.78125f, 0, 0, 0, 0, 0.5859375f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

void BM_Character(benchmark::State& state)
{
    const Shared* gl = shared(state);
    if (!gl)
        return;
    const Way way = static_cast<Way>(state.range(0));
    Geometry meshes[3] = { character(12, 11, -0.5f), character(2, 1, 0.2f), character(2, 1, 0.5f) };
    Buffers buffers[3];
    for (int i = 0; i < 3; ++i)
        buffers[i].make(meshes[i]);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, gl->textures[0]);
    glFinish();
    unsigned int frames = 0;
    const GLfloat between[9] = { 0.9f, 0.9f, 0.0f, 0.91f, 0.9f, 0.0f, 0.9f, 0.91f, 0.0f };
    for (auto _ : state) {
        // Something unlit and untextured drawn between two models, as
        // between two characters, so that each model's first draw follows
        // a real change of state.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 12, between);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableClientState(GL_VERTEX_ARRAY);
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
        for (int i = 0; i < 3; ++i) {
            // Skinned: the positions change from frame to frame.
            meshes[i].positions[0] += (frames & 1) ? 1e-4f : -1e-4f;
            drawGeometry(meshes[i], way, buffers[i], way == BUFFERS_DYNAMIC);
        }
        if (++frames % 16 == 0)
            glFlush();
    }
    glFinish();
    for (int i = 0; i < 3; ++i)
        buffers[i].free();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHT0);
}

// The kept background: one window-sized quad, nearest texels, after the
// frame's clear, with the screen cache's state around it (or only the
// draw), then a small sprite under another texture and its matrix as the
// GUI draws next. The GL is finished outside the timed region.
void BM_CachedQuad(benchmark::State& state)
{
    const Shared* gl = shared(state);
    if (!gl)
        return;
    const Way way = static_cast<Way>(state.range(0));
    const bool toggles = state.range(1) != 0;
    Geometry quad;
    quad.positions = { -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0 };
    quad.normals = { 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 };
    quad.coordinates = { 0, 0, 0.8f, 0, 0.8f, 0.9f, 0, 0.9f };
    quad.indices = { 0, 1, 2, 0, 2, 3 };
    quad.vertexCount = 4;
    Buffers buffers;
    buffers.make(quad);
    Geometry sprite = quad;
    for (size_t i = 0; i < sprite.positions.size(); ++i)
        sprite.positions[i] *= 0.05f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, gl->textures[1]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDisable(GL_BLEND);
    glFinish();
    // The texture matrix the other draws leave (a picture in larger
    // storage) and the cache's own.
    const GLfloat* around = kScaled;
    const GLfloat* own = kIdentity;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (toggles) {
            glPushMatrix();
            glLoadMatrixf(kIdentity);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, gl->textures[0]);
            glBindTexture(GL_TEXTURE_2D, gl->textures[1]);
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(own);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glDisable(GL_BLEND);
        }
        drawGeometry(quad, way, buffers, false);
        if (toggles) {
            glEnable(GL_BLEND);
            glLoadMatrixf(around);
            glMatrixMode(GL_MODELVIEW);
            glBindTexture(GL_TEXTURE_2D, gl->textures[0]);
            glDisable(GL_TEXTURE_2D);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glPopMatrix();
            // Something else drawn after, as the GUI does: a small sprite.
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            drawGeometry(sprite, CLIENT_ELEMENTS, buffers, false);
            glDisable(GL_TEXTURE_2D);
        }
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    glFinish();
    buffers.free();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The transparent batch: 60 triangles from client arrays or from a buffer
// refilled each frame.
void BM_Batch(benchmark::State& state)
{
    if (!shared(state))
        return;
    const bool buffer = state.range(0) != 0;
    const int triangles = 60;
    std::vector<GLfloat> positions(triangles * 9);
    std::vector<GLubyte> colors(triangles * 12, 200);
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = std::sin(static_cast<float>(i)) * 0.5f;
    GLuint names[2];
    glGenBuffers(2, names);
    glBindBuffer(GL_ARRAY_BUFFER, names[0]);
    glBufferData(GL_ARRAY_BUFFER, positions.size() * 4, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, names[1]);
    glBufferData(GL_ARRAY_BUFFER, colors.size(), nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glFinish();
    unsigned int frames = 0;
    for (auto _ : state) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        if (buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, names[0]);
            glBufferSubData(GL_ARRAY_BUFFER, 0, positions.size() * 4, positions.data());
            glVertexPointer(3, GL_FLOAT, 12, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, names[1]);
            glBufferSubData(GL_ARRAY_BUFFER, 0, colors.size(), colors.data());
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, nullptr);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        } else {
            glVertexPointer(3, GL_FLOAT, 12, positions.data());
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, colors.data());
        }
        glDrawArrays(GL_TRIANGLES, 0, triangles * 3);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDrawArrays(GL_TRIANGLES, 0, 0);
        if (++frames % 16 == 0)
            glFlush();
    }
    glFinish();
    glDepthMask(GL_TRUE);
    glDeleteBuffers(2, names);
}

} // namespace

BENCHMARK(BM_Character)->Arg(CLIENT_ELEMENTS)->Arg(CLIENT_RANGE)->Arg(BUFFERS_DYNAMIC)->Arg(BUFFERS_STATIC);
BENCHMARK(BM_CachedQuad)->ArgsProduct({ { CLIENT_ELEMENTS, CLIENT_RANGE, BUFFERS_STATIC }, { 0, 1 } });
BENCHMARK(BM_Batch)->Arg(0)->Arg(1);
