#ifndef KA_GRID_SEARCH_H
#define KA_GRID_SEARCH_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// A* over a dense grid of width x depth cells with eight neighbours. The
// caller gives, per cell, a mask of the steps that may be taken from it (bit
// k for the k-th of kSteps) and a flag: entering a cell of flag 2 costs the
// border cost (counted in quarters, at most kMostBorderCost), any other cell
// 1, diagonals as much as straight steps. A caller may also forbid some
// steps for one search (the steps through a standing character).
//
// Costs in quarters are whole numbers and a step changes the estimate by
// at most one cell, so the open set is a ring of buckets, one per quarter up
// to the dearest step: taking the cheapest cell and adding one cost the same
// whatever the size of the search. The per-cell records are kept between
// searches and the cells of the current search told from stale ones by a
// stamp, so that a search touches only the cells it visits; they are taken
// zeroed from the system, whose pages cost nothing until a search first
// visits them, so that even the first search on a grid of millions of cells
// costs what it visits. A page's first visit is a page fault, dear on a
// virtual machine: the records a search gives up with its grid are kept
// for the next grid's search, their stamps carried on so that none of
// them reads as seen (the open set's buckets too, as large as a search
// grew them), and a large block is asked for in huge pages.
class KaGridSearch {
public:
    // The eight steps in the order the masks use: (-1, 0), (-1, +1), (0, +1),
    // (+1, +1), (+1, 0), (+1, -1), (0, -1), (-1, -1).
    static const int kSteps[8][2];
    // The dearest border step the search counts, in steps: a walk that
    // avoids one border cell by a detour of thousands of cells is as good
    // as lost, and the buckets stay few.
    static constexpr float kMostBorderCost = 4096.0f;

    // Steps forbidden for one search. The search asks only about the steps
    // that start or end in a cell for which near() is true.
    class StepFilter {
    public:
        virtual ~StepFilter() = default;
        virtual bool near(int cell) const = 0;
        virtual bool allowed(int from, int to) const = 0;
    };

    KaGridSearch();
    ~KaGridSearch();
    KaGridSearch(const KaGridSearch&) = delete;
    KaGridSearch& operator=(const KaGridSearch&) = delete;

    // Forgets everything; the next search sizes the records anew.
    void reset(int width, int depth);

    // The border cost as the search counts it: in [1, kMostBorderCost], to
    // the nearest quarter.
    static float searchedBorderCost(float borderCost);

    // The cells from start to goal inclusive (cell index z * width + x).
    // False, with the path empty, when the goal cannot be reached.
    bool search(int start, int goal, const unsigned char* steps, const unsigned char* flags, float borderCost,
        std::vector<int>& path, const StepFilter* filter = nullptr);
    // The cheapest walk from any of the starts to any of the goals, which
    // lie within a few cells of the first goal; the path runs from the start
    // it took to the goal it reached. The walk is in cell `in` (-1 for
    // none): a start other than it costs what entering it costs.
    bool search(const std::vector<int>& starts, const std::vector<int>& goals, const unsigned char* steps,
        const unsigned char* flags, float borderCost, std::vector<int>& path, int in,
        const StepFilter* filter = nullptr);

    // Cells expanded by the last search.
    std::size_t lastExpansions() const { return mExpansions; }
    // The cost of the last walk found, in quarters of a step.
    std::int64_t lastCost() const { return mLastCost; }

private:
    // Eight bytes a cell: the way back is found from the costs, not kept.
    struct Record {
        std::uint32_t seen;
        std::int32_t fromStart;
    };

    // Sizes the records for `cells`; false when there is no memory.
    bool takeRecords(std::size_t cells);
    // Hands the records to the next search that needs as many or fewer.
    void giveRecordsBack();

    void tracePath(int goal, const std::vector<int>& starts, int in, const unsigned char* steps,
        const unsigned char* flags, int border, std::uint32_t seenClosed, const StepFilter* filter,
        std::vector<int>& path) const;

    int mWidth;
    int mDepth;
    std::uint32_t mStamp;
    Record* mRecords;
    std::size_t mRecordCount;
    std::size_t mRecordCapacity;
    std::vector<std::vector<int>> mBuckets;
    std::size_t mExpansions;
    std::int64_t mLastCost;
};

#endif
