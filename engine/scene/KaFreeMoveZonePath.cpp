#include "engine/scene/KaFreeMoveZone.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/maths/KaMaths.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

// Finding a walk: the floor points a walk starts and ends at, the cells
// they see, the search and its curve.

using namespace KaFreeMoveZoneShared;

bool KaFreeMoveZone::lineClear(const KaVector2f32& a, const KaVector2f32& b) const
{
    const float minX = KaMin(a.x, b.x), maxX = KaMax(a.x, b.x);
    const float minZ = KaMin(a.y, b.y), maxZ = KaMax(a.y, b.y);
    for (const BlockerSegment& wall : mWalls) {
        if (KaMax(wall.first.x, wall.second.x) < minX || KaMin(wall.first.x, wall.second.x) > maxX
            || KaMax(wall.first.y, wall.second.y) < minZ || KaMin(wall.first.y, wall.second.y) > maxZ)
            continue;
        if (segmentsCross(a, b, wall.first, wall.second))
            return false;
    }
    return true;
}

bool KaFreeMoveZone::onFloorPlane(const KaVector2f32& point) const
{
    const unsigned long triangles = mPickIndices.size() / 3;
    for (unsigned long t = 0; t < triangles; ++t) {
        const KaVector2f32 a = floorPoint(static_cast<unsigned int>(3 * t));
        const KaVector2f32 b = floorPoint(static_cast<unsigned int>(3 * t + 1));
        const KaVector2f32 c = floorPoint(static_cast<unsigned int>(3 * t + 2));
        if (finite(a) && finite(b) && finite(c) && insideTriangle2D(point, a, b, c))
            return true;
    }
    return false;
}

// The floor point nearest to a point off the floor, a hair inside the
// floor so that the walk to it does not graze the border; false when the
// point is more than a cell from the floor.
bool KaFreeMoveZone::nearestFloorPoint(const KaVector2f32& point, KaVector2f32& nearest, float* distance) const
{
    // The walls of the cell data when it is current; made here otherwise.
    std::vector<BlockerSegment> made;
    std::vector<unsigned int> madeTriangles;
    const KaVector2s32 size = mGraph->size();
    const bool current = size.x > 0 && mSteps.size() == static_cast<unsigned long>(size.x) * size.y;
    if (!current)
        collectWalls(made, &madeTriangles);
    const std::vector<BlockerSegment>& walls = current ? mWalls : made;
    const std::vector<unsigned int>& triangles = current ? mWallTriangles : madeTriangles;
    float best = kLargestFloat;
    long bestWall = -1;
    for (unsigned long w = 0; w < triangles.size(); ++w) {
        KaVector2f32 q;
        const float d = closestOnSegment(point, walls[w].first, walls[w].second, q);
        if (d < best) {
            best = d;
            bestWall = static_cast<long>(w);
            nearest = q;
        }
    }
    const float reach = KaMax(mCellSize.x, mCellSize.y);
    if (bestWall < 0 || !(best <= reach * reach))
        return false;
    if (distance)
        *distance = std::sqrt(best);
    nearest = insideBorder(nearest, triangles[static_cast<unsigned long>(bestWall)]);
    return true;
}

// A point of a border a hair inside the floor: towards the centre of the
// border's own triangle.
KaVector2f32 KaFreeMoveZone::insideBorder(const KaVector2f32& point, unsigned int triangle) const
{
    const KaVector2f32 centre
        = (floorPoint(3 * triangle) + floorPoint(3 * triangle + 1) + floorPoint(3 * triangle + 2)) * (1.0f / 3.0f);
    const KaVector2f32 in = centre - point;
    const float inLength = std::sqrt(in.x * in.x + in.y * in.y);
    if (inLength > 0.0f && finite(inLength))
        return point + in * (KaMin(kFloorInset, 0.5f * inLength) / inLength);
    return point;
}

// A point of the floor lying on its very border (a dummy at a doorway's
// end, a walk that ended there) touches a wall, and a line from it crosses
// that wall by the crossing test's rule: it is taken a hair inside.
KaVector2f32 KaFreeMoveZone::offTheBorder(const KaVector2f32& point) const
{
    KaVector2f32 inside;
    float distance = kLargestFloat;
    if (finite(point) && nearestFloorPoint(point, inside, &distance) && distance < kFloorInset)
        return inside;
    return point;
}

