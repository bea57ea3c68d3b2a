/*
 * Maps points between world space, the grid plane and cell coordinates, and derives the grid's
 * rotation from the zone's border edges. In matrix mode a point leaves world space through
 * mInverseWorldMatrix and then the grid rotation through the inverse of mGridMatrix; otherwise its
 * world x and z are used directly. Cells are numbered row by row over the size held by mGraph, and
 * walkable builds the per-cell walk data lazily through ensureCellData before any lookup.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/maths/KaQuaternion.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// Cells and the plane of the grid: from points to cells and back, the
// grid matrix.

using namespace KaFreeMoveZoneShared;

namespace {

// A cell coordinate from a position in cells, truncated toward zero as the
// grid has always done; a value no int can hold gives -1 (off the grid).
int32_t truncateToCell(float cells)
{
    // The negated range test also fails for NaN, which gives -1; truncation means 3.7 gives 3 and
    // -0.5 gives 0, not -1.
    if (!(cells > -2147483520.0f && cells < 2147483520.0f))
        return -1;
    return static_cast<int32_t>(cells);
}

} // namespace

bool KaFreeMoveZone::walkable(const KaVector2s32& cell)
{
    const KaVector2s32 size = mGraph->size();
    if (cell.x < 0 || cell.y < 0 || cell.x >= size.x || cell.y >= size.y)
        return false;
    ensureCellData();
    // Row-major: in a 10 by 5 grid, cell (3, 2) reads index 2 * 10 + 3 = 23.
    return walkableIndex(static_cast<unsigned long>(cell.y) * size.x + cell.x);
}

// Three stages, each redone only when its array's length differs from the cell count; each rebuild
// empties the arrays of the later stages, so floor, then steps, then regions always come in that
// order.
void KaFreeMoveZone::ensureCellData()
{
    const KaVector2s32 size = mGraph->size();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    if (mOnFloor.size() != cells) {
        // A grid kept from a stored block: its floor test is redone from
        // the (checked) stored floor.
        updateBorders();
        emptyKeepingStorage(mOnFloor);
        mOnFloor.resize(cells);
        if (cells != 0) {
            std::memset(mOnFloor.data(), 0, cells);
            markFloorCells(mOnFloor);
        }
        // Clearing mSteps makes the step stage below rerun on the new floor.
        mSteps.clear();
        emptyKeepingStorage(mRegions);
    }
    if (mSteps.size() != cells) {
        indexWalls();
        markWalkPoints();
        markSteps();
        dropStuckWalkPoints();
        emptyKeepingStorage(mRegions);
    }
    if (mRegions.size() != cells)
        labelRegions();
}

KaVector2f32 KaFreeMoveZone::toGridPlane(const KaVector3f32& point) const
{
    if (!mGridMatrixMode)
        return xz(point);
    return xz(mGridMatrix.getInverseMatrix() * (mInverseWorldMatrix * point));
}

KaVector3f32 KaFreeMoveZone::fromGridPlane(const KaVector2f32& point, const KaVector3f32& like) const
{
    if (!mGridMatrixMode)
        return KaVector3f32(point.x, like.y, point.y);
    // The height of like, in grid space, is kept and only its x and z are replaced.
    KaVector3f32 inGrid = mGridMatrix.getInverseMatrix() * (mInverseWorldMatrix * like);
    inGrid.x = point.x;
    inGrid.z = point.y;
    return const_cast<KaFreeMoveZone*>(this)->worldTransformationMatrix() * (mGridMatrix * inGrid);
}

KaVector2f32 KaFreeMoveZone::cellCentre(long index) const
{
    const long width = mGraph->size().x;
    // For width 4, index 6 is column 6 % 4 = 2, row 6 / 4 = 1, and the result is the middle of
    // that cell.
    return KaVector2f32(static_cast<float>(index % width) * mCellSize.x + mGridMin.x + 0.5f * mCellSize.x,
        static_cast<float>(index / width) * mCellSize.y + mGridMin.y + 0.5f * mCellSize.y);
}

long KaFreeMoveZone::cellIndexOf(const KaVector2f32& point) const
{
    const KaVector2s32 size = mGraph->size();
    // Uses floor, so a point just before mGridMin gives -1, unlike the truncation in
    // projectOnAStarGrid.
    const float fx = std::floor((point.x - mGridMin.x) / mCellSize.x);
    const float fz = std::floor((point.y - mGridMin.y) / mCellSize.y);
    if (!(fx >= 0.0f && fz >= 0.0f && fx < static_cast<float>(size.x) && fz < static_cast<float>(size.y)))
        return -1;
    return static_cast<long>(fz) * size.x + static_cast<long>(fx);
}

void KaFreeMoveZone::calcGridMatrix()
{
    float angle = 0.0f;
    float total = 0.0f;
    // A length-weighted mean of the border edge directions in the xz plane; pairs with
    // out-of-range indices are skipped, and with no usable edge the matrix stays the identity. An
    // edge of length 2 at 0.2 rad sets angle to 0.2, and a second of length 2 at 0.4 rad gives
    // (0.8 + 0.4) / 4 = 0.3.
    for (unsigned long i = 0; i + 1 < mBorders.size(); i += 2) {
        KaVector3f32 a, b;
        if (mBorders[i] >= mPickIndices.size() || mBorders[i + 1] >= mPickIndices.size())
            continue;
        const unsigned int ia = mPickIndices[mBorders[i]];
        const unsigned int ib = mPickIndices[mBorders[i + 1]];
        if (ia >= mVertices.size() || ib >= mVertices.size())
            continue;
        const KaVector3f32 d = mVertices[ib] - mVertices[ia];
        float alpha = normalizeAngle(std::atan2(d.z, d.x));
        const float length = std::sqrt(d.x * d.x + d.z * d.z);
        // A direction over a quarter turn ahead of the mean is pulled back by half pi; one over a
        // quarter turn behind shifts the mean instead.
        if (alpha - angle > kQuarterPi)
            alpha -= kHalfPi;
        else if (alpha - angle < -kQuarterPi)
            angle -= kHalfPi;
        if (total + length > 0.0f)
            angle = normalizeAngle((alpha * length + angle * total) / (total + length));
        total += length;
    }
    mGridMatrix.setIdentity();
    mGridMatrix.rotate(KaQuaternion::fromAxisAndAngle(KaVector3f32(0.0f, 1.0f, 0.0f), angle));
}

KaVector2s32 KaFreeMoveZone::projectOnAStarGrid(const KaVector3f32& point)
{
    KaVector3f32 p = point;
    if (mGridMatrixMode)
        p = mGridMatrix.getInverseMatrix() * (mInverseWorldMatrix * point);
    return KaVector2s32(
        truncateToCell((p.x - mGridMin.x) / mCellSize.x), truncateToCell((p.z - mGridMin.y) / mCellSize.y));
}

KaVector3f32 KaFreeMoveZone::transformAStarGridInWorldSpace(const KaVector2s32& cell)
{
    const KaVector3f32 centre(static_cast<float>(cell.x) * mCellSize.x + mGridMin.x + 0.5f * mCellSize.x, mGridHeight,
        static_cast<float>(cell.y) * mCellSize.y + mGridMin.y + 0.5f * mCellSize.y);
    if (!mGridMatrixMode)
        return centre;
    return worldTransformationMatrix() * (mGridMatrix * centre);
}
