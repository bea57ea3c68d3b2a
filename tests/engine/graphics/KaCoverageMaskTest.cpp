#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KaWorkerThread.h"
#include "engine/graphics/KaCoverageMask.h"
#include "engine/maths/KaQuaternion.h"
#include "tests/engine/graphics/KaCoverageMaskExpect.h"
#include "tests/engine/graphics/KaGLTestContext.h"

namespace {

const unsigned int kSide = 64;

class KaCoverageMaskTest : public KaGLTest {
protected:
    KaCoverageMaskTest()
        : KaGLTest(kSide, kSide)
    {
    }

    // The same triangle drawn by GL, white on black, through the same
    // clip matrix, with GL's own clipping and rasterising.
    std::vector<unsigned char> drawnByGL(const KaMatrix4x4& clip, const KaVector3f32& a, const KaVector3f32& b,
        const KaVector3f32& c, bool cullBack = false)
    {
        return meshDrawnByGL(clip, { a, b, c }, { 0, 1, 2 }, GL_TRIANGLES, cullBack);
    }

    // An indexed mesh drawn by GL as the given primitive, white on black.
    std::vector<unsigned char> meshDrawnByGL(const KaMatrix4x4& clip, const std::vector<KaVector3f32>& points,
        const std::vector<uint16_t>& indices, GLenum primitive, bool cullBack)
    {
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_DEPTH_TEST);
        if (cullBack) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(GL_CCW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(clip.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(KaVector3f32), points.data());
        glDrawElements(primitive, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisable(GL_CULL_FACE);
        return context().readPixels();
    }
};

// A perspective projection looking down -z, as GL's own: near 1, far 100.
KaMatrix4x4 perspective()
{
    KaMatrix4x4 m;
    for (float& v : m.m)
        v = 0.0f;
    const float n = 1.0f, f = 100.0f;
    m.m[0] = 1.0f;
    m.m[5] = 1.0f;
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * f * n / (f - n);
    return m;
}

// The mask's filled bounds are columns [left, right) and rows [bottom, top).
void expectBounds(const KaCoverageMask& mask, unsigned int left, unsigned int bottom, unsigned int right,
    unsigned int top)
{
    unsigned int l = 0, b = 0, r = 0, t = 0;
    ASSERT_TRUE(mask.filledBounds(l, b, r, t));
    EXPECT_EQ(left, l);
    EXPECT_EQ(bottom, b);
    EXPECT_EQ(right, r);
    EXPECT_EQ(top, t);
}

// Texels where the mask and GL's picture (white on black) disagree, but
// for texels at a rim of GL's coverage, where a texel centre on an edge
// follows GL's tie rule; counts GL's covered texels into covered.
int differencesOffTheRim(const std::vector<unsigned char>& gl, const KaCoverageMask& mask, int& covered)
{
    int differing = 0;
    for (unsigned int y = 0; y < kSide; ++y) {
        for (unsigned int x = 0; x < kSide; ++x) {
            const bool byGL = gl[4 * (y * kSide + x)] > 127;
            covered += byGL ? 1 : 0;
            if (byGL == (mask.texel(x, y) == 255))
                continue;
            bool rim = false;
            for (int dy = -1; dy <= 1 && !rim; ++dy) {
                for (int dx = -1; dx <= 1 && !rim; ++dx) {
                    const int nx = static_cast<int>(x) + dx;
                    const int ny = static_cast<int>(y) + dy;
                    if (nx >= 0 && ny >= 0 && nx < static_cast<int>(kSide) && ny < static_cast<int>(kSide))
                        rim = (gl[4 * (static_cast<unsigned int>(ny) * kSide + static_cast<unsigned int>(nx))] > 127)
                            != byGL;
                }
            }
            if (!rim)
                ++differing;
        }
    }
    return differing;
}

} // namespace

// Random triangles from a fixed seed, many of them crossing the near plane
// or reaching behind the eye: the mask covers the texels GL covers, but for
// texels whose centre lies on an edge (GL's tie rule) at the rim; with back
// faces culled, it drops the triangles GL drops.
TEST_F(KaCoverageMaskTest, CoversWhatGLCoversForRandomTrianglesThroughAProjection)
{
    for (const bool cullBack : { false, true }) {
        SCOPED_TRACE(cullBack ? "back faces culled" : "both faces");
        std::mt19937 random(38);
        std::uniform_real_distribution<float> xy(-4.0f, 4.0f);
        std::uniform_real_distribution<float> depth(-6.0f, 1.5f);
        const KaMatrix4x4 clip = perspective();
        KaCoverageMask mask(kSide);
        mask.setCullBackFaces(cullBack);
        int nonEmpty = 0;
        int culled = 0;
        for (int t = 0; t < 120; ++t) {
            SCOPED_TRACE(t);
            const KaVector3f32 a(xy(random), xy(random), depth(random));
            const KaVector3f32 b(xy(random), xy(random), depth(random));
            const KaVector3f32 c(xy(random), xy(random), depth(random));
            mask.clear();
            mask.fillTriangle(clip, a, b, c);
            const std::vector<unsigned char> gl = drawnByGL(clip, a, b, c, cullBack);
            // GL dropped it as a back face (drawn the other way round it
            // shows): then so did the mask.
            if (cullBack && drawnByGL(clip, a, c, b, true) != gl)
                ++culled;
            int covered = 0;
            const int differing = differencesOffTheRim(gl, mask, covered);
            nonEmpty += covered > 0 ? 1 : 0;
            EXPECT_EQ(0, differing);
        }
        // The draws must have shown something for the comparison to mean much.
        EXPECT_GT(nonEmpty, 30);
        if (cullBack) {
            EXPECT_GT(culled, 30);
        }
    }
}

// Random meshes of each topology, drawn by GL from the same indices: the mask
// fills what GL fills, culling included, which hangs on the order GL gives
// each triangle's corners (a strip's odd triangles run the other way).
TEST_F(KaCoverageMaskTest, MeshesFillWhatGLDrawsOfThemInEachTopology)
{
    struct Case {
        const char* name;
        GLenum primitive;
        KaCoverageMask::Topology topology;
    };
    const Case cases[] = {
        { "triangles", GL_TRIANGLES, KaCoverageMask::TRIANGLES },
        { "strip", GL_TRIANGLE_STRIP, KaCoverageMask::TRIANGLE_STRIP },
        { "fan", GL_TRIANGLE_FAN, KaCoverageMask::TRIANGLE_FAN },
    };
    const KaMatrix4x4 clip = perspective();
    for (const Case& c : cases) {
        for (const bool cullBack : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (cullBack ? ", back faces culled" : ", both faces"));
            std::mt19937 random(911);
            std::uniform_real_distribution<float> xy(-3.0f, 3.0f);
            std::uniform_real_distribution<float> depth(-6.0f, -1.5f);
            KaCoverageMask mask(kSide);
            mask.setCullBackFaces(cullBack);
            int covered = 0;
            for (int t = 0; t < 30; ++t) {
                SCOPED_TRACE(t);
                std::vector<KaVector3f32> points(8);
                for (KaVector3f32& p : points)
                    p = KaVector3f32(xy(random), xy(random), depth(random));
                std::vector<uint16_t> indices(3 + random() % 7);
                for (uint16_t& i : indices)
                    i = static_cast<uint16_t>(random() % points.size());
                mask.clear();
                mask.fillMesh(clip, points.data(), points.size(), indices.data(), indices.size(), c.topology);
                const std::vector<unsigned char> gl = meshDrawnByGL(clip, points, indices, c.primitive, cullBack);
                int here = 0;
                EXPECT_EQ(0, differencesOffTheRim(gl, mask, here));
                covered += here;
            }
            EXPECT_GT(covered, 2000);
        }
    }
}