// The walkable cells within two cells of the point whose walk points the
// point sees, of the given regions (any when none are given): in clear
// those whose line from the point crosses no standing character, in
// through the others. The walk may start (or end) from any of them.
void KaFreeMoveZone::visibleCells(
    const KaVector2f32& point, const std::vector<int>* regions, std::vector<int>& clear, std::vector<int>& through) const
{
    clear.clear();
    through.clear();
    const KaVector2s32 size = mGraph->size();
    if (!finite(point))
        return;
    const int cx = clampIndex((point.x - mGridMin.x) / mCellSize.x, size.x);
    const int cz = clampIndex((point.y - mGridMin.y) / mCellSize.y, size.y);
    for (int z = KaMax(0, cz - 2); z <= KaMin(size.y - 1, cz + 2); ++z) {
        for (int x = KaMax(0, cx - 2); x <= KaMin(size.x - 1, cx + 2); ++x) {
            const long index = static_cast<long>(z) * size.x + x;
            if (!walkableIndex(static_cast<unsigned long>(index)))
                continue;
            if (regions
                && std::find(regions->begin(), regions->end(), mRegions[static_cast<unsigned long>(index)])
                    == regions->end())
                continue;
            const KaVector2f32 centre = walkPoint(index);
            if (!lineClear(point, centre))
                continue;
            (crossesObstacle(point, centre) ? through : clear).push_back(static_cast<int>(index));
        }
    }
}

// Standing characters as the search sees them: the steps whose line
// enters a footprint.
class KaFreeMoveZone::ObstacleSteps : public KaGridSearch::StepFilter {
public:
    explicit ObstacleSteps(const KaFreeMoveZone& zone)
        : mZone(zone)
        , mWidth(zone.mGraph->size().x)
    {
        const KaVector2s32 size = zone.mGraph->size();
        const float reach = zone.mObstacleRadius / std::cos(3.14159265f / kObstacleSides);
        for (const KaVector2f32& centre : zone.mObstacles) {
            Box box;
            box.x0 = clampIndex((centre.x - reach - zone.mGridMin.x) / zone.mCellSize.x - 1.0f, size.x);
            box.x1 = clampIndex((centre.x + reach - zone.mGridMin.x) / zone.mCellSize.x + 1.0f, size.x);
            box.z0 = clampIndex((centre.y - reach - zone.mGridMin.y) / zone.mCellSize.y - 1.0f, size.y);
            box.z1 = clampIndex((centre.y + reach - zone.mGridMin.y) / zone.mCellSize.y + 1.0f, size.y);
            mBoxes.push_back(box);
        }
    }
    bool near(int cell) const override
    {
        const int x = cell % mWidth, z = cell / mWidth;
        for (const Box& box : mBoxes)
            if (x >= box.x0 && x <= box.x1 && z >= box.z0 && z <= box.z1)
                return true;
        return false;
    }
    bool allowed(int from, int to) const override
    {
        return !mZone.crossesObstacle(mZone.walkPoint(from), mZone.walkPoint(to));
    }

private:
    struct Box {
        int x0, x1, z0, z1;
    };
    const KaFreeMoveZone& mZone;
    int mWidth;
    std::vector<Box> mBoxes;
};

// The floor point nearest to a point, a hair inside the floor, among the
// floor that the given region reaches; false when there is none.
bool KaFreeMoveZone::nearestReachablePoint(
    const KaVector2f32& point, const std::vector<int>& regions, KaVector2f32& nearest) const
{
    std::vector<std::pair<float, KaVector2f32>> candidates;
    for (unsigned long w = 0; w < mWallTriangles.size(); ++w) {
        KaVector2f32 q;
        const float d = closestOnSegment(point, mWalls[w].first, mWalls[w].second, q);
        q = insideBorder(q, mWallTriangles[w]);
        if (finite(q) && finite(d))
            candidates.push_back({ d, q });
    }
    std::sort(candidates.begin(), candidates.end(),
        [](const std::pair<float, KaVector2f32>& a, const std::pair<float, KaVector2f32>& b) { return a.first < b.first; });
    std::vector<int> clear, through;
    for (const auto& candidate : candidates) {
        visibleCells(candidate.second, &regions, clear, through);
        if (!clear.empty() || !through.empty()) {
            nearest = candidate.second;
            return true;
        }
    }
    return false;
}

KaIntrusivePtr<KaBezierCurve> KaFreeMoveZone::curve(const KaVector3f32& from, const KaVector3f32& to)
{
    return curveTo(from, to, false);
}

