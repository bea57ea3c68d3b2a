#ifndef KA_FREE_MOVE_ZONE_SHARED_H
#define KA_FREE_MOVE_ZONE_SHARED_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/containers/KaArray.h"
#include "engine/maths/KaGeometry.h"
#include "engine/maths/KaMaths.h"
#include "engine/maths/KaVector2f32.h"
#include "engine/maths/KaVector3f32.h"
#include "engine/scene/KaFreeMoveZone.h"

// What the walkable zone's source files share: its constants, the 2D tests
// of the grid plane, the prepared walls, and the walkable test every cell
// pass asks. Included by those files only.

namespace KaFreeMoveZoneShared {

const float kLargestFloat = 3.4028235e38f;
const float kHalfPi = 1.5707963705062866f;
const float kQuarterPi = 0.7853981852531433f;
const float kDefaultBorderCost = 2048.0f;
// A cell must have some size, or a flat floor would divide by zero.
const float kMinimumCellSize = 0.01f;
// A search gives up after this many cells: a quarter of the largest grid.
const unsigned long kMaxExpandedNodes = 1000000;
// How far inside the floor a click off it is brought, in world units.
const float kFloorInset = 0.01f;
// The sides of a footprint's outline.
const int kObstacleSides = 8;

inline float cross2D(const KaVector2f32& a, const KaVector2f32& b) { return a.x * b.y - a.y * b.x; }

inline KaVector2f32 xz(const KaVector3f32& point) { return KaVector2f32(point.x, point.z); }

inline bool finite(float value) { return std::isfinite(value); }

inline bool finite(const KaVector2f32& value) { return finite(value.x) && finite(value.y); }

// Whether (p) lies in the triangle's (a, b, c) 2D projection; points on an
// edge are inside, whatever the winding.
inline bool insideTriangle2D(const KaVector2f32& p, const KaVector2f32& a, const KaVector2f32& b, const KaVector2f32& c)
{
    const float s = KaSgn(cross2D(b - a, c - a));
    if (KaSgn(cross2D(b - a, p - a)) == -s)
        return false;
    if (KaSgn(cross2D(c - b, p - b)) == -s)
        return false;
    return KaSgn(cross2D(a - c, p - c)) != -s;
}

// The point of the segment a-b nearest to p, and its squared distance.
inline float closestOnSegment(const KaVector2f32& p, const KaVector2f32& a, const KaVector2f32& b, KaVector2f32& closest)
{
    const KaVector2f32 e = b - a;
    const float length2 = e.x * e.x + e.y * e.y;
    float t = length2 > 0.0f ? ((p.x - a.x) * e.x + (p.y - a.y) * e.y) / length2 : 0.0f;
    t = KaMax(0.0f, KaMin(1.0f, t));
    closest = KaVector2f32(a.x + e.x * t, a.y + e.y * t);
    return (closest.x - p.x) * (closest.x - p.x) + (closest.y - p.y) * (closest.y - p.y);
}

inline int clampIndex(float cells, int count)
{
    if (!(cells > 0.0f))
        return 0;
    if (cells >= static_cast<float>(count - 1))
        return count - 1;
    return static_cast<int>(cells);
}

// The 2D crossing test the grid and the path simplifier both use: only a
// real crossing of the two segments (ends included) counts.
inline bool segmentsCross(const KaVector2f32& a, const KaVector2f32& b, const KaVector2f32& c, const KaVector2f32& d)
{
    return segmentIntersection(a, b, c, d) == 2;
}

// Empties the array but keeps its storage for the next fill: a grid of
// millions of cells is rebuilt into the pages it already has, where fresh
// ones would each cost a page fault.
template <class T>
void emptyKeepingStorage(KaArray<T>& array)
{
    if (array.isShared())
        array.clear();
    else
        array.resize(0);
}

inline bool cellCrosses(const KaVector2f32* c, const KaVector2f32& a, const KaVector2f32& b)
{
    return segmentsCross(c[0], c[1], a, b) || segmentsCross(c[1], c[2], a, b) || segmentsCross(c[2], c[3], a, b)
        || segmentsCross(c[3], c[0], a, b);
}

// One blocker as the cell tests use it, with the bounds of the cells its
// segment may cross (cells beyond them cannot).
struct PreparedBlocker {
    KaVector2f32 a;
    KaVector2f32 b;
    KaVector2f32 e;
    float length;
    float minX, maxX, minZ, maxZ;
};

inline PreparedBlocker prepare(const KaVector2f32& a, const KaVector2f32& b)
{
    PreparedBlocker p;
    p.a = a;
    p.b = b;
    p.e = b - a;
    p.length = std::sqrt(p.e.x * p.e.x + p.e.y * p.e.y);
    p.minX = KaMin(a.x, b.x);
    p.maxX = KaMax(a.x, b.x);
    p.minZ = KaMin(a.y, b.y);
    p.maxZ = KaMax(a.y, b.y);
    return p;
}

// For each blocker in order: 2 when a cell segment crosses it, 1 when the
// cell's centre lies behind it within its length; 0 after the last.
inline int blockerFlag(const KaVector2f32* c, const PreparedBlocker* blockers, unsigned long count)
{
    for (unsigned long i = 0; i < count; ++i) {
        const PreparedBlocker& p = blockers[i];
        // The cell spans c[0] to c[3]; a segment outside that box (or NaN)
        // crosses none of its sides and diagonals.
        const bool near = !(p.maxX < c[0].x || p.minX > c[3].x || p.maxZ < c[0].y || p.minZ > c[3].y);
        if (near && cellCrosses(c, p.a, p.b))
            return 2;
        if (!(p.length > 0.0f))
            continue;
        const KaVector2f32 centre((c[0].x + c[3].x) * 0.5f, (c[0].y + c[3].y) * 0.5f);
        const KaVector2f32 v = centre - p.a;
        const float d = (v.x * p.e.x + v.y * p.e.y) / p.length;
        if (cross2D(v, p.e) < 0.0f && d >= 0.0f && d < p.length)
            return 1;
    }
    return 0;
}

// Whether the segment a-b crosses any of the walls (touching counts). Walls
// whose bounds lie apart from the segment's are skipped unchecked.
inline bool crossesAny(const KaVector2f32& a, const KaVector2f32& b, const std::vector<PreparedBlocker>& walls)
{
    const float minX = KaMin(a.x, b.x), maxX = KaMax(a.x, b.x);
    const float minZ = KaMin(a.y, b.y), maxZ = KaMax(a.y, b.y);
    for (const PreparedBlocker& wall : walls) {
        if (wall.maxX < minX || wall.minX > maxX || wall.maxZ < minZ || wall.minZ > maxZ)
            continue;
        if (segmentsCross(a, b, wall.a, wall.b))
            return true;
    }
    return false;
}

inline std::vector<PreparedBlocker> prepareAll(const KaArray<KaFreeMoveZone::BlockerSegment>& segments)
{
    std::vector<PreparedBlocker> prepared;
    for (unsigned long i = 0; i < segments.size(); ++i)
        prepared.push_back(prepare(segments[i].first, segments[i].second));
    return prepared;
}

// Calls visit(x, z) for the cells of each grid row that the segment a-b may
// touch: the segment is cut to the row's band (widened by pad) and the cells
// under that piece, widened by one on each side, are visited. The work is
// the length of the segment in cells, whatever its slant, where the cells of
// its bounding box would be the square of it for a long diagonal.
template <class Visit>
void forCellsAlong(const KaVector2f32& a, const KaVector2f32& b, const KaVector2f32& gridMin,
    const KaVector2f32& cell, const KaVector2s32& size, float pad, Visit visit)
{
    if (!finite(a) || !finite(b) || size.x <= 0 || size.y <= 0)
        return;
    const int z0 = clampIndex((KaMin(a.y, b.y) - pad - gridMin.y) / cell.y - 1.0f, size.y);
    const int z1 = clampIndex((KaMax(a.y, b.y) + pad - gridMin.y) / cell.y + 1.0f, size.y);
    const float dz = b.y - a.y;
    for (int z = z0; z <= z1; ++z) {
        const float low = gridMin.y + static_cast<float>(z) * cell.y - pad;
        const float high = low + cell.y + 2.0f * pad;
        float fromX, toX;
        if (std::fabs(dz) <= 1e-12f) {
            if (a.y < low || a.y > high)
                continue;
            fromX = KaMin(a.x, b.x);
            toX = KaMax(a.x, b.x);
        } else {
            float t0 = (low - a.y) / dz;
            float t1 = (high - a.y) / dz;
            if (t0 > t1) {
                const float t = t0;
                t0 = t1;
                t1 = t;
            }
            t0 = KaMax(t0, 0.0f);
            t1 = KaMin(t1, 1.0f);
            if (t0 > t1)
                continue;
            const float xa = a.x + (b.x - a.x) * t0;
            const float xb = a.x + (b.x - a.x) * t1;
            fromX = KaMin(xa, xb);
            toX = KaMax(xa, xb);
        }
        const int x0 = clampIndex((fromX - pad - gridMin.x) / cell.x - 1.0f, size.x);
        const int x1 = clampIndex((toX + pad - gridMin.x) / cell.x + 1.0f, size.x);
        for (int x = x0; x <= x1; ++x)
            visit(x, z);
    }
}

} // namespace KaFreeMoveZoneShared

// Inline: building the steps and the regions asks it of every cell.
inline bool KaFreeMoveZone::walkableIndex(unsigned long index) const
{
    const unsigned char f = mGraph->flags().constData()[index];
    if (f == 1)
        return false;
    if (f != 2 || index >= mOnFloor.size() || mOnFloor.constData()[index] != 0)
        return true;
    // A border cell whose centre is off the floor: walked through its own
    // point of the floor, when it has one.
    return std::binary_search(mWalkCells.begin(), mWalkCells.end(), static_cast<unsigned int>(index));
}

#endif