// A quad as a strip with back faces culled: both of its triangles face the
// same way, so the whole quad is filled, as by its two triangles listed.
TEST(KaCoverageMaskSpans, AStripsOddTrianglesAreWoundAsTheGLWindsThem)
{
    const unsigned int side = 32;
    KaMatrix4x4 identity;
    const KaVector3f32 points[4] = { KaVector3f32(-0.5f, -0.5f, 0.0f), KaVector3f32(0.5f, -0.5f, 0.0f),
        KaVector3f32(-0.5f, 0.5f, 0.0f), KaVector3f32(0.5f, 0.5f, 0.0f) };
    const uint16_t strip[4] = { 0, 1, 2, 3 };
    KaCoverageMask stripMask(side);
    KaCoverageMask triangles(side);
    for (KaCoverageMask* mask : { &stripMask, &triangles })
        mask->setCullBackFaces(true);
    stripMask.fillMesh(identity, points, 4, strip, 4, KaCoverageMask::TRIANGLE_STRIP);
    const uint16_t both[6] = { 0, 1, 2, 2, 1, 3 };
    triangles.fillMesh(identity, points, 4, both, 6, KaCoverageMask::TRIANGLES);
    size_t filled = 0;
    for (size_t k = 0; k < static_cast<size_t>(side) * side; ++k)
        filled += stripMask.data()[k] != 0 ? 1 : 0;
    EXPECT_EQ(16u * 16u, filled);
    EXPECT_EQ(0, std::memcmp(triangles.data(), stripMask.data(), static_cast<size_t>(side) * side));
}

// Two triangles sharing a diagonal tile a square without a gap, and only the
// rows they touched, then the rows a clear emptied, are reported.
TEST_F(KaCoverageMaskTest, TilesWithoutGapsAndReportsTheRowsItChanged)
{
    KaMatrix4x4 identity;
    KaCoverageMask mask(kSide);
    // Clip space x, y in [-0.5, 0.5]: texels 16 to 47 on both axes.
    const KaVector3f32 p00(-0.5f, -0.5f, 0.0f), p10(0.5f, -0.5f, 0.0f), p01(-0.5f, 0.5f, 0.0f), p11(0.5f, 0.5f, 0.0f);
    mask.fillTriangle(identity, p00, p10, p11);
    mask.fillTriangle(identity, p00, p11, p01);
    for (unsigned int y = 0; y < kSide; ++y) {
        for (unsigned int x = 0; x < kSide; ++x) {
            const bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
            ASSERT_EQ(inside ? 255 : 0, mask.texel(x, y)) << x << ", " << y;
        }
    }
    unsigned int first = 0, end = 0;
    mask.takeTouchedRows(first, end);
    EXPECT_EQ(16u, first);
    EXPECT_EQ(48u, end);
    mask.takeTouchedRows(first, end);
    EXPECT_EQ(first, end);

    // Cleared, then a small triangle lower down: both spans are reported.
    mask.clear();
    mask.fillTriangle(
        identity, KaVector3f32(-0.9f, -0.9f, 0), KaVector3f32(-0.7f, -0.9f, 0), KaVector3f32(-0.8f, -0.7f, 0));
    mask.takeTouchedRows(first, end);
    EXPECT_EQ(3u, first);
    EXPECT_EQ(48u, end);
    EXPECT_EQ(0, mask.texel(20, 20));
    // The bounds hold what is filled now, two triangles apart included.
    mask.fillTriangle(identity, KaVector3f32(0.7f, 0.7f, 0), KaVector3f32(0.9f, 0.7f, 0), KaVector3f32(0.8f, 0.9f, 0));
    expectBounds(mask, 3, 3, 61, 61);
    unsigned int left = 0, bottom = 0, right = 0, top = 0;

    // A triangle wholly behind the near plane, one of no area and one off
    // the square change nothing.
    mask.clear();
    EXPECT_FALSE(mask.filledBounds(left, bottom, right, top));
    mask.takeTouchedRows(first, end);
    mask.fillTriangle(identity, KaVector3f32(0, 0, -2), KaVector3f32(1, 0, -2), KaVector3f32(0, 1, -2));
    mask.fillTriangle(identity, p00, p11, KaVector3f32(0, 0, 0));
    mask.fillTriangle(identity, KaVector3f32(2, 2, 0), KaVector3f32(3, 2, 0), KaVector3f32(2, 3, 0));
    mask.takeTouchedRows(first, end);
    EXPECT_EQ(first, end);
}

namespace {

// Every texel of the square tested on its own against the three edges,
// with the same arithmetic as the mask's: what the mask must fill, texel
// for texel.
std::vector<unsigned char> testedTexelByTexel(unsigned int side, const float* a, const float* b, const float* c)
{
    std::vector<unsigned char> texels(static_cast<size_t>(side) * side, 0);
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (!(std::fabs(area) > 0.0f))
        return texels;
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const float* v[3] = { a, b, c };
    float ex[3], ey[3], e0[3];
    for (int i = 0; i < 3; ++i) {
        ex[i] = -(v[(i + 1) % 3][1] - v[i][1]) * sign;
        ey[i] = (v[(i + 1) % 3][0] - v[i][0]) * sign;
        e0[i] = -(ex[i] * v[i][0] + ey[i] * v[i][1]);
    }
    // Only centres within the triangle's bounds: on a corner the edges'
    // rounding may pass a centre just outside.
    const auto within = [](float centre, float p, float q, float r) {
        return centre >= std::min({ p, q, r }) && centre <= std::max({ p, q, r });
    };
    // Only the texels around the triangle's bounds are visited (the test
    // below still decides each one): a small triangle on a large square
    // costs the test little.
    const auto range = [side](float p, float q, float r, unsigned int& from, unsigned int& to) {
        const float low = std::floor(std::min({ p, q, r })) - 1.0f;
        const float high = std::ceil(std::max({ p, q, r })) + 1.0f;
        from = low <= 0.0f ? 0u : (low >= static_cast<float>(side) ? side : static_cast<unsigned int>(low));
        to = high <= 0.0f ? 0u : (high >= static_cast<float>(side) ? side : static_cast<unsigned int>(high));
    };
    unsigned int fromX = 0, toX = 0, fromY = 0, toY = 0;
    range(a[0], b[0], c[0], fromX, toX);
    range(a[1], b[1], c[1], fromY, toY);
    for (unsigned int y = fromY; y < toY; ++y) {
        for (unsigned int x = fromX; x < toX; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            if (!within(cx, a[0], b[0], c[0]) || !within(static_cast<float>(y) + 0.5f, a[1], b[1], c[1]))
                continue;
            const float cy = static_cast<float>(y) + 0.5f;
            if (ex[0] * cx + ey[0] * cy + e0[0] >= 0.0f && ex[1] * cx + ey[1] * cy + e0[1] >= 0.0f
                && ex[2] * cx + ey[2] * cy + e0[2] >= 0.0f)
                texels[static_cast<size_t>(y) * side + x] = 255;
        }
    }
    return texels;
}

// How many of the mask's texels differ from the expected ones; the mask's
// filled texels are added to filled.
int differingTexels(const std::vector<unsigned char>& expected, const KaCoverageMask& mask, int& filled)
{
    const unsigned int side = mask.side();
    int differing = 0;
    for (unsigned int y = 0; y < side; ++y) {
        for (unsigned int x = 0; x < side; ++x) {
            differing += expected[static_cast<size_t>(y) * side + x] != mask.texel(x, y) ? 1 : 0;
            filled += mask.texel(x, y) != 0 ? 1 : 0;
        }
    }
    return differing;
}

} // namespace