KaIntrusivePtr<KaBezierCurve> KaFreeMoveZone::curveTo(const KaVector3f32& from, const KaVector3f32& to, bool anyDistance)
{
    updateGrid(false);
    const KaVector2s32 size = mGraph->size();
    if (size.x <= 0 || size.y <= 0)
        return KaIntrusivePtr<KaBezierCurve>();
    ensureCellData();
    const unsigned long cells = static_cast<unsigned long>(size.x) * static_cast<unsigned long>(size.y);
    if (mSteps.size() != cells || mRegions.size() != cells)
        return KaIntrusivePtr<KaBezierCurve>();

    // A start inside a footprint (the character pressed against another)
    // is walked out of it first: the walk goes on from its edge, when that
    // is on the floor.
    KaVector2f32 start = toGridPlane(from);
    KaVector2f32 leaveAt;
    bool leaving = false;
    if (finite(start) && insideObstacle(start, &leaveAt) && onFloorPlane(leaveAt) && lineClear(start, leaveAt)) {
        start = leaveAt;
        leaving = true;
    }
    if (finite(start) && onFloorPlane(start))
        start = offTheBorder(start);
    const bool startOnFloor = finite(start) && onFloorPlane(start);

    // The cells the walk may start from: those the start sees, or, for a
    // start off the floor, the nearest walkable cell.
    std::vector<int> startClear, startThrough;
    if (startOnFloor)
        visibleCells(start, nullptr, startClear, startThrough);
    if (startClear.empty() && startThrough.empty() && !startOnFloor) {
        const int cx = clampIndex(finite(start.x) ? (start.x - mGridMin.x) / mCellSize.x : 0.0f, size.x);
        const int cz = clampIndex(finite(start.y) ? (start.y - mGridMin.y) / mCellSize.y : 0.0f, size.y);
        float bestDistance = kLargestFloat;
        long startCell = -1;
        for (int z = KaMax(0, cz - 2); z <= KaMin(size.y - 1, cz + 2); ++z)
            for (int x = KaMax(0, cx - 2); x <= KaMin(size.x - 1, cx + 2); ++x) {
                const long index = static_cast<long>(z) * size.x + x;
                const float d = static_cast<float>((x - cx) * (x - cx) + (z - cz) * (z - cz));
                if (walkableIndex(static_cast<unsigned long>(index)) && d < bestDistance) {
                    bestDistance = d;
                    startCell = index;
                }
            }
        if (startCell >= 0)
            startClear.push_back(static_cast<int>(startCell));
    }
    std::vector<int> regions;
    for (const std::vector<int>* cellsOf : { &startClear, &startThrough })
        for (int cell : *cellsOf)
            if (std::find(regions.begin(), regions.end(), mRegions[static_cast<unsigned long>(cell)]) == regions.end())
                regions.push_back(mRegions[static_cast<unsigned long>(cell)]);

    // The end: on the floor, or brought onto it when the click is near (or,
    // for a click on the ground beyond the floor, the reachable floor
    // nearest to it). A click on a character ends at its edge, when that
    // is on the floor.
    KaVector2f32 goal = toGridPlane(to);
    if (!finite(goal))
        return KaIntrusivePtr<KaBezierCurve>();
    KaVector3f32 target = to;
    KaVector2f32 outside;
    if (insideObstacle(goal, &outside) && onFloorPlane(outside)) {
        goal = outside;
        target = fromGridPlane(outside, to);
    }
    if (!onFloorPlane(goal)) {
        KaVector2f32 nearest;
        if (anyDistance) {
            if (regions.empty() || !nearestReachablePoint(goal, regions, nearest))
                return KaIntrusivePtr<KaBezierCurve>();
        } else if (!nearestFloorPoint(goal, nearest)) {
            return KaIntrusivePtr<KaBezierCurve>();
        }
        goal = nearest;
        target = fromGridPlane(nearest, to);
    } else {
        // The walk still ends where it was asked to; only what the end sees
        // is judged from a hair inside.
        goal = offTheBorder(goal);
    }

    KaArray<KaVector3f32> points;
    points.pushBack(from);
    if (leaving)
        points.pushBack(fromGridPlane(start, from));
    const KaVector2s32 fromCell = projectOnAStarGrid(from), toCell = projectOnAStarGrid(target);
    // Nothing between them: the walk is the straight line; so it is, smooth
    // or not, between two points of one cell.
    if ((mSmoothPaths || fromCell == toCell) && startOnFloor && lineClear(start, goal) && !crossesObstacle(start, goal)) {
        points.pushBack(target);
        KaIntrusivePtr<KaBezierCurve> result(new KaBezierCurve());
        result->setControlPoints(fromCell == toCell || leaving ? removeInsignificantPoints(points) : points);
        return result;
    }

    // The cells the walk may end from: those the end sees and the start
    // reaches; the labels answer an end out of reach without a search.
    std::vector<int> goalClear, goalThrough;
    if (!regions.empty())
        visibleCells(goal, &regions, goalClear, goalThrough);
    if (goalClear.empty() && goalThrough.empty())
        return KaIntrusivePtr<KaBezierCurve>();

    // Round the standing characters; where they leave no room, as if they
    // were not there.
    std::vector<int> path;
    const unsigned char* flags = mGraph->flags().constData();
    const float borderCost = mGraph->searchBorderCost();
    const KaVector2s32 startIn = projectOnAStarGrid(fromGridPlane(start, from));
    const int in = startIn.x >= 0 && startIn.y >= 0 && startIn.x < size.x && startIn.y < size.y
        ? startIn.y * size.x + startIn.x
        : -1;
    bool found = false;
    if (!mObstacles.empty()) {
        const ObstacleSteps obstacleSteps(*this);
        found = mSearch.search(startClear.empty() ? startThrough : startClear,
            goalClear.empty() ? goalThrough : goalClear, mSteps.data(), flags, borderCost, path, in, &obstacleSteps);
    }
    if (!found) {
        startClear.insert(startClear.end(), startThrough.begin(), startThrough.end());
        goalClear.insert(goalClear.end(), goalThrough.begin(), goalThrough.end());
        found = mSearch.search(startClear, goalClear, mSteps.data(), flags, borderCost, path, in);
    }
    if (!found)
        return KaIntrusivePtr<KaBezierCurve>();
    points.reserve(path.size() + 2);
    for (size_t i = 0; i < path.size(); ++i) {
        // A smoothed walk needs no cell in the middle of a straight run of
        // centres: the run is one straight leg.
        if (mSmoothPaths && i > 0 && i + 1 < path.size() && path[i] - path[i - 1] == path[i + 1] - path[i]
            && walkPoint(path[i - 1]) == cellCentre(path[i - 1]) && walkPoint(path[i]) == cellCentre(path[i])
            && walkPoint(path[i + 1]) == cellCentre(path[i + 1]))
            continue;
        points.pushBack(walkPointInWorld(path[i]));
    }
    points.pushBack(target);
    KaIntrusivePtr<KaBezierCurve> result(new KaBezierCurve());
    result->setControlPoints(removeInsignificantPoints(points));
    return result;
}

