/*
 * Presents the zone's cell grid to micropather as a graph. A state is a cell's row-major index (z
 * times width plus x), carried in a void pointer. One flag byte per cell marks it blocked (1), a
 * border cell (2) or free (0). setSize clears and sizes the flags before the zone fills them.
 * AdjacentCost then offers up to eight neighbours: once the owner's per-cell step masks match the
 * cell count it uses them, and before that it uses the flags and floor marks.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/KaStd.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// The grid as the path search's graph.

using namespace KaFreeMoveZoneShared;

namespace {

// The index rides in the pointer's bits, and fromState gives back the same long.
void* toState(long index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }

long fromState(void* state) { return static_cast<long>(reinterpret_cast<intptr_t>(state)); }

} // namespace

KaFreeMoveZone::KaFreeMoveZoneGraph::KaFreeMoveZoneGraph(KaFreeMoveZone* owner)
    : mSize(0, 0)
    , mBorderCost(kDefaultBorderCost)
    , mOwner(owner)
{
}

KaFreeMoveZone::KaFreeMoveZoneGraph::~KaFreeMoveZoneGraph() = default;

void KaFreeMoveZone::KaFreeMoveZoneGraph::setSize(const KaVector2s32& size)
{
    // Negative sides become 0, so a size of (-3, 4) gives no cells; every new cell starts at flag
    // 0.
    emptyKeepingStorage(mFlags);
    mSize = KaVector2s32(size.x > 0 ? size.x : 0, size.y > 0 ? size.y : 0);
    mFlags.resize(static_cast<unsigned long>(mSize.x) * static_cast<unsigned long>(mSize.y));
    if (mFlags.size() != 0)
        std::memset(mFlags.data(), 0, mFlags.size());
}

unsigned char KaFreeMoveZone::KaFreeMoveZoneGraph::flag(const KaVector2s32& cell) const
{
    // Cells off the grid read as blocked, and setFlag ignores them.
    if (cell.x < 0 || cell.y < 0 || cell.x >= mSize.x || cell.y >= mSize.y)
        return 1;
    return mFlags[static_cast<unsigned long>(cell.y) * static_cast<unsigned long>(mSize.x)
        + static_cast<unsigned long>(cell.x)];
}

void KaFreeMoveZone::KaFreeMoveZoneGraph::setFlag(const KaVector2s32& cell, unsigned char value)
{
    if (cell.x < 0 || cell.y < 0 || cell.x >= mSize.x || cell.y >= mSize.y)
        return;
    mFlags[static_cast<unsigned long>(cell.y) * static_cast<unsigned long>(mSize.x)
        + static_cast<unsigned long>(cell.x)]
        = value;
}

// The estimate is the larger of the two axis gaps, in cells, since a diagonal move counts as one
// step. On a width of 5, index 7 is (2, 1) and index 20 is (0, 4), so the estimate is 3.
float KaFreeMoveZone::KaFreeMoveZoneGraph::LeastCostEstimate(void* stateStart, void* stateEnd)
{
    if (mSize.x <= 0)
        return 0.0f;
    const long start = fromState(stateStart);
    const long end = fromState(stateEnd);
    const long dx = start % mSize.x - end % mSize.x;
    const long dz = start / mSize.x - end / mSize.x;
    const long adx = dx < 0 ? -dx : dx;
    const long adz = dz < 0 ? -dz : dz;
    return static_cast<float>(adx > adz ? adx : adz);
}

float KaFreeMoveZone::KaFreeMoveZoneGraph::searchBorderCost() const
{
    return KaGridSearch::searchedBorderCost(mBorderCost);
}

void KaFreeMoveZone::KaFreeMoveZoneGraph::AdjacentCost(void* state, std::vector<micropather::StateCost>* adjacent)
{
    if (mSize.x <= 0 || mSize.y <= 0)
        return;
    const long index = fromState(state);
    const unsigned long cells = mFlags.size();
    if (index < 0 || static_cast<unsigned long>(index) >= cells)
        return;
    const int x = static_cast<int>(index % mSize.x);
    const int z = static_cast<int>(index / mSize.x);
    const unsigned char* flags = mFlags.constData();
    // Once the cell data is made, the steps are those whose line stays on
    // the floor; before, every unblocked neighbour whose centre is on it.
    const unsigned char* steps = mOwner->mSteps.size() == cells ? mOwner->mSteps.data() : nullptr;
    const unsigned char* onFloor = mOwner->mOnFloor.size() == cells ? mOwner->mOnFloor.constData() : nullptr;
    const float borderCost = searchBorderCost();
    for (int k = 0; k < 8; ++k) {
        const int nx = x + KaGridSearch::kSteps[k][0];
        const int nz = z + KaGridSearch::kSteps[k][1];
        if (nx < 0 || nz < 0 || nx >= mSize.x || nz >= mSize.y)
            continue;
        const unsigned long next
            = static_cast<unsigned long>(nz) * static_cast<unsigned long>(mSize.x) + static_cast<unsigned long>(nx);
        const unsigned char f = flags[next];
        if (steps) {
            // Bit k of the cell's own mask allows the move kSteps[k]; the flags are not checked on
            // this branch.
            if (!(steps[index] & (1u << k)))
                continue;
        } else if (f == 1 || (f == 2 && onFloor && !onFloor[next])) {
            continue;
        }
        micropather::StateCost cost;
        cost.state = toState(static_cast<long>(nz) * mSize.x + nx);
        // Straight and diagonal steps both cost 1; entering a border cell costs the searched
        // border cost instead.
        cost.cost = f == 2 ? borderCost : 1.0f;
        adjacent->push_back(cost);
    }
}

// Prints the state as (x, z), or nothing when the grid has no width.
void KaFreeMoveZone::KaFreeMoveZoneGraph::PrintStateInfo(void* state)
{
    if (mSize.x <= 0)
        return;
    const long index = fromState(state);
    KaPrintf("(%d, %d)", static_cast<int>(index % mSize.x), static_cast<int>(index / mSize.x));
}