// Random triangles in clip space for a square of some side, of the shapes
// that trouble a rasteriser: anywhere on or beside the square, slivers two
// of whose points almost meet, corners on texel centres and corners, giants
// reaching far off the square, tiny ones, edges nearly along a row or a
// column, slivers from one side of the square to the other. Each comes
// with the mask's own screen points ([-1, 1] onto [0, side]).
struct RandomTriangles {
    struct Ranges {
        float anywhere, near, giant;
        int kinds;
    };
    RandomTriangles(unsigned int seed, unsigned int side, Ranges ranges)
        : random(seed)
        , kind(0, ranges.kinds - 1)
        , anywhere(-ranges.anywhere, ranges.anywhere)
        , near(-ranges.near, ranges.near)
        , grid(-static_cast<int>(side / 2), static_cast<int>(side / 2))
        , giant(-ranges.giant, ranges.giant)
        , half(static_cast<float>(side) * 0.5f)
    {
    }

    // The next triangle's kind: 0 to Ranges::kinds - 1.
    int next()
    {
        const int k = kind(random);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                switch (k) {
                case 0:
                    p[i][j] = anywhere(random);
                    break;
                case 1:
                    p[i][j] = i == 1 ? p[0][j] + near(random) : anywhere(random);
                    break;
                case 2:
                    p[i][j] = (static_cast<float>(grid(random)) + (random() % 2 ? 0.5f : 0.0f)) / half;
                    break;
                case 3:
                    p[i][j] = giant(random);
                    break;
                case 4:
                    p[i][j] = (i == 0 ? anywhere(random) : p[0][j] + near(random));
                    break;
                case 5:
                    p[i][j] = i == 1 && j == static_cast<int>(random() % 2) ? p[0][j] + near(random)
                                                                             : anywhere(random);
                    break;
                default:
                    p[i][j] = i == 0 ? -1.1f + near(random) : (i == 1 ? 1.1f : p[0][j] + near(random));
                    break;
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j)
                s[i][j] = (p[i][j] / 1.0f + 1.0f) * half;
        }
        return k;
    }

    void fill(KaCoverageMask& mask) const
    {
        KaMatrix4x4 identity;
        mask.fillTriangle(identity, KaVector3f32(p[0][0], p[0][1], 0), KaVector3f32(p[1][0], p[1][1], 0),
            KaVector3f32(p[2][0], p[2][1], 0));
    }

    std::mt19937 random;
    std::uniform_int_distribution<int> kind;
    std::uniform_real_distribution<float> anywhere, near;
    std::uniform_int_distribution<int> grid;
    std::uniform_real_distribution<float> giant;
    float half;
    float p[3][2] = {};
    float s[3][2] = {};
};

// The mask fills each row's span from the edges instead of testing every
// texel: random triangles from a fixed seed, of every shape (slivers a
// fraction of a texel wide, corners on texel centres, giants reaching far
// off the square, points a texel apart), fill exactly the texels whose
// centres pass the edge test.
TEST(KaCoverageMaskSpans, FillExactlyTheTexelsWhoseCentresAreInside)
{
    const unsigned int side = 48;
    RandomTriangles triangles(3801, side, { 1.5f, 0.02f, 400.0f, 5 });
    KaCoverageMask mask(side);
    int filled = 0;
    for (int t = 0; t < 4000; ++t) {
        const int k = triangles.next();
        const float(&p)[3][2] = triangles.p;
        const float(&s)[3][2] = triangles.s;
        mask.clear();
        triangles.fill(mask);
        const int differing = differingTexels(testedTexelByTexel(side, s[0], s[1], s[2]), mask, filled);
        ASSERT_EQ(0, differing) << "triangle " << t << " of kind " << k << ": (" << p[0][0] << ", " << p[0][1] << ") ("
                                << p[1][0] << ", " << p[1][1] << ") (" << p[2][0] << ", " << p[2][1] << ")";
        // The bounds the mask reports are those of its filled texels, tight.
        unsigned int left = side, bottom = side, right = 0, top = 0;
        for (unsigned int y = 0; y < side; ++y) {
            for (unsigned int x = 0; x < side; ++x) {
                if (mask.texel(x, y) == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
                bottom = std::min(bottom, y);
                top = std::max(top, y + 1);
            }
        }
        unsigned int l = 0, b = 0, r = 0, u = 0;
        const bool any = mask.filledBounds(l, b, r, u);
        ASSERT_EQ(right > 0, any) << "triangle " << t;
        if (any) {
            ASSERT_EQ(left, l) << "triangle " << t;
            ASSERT_EQ(right, r) << "triangle " << t;
            ASSERT_EQ(bottom, b) << "triangle " << t;
            ASSERT_EQ(top, u) << "triangle " << t;
        }
    }
    EXPECT_GT(filled, 100000);
}

// An edge nearly along a row and far longer than the square sums terms
// so large that the line's guess of where it crosses a row is several
// texels from where the exact test changes: the mask moves from the guess
// onto the test, however far. Random such edges from a fixed seed, each
// through a texel centre's row inside the square (or, turned a quarter,
// a column's), at slopes from 1e-7 to 1e-3 and either way round, fill
// exactly the texels whose centres pass the edge test.
TEST(KaCoverageMaskSpans, EndsFarFromTheLinesGuessFillWhatTestingEveryTexelFills)
{
    const unsigned int side = 96;
    const float half = static_cast<float>(side) * 0.5f;
    std::mt19937 random(5923);
    std::uniform_real_distribution<float> inside(4.0f, static_cast<float>(side) - 4.0f);
    std::uniform_int_distribution<int> row(2, static_cast<int>(side) - 3);
    std::uniform_real_distribution<float> jitter(-1.0e-3f, 1.0e-3f);
    std::uniform_real_distribution<float> slopeExponent(-7.0f, -3.0f);
    std::uniform_real_distribution<float> lengthExponent(3.0f, 6.0f);
    KaMatrix4x4 identity;
    KaCoverageMask mask(side);
    int filled = 0;
    for (int t = 0; t < 2000; ++t) {
        const float x = inside(random);
        const float y = static_cast<float>(row(random)) + 0.5f + jitter(random);
        const float slope = (random() % 2 ? 1.0f : -1.0f) * std::pow(10.0f, slopeExponent(random));
        const float reach = std::pow(10.0f, lengthExponent(random));
        float screen[3][2] = { { x - reach, y - reach * slope }, { x + reach, y + reach * slope },
            { inside(random), inside(random) } };
        if (t % 2 == 1) {
            for (float(&point)[2] : screen)
                std::swap(point[0], point[1]);
        }
        if (t % 4 >= 2)
            std::swap(screen[0], screen[1]);
        float p[3][2];
        float s[3][2];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                p[i][j] = screen[i][j] / half - 1.0f;
                s[i][j] = (p[i][j] / 1.0f + 1.0f) * half;
            }
        }
        mask.clear();
        mask.fillTriangle(identity, KaVector3f32(p[0][0], p[0][1], 0), KaVector3f32(p[1][0], p[1][1], 0),
            KaVector3f32(p[2][0], p[2][1], 0));
        const int differing = differingTexels(testedTexelByTexel(side, s[0], s[1], s[2]), mask, filled);
        ASSERT_EQ(0, differing) << "triangle " << t << ": (" << s[0][0] << ", " << s[0][1] << ") (" << s[1][0] << ", "
                                << s[1][1] << ") (" << s[2][0] << ", " << s[2][1] << ")";
    }
    EXPECT_GT(filled, 400000);
}

