#include "engine/scene/KaGridSearch.h"

#include "engine/base/KaResidentPages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

const int KaGridSearch::kSteps[8][2]
    = { { -1, 0 }, { -1, 1 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 } };

namespace {

// Records given up with a grid, waiting for the next one: one block, the
// largest, with the last stamp written into it.
struct SpareRecords {
    std::mutex lock;
    void* block = nullptr;
    std::size_t capacity = 0;
    std::uint32_t stamp = 0;
    // The open set's buckets, grown by a search: a large search fills them
    // with thousands of cells each.
    std::vector<std::vector<int>> buckets;
};

SpareRecords& spareRecords()
{
    // Never destroyed: a zone destroyed at exit may still hand its records
    // back.
    static SpareRecords* spare = new SpareRecords;
    return *spare;
}

// Blocks from this size on are asked for in huge pages: a search spreads
// over rows of thousands of cells, and one fault for 2 MiB is much cheaper
// than 512 for the same memory.
const std::size_t kHugePagesFrom = 4u << 20;

} // namespace

KaGridSearch::KaGridSearch()
    : mWidth(0)
    , mDepth(0)
    , mStamp(0)
    , mRecords(nullptr)
    , mRecordCount(0)
    , mRecordCapacity(0)
    , mExpansions(0)
    , mLastCost(0)
{
}

KaGridSearch::~KaGridSearch()
{
    giveRecordsBack();
}

void KaGridSearch::giveRecordsBack()
{
    if (!mBuckets.empty()) {
        SpareRecords& spare = spareRecords();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (spare.buckets.empty())
            spare.buckets.swap(mBuckets);
    }
    mBuckets.clear();
    mBuckets.shrink_to_fit();
    if (!mRecords)
        return;
    void* freed = mRecords;
    {
        SpareRecords& spare = spareRecords();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (mRecordCapacity > spare.capacity) {
            std::swap(freed, spare.block);
            spare.capacity = mRecordCapacity;
            spare.stamp = mStamp;
        }
    }
    std::free(freed);
    mRecords = nullptr;
    mRecordCount = 0;
    mRecordCapacity = 0;
    mStamp = 0;
}

bool KaGridSearch::takeRecords(std::size_t cells)
{
    if (cells <= mRecordCapacity) {
        // Stale stamps beyond the old count are older than every stamp to
        // come: the cells of a larger grid read as unseen.
        mRecordCount = cells;
        return true;
    }
    giveRecordsBack();
    {
        SpareRecords& spare = spareRecords();
        std::lock_guard<std::mutex> hold(spare.lock);
        if (spare.block && spare.capacity >= cells) {
            mRecords = static_cast<Record*>(spare.block);
            mRecordCapacity = spare.capacity;
            mStamp = spare.stamp;
            spare.block = nullptr;
            spare.capacity = 0;
            spare.stamp = 0;
        }
    }
    if (!mRecords) {
        // Zeroed by the system: a zero stamp is a cell no search has seen,
        // and the pages of cells no search visits are never touched.
        mRecords = static_cast<Record*>(std::calloc(cells, sizeof(Record)));
        if (!mRecords)
            return false;
        if (cells * sizeof(Record) >= kHugePagesFrom)
            KaResidentPages::adviseHugePages(mRecords, cells * sizeof(Record));
        mRecordCapacity = cells;
        mStamp = 0;
    }
    mRecordCount = cells;
    return true;
}

void KaGridSearch::reset(int width, int depth)
{
    mWidth = width > 0 ? width : 0;
    mDepth = depth > 0 ? depth : 0;
    giveRecordsBack();
}

float KaGridSearch::searchedBorderCost(float borderCost)
{
    if (!(borderCost >= 1.0f))
        return 1.0f;
    if (borderCost >= kMostBorderCost)
        return kMostBorderCost;
    return std::floor(borderCost * 4.0f + 0.5f) / 4.0f;
}

namespace {

// Costs stay well within the records' 32 bits.
const std::int64_t kMostCost = 0x3fffffff;

} // namespace

