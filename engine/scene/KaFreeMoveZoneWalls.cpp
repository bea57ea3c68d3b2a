#include "engine/scene/KaFreeMoveZone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/maths/KaMaths.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// The walls a step must not cross, listed in the cells near them.

using namespace KaFreeMoveZoneShared;

// The border edges (with the triangle each belongs to) and this zone's
// blockers, in the grid plane.
void KaFreeMoveZone::collectWalls(std::vector<BlockerSegment>& walls, std::vector<unsigned int>* triangles) const
{
    walls.clear();
    if (triangles)
        triangles->clear();
    // A border edge is a wall where the floor stops. Two triangles that meet
    // along only part of an edge (a vertex of one in the middle of the
    // other's side) both call it a border: the edge is cut at the ends of
    // the borders that lie on it, and a piece with floor just beyond it is
    // no wall.
    std::vector<KaVector2f32> ends;
    for (unsigned long i = 0; i + 1 < mBorders.size(); i += 2)
        for (int e = 0; e < 2; ++e) {
            const KaVector2f32 p = floorPoint(mBorders[i + e]);
            if (finite(p))
                ends.push_back(p);
        }
    const float probe = 1e-3f * KaMax(mCellSize.x, mCellSize.y);
    std::vector<float> cuts;
    for (unsigned long i = 0; i + 1 < mBorders.size(); i += 2) {
        const KaVector2f32 a = floorPoint(mBorders[i]);
        const KaVector2f32 b = floorPoint(mBorders[i + 1]);
        if (!finite(a) || !finite(b))
            continue;
        const unsigned int t = mBorders[i] / 3;
        const KaVector2f32 e = b - a;
        const float length2 = e.x * e.x + e.y * e.y;
        cuts.assign({ 0.0f, 1.0f });
        for (const KaVector2f32& p : ends) {
            const KaVector2f32 v = p - a;
            const float along = (v.x * e.x + v.y * e.y) / length2;
            if (along > 0.0f && along < 1.0f && std::fabs(cross2D(e, v)) <= 1e-5f * length2)
                cuts.push_back(along);
        }
        std::sort(cuts.begin(), cuts.end());
        // Outwards: away from the centre of the edge's own triangle.
        const KaVector2f32 centre
            = (floorPoint(3 * t) + floorPoint(3 * t + 1) + floorPoint(3 * t + 2)) * (1.0f / 3.0f);
        const float length = std::sqrt(length2);
        KaVector2f32 out = length > 0.0f ? KaVector2f32(e.y, -e.x) * (1.0f / length) : KaVector2f32(0.0f, 0.0f);
        if (cross2D(e, centre - a) * cross2D(e, out) > 0.0f)
            out = out * -1.0f;
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            if (!(cuts[k + 1] > cuts[k]))
                continue;
            const KaVector2f32 from = a + e * cuts[k], to = a + e * cuts[k + 1];
            if (onFloorPlane((from + to) * 0.5f + out * probe))
                continue;
            walls.push_back(BlockerSegment { from, to });
            if (triangles)
                triangles->push_back(t);
        }
    }
    // A blocker closes the strip behind it, within its length, however far:
    // the blocker and the strip's two sides, as far as the grid reaches.
    KaArray<BlockerSegment> blockers;
    thisZoneBlockers(blockers);
    const KaVector2f32 extent = mGridMax - mGridMin;
    const float reach = std::sqrt(extent.x * extent.x + extent.y * extent.y) + 2.0f * (mCellSize.x + mCellSize.y);
    for (unsigned long i = 0; i < blockers.size(); ++i) {
        const KaVector2f32 a = blockers[i].first, b = blockers[i].second;
        if (!finite(a) || !finite(b))
            continue;
        walls.push_back(blockers[i]);
        const KaVector2f32 e = b - a;
        const float length = std::sqrt(e.x * e.x + e.y * e.y);
        if (!(length > 0.0f) || !finite(reach))
            continue;
        const KaVector2f32 behind = KaVector2f32(-e.y, e.x) * (reach / length);
        walls.push_back(BlockerSegment { a, a + behind });
        walls.push_back(BlockerSegment { b, b + behind });
    }
}