// The same at the characters' shadow's own square (720 texels, a one-texel
// margin, back faces culled), several triangles filled between clears as a
// silhouette's are: the mask holds the union of what testing each texel of
// each front-facing triangle fills, and reports the rows it changed. Edges
// nearly flat or nearly upright, and slivers across the whole square, put
// the span's ends furthest from where the edge's line says. What changed
// from one frame to the next lies in the area the mask reports touched.
TEST(KaCoverageMaskSpans, FillWhatTestingEveryTexelFillsAtTheShadowsSize)
{
    const unsigned int side = 720;
    const unsigned int margin = 1;
    RandomTriangles triangles(7219, side, { 1.2f, 0.003f, 300.0f, 7 });
    KaCoverageMask mask(side);
    mask.setMargin(margin);
    mask.setCullBackFaces(true);
    std::vector<unsigned char> expected(static_cast<size_t>(side) * side, 0);
    std::vector<unsigned char> before = expected;
    int filled = 0;
    for (int frame = 0; frame < 16; ++frame) {
        mask.clear();
        std::fill(expected.begin(), expected.end(), 0);
        for (int t = 0; t < 6; ++t) {
            triangles.next();
            triangles.fill(mask);
            const float(&s)[3][2] = triangles.s;
            const float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[1][1] - s[0][1]) * (s[2][0] - s[0][0]);
            if (area < 0.0f)
                continue;
            const std::vector<unsigned char> one = testedTexelByTexel(side, s[0], s[1], s[2]);
            for (unsigned int y = margin; y < side - margin; ++y) {
                for (unsigned int x = margin; x < side - margin; ++x)
                    expected[static_cast<size_t>(y) * side + x] |= one[static_cast<size_t>(y) * side + x];
            }
        }
        // What changed since the last frame lies in the area reported.
        unsigned int left = 0, first = 0, right = 0, end = 0;
        mask.takeTouchedArea(left, first, right, end);
        for (unsigned int y = 0; y < side; ++y) {
            const size_t row = static_cast<size_t>(y) * side;
            ASSERT_EQ(0, std::memcmp(expected.data() + row, mask.data() + row, side)) << "frame " << frame << ", row " << y;
            for (unsigned int x = 0; x < side; ++x) {
                const bool changed = before[row + x] != expected[row + x];
                ASSERT_TRUE(!changed || (first <= y && y < end && left <= x && x < right))
                    << "frame " << frame << ", texel " << x << ", " << y;
                filled += expected[row + x] != 0 ? 1 : 0;
            }
        }
        before = expected;
    }
    EXPECT_GT(filled, 200000);
}

// Points out of float's range, as a broken model may hold, fill nothing
// and do not upset the mask.
TEST(KaCoverageMaskSpans, PointsOutOfRangeFillNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    KaMatrix4x4 identity;
    KaCoverageMask mask(16);
    const KaVector3f32 cases[][3] = {
        { KaVector3f32(inf, 0, 0), KaVector3f32(0.5f, 0, 0), KaVector3f32(0, 0.5f, 0) },
        { KaVector3f32(nan, 0, 0), KaVector3f32(0.5f, 0, 0), KaVector3f32(0, 0.5f, 0) },
        { KaVector3f32(-big, -big, 0), KaVector3f32(big, -big, 0), KaVector3f32(0, big, 0) },
    };
    for (const auto& points : cases) {
        mask.fillTriangle(identity, points[0], points[1], points[2]);
        unsigned int first = 0, end = 0;
        mask.takeTouchedRows(first, end);
        EXPECT_LE(first, end);
        EXPECT_LE(end, 16u);
    }
}

// With a margin, a triangle covering the whole square leaves its edge
// texels empty, and the bounds say so.
TEST(KaCoverageMaskSpans, TheMarginStaysEmpty)
{
    KaMatrix4x4 identity;
    KaCoverageMask mask(16);
    mask.setMargin(1);
    mask.fillTriangle(identity, KaVector3f32(-3, -3, 0), KaVector3f32(3, -3, 0), KaVector3f32(0, 3, 0));
    for (unsigned int y = 0; y < 16; ++y) {
        for (unsigned int x = 0; x < 16; ++x) {
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            ASSERT_EQ(edge ? 0 : 255, mask.texel(x, y)) << x << ", " << y;
        }
    }
    expectBounds(mask, 1, 1, 15, 15);
}

// Random triangles filled a few to a region, several regions between two
// clears: each region's bounds are those of the texels its own triangles
// fill (drawn alone into another mask), overlapping or not; a region that
// fills nothing has none and is not counted; a clear forgets them all.
TEST(KaCoverageMaskSpans, EachRegionIsBoundedByItsOwnTriangles)
{
    const unsigned int side = 40;
    std::mt19937 random(3853);
    std::uniform_real_distribution<float> anywhere(-1.3f, 1.3f);
    std::uniform_real_distribution<float> small(-0.25f, 0.25f);
    std::uniform_int_distribution<int> count(0, 3);
    KaMatrix4x4 identity;
    KaCoverageMask mask(side);
    KaCoverageMask alone(side);
    int bounded = 0;
    for (int frame = 0; frame < 200; ++frame) {
        mask.clear();
        const int regions = 1 + static_cast<int>(random() % 4);
        struct Expected {
            bool any;
            unsigned int bounds[4];
        };
        std::vector<Expected> expected;
        for (int r = 0; r < regions; ++r) {
            mask.beginRegion();
            alone.clear();
            // Some regions fill nothing: no triangle, or one off the square.
            const int triangles = count(random);
            const float cx = anywhere(random) * (random() % 5 == 0 ? 4.0f : 1.0f);
            const float cy = anywhere(random);
            for (int t = 0; t < triangles; ++t) {
                KaVector3f32 p[3];
                for (KaVector3f32& point : p)
                    point = KaVector3f32(cx + small(random), cy + small(random), 0.0f);
                mask.fillTriangle(identity, p[0], p[1], p[2]);
                alone.fillTriangle(identity, p[0], p[1], p[2]);
            }
            Expected e {};
            e.any = alone.filledBounds(e.bounds[0], e.bounds[1], e.bounds[2], e.bounds[3]);
            if (e.any)
                expected.push_back(e);
        }
        ASSERT_EQ(expected.size(), mask.regionCount()) << "frame " << frame;
        for (unsigned int r = 0; r < mask.regionCount(); ++r) {
            unsigned int b[4] = { 0, 0, 0, 0 };
            ASSERT_TRUE(mask.regionBounds(r, b[0], b[1], b[2], b[3])) << "frame " << frame << ", region " << r;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(expected[r].bounds[k], b[k]) << "frame " << frame << ", region " << r << ", side " << k;
            ++bounded;
        }
        unsigned int b[4];
        EXPECT_FALSE(mask.regionBounds(mask.regionCount(), b[0], b[1], b[2], b[3]));
    }
    EXPECT_GT(bounded, 200);
    mask.clear();
    EXPECT_EQ(0u, mask.regionCount());
}

