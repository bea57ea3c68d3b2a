#include "engine/scene/KaFreeMoveZone.h"

#include <algorithm>
#include <vector>

#include "engine/scene/KaFreeMoveZoneShared.h"

// The regions of cells that reach each other.

using namespace KaFreeMoveZoneShared;

// Cells that reach each other by steps share a label: a flood from each
// unlabelled walkable cell, in cell order, takes every unlabelled cell its
// steps reach. The flood keeps only its front, in a ring that grows when it
// fills, where a queue of every cell would take as much memory as the labels.
void KaFreeMoveZone::labelRegions()
{
    const KaVector2s32 size = mGraph->size();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    emptyKeepingStorage(mRegions);
    mRegions.resize(cells);
    if (cells == 0)
        return;
    int* regions = mRegions.data();
    std::fill(regions, regions + cells, -1);
    if (mSteps.size() != cells)
        return;
    const unsigned char* steps = mSteps.data();
    long offsets[8];
    for (int k = 0; k < 8; ++k)
        offsets[k] = static_cast<long>(KaGridSearch::kSteps[k][1]) * size.x + KaGridSearch::kSteps[k][0];
    std::vector<unsigned int> ring(4096);
    unsigned long wrap = ring.size() - 1;
    int label = 0;
    // Walkable: not blocked, and, for a border cell whose centre is off the
    // floor, one of the walk cells (met in order).
    const unsigned char* flags = mGraph->flags().constData();
    const unsigned char* floor = mOnFloor.size() == cells ? mOnFloor.constData() : nullptr;
    size_t walkCursor = 0;
    for (unsigned long seed = 0; seed < cells; ++seed) {
        if (regions[seed] != -1 || flags[seed] == 1)
            continue;
        if (flags[seed] == 2 && floor && !floor[seed]) {
            while (walkCursor < mWalkCells.size() && mWalkCells[walkCursor] < seed)
                ++walkCursor;
            if (walkCursor == mWalkCells.size() || mWalkCells[walkCursor] != seed)
                continue;
        }
        unsigned long head = 0;
        unsigned long count = 1;
        ring[0] = static_cast<unsigned int>(seed);
        regions[seed] = label;
        while (count != 0) {
            const unsigned int index = ring[head];
            head = (head + 1) & wrap;
            --count;
            const unsigned int step = steps[index];
            for (int k = 0; k < 8; ++k) {
                if (!(step & (1u << k)))
                    continue;
                // A step never leaves the grid, so the offset is the cell.
                const unsigned long next = static_cast<unsigned long>(static_cast<long>(index) + offsets[k]);
                if (regions[next] != -1)
                    continue;
                regions[next] = label;
                if (count == ring.size()) {
                    // Full: the front is laid out again from the start of
                    // a ring twice the size.
                    std::rotate(ring.begin(), ring.begin() + static_cast<long>(head), ring.end());
                    head = 0;
                    ring.resize(ring.size() * 2);
                    wrap = ring.size() - 1;
                }
                ring[(head + count) & wrap] = static_cast<unsigned int>(next);
                ++count;
            }
        }
        ++label;
    }
}


int KaFreeMoveZone::region(const KaVector2s32& cell)
{
    const KaVector2s32 size = mGraph->size();
    if (cell.x < 0 || cell.y < 0 || cell.x >= size.x || cell.y >= size.y)
        return -1;
    ensureCellData();
    return mRegions[static_cast<unsigned long>(cell.y) * size.x + cell.x];
}
