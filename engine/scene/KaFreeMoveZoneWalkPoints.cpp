#include "engine/scene/KaFreeMoveZone.h"

#include <algorithm>
#include <cmath>

#include "engine/maths/KaMaths.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// The point each walkable cell is walked through.

using namespace KaFreeMoveZoneShared;

namespace {

// The same without the edges: a point there touches the floor's border.
bool strictlyInsideTriangle2D(
    const KaVector2f32& p, const KaVector2f32& a, const KaVector2f32& b, const KaVector2f32& c)
{
    const float s = KaSgn(cross2D(b - a, c - a));
    return s != 0.0f && KaSgn(cross2D(b - a, p - a)) == s && KaSgn(cross2D(c - b, p - b)) == s
        && KaSgn(cross2D(a - c, p - c)) == s;
}

} // namespace

// A walk point from which no step leads (a floor corner that only touches
// the cell) is no way through: its cell is left out of the walks.
void KaFreeMoveZone::dropStuckWalkPoints()
{
    if (mSteps.size() != mOnFloor.size())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < mWalkCells.size(); ++i) {
        if (mSteps[mWalkCells[i]] == 0)
            continue;
        mWalkCells[kept] = mWalkCells[i];
        mWalkPoints[kept] = mWalkPoints[i];
        ++kept;
    }
    mWalkCells.resize(kept);
    mWalkPoints.resize(kept);
}

KaVector2f32 KaFreeMoveZone::walkPoint(long index) const
{
    const unsigned long at = static_cast<unsigned long>(index);
    if (at < mOnFloor.size() && mOnFloor.constData()[at] == 0) {
        const auto found = std::lower_bound(mWalkCells.begin(), mWalkCells.end(), static_cast<unsigned int>(index));
        if (found != mWalkCells.end() && *found == static_cast<unsigned int>(index))
            return mWalkPoints[static_cast<size_t>(found - mWalkCells.begin())];
    }
    return cellCentre(index);
}

KaVector3f32 KaFreeMoveZone::walkPointInWorld(long index)
{
    const KaVector2f32 p = walkPoint(index);
    const KaVector3f32 point(p.x, mGridHeight, p.y);
    if (!mGridMatrixMode)
        return point;
    return worldTransformationMatrix() * (mGridMatrix * point);
}