namespace {

// The bounds of a square's non-zero texels: columns [b[0], b[2]), rows
// [b[1], b[3]); false when all are zero.
bool boundsOf(const std::vector<unsigned char>& texels, unsigned int side, unsigned int* b)
{
    bool any = false;
    for (unsigned int y = 0; y < side; ++y) {
        for (unsigned int x = 0; x < side; ++x) {
            if (texels[static_cast<size_t>(y) * side + x] == 0)
                continue;
            b[0] = any ? std::min(b[0], x) : x;
            b[1] = any ? std::min(b[1], y) : y;
            b[2] = any ? std::max(b[2], x + 1) : x + 1;
            b[3] = any ? std::max(b[3], y + 1) : y + 1;
            any = true;
        }
    }
    return any;
}

} // namespace

// Bodies of many overlapping triangles, as a character's front faces lie
// over one another, a few bodies a frame, each a region, some over others:
// the rows a region already holds whole are not filled again, yet the
// square holds the union of what testing every texel of each front face
// fills, each region is bounded by its own faces alone (one laid over an
// earlier body too), and what changed lies in the area reported touched.
TEST(KaCoverageMaskSpans, OverlappingFacesFillTheirUnionRegionByRegion)
{
    const unsigned int side = 96;
    std::mt19937 random(4127);
    std::uniform_real_distribution<float> centre(-0.6f, 0.6f);
    std::uniform_real_distribution<float> spread(-0.35f, 0.35f);
    KaMatrix4x4 identity;
    KaCoverageMask mask(side);
    mask.setCullBackFaces(true);
    const float half = static_cast<float>(side) * 0.5f;
    std::vector<unsigned char> before(static_cast<size_t>(side) * side, 0);
    int regionsChecked = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        mask.clear();
        std::vector<unsigned char> all(static_cast<size_t>(side) * side, 0);
        std::vector<std::vector<unsigned char>> regions;
        const int bodies = 1 + static_cast<int>(random() % 3);
        // Bodies drawn near the same place overlap each other.
        const float cx = centre(random), cy = centre(random);
        for (int body = 0; body < bodies; ++body) {
            mask.beginRegion();
            std::vector<unsigned char> own(static_cast<size_t>(side) * side, 0);
            const float bx = cx + spread(random) * 0.5f, by = cy + spread(random) * 0.5f;
            for (int t = 0; t < 40; ++t) {
                float p[3][2];
                float s[3][2];
                for (int i = 0; i < 3; ++i) {
                    p[i][0] = bx + spread(random);
                    p[i][1] = by + spread(random);
                    s[i][0] = (p[i][0] + 1.0f) * half;
                    s[i][1] = (p[i][1] + 1.0f) * half;
                }
                mask.fillTriangle(identity, KaVector3f32(p[0][0], p[0][1], 0), KaVector3f32(p[1][0], p[1][1], 0),
                    KaVector3f32(p[2][0], p[2][1], 0));
                const float area
                    = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[1][1] - s[0][1]) * (s[2][0] - s[0][0]);
                if (area < 0.0f)
                    continue;
                const std::vector<unsigned char> one = testedTexelByTexel(side, s[0], s[1], s[2]);
                for (size_t k = 0; k < one.size(); ++k) {
                    own[k] |= one[k];
                    all[k] |= one[k];
                }
            }
            unsigned int b[4] = { 0, 0, 0, 0 };
            if (boundsOf(own, side, b))
                regions.push_back(own);
        }
        ASSERT_EQ(0, std::memcmp(all.data(), mask.data(), all.size()));
        ASSERT_EQ(regions.size(), mask.regionCount());
        for (unsigned int r = 0; r < mask.regionCount(); ++r) {
            unsigned int expected[4] = { 0, 0, 0, 0 };
            unsigned int got[4] = { 0, 0, 0, 0 };
            boundsOf(regions[r], side, expected);
            ASSERT_TRUE(mask.regionBounds(r, got[0], got[1], got[2], got[3]));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(expected[k], got[k]) << "region " << r << ", side " << k;
            ++regionsChecked;
        }
        unsigned int expected[4] = { 0, 0, 0, 0 };
        unsigned int got[4] = { 0, 0, 0, 0 };
        ASSERT_EQ(boundsOf(all, side, expected), mask.filledBounds(got[0], got[1], got[2], got[3]));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(expected[k], got[k]) << "side " << k;
        unsigned int left = 0, first = 0, right = 0, end = 0;
        mask.takeTouchedArea(left, first, right, end);
        for (unsigned int y = 0; y < side; ++y) {
            for (unsigned int x = 0; x < side; ++x) {
                const size_t k = static_cast<size_t>(y) * side + x;
                ASSERT_TRUE(before[k] == all[k] || (first <= y && y < end && left <= x && x < right))
                    << "texel " << x << ", " << y;
            }
        }
        before = all;
    }
    EXPECT_GT(regionsChecked, 80);
}

namespace {

// The same texels, and the same regions with the same bounds.
void expectSameFill(const KaCoverageMask& expected, const KaCoverageMask& actual)
{
    ASSERT_EQ(expected.side(), actual.side());
    const size_t side = expected.side();
    ASSERT_EQ(0, std::memcmp(expected.data(), actual.data(), side * side));
    ASSERT_EQ(expected.regionCount(), actual.regionCount());
    for (unsigned int r = 0; r < expected.regionCount(); ++r) {
        unsigned int a[4] = { 0, 0, 0, 0 };
        unsigned int b[4] = { 0, 0, 0, 0 };
        ASSERT_TRUE(expected.regionBounds(r, a[0], a[1], a[2], a[3]));
        ASSERT_TRUE(actual.regionBounds(r, b[0], b[1], b[2], b[3]));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(a[k], b[k]) << "region " << r << ", side " << k;
    }
}

} // namespace

