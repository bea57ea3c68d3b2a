#include "engine/scene/KaFreeMoveZone.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/scene/KaFreeMoveZoneShared.h"

// The steps between neighbouring cells.

using namespace KaFreeMoveZoneShared;

// A step is taken only between walkable cells whose centres see each other:
// the line between them touches no wall listed in either cell (a diagonal
// step passes through the shared corner, which both cells hold).
//
// The grid is swept a row at a time over three rows of per-cell marks (open,
// and open with walls near), each row with a closed cell at either end so
// that the steps off the grid fall out with the closed ones. The masks come
// from the marks alone; only a step that starts or ends in a cell with walls
// near gets the line test.
void KaFreeMoveZone::markSteps()
{
    const KaVector2s32 size = mGraph->size();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    if (mWallRowStart.size() != static_cast<unsigned long>(size.y) + 1 || cells == 0) {
        mSteps.assign(cells, 0);
        return;
    }
    // Every cell is written below.
    mSteps.resize(cells);
    const unsigned long width = static_cast<unsigned long>(size.x);
    const unsigned long stride = width + 2;
    std::vector<unsigned char> marks(6 * stride, 0);
    std::vector<unsigned int> starts(3 * (width + 1), 0);
    // open[r] and walled[r] for the rows z - 1, z and z + 1, and where
    // each cell's walls start in that row (cell x holds the entries
    // wallsFrom[r][x] to wallsFrom[r][x + 1] - 1).
    unsigned char* open[3] = { &marks[0], &marks[stride], &marks[2 * stride] };
    unsigned char* walled[3] = { &marks[3 * stride], &marks[4 * stride], &marks[5 * stride] };
    unsigned int* wallsFrom[3] = { &starts[0], &starts[width + 1], &starts[2 * (width + 1)] };
    // Per row also the walk points of its open cells with walls near, and
    // whether each lies off its centre; the walk cells are met in order.
    std::vector<KaVector2f32> pointRows(3 * width);
    std::vector<unsigned char> offRows(3 * width, 0);
    KaVector2f32* points[3] = { &pointRows[0], &pointRows[width], &pointRows[2 * width] };
    unsigned char* off[3] = { &offRows[0], &offRows[width], &offRows[2 * width] };
    const unsigned char* flags = mGraph->flags().constData();
    const unsigned char* floor = mOnFloor.constData();
    size_t walkCursor = 0;
    auto markRow = [&](int z, unsigned char* openRow, unsigned char* walledRow, unsigned int* from,
                       KaVector2f32* pointRow, unsigned char* offRow) {
        if (z < 0 || z >= size.y) {
            std::memset(openRow, 0, stride);
            std::memset(walledRow, 0, stride);
            return;
        }
        const unsigned long start = static_cast<unsigned long>(z) * width;
        unsigned int k = mWallRowStart[static_cast<unsigned long>(z)];
        const unsigned int rowEnd = mWallRowStart[static_cast<unsigned long>(z) + 1];
        unsigned char any = 0;
        for (unsigned long x = 0; x < width; ++x) {
            from[x] = k;
            while (k < rowEnd && mWallCells[k] == start + x)
                ++k;
            const unsigned long index = start + x;
            unsigned char isOpen = flags[index] != 1;
            bool offCentre = false;
            if (isOpen && flags[index] == 2 && !floor[index]) {
                while (walkCursor < mWalkCells.size() && mWalkCells[walkCursor] < index)
                    ++walkCursor;
                offCentre = walkCursor < mWalkCells.size() && mWalkCells[walkCursor] == index;
                isOpen = offCentre;
            }
            openRow[x + 1] = isOpen;
            walledRow[x + 1] = from[x] != k ? isOpen : 0;
            any = static_cast<unsigned char>(any | walledRow[x + 1]);
            if (walledRow[x + 1]) {
                offRow[x] = offCentre;
                pointRow[x] = offCentre ? mWalkPoints[walkCursor] : cellCentre(static_cast<long>(index));
            }
        }
        from[width] = k;
        // The first byte (a closed cell for the steps) marks a row with
        // walls near an open cell.
        walledRow[0] = any;
    };
    auto crossesWallOf = [&](const unsigned int* from, long x, const KaVector2f32& a, const KaVector2f32& b) {
        for (unsigned int k = from[x]; k < from[x + 1]; ++k) {
            const BlockerSegment& wall = mWalls[mWallsOfCells[k]];
            // Both ends clearly on one side of the wall's line: no crossing,
            // without the full test.
            const KaVector2f32 e = wall.second - wall.first;
            const float sideA = cross2D(e, a - wall.first), sideB = cross2D(e, b - wall.first);
            if ((sideA > 0.0f && sideB > 0.0f) || (sideA < 0.0f && sideB < 0.0f))
                continue;
            if (segmentsCross(a, b, wall.first, wall.second))
                return true;
        }
        return false;
    };
    markRow(-1, open[0], walled[0], wallsFrom[0], points[0], off[0]);
    markRow(0, open[1], walled[1], wallsFrom[1], points[1], off[1]);
    long offsets[8];
    for (int k = 0; k < 8; ++k)
        offsets[k] = static_cast<long>(KaGridSearch::kSteps[k][1]) * size.x + KaGridSearch::kSteps[k][0];
    for (int z = 0; z < size.y; ++z) {
        markRow(z + 1, open[2], walled[2], wallsFrom[2], points[2], off[2]);
        const unsigned char* up = open[0] + 1;
        const unsigned char* mid = open[1] + 1;
        const unsigned char* down = open[2] + 1;
        unsigned char* steps = mSteps.data() + static_cast<unsigned long>(z) * width;
        // Bit k for KaGridSearch::kSteps[k]: +1 in z is the row below.
        for (long x = 0; x < static_cast<long>(width); ++x) {
            const unsigned int mask = mid[x - 1] | down[x - 1] << 1 | down[x] << 2 | down[x + 1] << 3
                | mid[x + 1] << 4 | up[x + 1] << 5 | up[x] << 6 | up[x - 1] << 7;
            steps[x] = static_cast<unsigned char>(mask * mid[x]);
        }
        if (walled[0][0] | walled[1][0] | walled[2][0]) {
            const unsigned char* wallUp = walled[0] + 1;
            const unsigned char* wallMid = walled[1] + 1;
            const unsigned char* wallDown = walled[2] + 1;
            for (long x = 0; x < static_cast<long>(width); ++x) {
                if (!steps[x])
                    continue;
                const unsigned int near = wallMid[x] ? 0xffu
                                                     : (wallMid[x - 1] | wallDown[x - 1] << 1 | wallDown[x] << 2
                                                         | wallDown[x + 1] << 3 | wallMid[x + 1] << 4
                                                         | wallUp[x + 1] << 5 | wallUp[x] << 6 | wallUp[x - 1] << 7);
                unsigned int tested = steps[x] & near;
                if (!tested)
                    continue;
                const unsigned long index = static_cast<unsigned long>(z) * width + static_cast<unsigned long>(x);
                unsigned int mask = steps[x];
                for (int k = 0; tested; ++k, tested >>= 1) {
                    if (!(tested & 1u))
                        continue;
                    const int dx = KaGridSearch::kSteps[k][0], dz = KaGridSearch::kSteps[k][1];
                    // A cell without walls near lies on its centre.
                    const bool nextWalled = walled[1 + dz][x + dx + 1] != 0;
                    const KaVector2f32 a = wallMid[x] ? points[1][x] : cellCentre(static_cast<long>(index));
                    const KaVector2f32 b = nextWalled
                        ? points[1 + dz][x + dx]
                        : cellCentre(static_cast<long>(index) + offsets[k]);
                    if (crossesWallOf(wallsFrom[1], x, a, b) || crossesWallOf(wallsFrom[1 + dz], x + dx, a, b)) {
                        mask &= ~(1u << k);
                        continue;
                    }
                    // A diagonal between points off the centres may pass
                    // through either cell beside it.
                    if (dx != 0 && dz != 0 && ((wallMid[x] && off[1][x]) || (nextWalled && off[1 + dz][x + dx]))
                        && (crossesWallOf(wallsFrom[1], x + dx, a, b) || crossesWallOf(wallsFrom[1 + dz], x, a, b)))
                        mask &= ~(1u << k);
                }
                steps[x] = static_cast<unsigned char>(mask);
            }
        }
        std::swap(open[0], open[1]);
        std::swap(open[1], open[2]);
        std::swap(walled[0], walled[1]);
        std::swap(walled[1], walled[2]);
        std::swap(wallsFrom[0], wallsFrom[1]);
        std::swap(wallsFrom[1], wallsFrom[2]);
        std::swap(points[0], points[1]);
        std::swap(points[1], points[2]);
        std::swap(off[0], off[1]);
        std::swap(off[1], off[2]);
    }
}