// The point a border cell whose centre is off the floor is walked through:
// the floor point of the cell nearest to its centre, a hair inside the
// floor, found on the border pieces that run through the cell (the floor
// in a cell whose centre is off it ends at one of them). A passage
// narrower than a cell, or lying between the centres, is walked this way.
void KaFreeMoveZone::markWalkPoints()
{
    mWalkCells.clear();
    mWalkPoints.clear();
    const KaVector2s32 size = mGraph->size();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    if (cells == 0 || mOnFloor.size() != cells || mWallRowStart.size() != static_cast<unsigned long>(size.y) + 1)
        return;
    const unsigned char* flags = mGraph->flags().constData();
    const unsigned char* floor = mOnFloor.constData();
    const float inset = KaMax(kFloorInset, 2e-3f * KaMin(mCellSize.x, mCellSize.y));
    const unsigned int borderPieces = static_cast<unsigned int>(mWallTriangles.size());
    const unsigned int entries = static_cast<unsigned int>(mWallCells.size());
    for (unsigned int k = 0; k < entries;) {
        const unsigned int cell = mWallCells[k];
        unsigned int end = k;
        while (end < entries && mWallCells[end] == cell)
            ++end;
        if (flags[cell] != 2 || floor[cell]) {
            k = end;
            continue;
        }
        KaVector2f32 c[4];
        cellCorners(static_cast<int>(cell % static_cast<unsigned long>(size.x)),
            static_cast<int>(cell / static_cast<unsigned long>(size.x)), c);
        const KaVector2f32 centre = (c[0] + c[3]) * 0.5f;
        float best = kLargestFloat;
        KaVector2f32 bestPoint;
        const unsigned int first = k;
        // Whether the segment crosses a wall of the cell.
        auto crossesCellWall = [&](const KaVector2f32& a, const KaVector2f32& b) {
            for (unsigned int m = first; m < end; ++m) {
                const BlockerSegment& wall = mWalls[mWallsOfCells[m]];
                if (segmentsCross(a, b, wall.first, wall.second))
                    return true;
            }
            return false;
        };
        for (; k < end; ++k) {
            const unsigned int w = mWallsOfCells[k];
            if (w >= borderPieces)
                continue;
            const KaVector2f32 a = mWalls[w].first;
            const KaVector2f32 e = mWalls[w].second - a;
            const float length2 = e.x * e.x + e.y * e.y;
            if (!(length2 > 0.0f))
                continue;
            // The piece of the border inside the cell.
            float t0 = 0.0f, t1 = 1.0f;
            const float from[2] = { a.x, a.y }, d[2] = { e.x, e.y };
            const float low[2] = { c[0].x, c[0].y }, high[2] = { c[3].x, c[3].y };
            for (int axis = 0; axis < 2 && t0 <= t1; ++axis) {
                if (d[axis] == 0.0f) {
                    if (from[axis] < low[axis] || from[axis] > high[axis])
                        t1 = -1.0f;
                    continue;
                }
                float u0 = (low[axis] - from[axis]) / d[axis], u1 = (high[axis] - from[axis]) / d[axis];
                if (u0 > u1)
                    std::swap(u0, u1);
                t0 = KaMax(t0, u0);
                t1 = KaMin(t1, u1);
            }
            if (!(t0 < t1))
                continue;
            // Kept off the piece's ends, which may be corners of the floor.
            const float length = std::sqrt(length2);
            const float margin = KaMin(inset / length, 0.5f * (t1 - t0));
            float t = ((centre.x - a.x) * e.x + (centre.y - a.y) * e.y) / length2;
            t = KaMax(t0 + margin, KaMin(t1 - margin, t));
            const KaVector2f32 q = a + e * t;
            const unsigned int triangle = mWallTriangles[w];
            const KaVector2f32 ta = floorPoint(3 * triangle), tb = floorPoint(3 * triangle + 1),
                               tc = floorPoint(3 * triangle + 2);
            const KaVector2f32 middle = (ta + tb + tc) * (1.0f / 3.0f);
            KaVector2f32 in = KaVector2f32(-e.y, e.x) * (1.0f / length);
            if (cross2D(e, middle - a) * cross2D(e, in) < 0.0f)
                in = in * -1.0f;
            KaVector2f32 p = q + in * inset;
            if (!strictlyInsideTriangle2D(p, ta, tb, tc)) {
                // Near a sharp corner of its triangle: towards its middle.
                const KaVector2f32 towards = middle - q;
                const float away = std::sqrt(towards.x * towards.x + towards.y * towards.y);
                if (!(away > 0.0f))
                    continue;
                p = q + towards * (KaMin(inset, 0.5f * away) / away);
                if (!strictlyInsideTriangle2D(p, ta, tb, tc))
                    continue;
            }
            if (!(p.x > c[0].x && p.x < c[3].x && p.y > c[0].y && p.y < c[3].y))
                continue;
            // Then half way to the wall across (or to the cell's side): in
            // a passage narrower than a cell, its middle, which the walk
            // points of the cells along it and of the floor at its mouth see.
            const KaVector2f32 inward = p - q;
            const float inwardLength = std::sqrt(inward.x * inward.x + inward.y * inward.y);
            if (inwardLength > 0.0f) {
                const KaVector2f32 dir = inward * (1.0f / inwardLength);
                float across = kLargestFloat;
                if (dir.x > 0.0f)
                    across = KaMin(across, (c[3].x - p.x) / dir.x);
                else if (dir.x < 0.0f)
                    across = KaMin(across, (c[0].x - p.x) / dir.x);
                if (dir.y > 0.0f)
                    across = KaMin(across, (c[3].y - p.y) / dir.y);
                else if (dir.y < 0.0f)
                    across = KaMin(across, (c[0].y - p.y) / dir.y);
                for (unsigned int m = first; m < end; ++m) {
                    const BlockerSegment& wall = mWalls[mWallsOfCells[m]];
                    const KaVector2f32 f = wall.second - wall.first;
                    const float denominator = cross2D(dir, f);
                    if (denominator == 0.0f)
                        continue;
                    const KaVector2f32 g = wall.first - p;
                    const float along = cross2D(g, f) / denominator;
                    const float on = cross2D(g, dir) / denominator;
                    if (along > 0.0f && on >= 0.0f && on <= 1.0f)
                        across = KaMin(across, along);
                }
                if (across < kLargestFloat && across > 2.0f * inset) {
                    const KaVector2f32 halfWay = p + dir * (0.5f * across);
                    if (!crossesCellWall(p, halfWay))
                        p = halfWay;
                }
            }
            // Pieces of floor compared by their point nearest the centre.
            const float distance = (q.x - centre.x) * (q.x - centre.x) + (q.y - centre.y) * (q.y - centre.y);
            if (distance < best) {
                best = distance;
                bestPoint = p;
            }
        }
        if (best < kLargestFloat) {
            mWalkCells.push_back(cell);
            mWalkPoints.push_back(bestPoint);
        }
    }
}
