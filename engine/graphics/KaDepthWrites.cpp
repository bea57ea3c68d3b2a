/*
 * Keeps a window rectangle that bounds every depth write since the last whole clear. cleared
 * starts it empty with a known clear value, and forget makes it unknown. add projects each
 * position through projection times modelView and the viewport, then takes their extremes and
 * widens them by a pixel. The result is cut to the scissor box and to 0, and merged by unite.
 * Anything it cannot bound turns the record into everywhere.
 */
#include "engine/graphics/KaDepthWrites.h"

#include <cmath>

namespace {

// Window coordinates are kept within this, far past any frame buffer, so
// that a vertex far outside the view still converts to an int.
const float coordinateLimit = 1.0e7f;

int lowerPixel(float value)
{
    const float v = value < -coordinateLimit ? -coordinateLimit : value;
    // Floor, then one pixel more: 3.2 gives 2. upperPixel's ceil plus one turns 7.5 into 9, so
    // those extremes make columns [2, 9).
    return static_cast<int>(std::floor(v)) - 1;
}

int upperPixel(float value)
{
    const float v = value > coordinateLimit ? coordinateLimit : value;
    return static_cast<int>(std::ceil(v)) + 1;
}

} // namespace

KaDepthWrites::KaDepthWrites()
    : mKnown(false)
    , mEverywhere(false)
    , mClearValue(1.0f)
    , mX0(0)
    , mY0(0)
    , mX1(0)
    , mY1(0)
{
}

void KaDepthWrites::forget()
{
    mKnown = false;
    mEverywhere = false;
    mX0 = mY0 = mX1 = mY1 = 0;
}

void KaDepthWrites::cleared(float value)
{
    mKnown = true;
    mEverywhere = false;
    mClearValue = value;
    mX0 = mY0 = mX1 = mY1 = 0;
}

void KaDepthWrites::addEverywhere() { mEverywhere = true; }

void KaDepthWrites::add(const float* modelView, const float* projection, const int* viewport,
    const int* scissorBox, const KaVector3f32* positions, unsigned long count)
{
    // Unknown state needs no bounds, since every clear is whole anyway. Everywhere cannot grow,
    // and no positions add nothing.
    if (!mKnown || mEverywhere || count == 0)
        return;
    // m = projection x modelView, column-major as GL keeps them.
    float m[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + row] * modelView[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    const float halfWidth = 0.5f * static_cast<float>(viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(viewport[3]);
    const float centreX = static_cast<float>(viewport[0]) + halfWidth;
    const float centreY = static_cast<float>(viewport[1]) + halfHeight;
    float minX = INFINITY;
    float minY = INFINITY;
    float maxX = -INFINITY;
    float maxY = -INFINITY;
    for (unsigned long i = 0; i < count; ++i) {
        const KaVector3f32& p = positions[i];
        // Only clip w is needed for this test: the fourth row of m, with the position's own w
        // taken as 1.
        const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        // Clipping against the eye's plane can bring in what no projected
        // vertex bounds; a NaN fails the test too.
        if (!(w > 0.0f)) {
            mEverywhere = true;
            return;
        }
        // x / w in [-1, 1] spans the viewport's width. With viewport (0, 0, 800, 600), 0 maps to
        // 400 and 1 maps to 800.
        const float x = centreX + halfWidth * (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
        const float y = centreY + halfHeight * (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            mEverywhere = true;
            return;
        }
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    int x0 = lowerPixel(minX);
    int y0 = lowerPixel(minY);
    int x1 = upperPixel(maxX);
    int y1 = upperPixel(maxY);
    if (scissorBox) {
        x0 = x0 > scissorBox[0] ? x0 : scissorBox[0];
        y0 = y0 > scissorBox[1] ? y0 : scissorBox[1];
        const int sx1 = scissorBox[0] + scissorBox[2];
        const int sy1 = scissorBox[1] + scissorBox[3];
        x1 = x1 < sx1 ? x1 : sx1;
        y1 = y1 < sy1 ? y1 : sy1;
    }
    // A window has no pixel below 0.
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    // A rectangle emptied by the scissor box or the window's edge leaves the record as it was.
    if (x1 <= x0 || y1 <= y0)
        return;
    unite(x0, y0, x1, y1);
}

void KaDepthWrites::unite(int x0, int y0, int x1, int y1)
{
    // An empty record takes the new rectangle as it is; uniting it with the zeroed one would
    // stretch it to the origin.
    if (empty()) {
        mX0 = x0;
        mY0 = y0;
        mX1 = x1;
        mY1 = y1;
        return;
    }
    mX0 = x0 < mX0 ? x0 : mX0;
    mY0 = y0 < mY0 ? y0 : mY0;
    mX1 = x1 > mX1 ? x1 : mX1;
    mY1 = y1 > mY1 ? y1 : mY1;
}