// From the goal back to a start: each cell's predecessor is a closed
// neighbour whose cost plus the step into the cell is the cell's cost, by
// a step the search could take.
void KaGridSearch::tracePath(int goal, const std::vector<int>& starts, int in, const unsigned char* steps,
    const unsigned char* flags, int border, std::uint32_t seenClosed, const StepFilter* filter,
    std::vector<int>& path) const
{
    const Record* records = mRecords;
    int cell = goal;
    path.push_back(cell);
    for (;;) {
        const std::int32_t cost = records[cell].fromStart;
        if (std::find(starts.begin(), starts.end(), cell) != starts.end()
            && cost == (cell == in ? 0 : (flags[cell] == 2 ? border : 4)))
            break;
        const int x = cell % mWidth, z = cell / mWidth;
        const int enter = flags[cell] == 2 ? border : 4;
        int previous = -1;
        for (int k = 0; k < 8 && previous < 0; ++k) {
            const int px = x - kSteps[k][0], pz = z - kSteps[k][1];
            if (px < 0 || pz < 0 || px >= mWidth || pz >= mDepth)
                continue;
            const int p = pz * mWidth + px;
            if (records[p].seen != seenClosed || !(steps[p] & (1u << k)) || records[p].fromStart + enter != cost)
                continue;
            if (filter && (filter->near(p) || filter->near(cell)) && !filter->allowed(p, cell))
                continue;
            previous = p;
        }
        // Every cell but a start was reached from such a neighbour.
        if (previous < 0)
            break;
        cell = previous;
        path.push_back(cell);
    }
    std::reverse(path.begin(), path.end());
}

bool KaGridSearch::search(int start, int goal, const unsigned char* steps, const unsigned char* flags, float borderCost,
    std::vector<int>& path, const StepFilter* filter)
{
    return search(std::vector<int>(1, start), std::vector<int>(1, goal), steps, flags, borderCost, path, start, filter);
}

