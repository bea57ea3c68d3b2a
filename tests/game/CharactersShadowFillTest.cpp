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

// Copies the mask's touched areas into texture (a square of the mask's
// side), as the shadow sends them to its texture: the texels sent.
uint64_t sendTouched(KaCoverageMask& mask, std::vector<unsigned char>& texture)
{
    std::vector<KaCoverageMask::Bounds> areas;
    mask.takeTouchedAreas(areas);
    uint64_t sent = 0;
    const size_t side = mask.side();
    for (const KaCoverageMask::Bounds& area : areas) {
        for (unsigned int y = area.bottom; y < area.top; ++y) {
            std::memcpy(texture.data() + y * side + area.left, mask.data() + y * side + area.left,
                area.right - area.left);
        }
        sent += static_cast<uint64_t>(area.right - area.left) * (area.top - area.bottom);
    }
    return sent;
}

} // namespace

// The fill sets a character whose inputs are the same bytes as the last
// fill's from the texels that fill set, or leaves them where they are,
// rather than filling its triangles: random characters over many frames,
// each kept, moved by the least step (a point, a matrix, an index), made
// anew, or gone, characters added and removed, the mask's margin and
// culling changed midway, a texel filled between two fills now and then;
// every frame the texels, regions and bounds are those of the same inputs
// filled without the cache, and a texture sent only the touched areas (as
// the shadow's is) holds what the mask holds.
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
    int leftInPlace = 0;
    // What a texture holding each mask would hold, and the texels sent to it.
    std::vector<unsigned char> textureCached(side * side, 0), texturePlain(side * side, 0);
    uint64_t sentCached = 0, sentPlain = 0;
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
        expectSameContent(plain, cached);
        if (HasFatalFailure())
            return;
        for (size_t c = 0; c < cache.keep.size(); ++c)
            leftInPlace += cache.keep[c].kept ? 1 : 0;
        sentCached += sendTouched(cached, textureCached);
        sentPlain += sendTouched(plain, texturePlain);
        ASSERT_EQ(0, std::memcmp(textureCached.data(), cached.data(), textureCached.size()));
        ASSERT_EQ(0, std::memcmp(texturePlain.data(), plain.data(), texturePlain.size()));
        // Now and then something else fills the mask between two fills: a
        // texel at a corner of the last region, within its bounds. The
        // region may not then be left as it is.
        const unsigned int regionCount = cached.regionCount();
        unsigned int b[4] = { 0, 0, 0, 0 };
        if (frame % 7 == 3 && regionCount != 0
            && cached.regionBounds(regionCount - 1, b[0], b[1], b[2], b[3])) {
            const float texel = 2.0f / static_cast<float>(side);
            const float x = -1.0f + (static_cast<float>(b[0]) + 0.5f) * texel;
            const float y = -1.0f + (static_cast<float>(b[1]) + 0.5f) * texel;
            const float d = 0.45f * texel;
            cached.fillTriangle(KaMatrix4x4(), KaVector3f32(x - d, y - d, 0.0f), KaVector3f32(x + d, y - d, 0.0f),
                KaVector3f32(x, y + d, 0.0f));
            plain.fillTriangle(KaMatrix4x4(), KaVector3f32(x - d, y - d, 0.0f), KaVector3f32(x + d, y - d, 0.0f),
                KaVector3f32(x, y + d, 0.0f));
        }
        for (size_t c = 0; c < characters.size() && c < cache.regions.size(); ++c)
            setAgain += same[c] && cache.regions[c].recorded && cache.regions[c].sinceSame == 0 ? 1 : 0;
    }
    // Most unchanged characters were set from their texels, or left; a few
    // hundred were left, and the texture was sent fewer texels.
    EXPECT_GT(setAgain, 200);
    EXPECT_GT(leftInPlace, 100);
    EXPECT_LT(sentCached, sentPlain);
}
