/*
 * Builds the zone's walk grid. preUpdateGrid takes the floor's bounds and lowest height from the
 * pick mesh's vertices and picks a cell size; it works in world xz, or in the frame of mGridMatrix
 * when that mode is on. AStarResolution turns the bounds and cell size into a cell count.
 * buildAStar sizes the graph, marks the cells that borders cross and the cells whose centre finds
 * floor, and folds in this zone's blockers to give each cell flag 0, 1 or 2. It then runs the
 * later per-cell passes. updateGrid does all of this only when the grid is dirty or the update is
 * forced, and resets the solvers afterwards.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/KaStd.h"
#include "engine/maths/KaMaths.h"
#include "engine/scene/KaFreeMoveZoneShared.h"
#include "engine/scene/KaRayIntersection.h"

// Building the grid: its bounds and cells, which cells borders and blockers
// cross, which find floor.

using namespace KaFreeMoveZoneShared;

void KaFreeMoveZone::updateGrid(bool force)
{
    if (force)
        mGridDirty = true;
    if (!mGridDirty)
        return;
    mTimer.stop();
    mTimer.start();
    // The solver reset comes after the build because it reads the new graph size.
    buildAStar();
    resetSolver();
    if (sDebugTimings)
        KaPrintf(
            "[KaFreeMoveZone::updateGrid()] %s time : %.2f\n", name().c_str(), mTimer.getTimeFromStart() / 1000000.0);
    mGridDirty = false;
}

KaVector2f32 KaFreeMoveZone::floorPoint(unsigned int pickIndex) const
{
    // Out-of-range pick or vertex indices give NaN, which callers reject through their finiteness
    // checks.
    if (pickIndex >= mPickIndices.size())
        return KaVector2f32(NAN, NAN);
    const unsigned int vertex = mPickIndices[pickIndex];
    if (mGridMatrixMode) {
        if (vertex >= mVertices.size())
            return KaVector2f32(NAN, NAN);
        return xz(mGridMatrix.getInverseMatrix() * mVertices[vertex]);
    }
    if (vertex >= mWorldVertices.size())
        return KaVector2f32(NAN, NAN);
    return xz(mWorldVertices[vertex]);
}

void KaFreeMoveZone::preUpdateGrid()
{
    updateTransformedVertices();
    updatePickMesh();
    updateBorders();
    if (mGridMatrixMode)
        calcGridMatrix();

    // With no usable vertices, the bounds and height keep their previous values.
    if (mWorldVertices.isEmpty() || mPickIndices.isEmpty()) {
        KaPrintf("[KaFreeMoveZone::buildAStar] %s have no mesh or is entierly occluded\n", name().c_str());
    } else {
        const KaMatrix4x4 toGrid = mGridMatrix.getInverseMatrix();
        bool first = true;
        for (unsigned long k = 0; k < mPickIndices.size(); ++k) {
            const unsigned int index = mPickIndices[k];
            KaVector3f32 point;
            if (mGridMatrixMode) {
                if (index >= mVertices.size())
                    continue;
                point = toGrid * mVertices[index];
            } else {
                if (index >= mWorldVertices.size())
                    continue;
                point = mWorldVertices[index];
            }
            // The first in-range vertex seeds the bounds and the rest widen them; the height kept
            // is the lowest y seen.
            if (first) {
                mGridMin = KaVector2f32(point.x, point.z);
                mGridMax = mGridMin;
                mGridHeight = point.y;
                first = false;
                continue;
            }
            mGridMin.x = KaMin(mGridMin.x, point.x);
            mGridMin.y = KaMin(mGridMin.y, point.z);
            mGridMax.x = KaMax(mGridMax.x, point.x);
            mGridMax.y = KaMax(mGridMax.y, point.z);
            mGridHeight = KaMin(mGridHeight, point.y);
        }
    }

    if (!mGridMatrixMode) {
        // Outside grid-matrix mode the cell size is fixed: 2 by 2 for a zone whose name contains
        // "19000", 5 by 5 otherwise.
        mCellSize = name().contains("19000", 0, nullptr) ? KaVector2f32(2.0f, 2.0f) : KaVector2f32(5.0f, 5.0f);
    } else if (mCellSizeOverride.x != 0.0f) {
        mCellSize = mCellSizeOverride;
    } else {
        // Without an override, the shorter side is cut into 20, so a 40 by 100 floor gets cells of
        // 2 by 2.
        const float side = KaMin(mGridMax.x - mGridMin.x, mGridMax.y - mGridMin.y) / 20.0f;
        mCellSize = KaVector2f32(side, side);
    }
    // A flat floor (or a bad override) would give cells of no size.
    if (!(mCellSize.x >= kMinimumCellSize) || !finite(mCellSize.x))
        mCellSize.x = kMinimumCellSize;
    if (!(mCellSize.y >= kMinimumCellSize) || !finite(mCellSize.y))
        mCellSize.y = kMinimumCellSize;
    // A floor wider than the largest grid gets larger cells, so that the
    // grid still covers all of it.
    const float extents[2] = { mGridMax.x - mGridMin.x, mGridMax.y - mGridMin.y };
    float* cells[2] = { &mCellSize.x, &mCellSize.y };
    for (int axis = 0; axis < 2; ++axis) {
        if (!finite(extents[axis]))
            continue;
        // Each attempt sets the cell to the extent over the limit, stretched by a further 1e-5, so
        // the ratio falls just under the limit. If the limit were 200, an extent of 1000 would
        // give 5.00005 and about 199.998 cells. The retries cover rounding that leaves the ratio
        // at or above the limit.
        for (int attempt = 0; attempt < 4 && extents[axis] / *cells[axis] >= float(kMaxCellsPerSide); ++attempt)
            *cells[axis] = extents[axis] / float(kMaxCellsPerSide) * (1.0f + 1e-5f * float(attempt + 1));
    }
    // Cached here alongside the bounds, taken from the world transform as it stands at this
    // moment.
    mInverseWorldMatrix = worldTransformationMatrix().getInverseMatrix();
}

KaVector2s32 KaFreeMoveZone::AStarResolution() const
{
    // Each axis gets the whole cells that fit its extent plus one, so the last cell covers the far
    // edge. An extent of 12 with cells of 5 gives 2.4, hence 3 cells spanning 15.
    const float along[2] = { (mGridMax.x - mGridMin.x) / mCellSize.x, (mGridMax.y - mGridMin.y) / mCellSize.y };
    int counts[2];
    for (int axis = 0; axis < 2; ++axis) {
        // A NaN extent gives 0 cells and a negative one gives 1; a 0 on either axis makes the
        // whole grid empty.
        if (!(along[axis] >= 0.0f) || !finite(along[axis]))
            counts[axis] = along[axis] < 0.0f ? 1 : 0;
        else if (along[axis] >= float(kMaxCellsPerSide))
            counts[axis] = kMaxCellsPerSide;
        else
            counts[axis] = static_cast<int>(along[axis]) + 1;
        if (counts[axis] > kMaxCellsPerSide)
            counts[axis] = kMaxCellsPerSide;
    }
    if (counts[0] == 0 || counts[1] == 0)
        return KaVector2s32(0, 0);
    return KaVector2s32(counts[0], counts[1]);
}

// The corners come in the order low x and low z, high x, high z, then both high; this is not a
// winding order.
void KaFreeMoveZone::cellCorners(int x, int z, KaVector2f32* corners) const
{
    const float x0 = static_cast<float>(x) * mCellSize.x + mGridMin.x;
    const float x1 = x0 + mCellSize.x;
    const float z0 = static_cast<float>(z) * mCellSize.y + mGridMin.y;
    const float z1 = z0 + mCellSize.y;
    corners[0] = KaVector2f32(x0, z0);
    corners[1] = KaVector2f32(x1, z0);
    corners[2] = KaVector2f32(x0, z1);
    corners[3] = KaVector2f32(x1, z1);
}


void KaFreeMoveZone::thisZoneBlockers(KaArray<BlockerSegment>& segments) const
{
    // Empty when no blocker list is set; otherwise the shared list is filtered to the blockers
    // naming this zone.
    segments.clear();
    if (!mBlockers)
        return;
    const KaString zoneName = const_cast<KaFreeMoveZone*>(this)->name();
    for (unsigned long i = 0; i < mBlockers->size(); ++i) {
        const KaBlocker& blocker = (*mBlockers)[i];
        if (blocker.zoneName == zoneName)
            segments.pushBack(BlockerSegment { blocker.first, blocker.second });
    }
}


int KaFreeMoveZone::hasBlockerIntersection(const KaVector2s32& cell)
{
    KaArray<BlockerSegment> segments;
    thisZoneBlockers(segments);
    KaVector2f32 c[4];
    cellCorners(cell.x, cell.y, c);
    const std::vector<PreparedBlocker> prepared = prepareAll(segments);
    // Returns blockerFlag's value for this one cell, the same value buildAStar reads: 1 blocks the
    // cell, and 2 makes a floor cell a border cell.
    return blockerFlag(c, prepared.data(), prepared.size());
}

bool KaFreeMoveZone::hasCellBorderIntersection(const KaVector2s32& cell)
{
    // Refreshes the borders on each call; mBorders holds pairs of pick indices, and each pair is
    // one border segment.
    updateBorders();
    KaVector2f32 c[4];
    cellCorners(cell.x, cell.y, c);
    for (unsigned long i = 0; i + 1 < mBorders.size(); i += 2)
        if (cellCrosses(c, floorPoint(mBorders[i]), floorPoint(mBorders[i + 1])))
            return true;
    return false;
}


// Marks the cells a border crosses. Only the cells along each border are
// tested: the same answer as testing every border in every cell.
void KaFreeMoveZone::markBorderCells(KaArray<unsigned char>& borderCells)
{
    const KaVector2s32 size = mGraph->size();
    unsigned char* marks = borderCells.data();
    for (unsigned long i = 0; i + 1 < mBorders.size(); i += 2) {
        const KaVector2f32 a = floorPoint(mBorders[i]);
        const KaVector2f32 b = floorPoint(mBorders[i + 1]);
        // Candidate cells come from the walk along the segment, and the exact cellCrosses test
        // then decides. Cells already marked are skipped.
        forCellsAlong(a, b, mGridMin, mCellSize, size, 0.0f, [&](int x, int z) {
            unsigned char& cell = marks[static_cast<unsigned long>(z) * size.x + x];
            if (cell)
                return;
            KaVector2f32 c[4];
            cellCorners(x, z, c);
            if (cellCrosses(c, a, b))
                cell = 1;
        });
    }
}

// Marks the cells whose centre finds floor: the vertical ray through the
// centre (or, in the grid-matrix frame, the 2D point) against each triangle,
// tried only for the cells of each row around the triangle's span in that
// row, so that a long thin triangle costs its length, not its bounding box.
void KaFreeMoveZone::markFloorCells(KaArray<unsigned char>& floorCells)
{
    const KaVector2s32 size = mGraph->size();
    const unsigned long triangles = mPickIndices.size() / 3;
    const KaMatrix4x4 toGrid = mGridMatrix.getInverseMatrix();
    unsigned char* marks = floorCells.data();
    for (unsigned long t = 0; t < triangles; ++t) {
        KaVector3f32 world[3];
        KaVector2f32 grid[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const unsigned int index = mPickIndices[3 * t + k];
            if (mGridMatrixMode) {
                valid = valid && index < mVertices.size();
                if (valid) {
                    world[k] = mVertices[index];
                    grid[k] = xz(toGrid * world[k]);
                }
            } else {
                valid = valid && index < mWorldVertices.size();
                if (valid) {
                    world[k] = mWorldVertices[index];
                    grid[k] = xz(world[k]);
                }
            }
        }
        if (!valid || !finite(grid[0]) || !finite(grid[1]) || !finite(grid[2]))
            continue;
        const float minZ = KaMin(grid[0].y, KaMin(grid[1].y, grid[2].y));
        const float maxZ = KaMax(grid[0].y, KaMax(grid[1].y, grid[2].y));
        // One extra row on each side of the triangle's z range, clamped to the grid, makes sure no
        // row whose centre lies in that range is missed.
        const int z0 = clampIndex((minZ - mGridMin.y) / mCellSize.y - 1.0f, size.y);
        const int z1 = clampIndex((maxZ - mGridMin.y) / mCellSize.y + 1.0f, size.y);
        // A triangle seen edge-on from above has a span but no inside.
        const bool edgeOn = !(std::fabs(cross2D(grid[1] - grid[0], grid[2] - grid[0])) > 0.0f);
        // A zero or NaN projected area also counts as edge-on, so such a triangle never takes the
        // shortcut below.
        for (int z = z0; z <= z1; ++z) {
            const float cz = static_cast<float>(z) * mCellSize.y + mGridMin.y + 0.5f * mCellSize.y;
            // The triangle's span along the row's centre line.
            float fromX = kLargestFloat, toX = -kLargestFloat;
            for (int k = 0; k < 3; ++k) {
                const KaVector2f32& p = grid[k];
                const KaVector2f32& q = grid[(k + 1) % 3];
                // Only edges that reach the row's centre line count; an edge lying along that line
                // adds both of its ends.
                if (cz < KaMin(p.y, q.y) || cz > KaMax(p.y, q.y))
                    continue;
                if (p.y == q.y) {
                    fromX = KaMin(fromX, KaMin(p.x, q.x));
                    toX = KaMax(toX, KaMax(p.x, q.x));
                    continue;
                }
                // This is where the edge meets the line: from (0, 0) to (4, 2), at cz 1 it gives x
                // 2.
                const float x = p.x + (cz - p.y) / (q.y - p.y) * (q.x - p.x);
                fromX = KaMin(fromX, x);
                toX = KaMax(toX, x);
            }
            if (fromX > toX)
                continue;
            // These are the cells whose centre may lie in the span, with one spare cell on the low
            // side. A cell's centre x is (x + 0.5) times the cell size plus the minimum.
            const int x0 = clampIndex((fromX - mGridMin.x) / mCellSize.x - 1.5f, size.x);
            const int x1 = clampIndex((toX - mGridMin.x) / mCellSize.x + 0.5f, size.x);
            // Centres well inside the span need no test; those near its ends
            // get the exact one, so that a centre on an edge is decided as
            // the ray decides it.
            const float margin = 1e-3f * mCellSize.x + 1e-4f * (std::fabs(fromX) + std::fabs(toX));
            for (int x = x0; x <= x1; ++x) {
                unsigned char& cell = marks[static_cast<unsigned long>(z) * size.x + x];
                if (cell)
                    continue;
                const float cx = static_cast<float>(x) * mCellSize.x + mGridMin.x + 0.5f * mCellSize.x;
                if (!edgeOn && cx > fromX + margin && cx < toX - margin) {
                    cell = 1;
                    continue;
                }
                // In grid-matrix mode, the centre is mapped back through mGridMatrix and tested in
                // xz against the triangle's untransformed vertices.
                if (mGridMatrixMode) {
                    const KaVector2f32 p = xz(mGridMatrix * KaVector3f32(cx, 0.0f, cz));
                    if (insideTriangle2D(p, xz(world[0]), xz(world[1]), xz(world[2])))
                        cell = 1;
                    continue;
                }
                KaVector3f32 hit;
                float distance = 0.0f;
                // A ray is cast from far above straight down, then from the same origin straight
                // up, so a hit from either side of the triangle marks the cell.
                const KaVector3f32 origin(cx, 1000000.0f, cz);
                if ((KaRayIntersection::intersect(
                         origin, KaVector3f32(0.0f, -1.0f, 0.0f), world[0], world[1], world[2], hit, distance)
                            == 1
                        && distance >= 0.0f && distance < kLargestFloat)
                    || (KaRayIntersection::intersect(
                            origin, KaVector3f32(0.0f, 1.0f, 0.0f), world[0], world[1], world[2], hit, distance)
                            == 1
                        && distance >= 0.0f && distance < kLargestFloat))
                    cell = 1;
            }
        }
    }
}

void KaFreeMoveZone::buildAStar()
{
    preUpdateGrid();
    const KaVector2s32 size = AStarResolution();
    mGraph->setSize(size);
    emptyKeepingStorage(mRegions);
    emptyKeepingStorage(mOnFloor);
    mSteps.clear();
    // An empty grid leaves the flags, floor marks, regions and steps all empty, and the later
    // passes do not run.
    if (size.x == 0 || size.y == 0)
        return;
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    // The border marks go straight into the (cleared) flags and the floor
    // marks into the zone's own per-cell floor test: the flags are then
    // worked out in place, each cell read before it is written.
    markBorderCells(mGraph->flags());
    mOnFloor.resize(cells);
    std::memset(mOnFloor.data(), 0, cells);
    markFloorCells(mOnFloor);
    KaArray<BlockerSegment> segments;
    thisZoneBlockers(segments);
    const std::vector<PreparedBlocker> blockers = prepareAll(segments);

    unsigned char* flags = mGraph->flags().data();
    const unsigned char* floor = mOnFloor.constData();
    // Without blockers, a border cell becomes 2; otherwise floor gives 0 and no floor gives 1.
    if (blockers.empty()) {
        for (unsigned long index = 0; index < cells; ++index)
            flags[index] = flags[index] ? 2 : (floor[index] ? 0 : 1);
    } else {
        for (int z = 0; z < size.y; ++z) {
            for (int x = 0; x < size.x; ++x) {
                const unsigned long index = static_cast<unsigned long>(z) * size.x + x;
                KaVector2f32 c[4];
                cellCorners(x, z, c);
                const int b = blockerFlag(c, blockers.data(), blockers.size());
                // A blocker result of 1 overrides everything. After that, border cells stay 2 and
                // cells without floor become 1. A blocker result of 2 turns a floor cell into a
                // border cell.
                if (b == 1)
                    flags[index] = 1;
                else if (flags[index])
                    flags[index] = 2;
                else if (!floor[index])
                    flags[index] = 1;
                else
                    flags[index] = b == 2 ? 2 : 0;
            }
        }
    }
    // These passes run only once the flags and floor marks are final.
    indexWalls();
    markWalkPoints();
    markSteps();
    dropStuckWalkPoints();
    labelRegions();
}

void KaFreeMoveZone::resetSolver()
{
    // The walks themselves are searched by mSearch over the step masks;
    // the solver stays for callers of the graph interface.
    const KaVector2s32 size = mGraph->size();
    // Both solvers drop their state, and mSearch is resized to the new grid.
    mPather->Reset();
    mSearch.reset(size.x, size.y);
}