// A mesh's points set once and its triangles filled by index fill what
// each triangle filled from its own points does, through a perspective
// with points behind the eye and across the near plane, in strips of
// shared points; an index past the points fills nothing.
TEST(KaCoverageMaskSpans, TrianglesFromSetPointsFillWhatTheirOwnPointsFill)
{
    const unsigned int side = 80;
    std::mt19937 random(5107);
    std::uniform_real_distribution<float> xy(-4.0f, 4.0f);
    std::uniform_real_distribution<float> depth(-6.0f, 1.5f);
    const KaMatrix4x4 clip = perspective();
    for (const bool cullBack : { false, true }) {
        SCOPED_TRACE(cullBack ? "back faces culled" : "both faces");
        KaCoverageMask byIndex(side);
        KaCoverageMask byPoints(side);
        for (KaCoverageMask* mask : { &byIndex, &byPoints }) {
            mask->setMargin(1);
            mask->setCullBackFaces(cullBack);
        }
        int filled = 0;
        for (int frame = 0; frame < 40; ++frame) {
            SCOPED_TRACE(frame);
            byIndex.clear();
            byPoints.clear();
            std::vector<KaVector3f32> points(12);
            for (KaVector3f32& p : points)
                p = KaVector3f32(xy(random), xy(random), depth(random));
            byIndex.setPoints(clip, points.data(), points.size());
            for (size_t i = 0; i + 2 < points.size(); ++i) {
                if (i == 5) {
                    byIndex.beginRegion();
                    byPoints.beginRegion();
                }
                byIndex.fillPointsTriangle(i, i + 1, i + 2);
                byPoints.fillTriangle(clip, points[i], points[i + 1], points[i + 2]);
            }
            byIndex.fillPointsTriangle(0, 1, points.size());
            byIndex.fillPointsTriangle(points.size() + 7, 1, 2);
            ASSERT_NO_FATAL_FAILURE(expectSameFill(byPoints, byIndex));
            for (size_t k = 0; k < static_cast<size_t>(side) * side; ++k)
                filled += byIndex.data()[k] != 0 ? 1 : 0;
        }
        EXPECT_GT(filled, 5000);
    }
    // Points never set, or set for another square, fill nothing.
    KaCoverageMask mask(side);
    mask.fillPointsTriangle(0, 1, 2);
    const KaVector3f32 points[3] = { KaVector3f32(-1, -1, -2), KaVector3f32(1, -1, -2), KaVector3f32(0, 1, -2) };
    mask.setPoints(clip, points, 3);
    mask.resize(side + 8);
    mask.fillPointsTriangle(0, 1, 2);
    unsigned int b[4];
    EXPECT_FALSE(mask.filledBounds(b[0], b[1], b[2], b[3]));
}

// Indexed meshes filled whole on a worker thread, as the characters' shadow
// fills them while the frame goes on, fill what their triangles filled one
// by one here do: the same texels, filled bounds, touched area and regions,
// frame after frame of random poses (meshes moved and turned under a
// perspective, some across the near plane), as triangles, strips and fans,
// with indices past the points that make no triangle.
TEST(KaCoverageMaskSpans, MeshesFilledOnAWorkerFillWhatTheirTrianglesFillHere)
{
    const unsigned int side = 96;
    std::mt19937 random(8111);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 2);
    const KaMatrix4x4 projection = perspective();
    struct Mesh {
        KaMatrix4x4 clip;
        std::vector<KaVector3f32> points;
        std::vector<uint16_t> indices;
        KaCoverageMask::Topology topology;
        bool newRegion;
    };
    KaWorkerThread worker;
    KaCoverageMask threaded(side);
    KaCoverageMask inline_(side);
    for (KaCoverageMask* mask : { &threaded, &inline_ }) {
        mask->setMargin(1);
        mask->setCullBackFaces(true);
    }
    int filled = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<Mesh> meshes(4);
        for (size_t m = 0; m < meshes.size(); ++m) {
            Mesh& mesh = meshes[m];
            KaMatrix4x4 pose;
            pose.translate(KaVector3f32(2.0f * unit(random), 2.0f * unit(random), -3.5f + 2.5f * unit(random)));
            pose = pose
                * KaQuaternion::fromAxisAndAngle(KaVector3f32(unit(random), unit(random), unit(random) + 1.5f).toNormalized(),
                    3.0f * unit(random))
                      .toMatrix();
            mesh.clip = projection * pose;
            mesh.points.resize(10);
            for (KaVector3f32& p : mesh.points)
                p = KaVector3f32(unit(random), unit(random), unit(random));
            mesh.indices.resize(18);
            for (uint16_t& index : mesh.indices)
                index = static_cast<uint16_t>((random() % 11)); // 10: past the points
            mesh.topology = static_cast<KaCoverageMask::Topology>(pick(random));
            mesh.newRegion = m == 2;
        }
        worker.post([&threaded, &meshes] {
            threaded.clear();
            for (const Mesh& mesh : meshes) {
                if (mesh.newRegion)
                    threaded.beginRegion();
                threaded.fillMesh(mesh.clip, mesh.points.data(), mesh.points.size(), mesh.indices.data(),
                    mesh.indices.size(), mesh.topology);
            }
        });
        inline_.clear();
        for (const Mesh& mesh : meshes) {
            if (mesh.newRegion)
                inline_.beginRegion();
            const size_t step = mesh.topology == KaCoverageMask::TRIANGLES ? 3 : 1;
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += step) {
                size_t corners[3] = { mesh.topology == KaCoverageMask::TRIANGLE_FAN ? mesh.indices[0] : mesh.indices[i],
                    mesh.indices[i + 1], mesh.indices[i + 2] };
                // A strip's odd triangles run the other way round, as the GL
                // winds them.
                if (mesh.topology == KaCoverageMask::TRIANGLE_STRIP && (i & 1) != 0)
                    std::swap(corners[0], corners[1]);
                if (corners[0] >= mesh.points.size() || corners[1] >= mesh.points.size()
                    || corners[2] >= mesh.points.size())
                    continue;
                inline_.fillTriangle(mesh.clip, mesh.points[corners[0]], mesh.points[corners[1]], mesh.points[corners[2]]);
            }
        }
        worker.wait();
        ASSERT_NO_FATAL_FAILURE(expectSameFill(inline_, threaded));
        unsigned int a[4] = { 0, 0, 0, 0 };
        unsigned int b[4] = { 0, 0, 0, 0 };
        ASSERT_EQ(inline_.filledBounds(a[0], a[1], a[2], a[3]), threaded.filledBounds(b[0], b[1], b[2], b[3]));
        inline_.takeTouchedArea(a[0], a[1], a[2], a[3]);
        threaded.takeTouchedArea(b[0], b[1], b[2], b[3]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(a[k], b[k]) << "touched, side " << k;
        for (size_t k = 0; k < static_cast<size_t>(side) * side; ++k)
            filled += threaded.data()[k] != 0 ? 1 : 0;
    }
    EXPECT_GT(filled, 20000);
}

