#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/graphics/KaCoverageMask.h"
#include "game/characters/CharactersShadow.h"
#include "tests/engine/graphics/KaCoverageMaskExpect.h"

namespace {

// A character's meshes as the fill reads them: a few random meshes of
// random points and indices (some past the points) under a perspective.
struct RandomCharacter {
    std::vector<CharactersShadow::MeshFill> fills;
    std::vector<std::vector<KaVector3f32>> points;
    std::vector<std::vector<uint16_t>> indices;

    void make(std::mt19937& random)
    {
        std::uniform_real_distribution<float> at(-3.0f, 3.0f);
        std::uniform_real_distribution<float> near(-0.8f, 0.8f);
        std::uniform_real_distribution<float> depth(-6.0f, -1.5f);
        const int meshes = 1 + static_cast<int>(random() % 3);
        fills.clear();
        points.clear();
        indices.clear();
        const float cx = at(random), cy = at(random), cz = depth(random);
        for (int m = 0; m < meshes; ++m) {
            CharactersShadow::MeshFill fill {};
            // A perspective with the eye at the origin, looking down -z.
            const float f = 1.5f;
            float* c = fill.clip.m;
            for (int k = 0; k < 16; ++k)
                c[k] = 0.0f;
            c[0] = f;
            c[5] = f;
            c[10] = -1.2f;
            c[11] = -1.0f;
            c[14] = -0.4f;
            c[12] = 0.01f * static_cast<float>(m);
            const size_t count = 6 + random() % 40;
            std::vector<KaVector3f32> p;
            for (size_t k = 0; k < count; ++k)
                p.push_back(KaVector3f32(cx + near(random), cy + near(random), cz + near(random)));
            std::vector<uint16_t> i;
            const size_t indexCount = 3 * (2 + random() % 30);
            for (size_t k = 0; k < indexCount; ++k)
                i.push_back(static_cast<uint16_t>(random() % (count + 1)));
            fill.topology = random() % 3 == 0 ? KaCoverageMask::TRIANGLE_STRIP : KaCoverageMask::TRIANGLES;
            fill.region = false;
            fills.push_back(fill);
            points.push_back(p);
            indices.push_back(i);
        }
    }

    // Some byte of the inputs changed by the least step.
    void nudge(std::mt19937& random)
    {
        const size_t m = random() % fills.size();
        switch (random() % 3) {
        case 0: {
            float& x = points[m][random() % points[m].size()].x;
            x = std::nextafter(x, 10.0f);
            break;
        }
        case 1:
            fills[m].clip.m[12] = std::nextafter(fills[m].clip.m[12], 1.0f);
            break;
        default:
            indices[m][random() % indices[m].size()] ^= 1;
            break;
        }
    }

    void appendTo(CharactersShadow::Gathered& gathered) const
    {
        gathered.fills.push_back(CharactersShadow::MeshFill { KaMatrix4x4(), 0, 0, 0, 0, KaCoverageMask::TRIANGLES, true });
        for (size_t m = 0; m < fills.size(); ++m) {
            CharactersShadow::MeshFill fill = fills[m];
            fill.pointsAt = gathered.points.size();
            fill.pointCount = points[m].size();
            fill.indicesAt = gathered.indices.size();
            fill.indexCount = indices[m].size();
            gathered.fills.push_back(fill);
            gathered.points.insert(gathered.points.end(), points[m].begin(), points[m].end());
            gathered.indices.insert(gathered.indices.end(), indices[m].begin(), indices[m].end());
        }
    }
};

} // namespace

// The fill sets a character whose inputs are the same bytes as the last
// fill's from the texels that fill set, rather than from its triangles:
// random characters over many frames, each kept, moved by the least step
// (a point, a matrix, an index), made anew, or gone, characters added and
// removed, the mask's margin and culling changed midway; every frame the
// texels, regions, bounds and touched area are those of the same inputs
// filled without the cache.
TEST(CharactersShadowFill, ACharacterWhoseInputsDidNotChangeIsSetAsItsTrianglesFillIt)
{
    std::mt19937 random(8123);
    const unsigned int side = 128;
    KaCoverageMask cached(side), plain(side);
    CharactersShadow::FillCache cache;
    std::vector<RandomCharacter> characters(3);
    for (RandomCharacter& c : characters)
        c.make(random);
    int setAgain = 0;
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 100 || frame == 200) {
            for (KaCoverageMask* mask : { &cached, &plain }) {
                mask->setMargin(frame == 100 ? 1 : 0);
                mask->setCullBackFaces(frame == 100);
            }
        }
        std::vector<bool> same(characters.size(), false);
        for (size_t c = 0; c < characters.size(); ++c) {
            const unsigned int what = random() % 8;
            if (what < 4)
                same[c] = true;
            else if (what < 6)
                characters[c].nudge(random);
            else
                characters[c].make(random);
        }
        if (random() % 20 == 0) {
            if (characters.size() > 1 && random() % 2 == 0)
                characters.erase(characters.begin() + static_cast<long>(random() % characters.size()));
            else {
                characters.emplace_back();
                characters.back().make(random);
            }
            same.assign(characters.size(), false);
        }
        CharactersShadow::Gathered gathered;
        for (const RandomCharacter& c : characters)
            c.appendTo(gathered);
        CharactersShadow::fill(cached, gathered, &cache);
        CharactersShadow::fill(plain, gathered);
        expectSameMasks(plain, cached);
        if (HasFatalFailure())
            return;
        for (size_t c = 0; c < characters.size() && c < cache.regions.size(); ++c)
            setAgain += same[c] && cache.regions[c].recorded && cache.regions[c].sinceSame == 0 ? 1 : 0;
    }
    // Most unchanged characters were set from their texels.
    EXPECT_GT(setAgain, 200);
}
