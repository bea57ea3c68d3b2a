#include "engine/scene/KaFreeMoveZone.h"

#include <vector>

#include "engine/scene/KaFreeMoveZoneShared.h"

// Dropping the points of a walk that a straight line can do without.

using namespace KaFreeMoveZoneShared;

KaArray<KaVector3f32> KaFreeMoveZone::removeInsignificantPoints(KaArray<KaVector3f32> points)
{
    const unsigned long n = points.size();
    if (!mSmoothPaths || n < 2)
        return points;
    updateBorders();
    // The walls a straight walk must not cross: the borders and this zone's
    // blockers, in the plane of the grid (the world's x and z, or the
    // frame of the grid matrix).
    std::vector<BlockerSegment> made;
    const KaVector2s32 size = mGraph->size();
    const bool current = size.x > 0 && mSteps.size() == static_cast<unsigned long>(size.x) * size.y;
    if (!current)
        collectWalls(made, nullptr);
    const std::vector<BlockerSegment>& segments = current ? mWalls : made;
    std::vector<PreparedBlocker> walls;
    walls.reserve(segments.size());
    for (const BlockerSegment& segment : segments)
        walls.push_back(prepare(segment.first, segment.second));
    // Nor walk through a standing character: a walk the search took through
    // one (there was no room) keeps its points there.
    for (const KaVector2f32& centre : mObstacles) {
        KaVector2f32 corners[kObstacleSides];
        obstacleOutline(centre, corners);
        for (int k = 0; k < kObstacleSides; ++k)
            walls.push_back(prepare(corners[k], corners[(k + 1) % kObstacleSides]));
    }
    std::vector<KaVector2f32> plane(n);
    for (unsigned long i = 0; i < n; ++i)
        plane[i] = toGridPlane(points[i]);

    // Each leg of the result is either a leg of the list or a line tested
    // here, so a list whose own legs are clear gives a clear walk.
    KaArray<KaVector3f32> result;
    result.reserve(n);
    result.pushBack(points[0]);
    unsigned long anchor = 0;
    for (unsigned long i = 2; i < n; ++i) {
        if (crossesAny(plane[anchor], plane[i], walls)) {
            result.pushBack(points[i - 1]);
            anchor = i - 1;
        }
    }
    // Start and end in one cell: the walk is the end point alone.
    if (n == 2)
        result.last() = points[1];
    else
        result.pushBack(points[n - 1]);
    return result;
}
