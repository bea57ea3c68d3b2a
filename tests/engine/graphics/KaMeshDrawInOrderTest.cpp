/*
 * Tests KaMesh::drawInOrder, which draws a list of meshes and returns a count the tests read as
 * meshes joined into a neighbour's draw. The tests check that it gives the same pixels and GL
 * state as drawing each mesh alone, that it joins only meshes GL would draw alike, and that it
 * keeps joined vertices within 16-bit indices. Each comparison draws two frames with
 * KaTestDrawFrame, one through drawInOrder and one mesh by mesh. Both frames begin with
 * startFromTheSameState and end with a GLStateAfter snapshot. randomTriangles builds every mesh
 * from a seeded generator, so each round repeats exactly.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/Ka3DTexture.h"
#include "engine/graphics/KaMaterial.h"
#include "engine/graphics/KaMesh.h"
#include "engine/graphics/KaRenderer.h"
#include "tests/engine/graphics/KaGLTestContext.h"
#include "tests/engine/graphics/KaMeshTestHelpers.h"

namespace {

using KaMeshDrawInOrderTest = KaGLRendererTest;

// An 8 x 8 RGB888 checkerboard of 2 x 2 cells whose two colours both depend on shade, so 200 and
// 60 look different. Two calls with one shade give the same picture in separate texture objects.
KaIntrusivePtr<Ka3DTexture> checkerTexture(unsigned char shade)
{
    KaIntrusivePtr<Ka3DTexture> texture(new Ka3DTexture());
    texture->load(*KaTestMakeImage(8, 8, RGB888, [shade](unsigned int x, unsigned int y) {
        // Cells alternate every two pixels: x = 2, y = 0 gives (1 + 0) % 2 = 1, an odd cell.
        const bool odd = ((x / 2) + (y / 2)) % 2 != 0;
        return odd ? KaColor(shade, 40, 255 - shade, 255) : KaColor(30, shade, 90, 255);
    }));
    return texture;
}

// What a later draw could inherit from the meshes' draws.
struct GLStateAfter {
    // One flag per capability, in the order stateAfter lists them.
    std::array<GLboolean, 9> enabled {};
    GLint texture = 0;
    GLint environment = 0;
    std::array<GLfloat, 4> color {};
    // Compared by operator== but left out of PrintTo.
    std::array<GLfloat, 16> modelView {};

    // Floats are compared exactly, so any rounding difference in colour or matrix counts as a
    // different state.
    bool operator==(const GLStateAfter& other) const
    {
        return enabled == other.enabled && texture == other.texture && environment == other.environment
            && color == other.color && modelView == other.modelView;
    }
};

GLStateAfter stateAfter()
{
    GLStateAfter state;
    // Client arrays and scissoring are read too, since a joined draw could leave them set
    // differently from separate draws.
    const GLenum caps[9] = { GL_TEXTURE_2D, GL_BLEND, GL_LIGHTING, GL_ALPHA_TEST, GL_VERTEX_ARRAY, GL_NORMAL_ARRAY,
        GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_SCISSOR_TEST };
    for (int i = 0; i < 9; ++i)
        state.enabled[i] = glIsEnabled(caps[i]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.texture);
    // The mode of the current texture unit, which setTextureEnvironmentMode changes per mesh.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &state.environment);
    glGetFloatv(GL_CURRENT_COLOR, state.color.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, state.modelView.data());
    return state;
}

// Found by gtest through argument lookup to print a GLStateAfter in failure messages.
void PrintTo(const GLStateAfter& state, std::ostream* out)
{
    *out << "enabled";
    for (GLboolean e : state.enabled)
        *out << ' ' << int(e);
    *out << ", texture " << state.texture << ", environment " << state.environment << ", colour " << state.color[0]
         << ' ' << state.color[1] << ' ' << state.color[2] << ' ' << state.color[3];
}

// Random triangles over the buffer at random depths, with normals and
// texture coordinates, colours when asked, in one run of faces (counted or
// not) or two.
void randomTriangles(KaMesh& mesh, std::mt19937& random, unsigned int triangles, bool colors, bool countFaces,
    bool twoMaterials, KaMesh::Mode mode = KaMesh::TRIANGLES)
{
    // Positions run 20 units past each side of the 256-pixel frames, so some triangles are
    // clipped.
    std::uniform_real_distribution<float> position(-20.0f, 276.0f);
    std::uniform_real_distribution<float> depth(-40.0f, 40.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Triangles share no vertices: 4 triangles give 12 vertices and 12 indices.
    const unsigned long vertices = 3ul * triangles;
    // Two materials when asked; the last argument is the triangle count.
    mesh.setConf(vertices, vertices, mode, twoMaterials ? 2 : 1, triangles);
    for (unsigned long v = 0; v < vertices; ++v) {
        mesh.setVertex(v, KaVector3f32(position(random), position(random), depth(random)));
        mesh.setNormal(v, KaVector3f32(unit(random) - 0.5f, unit(random) - 0.5f, 1.0f));
        mesh.setTextureUV(v, KaVector2f32(unit(random), unit(random)));
        if (colors) {
            mesh.setColor(static_cast<unsigned int>(v),
                KaColor(static_cast<unsigned char>(random() % 256), static_cast<unsigned char>(random() % 256),
                    static_cast<unsigned char>(random() % 256), 255));
        }
        // Vertices out of order: the joined indices must follow each
        // mesh's own.
        mesh.setIndex(v, static_cast<unsigned int>(vertices - 1 - v));
    }
    if (twoMaterials) {
        // Material 0 takes the lower half: 3 triangles give 1 face to material 0 and 2 to material
        // 1.
        const unsigned int first = triangles / 2;
        mesh.facesPerMaterial(0, first);
        mesh.facesPerMaterial(1, triangles - first);
    } else if (countFaces) {
        // Counted faces cover every triangle, the case the joining test expects to still join.
        mesh.facesPerMaterial(0, triangles);
    }
}

// The state a frame's draws find, whatever the frame before left.
void startFromTheSameState()
{
    KaRenderer* r = renderer.get();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Another colour is set first, so white is a change whatever colour the last frame left.
    r->setCurrentColor(KaColor(0, 0, 0, 0));
    r->setCurrentColor(KaColor(255, 255, 255, 255));
}

} // namespace

// Random runs of meshes, most of them alike (one of a few opaque materials
// over two textures, with or without colours, face counts, lights), some
// hidden, moved, transparent, strips or of two materials: drawn in order
// they give exactly the pixels and the GL state of each mesh drawn alone,
// and alike neighbours share a draw.
TEST_F(KaMeshDrawInOrderTest, GivesThePixelsAndStateOfEachMeshDrawnAlone)
{
    // A 256 x 256 pixel camera, matching the range randomTriangles spreads positions over.
    KaIntrusivePtr<KaCamera> camera = KaTestPixelCamera(256, 256);
    const KaIntrusivePtr<Ka3DTexture> textures[2] = { checkerTexture(200), checkerTexture(60) };
    std::vector<KaMaterial> materials;
    materials.emplace_back(textures[0], KaMaterial::OPAQUE);
    materials.emplace_back(textures[1], KaMaterial::OPAQUE);
    // Same texture as material 0, but with its own diffuse colour and lights, so it must not join
    // with material 0.
    materials.emplace_back(textures[0], KaMaterial::OPAQUE);
    materials.back().setDiffuse(KaColor(200, 180, 160, 255));
    materials.back().setEnableLights(true);
    materials.emplace_back(textures[0], KaMaterial::ALPHA_TESTED);
    // A material with no texture.
    materials.emplace_back(KaIntrusivePtr<Ka3DTexture>(), KaMaterial::OPAQUE);
    KaMaterial transparent(textures[1], KaMaterial::BLENDED);
    transparent.setDiffuse(KaColor(255, 255, 255, 140));

    // A fixed seed makes every round repeatable; the run string traced below names each round's
    // odd meshes.
    std::mt19937 random(20261214);
    unsigned long joined = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Two to six meshes per round.
        const unsigned int count = 2 + random() % 5;
        std::vector<std::unique_ptr<KaMesh>> meshes;
        std::vector<KaMesh*> order;
        // One material for most of the run, so that neighbours join.
        const unsigned long usualIndex = random() % materials.size();
        const KaMaterial& usual = materials[usualIndex];
        std::string run = "material " + std::to_string(usualIndex) + ", odd ones:";
        for (unsigned int i = 0; i < count; ++i) {
            meshes.emplace_back(new KaMesh());
            KaMesh& mesh = *meshes.back();
            // Values 1 to 9 each pick one difference from the usual mesh; 0 and 10 to 19 leave it
            // plain, so 11 in 20 meshes are alike.
            const unsigned int odd = random() % 20;
            const bool colors = random() % 6 == 0;
            // One to four triangles. Colours are never given to odd mesh 1, and odd mesh 3 is a
            // strip.
            randomTriangles(mesh, random, 1 + random() % 4, colors && odd != 1, random() % 2 == 0, odd == 2,
                odd == 3 ? KaMesh::TRIANGLE_STRIP : KaMesh::TRIANGLES);
            // Drawn for every mesh, used or not, so the generator's sequence does not depend on
            // odd.
            const unsigned long other = random() % materials.size();
            mesh.attachMaterial(0, odd == 4 ? materials[other] : usual);
            run += " " + std::to_string(odd) + (odd == 4 ? "/" + std::to_string(other) : std::string())
                + (colors ? "c" : "");
            // The second half of the faces takes material 1.
            if (odd == 2)
                mesh.attachMaterial(1, materials[1]);
            // Replaces the material attached above, so this mesh is blended.
            if (odd == 5)
                mesh.attachMaterial(0, transparent);
            if (odd == 6)
                mesh.setVisible(false);
            if (odd == 7)
                mesh.setPosition(KaVector3f32(7.0f, -5.0f, 0.0f));
            if (odd == 8) {
                KaMatrix4x4 moved;
                moved.translate(KaVector3f32(-9.0f, 4.0f, 0.0f));
                mesh.forceMatrix(moved);
            }
            // The environment mode is what differs here, not the material.
            if (odd == 9)
                mesh.setTextureEnvironmentMode(GL_REPLACE);
            order.push_back(&mesh);
        }

        SCOPED_TRACE(run);
        GLStateAfter inOrder;
        unsigned long joinedNow = 0;
        KaTestDrawFrame(*camera, KaColor(12, 34, 56, 255), [&]() {
            startFromTheSameState();
            // The frame through drawInOrder comes first; its join count is reported if the pixels
            // differ.
            joinedNow = KaMesh::drawInOrder(order.data(), order.size());
            inOrder = stateAfter();
        });
        // Read right after each frame, before the next frame clears the buffer.
        const std::vector<unsigned char> together = context().readPixels();
        GLStateAfter alone;
        KaTestDrawFrame(*camera, KaColor(12, 34, 56, 255), [&]() {
            startFromTheSameState();
            // Each mesh's own draw, with no joining, as the reference.
            for (KaMesh* mesh : order)
                mesh->draw();
            alone = stateAfter();
        });
        const std::vector<unsigned char> separately = context().readPixels();
        ASSERT_EQ(separately.size(), together.size());
        // Differences are counted rather than asserted byte by byte, so a failure reports one
        // total.
        unsigned long differing = 0;
        for (unsigned long b = 0; b < together.size(); ++b)
            differing += together[b] != separately[b];
        EXPECT_EQ(0u, differing) << "bytes differ, " << joinedNow << " meshes joined";
        EXPECT_EQ(alone, inOrder);
        // Summed over all 150 rounds for the check below.
        joined += joinedNow;
    }
    // Most runs have alike neighbours.
    EXPECT_GT(joined, 100u);
}

// Two meshes alike but for one thing: joined only when nothing that GL
// would draw differently is left.
TEST_F(KaMeshDrawInOrderTest, JoinsOnlyMeshesThatDrawAlike)
{
    // Used directly by the alike cases and by sameName, which takes its GL name.
    const KaIntrusivePtr<Ka3DTexture> texture = checkerTexture(200);
    // Same shade, so same picture, yet a separate texture object.
    const KaIntrusivePtr<Ka3DTexture> sameLook = checkerTexture(200);
    // Another object on the same GL name, whose matrix is another's.
    KaIntrusivePtr<Ka3DTexture> sameName(new Ka3DTexture());
    // Gives sameName texture's GL name with a 4 x 4 size.
    sameName->ForceTexData(texture->glName(), 4, 4);
    struct Case {
        const char* what;
        std::function<void(KaMesh&)> change;
        // The count drawInOrder must return for the pair.
        unsigned long joined;
    };
    const Case cases[] = {
        { "alike", [](KaMesh&) {}, 1 },
        { "face counted", [](KaMesh& m) { m.facesPerMaterial(0, 2); }, 1 },
        { "another diffuse",
            [&](KaMesh& m) {
                KaMaterial other(texture, KaMaterial::OPAQUE);
                other.setDiffuse(KaColor(250, 250, 250, 255));
                m.attachMaterial(0, other);
            },
            0 },
        { "another texture of the same picture",
            [&](KaMesh& m) { m.attachMaterial(0, KaMaterial(sameLook, KaMaterial::OPAQUE)); }, 0 },
        { "another texture on the same GL name",
            [&](KaMesh& m) { m.attachMaterial(0, KaMaterial(sameName, KaMaterial::OPAQUE)); }, 0 },
        { "colours", [](KaMesh& m) { m.setColor(0u, KaColor(1, 2, 3, 255)); }, 0 },
        { "transparent", [&](KaMesh& m) { m.attachMaterial(0, KaMaterial(texture, KaMaterial::BLENDED)); }, 0 },
        { "moved", [](KaMesh& m) { m.setPosition(KaVector3f32(0.0f, 0.0f, 0.5f)); }, 0 },
        { "texture environment", [](KaMesh& m) { m.setTextureEnvironmentMode(GL_DECAL); }, 0 },
        { "normals drawn", [](KaMesh& m) { m.setDrawNormals(true); }, 0 },
        { "a face count short of the indices", [](KaMesh& m) { m.facesPerMaterial(0, 1); }, 0 },
    };
    // Seeded so each case's triangles repeat.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KaMesh first;
        KaMesh second;
        // Two triangles each, without colours, face counts or a second material, so only c.change
        // makes them differ.
        randomTriangles(first, random, 2, false, false, false);
        randomTriangles(second, random, 2, false, false, false);
        first.attachMaterial(0, KaMaterial(texture, KaMaterial::OPAQUE));
        second.attachMaterial(0, KaMaterial(texture, KaMaterial::OPAQUE));
        // Only the second mesh is changed, so the first stays the reference.
        c.change(second);
        KaMesh* order[2] = { &first, &second };
        EXPECT_EQ(c.joined, KaMesh::drawInOrder(order, 2));
        renderer.get()->renderTransparentMeshes();
    }

    // A hidden mesh between two alike ones draws nothing: they join over it.
    KaMesh meshes[3];
    for (KaMesh& mesh : meshes) {
        randomTriangles(mesh, random, 2, false, false, false);
        mesh.attachMaterial(0, KaMaterial(texture, KaMaterial::OPAQUE));
    }
    meshes[1].setVisible(false);
    KaMesh* order[3] = { &meshes[0], &meshes[1], &meshes[2] };
    // One join: the first and third meshes draw together across the hidden one.
    EXPECT_EQ(1u, KaMesh::drawInOrder(order, 3));

    // Not in the shadow passes.
    for (KaRenderer::ShadowMode mode : { KaRenderer::SHADOW_TEXTURE, KaRenderer::SHADOW_PROJECTION }) {
        // The middle mesh is shown again, so a zero count comes from the shadow mode, not from
        // hiding.
        meshes[1].setVisible(true);
        renderer.get()->shadowMode(mode);
        EXPECT_EQ(0u, KaMesh::drawInOrder(order, 3));
        // Set back after each mode, so the next mode starts from no shadows.
        renderer.get()->shadowMode(KaRenderer::SHADOW_NONE);
    }
}

// The indices are 16-bit: meshes whose vertices would not all be numbered
// draw apart.
TEST_F(KaMeshDrawInOrderTest, DrawsApartMeshesTooLargeToNumberTogether)
{
    const KaIntrusivePtr<Ka3DTexture> texture = checkerTexture(120);
    std::mt19937 random(11);
    KaMesh big[3];
    // 11,000 and 10,845 triangles give 33,000 and 32,535 vertices, 65,535 in all; one more
    // triangle makes 65,538.
    const unsigned int triangles[3] = { 11000, 10845, 1 };
    for (int i = 0; i < 3; ++i) {
        randomTriangles(big[i], random, triangles[i], false, false, false);
        big[i].attachMaterial(0, KaMaterial(texture, KaMaterial::OPAQUE));
    }
    // 33,000 + 32,535 vertices are numbered below 65,536; 3 more are not.
    KaMesh* order[3] = { &big[0], &big[1], &big[2] };
    // The second mesh joins the first; the third draws apart, so the count is 1.
    EXPECT_EQ(1u, KaMesh::drawInOrder(order, 3));
}