// A region's texels taken from a mask and set again on another, in place of
// its faces, as a character whose inputs did not change is set: random
// bodies of overlapping faces (some reaching off the square), a few regions
// a frame, with and without a margin and culling. Each region's texels are
// taken from a mask it was filled on alone; set region by region, they
// leave the same texels, regions and bounds, filled bounds and touched
// area as the faces filled one by one, and faces filled after them still
// fill the same. A region's texels are offered by the mask that filled it
// exactly when nothing filled before it lies within its bounds, and are
// then its own.
TEST(KaCoverageMaskSpans, ARegionsTexelsSetAgainFillWhatItsFacesFill)
{
    std::mt19937 random(6151);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto centre = [&](std::mt19937& r) { return 0.9f * unit(r); };
    const auto spread = [&](std::mt19937& r) { return 0.35f * unit(r); };
    const unsigned int side = 96;
    const KaMatrix4x4 identity;
    const auto fillFaces = [&](KaCoverageMask& mask, const std::vector<std::array<float, 6>>& faces) {
        for (const std::array<float, 6>& f : faces)
            mask.fillTriangle(identity, KaVector3f32(f[0], f[1], 0), KaVector3f32(f[2], f[3], 0),
                KaVector3f32(f[4], f[5], 0));
    };
    // Faces with corners spread around (x, y).
    const auto randomFaces = [&](std::vector<std::array<float, 6>>& faces, int count, float x, float y) {
        faces.clear();
        for (int t = 0; t < count; ++t) {
            std::array<float, 6> f;
            for (int k = 0; k < 6; ++k)
                f[k] = (k % 2 == 0 ? x : y) + spread(random);
            faces.push_back(f);
        }
    };
    int offered = 0, refused = 0;
    for (const unsigned int margin : { 0u, 2u }) {
        for (const bool cull : { false, true }) {
            SCOPED_TRACE(testing::Message() << "margin " << margin << (cull ? ", culled" : ""));
            KaCoverageMask byFaces(side), byTexels(side), alone(side);
            for (KaCoverageMask* mask : { &byFaces, &byTexels, &alone }) {
                mask->setMargin(margin);
                mask->setCullBackFaces(cull);
            }
            for (int frame = 0; frame < 40; ++frame) {
                SCOPED_TRACE(frame);
                byFaces.clear();
                byTexels.clear();
                const int bodies = 1 + static_cast<int>(random() % 3);
                const float cx = centre(random), cy = centre(random);
                std::vector<std::array<float, 6>> faces;
                for (int body = 0; body < bodies; ++body) {
                    const float bx = cx + spread(random), by = cy + spread(random);
                    randomFaces(faces, 30, bx, by);
                    // Some frames leave the first region to the mask's own.
                    if (body > 0 || frame % 4 != 0)
                        byFaces.beginRegion();
                    fillFaces(byFaces, faces);
                    alone.clear();
                    alone.beginRegion();
                    fillFaces(alone, faces);
                    std::vector<unsigned char> texels;
                    unsigned int bounds[4] = { 0, 0, 0, 0 };
                    const bool filled = alone.regionCount() == 1;
                    ASSERT_EQ(filled, alone.regionTexels(texels, bounds));
                    if (body > 0 || frame % 4 != 0)
                        byTexels.beginRegion();
                    if (filled)
                        byTexels.fillRegionTexels(texels.data(), bounds);
                    // Offered by the mask of every region exactly when
                    // nothing before lies within the region's bounds.
                    std::vector<unsigned char> own;
                    unsigned int ownBounds[4] = { 0, 0, 0, 0 };
                    const bool offer = byFaces.regionTexels(own, ownBounds);
                    bool apart = filled;
                    if (filled && body > 0) {
                        // What the regions before filled, by their bounds.
                        unsigned int before[4] = { 0, 0, 0, 0 };
                        bool anyBefore = false;
                        for (unsigned int r = 0; r + 1 < byFaces.regionCount(); ++r) {
                            unsigned int b[4];
                            ASSERT_TRUE(byFaces.regionBounds(r, b[0], b[1], b[2], b[3]));
                            for (int k = 0; k < 4; ++k)
                                before[k] = !anyBefore ? b[k] : (k < 2 ? std::min(before[k], b[k]) : std::max(before[k], b[k]));
                            anyBefore = true;
                        }
                        apart = !anyBefore || before[2] <= bounds[0] || bounds[2] <= before[0] || before[3] <= bounds[1]
                            || bounds[3] <= before[1];
                    }
                    ASSERT_EQ(apart, offer);
                    if (offer) {
                        ++offered;
                        ASSERT_EQ(texels, own);
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(bounds[k], ownBounds[k]);
                    } else if (filled) {
                        ++refused;
                    }
                }
                // Faces filled into the last region after its texels.
                randomFaces(faces, 10, cx, cy);
                fillFaces(byFaces, faces);
                fillFaces(byTexels, faces);
                expectSameMasks(byFaces, byTexels);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    EXPECT_GT(offered, 100);
    EXPECT_GT(refused, 20);
}

// A texture kept in step with the mask only through the rectangles it
// reports holds the mask's bytes at every take, whatever came between two
// takes: clears, regions begun, faces filled, a region's texels set again,
// several of each or none. Random from a fixed seed; every clear leaves the
// whole square empty, though it empties only the regions' bounds.
TEST(KaCoverageMaskSpans, TheTouchedAreasHoldEveryTexelThatChanged)
{
    std::mt19937 random(7309);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const unsigned int side = 80;
    const KaMatrix4x4 identity;
    const std::vector<unsigned char> empty(static_cast<size_t>(side) * side, 0);
    std::vector<KaCoverageMask::Bounds> areas;
    int takes = 0, split = 0;
    for (const unsigned int margin : { 0u, 1u }) {
        for (const bool cull : { false, true }) {
            SCOPED_TRACE(testing::Message() << "margin " << margin << (cull ? ", culled" : ""));
            KaCoverageMask mask(side), source(side);
            for (KaCoverageMask* m : { &mask, &source }) {
                m->setMargin(margin);
                m->setCullBackFaces(cull);
            }
            std::vector<unsigned char> texture(empty);
            // Where each body's faces gather: bodies apart and bodies
            // overlapping, moving a little between clears.
            float centres[3][2];
            for (auto& c : centres) {
                c[0] = 0.8f * unit(random);
                c[1] = 0.8f * unit(random);
            }
            for (int step = 0; step < 1500; ++step) {
                SCOPED_TRACE(step);
                const unsigned int what = random() % 20;
                if (what < 2) {
                    mask.clear();
                    ASSERT_EQ(0, std::memcmp(mask.data(), empty.data(), empty.size()));
                    for (auto& c : centres) {
                        c[0] = std::max(-1.0f, std::min(1.0f, c[0] + 0.05f * unit(random)));
                        c[1] = std::max(-1.0f, std::min(1.0f, c[1] + 0.05f * unit(random)));
                    }
                } else if (what < 5) {
                    mask.beginRegion();
                } else if (what < 6) {
                    // A body's texels as its own region filled them.
                    const float* c = centres[random() % 3];
                    source.clear();
                    source.beginRegion();
                    for (int t = 0; t < 6; ++t)
                        source.fillTriangle(identity,
                            KaVector3f32(c[0] + 0.2f * unit(random), c[1] + 0.2f * unit(random), 0),
                            KaVector3f32(c[0] + 0.2f * unit(random), c[1] + 0.2f * unit(random), 0),
                            KaVector3f32(c[0] + 0.2f * unit(random), c[1] + 0.2f * unit(random), 0));
                    std::vector<unsigned char> texels;
                    unsigned int bounds[4] = { 0, 0, 0, 0 };
                    if (source.regionTexels(texels, bounds))
                        mask.fillRegionTexels(texels.data(), bounds);
                } else if (what < 16) {
                    const float* c = centres[random() % 3];
                    const float reach = random() % 8 == 0 ? 1.5f : 0.2f;
                    mask.fillTriangle(identity,
                        KaVector3f32(c[0] + reach * unit(random), c[1] + reach * unit(random), 0),
                        KaVector3f32(c[0] + reach * unit(random), c[1] + reach * unit(random), 0),
                        KaVector3f32(c[0] + reach * unit(random), c[1] + reach * unit(random), 0));
                } else {
                    mask.takeTouchedAreas(areas);
                    ++takes;
                    split += areas.size() > 1 ? 1 : 0;
                    for (const KaCoverageMask::Bounds& a : areas) {
                        ASSERT_LT(a.left, a.right);
                        ASSERT_LT(a.bottom, a.top);
                        ASSERT_LE(a.right, side);
                        ASSERT_LE(a.top, side);
                        for (unsigned int y = a.bottom; y < a.top; ++y)
                            std::memcpy(texture.data() + static_cast<size_t>(y) * side + a.left,
                                mask.data() + static_cast<size_t>(y) * side + a.left, a.right - a.left);
                    }
                    ASSERT_EQ(0, std::memcmp(texture.data(), mask.data(), texture.size()));
                    // Taken: nothing more until something changes.
                    mask.takeTouchedAreas(areas);
                    ASSERT_TRUE(areas.empty());
                }
            }
        }
    }
    EXPECT_GT(takes, 800);
    EXPECT_GT(split, 100);
}

// Two silhouettes far apart, cleared and filled a texel further on, are
// sent again as two rectangles (each one's old and new place together), not
// as the square's span between them; the single touched area still spans
// both.
TEST(KaCoverageMaskSpans, SilhouettesApartAreSentAsTheirOwnRectangles)
{
    const unsigned int side = 100;
    KaCoverageMask mask(side);
    const KaMatrix4x4 identity;
    // A square of two faces whose lower left corner is at texel (x, y).
    const auto square = [&](float x, float y) {
        const auto clip = [&](float t) { return t / static_cast<float>(side) * 2.0f - 1.0f; };
        const KaVector3f32 a(clip(x), clip(y), 0), b(clip(x + 10), clip(y), 0), c(clip(x + 10), clip(y + 10), 0),
            d(clip(x), clip(y + 10), 0);
        mask.fillTriangle(identity, a, b, c);
        mask.fillTriangle(identity, a, c, d);
    };
    std::vector<KaCoverageMask::Bounds> areas;
    mask.beginRegion();
    square(5, 5);
    mask.beginRegion();
    square(80, 70);
    mask.takeTouchedAreas(areas);
    mask.clear();
    mask.beginRegion();
    square(6, 5);
    mask.beginRegion();
    square(80, 71);
    mask.takeTouchedAreas(areas);
    ASSERT_EQ(2u, areas.size());
    std::sort(areas.begin(), areas.end(),
        [](const KaCoverageMask::Bounds& a, const KaCoverageMask::Bounds& b) { return a.left < b.left; });
    const unsigned int expected[2][4] = { { 5, 5, 16, 15 }, { 80, 70, 90, 81 } };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(expected[i][0], areas[i].left);
        EXPECT_EQ(expected[i][1], areas[i].bottom);
        EXPECT_EQ(expected[i][2], areas[i].right);
        EXPECT_EQ(expected[i][3], areas[i].top);
    }
    mask.clear();
    unsigned int left = 0, bottom = 0, right = 0, top = 0;
    mask.takeTouchedArea(left, bottom, right, top);
    EXPECT_EQ(6u, left);
    EXPECT_EQ(5u, bottom);
    EXPECT_EQ(90u, right);
    EXPECT_EQ(81u, top);
}

// A region asked to be kept through a clear is left, texels and bounds, and
// not sent again, only when its bounds are exactly one region's and no
// other region's overlap them; every other region is emptied and touched
// as a plain clear empties it. Three squares, the third overlapping the
// second, the first kept or not.
TEST(KaCoverageMaskSpans, AClearKeepsOnlyARegionWhoseBoundsHoldItsOwnTexelsAlone)
{
    const unsigned int side = 100;
    const KaMatrix4x4 identity;
    const auto square = [&](KaCoverageMask& mask, float x, float y) {
        const auto clip = [&](float t) { return t / static_cast<float>(side) * 2.0f - 1.0f; };
        const KaVector3f32 a(clip(x), clip(y), 0), b(clip(x + 10), clip(y), 0), c(clip(x + 10), clip(y + 10), 0),
            d(clip(x), clip(y + 10), 0);
        mask.fillTriangle(identity, a, b, c);
        mask.fillTriangle(identity, a, c, d);
    };
    const auto threeSquares = [&](KaCoverageMask& mask) {
        mask.beginRegion();
        square(mask, 5, 5);
        mask.beginRegion();
        square(mask, 60, 60);
        mask.beginRegion();
        square(mask, 65, 65);
    };
    const struct {
        const char* what;
        KaCoverageMask::Bounds bounds;
        bool kept;
    } cases[] = {
        { "the first square's bounds", { 5, 5, 15, 15 }, true },
        { "a column wider", { 5, 5, 16, 15 }, false },
        { "a row lower", { 5, 4, 15, 15 }, false },
        { "the second square's, overlapped by the third", { 60, 60, 70, 70 }, false },
        { "the third square's, overlapping the second", { 65, 65, 75, 75 }, false },
        { "empty", { 5, 5, 5, 5 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KaCoverageMask mask(side);
        threeSquares(mask);
        std::vector<KaCoverageMask::Bounds> areas;
        mask.takeTouchedAreas(areas);
        KaCoverageMask::Keep keep { c.bounds, !c.kept };
        mask.clear(&keep, 1);
        EXPECT_EQ(c.kept, keep.kept);
        mask.takeTouchedAreas(areas);
        // The first square is touched only when it was emptied.
        bool firstTouched = false;
        for (const KaCoverageMask::Bounds& area : areas)
            firstTouched = firstTouched || (area.left < 15 && area.bottom < 15);
        EXPECT_EQ(!c.kept, firstTouched);
        int left = 0;
        for (unsigned int y = 0; y < side; ++y) {
            for (unsigned int x = 0; x < side; ++x)
                left += mask.texel(x, y) != 0 ? 1 : 0;
        }
        EXPECT_EQ(c.kept ? 100 : 0, left);
        // Taken up again in its turn, the kept square is the region a fill
        // of it makes, and the others fill as before.
        KaCoverageMask refilled(side);
        threeSquares(refilled);
        refilled.clear();
        refilled.beginRegion();
        square(refilled, 5, 5);
        mask.beginRegion();
        if (keep.kept)
            mask.keepRegion(c.bounds);
        else
            square(mask, 5, 5);
        for (KaCoverageMask* m : { &mask, &refilled }) {
            m->beginRegion();
            square(*m, 60, 61);
        }
        expectSameContent(refilled, mask);
    }
}