bool KaFreeMoveZone::groundPoint(const KaVector2s32& screen, KaVector3f32& ground)
{
    if (!mCamera)
        return false;
    KaVector3f32 origin, direction;
    mCamera->getRay(screen, origin, direction);
    // The plane of the grid, in the world.
    const KaMatrix4x4 toWorld = mGridMatrixMode ? worldTransformationMatrix() * mGridMatrix : KaMatrix4x4();
    const KaVector3f32 onPlane = toWorld * KaVector3f32(mGridMin.x, mGridHeight, mGridMin.y);
    const KaVector3f32 normal = toWorld * KaVector3f32(mGridMin.x, mGridHeight + 1.0f, mGridMin.y) - onPlane;
    const float along = direction.dotProduct(normal);
    if (!(std::fabs(along) > 0.0f))
        return false;
    const float t = (onPlane - origin).dotProduct(normal) / along;
    if (!(t >= mCamera->nearDistance() && t <= mCamera->farDistance()))
        return false;
    ground = origin + direction * t;
    if (!(finite(ground.x) && finite(ground.y) && finite(ground.z)))
        return false;
    // The ground is what lies about the floor, within half the floor's
    // larger side of its bounds: farther off, the picture shows what is
    // behind the scene's walls, or its far distance.
    const KaVector2f32 inGrid = toGridPlane(ground);
    const float reach = 0.5f * KaMax(mGridMax.x - mGridMin.x, mGridMax.y - mGridMin.y);
    return inGrid.x >= mGridMin.x - reach && inGrid.x <= mGridMax.x + reach && inGrid.y >= mGridMin.y - reach
        && inGrid.y <= mGridMax.y + reach;
}

KaIntrusivePtr<KaBezierCurve> KaFreeMoveZone::curve(
    const KaVector3f32& from, const KaVector2s32& screen, float, bool firstHit)
{
    updateGrid(false);
    if (!mCamera)
        return KaIntrusivePtr<KaBezierCurve>();
    KaArray<KaPickMesh2*> meshes;
    meshes.pushBack(this);
    KaVector3f32 hit;
    if (findNearestMesh(mCamera, screen, meshes, &hit, firstHit) == this)
        return curveTo(from, hit, true);
    // The ground beyond the floor: the floor's plane, seen within the
    // camera's depth.
    KaVector3f32 ground;
    if (!groundPoint(screen, ground))
        return KaIntrusivePtr<KaBezierCurve>();
    return curveTo(from, ground, true);
}