bool KaGridSearch::search(const std::vector<int>& starts, const std::vector<int>& goals, const unsigned char* steps,
    const unsigned char* flags, float borderCost, std::vector<int>& path, int in, const StepFilter* filter)
{
    path.clear();
    mExpansions = 0;
    mLastCost = 0;
    const long cells = static_cast<long>(mWidth) * mDepth;
    auto offGrid = [&](int cell) { return cell < 0 || cell >= cells; };
    if (starts.empty() || goals.empty() || std::any_of(starts.begin(), starts.end(), offGrid)
        || std::any_of(goals.begin(), goals.end(), offGrid))
        return false;
    if (std::find(starts.begin(), starts.end(), in) != starts.end()
        && std::find(goals.begin(), goals.end(), in) != goals.end()) {
        path.push_back(in);
        return true;
    }
    if (mRecordCount != static_cast<std::size_t>(cells) && !takeRecords(static_cast<std::size_t>(cells)))
        return false;
    Record* records = mRecords;
    // Each search takes two stamps: one for its open cells, one for its
    // closed ones; older stamps are cells of earlier searches, of this grid
    // or of the one the records were kept from.
    if (mStamp >= 0xfffffff0u) {
        for (std::size_t i = 0; i < mRecordCapacity; ++i)
            records[i].seen = 0;
        mStamp = 0;
    }
    mStamp += 2;
    const std::uint32_t seenOpen = mStamp;
    const std::uint32_t seenClosed = mStamp + 1;

    // Costs in quarters of a step.
    const int border = static_cast<int>(searchedBorderCost(borderCost) * 4.0f + 0.5f);
    // A total is never below the key being taken, nor more than the
    // dearest step and one cell of estimate above it (the starts, a few
    // cells apart, lie closer than that): the ring holds that.
    std::size_t ring = 32;
    while (ring < static_cast<std::size_t>(std::max(border, 4) + 40))
        ring *= 2;
    if (mBuckets.empty()) {
        SpareRecords& spare = spareRecords();
        std::lock_guard<std::mutex> hold(spare.lock);
        mBuckets.swap(spare.buckets);
    }
    // Buckets keep what they have grown to: they are emptied below.
    mBuckets.resize(ring);
    const std::size_t wrap = ring - 1;

    // The estimate: the cells to the first goal, less the farthest the
    // other goals lie from it.
    const int goalX = goals[0] % mWidth;
    const int goalZ = goals[0] / mWidth;
    int spread = 0;
    for (int goal : goals)
        spread = std::max(spread, std::max(std::abs(goal % mWidth - goalX), std::abs(goal / mWidth - goalZ)));
    // Every step costs at least 1 and, with one goal, the last one enters it.
    const int lastStep = goals.size() == 1 && flags[goals[0]] == 2 ? border - 4 : 0;
    auto estimate = [&](int x, int z) -> std::int64_t {
        const int dx = std::abs(x - goalX);
        const int dz = std::abs(z - goalZ);
        const int cellsAway = (dx > dz ? dx : dz) - spread;
        return cellsAway <= 0 ? 0 : 4 * static_cast<std::int64_t>(cellsAway) + lastStep;
    };
    auto isGoal = [&](int cell, int x, int z) {
        if (std::abs(x - goalX) > spread || std::abs(z - goalZ) > spread)
            return false;
        return std::find(goals.begin(), goals.end(), cell) != goals.end();
    };

    for (std::vector<int>& bucket : mBuckets)
        bucket.clear();
    std::size_t pending = 0;
    const double perRow = 1.0 / static_cast<double>(mWidth);
    std::int64_t key = -1;
    for (int start : starts) {
        const std::int64_t cost = start == in ? 0 : (flags[start] == 2 ? border : 4);
        if (records[start].seen == seenOpen && records[start].fromStart <= cost)
            continue;
        records[start].seen = seenOpen;
        records[start].fromStart = static_cast<std::int32_t>(cost);
        const std::int64_t total = cost + estimate(start % mWidth, start / mWidth);
        key = key < 0 ? total : std::min(key, total);
        mBuckets[static_cast<std::size_t>(total) & wrap].push_back(start);
        ++pending;
    }
    while (pending != 0) {
        std::vector<int>& bucket = mBuckets[static_cast<std::size_t>(key) & wrap];
        if (bucket.empty()) {
            ++key;
            continue;
        }
        // The last in first: of equal totals the one found last, which is
        // the farthest from the start, so that a search among many equally
        // good walks follows one of them instead of widening them all.
        const int cell = bucket.back();
        bucket.pop_back();
        --pending;
        Record& at = records[cell];
        // The row by a multiplication: exact for any grid this size, and a
        // division per cell is much of what a cell costs.
        const int z = static_cast<int>((static_cast<double>(cell) + 0.5) * perRow);
        const int x = cell - z * mWidth;
        // A cell filed again when a cheaper way was found: the older entry
        // is stale.
        if (at.seen == seenClosed || at.fromStart + estimate(x, z) != key)
            continue;
        at.seen = seenClosed;
        ++mExpansions;
        if (isGoal(cell, x, z)) {
            mLastCost = at.fromStart;
            tracePath(cell, starts, in, steps, flags, border, seenClosed, filter, path);
            return true;
        }
        const unsigned char mask = steps[cell];
        const bool nearHere = filter && filter->near(cell);
        for (int k = 0; k < 8; ++k) {
            if (!(mask & (1u << k)))
                continue;
            const int nx = x + kSteps[k][0];
            const int nz = z + kSteps[k][1];
            if (nx < 0 || nz < 0 || nx >= mWidth || nz >= mDepth)
                continue;
            const int next = nz * mWidth + nx;
            Record& to = records[next];
            if (to.seen == seenClosed)
                continue;
            const std::int64_t cost = at.fromStart + (flags[next] == 2 ? border : 4);
            if ((to.seen == seenOpen && cost >= to.fromStart) || cost > kMostCost)
                continue;
            if (filter && (nearHere || filter->near(next)) && !filter->allowed(cell, next))
                continue;
            to.seen = seenOpen;
            to.fromStart = static_cast<std::int32_t>(cost);
            mBuckets[static_cast<std::size_t>(cost + estimate(nx, nz)) & wrap].push_back(next);
            ++pending;
        }
    }
    return false;
}