namespace {

// How close a wall may come to a cell before the cell lists it, in cells: a
// wall that only touches a cell's side must still stop the steps through it.
const float kWallPad = 1e-3f;

} // namespace

void KaFreeMoveZone::indexWalls()
{
    updateBorders();
    collectWalls(mWalls, &mWallTriangles);
    const KaVector2s32 size = mGraph->size();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    mWallRowStart.assign(static_cast<unsigned long>(size.y) + 1, 0);
    mWallCells.clear();
    mWallsOfCells.clear();
    if (cells == 0)
        return;
    const float pad = kWallPad * KaMax(mCellSize.x, mCellSize.y);
    // Two passes over the same cells: count per row, then fill each row's
    // entries in the order of the walls.
    std::vector<unsigned int> fill;
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned int w = 0; w < mWalls.size(); ++w) {
            const BlockerSegment& wall = mWalls[w];
            const PreparedBlocker prepared = prepare(wall.first, wall.second);
            forCellsAlong(wall.first, wall.second, mGridMin, mCellSize, size, pad, [&](int x, int z) {
                KaVector2f32 c[4];
                cellCorners(x, z, c);
                // The wall's bounds against the cell's, widened by the pad.
                if (prepared.maxX < c[0].x - pad || prepared.minX > c[3].x + pad || prepared.maxZ < c[0].y - pad
                    || prepared.minZ > c[3].y + pad)
                    return;
                if (pass == 0) {
                    ++mWallRowStart[static_cast<unsigned long>(z) + 1];
                } else {
                    const unsigned int k = fill[static_cast<unsigned long>(z)]++;
                    mWallCells[k] = static_cast<unsigned int>(static_cast<unsigned long>(z) * size.x + x);
                    mWallsOfCells[k] = w;
                }
            });
        }
        if (pass == 0) {
            for (int z = 0; z < size.y; ++z)
                mWallRowStart[static_cast<unsigned long>(z) + 1] += mWallRowStart[static_cast<unsigned long>(z)];
            mWallCells.assign(mWallRowStart.back(), 0);
            mWallsOfCells.assign(mWallRowStart.back(), 0);
            fill.assign(mWallRowStart.begin(), mWallRowStart.end() - 1);
        }
    }
    // Each row's entries in the order of their cells (a counting sort by
    // column, which keeps the walls of a cell in order).
    const unsigned long width = static_cast<unsigned long>(size.x);
    std::vector<unsigned int> column(width + 1);
    std::vector<unsigned int> sortedCells, sortedWalls;
    for (int z = 0; z < size.y; ++z) {
        const unsigned int from = mWallRowStart[static_cast<unsigned long>(z)];
        const unsigned int to = mWallRowStart[static_cast<unsigned long>(z) + 1];
        if (to - from < 2)
            continue;
        const unsigned long rowStart = static_cast<unsigned long>(z) * width;
        std::fill(column.begin(), column.end(), 0u);
        for (unsigned int k = from; k < to; ++k)
            ++column[mWallCells[k] - rowStart + 1];
        for (unsigned long x = 0; x < width; ++x)
            column[x + 1] += column[x];
        sortedCells.resize(to - from);
        sortedWalls.resize(to - from);
        for (unsigned int k = from; k < to; ++k) {
            const unsigned int at = column[mWallCells[k] - rowStart]++;
            sortedCells[at] = mWallCells[k];
            sortedWalls[at] = mWallsOfCells[k];
        }
        std::copy(sortedCells.begin(), sortedCells.end(), mWallCells.begin() + from);
        std::copy(sortedWalls.begin(), sortedWalls.end(), mWallsOfCells.begin() + from);
    }
}
