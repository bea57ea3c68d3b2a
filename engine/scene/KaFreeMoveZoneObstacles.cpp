/*
 * Models each standing character as a regular polygon of kObstacleSides corners drawn round a
 * circle of mObstacleRadius, centred on its grid-plane position. setObstacles stores the centres
 * and the radius without touching the grid. insideObstacle finds whether a point lies in any
 * outline and where to step out. crossesObstacle finds whether a segment meets an outline; the
 * path search uses it to keep steps away from characters.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cmath>
#include <vector>

#include "engine/scene/KaFreeMoveZoneShared.h"

// Standing characters: their footprints and what crosses them.

using namespace KaFreeMoveZoneShared;

// An octagon round the circle of the radius.
void KaFreeMoveZone::obstacleOutline(const KaVector2f32& centre, KaVector2f32* corners) const
{
    // Dividing by cos(pi / n) puts the edge midpoints at the radius, so the polygon encloses the
    // circle. With eight sides, a radius of 1 puts the corners about 1.082 out, at half-step
    // angles.
    const float reach = mObstacleRadius / std::cos(3.14159265f / kObstacleSides);
    for (int k = 0; k < kObstacleSides; ++k) {
        const float angle = (static_cast<float>(k) + 0.5f) * 6.2831853f / kObstacleSides;
        corners[k] = KaVector2f32(centre.x + reach * std::cos(angle), centre.y + reach * std::sin(angle));
    }
}

// Whether the point lies within a footprint's outline; outside then gets
// the nearest point a hair beyond that outline.
bool KaFreeMoveZone::insideObstacle(const KaVector2f32& point, KaVector2f32* outside) const
{
    for (const KaVector2f32& centre : mObstacles) {
        KaVector2f32 corners[kObstacleSides];
        obstacleOutline(centre, corners);
        bool inside = true;
        // Inside means strictly left of every edge, with the corners running anticlockwise; a
        // point on the outline counts as outside.
        for (int k = 0; k < kObstacleSides && inside; ++k)
            inside = cross2D(corners[(k + 1) % kObstacleSides] - corners[k], point - corners[k]) > 0.0f;
        if (!inside)
            continue;
        // The pushed-out point lies on the ray from the centre, at the corners' distance plus the
        // inset.
        if (outside) {
            KaVector2f32 away = point - centre;
            float length = std::sqrt(away.x * away.x + away.y * away.y);
            // A point exactly at the centre is pushed out along +x.
            if (!(length > 0.0f)) {
                away = KaVector2f32(1.0f, 0.0f);
                length = 1.0f;
            }
            // The outline lies within reach of the centre in every direction.
            const float reach = mObstacleRadius / std::cos(3.14159265f / kObstacleSides) + kFloorInset;
            *outside = centre + away * (reach / length);
        }
        return true;
    }
    return false;
}

void KaFreeMoveZone::setObstacles(const KaArray<KaVector3f32>& centres, float radius)
{
    std::vector<KaVector2f32> obstacles;
    for (unsigned long i = 0; i < centres.size(); ++i) {
        // Non-finite centres are dropped, and a radius that is not positive and finite drops them
        // all.
        const KaVector2f32 centre = toGridPlane(centres[i]);
        if (finite(centre) && radius > 0.0f && finite(radius))
            obstacles.push_back(centre);
    }
    // An unchanged list returns early, and two empty lists match whatever the radius.
    if (obstacles.size() == mObstacles.size() && (obstacles.empty() || radius == mObstacleRadius)) {
        bool same = true;
        for (size_t i = 0; i < obstacles.size() && same; ++i)
            same = obstacles[i] == mObstacles[i];
        if (same)
            return;
    }
    // The grid stays as it is: a footprint only makes the steps near it
    // dear for the search.
    mObstacles = obstacles;
    mObstacleRadius = radius;
}

bool KaFreeMoveZone::insideOutline(const KaVector2f32& point, const KaVector2f32& centre) const
{
    KaVector2f32 corners[kObstacleSides];
    obstacleOutline(centre, corners);
    for (int k = 0; k < kObstacleSides; ++k)
        if (!(cross2D(corners[(k + 1) % kObstacleSides] - corners[k], point - corners[k]) > 0.0f))
            return false;
    return true;
}

bool KaFreeMoveZone::crossesObstacle(const KaVector2f32& a, const KaVector2f32& b) const
{
    if (mObstacles.empty())
        return false;
    const float reach = mObstacleRadius / std::cos(3.14159265f / kObstacleSides);
    for (const KaVector2f32& centre : mObstacles) {
        KaVector2f32 closest;
        // The value from closestOnSegment is compared with the squared reach, plus a small slack,
        // so that distant footprints are skipped before the edge tests.
        if (!(closestOnSegment(centre, a, b, closest) <= reach * reach * 1.0001f))
            continue;
        if (insideOutline(a, centre) || insideOutline(b, centre))
            return true;
        KaVector2f32 corners[kObstacleSides];
        obstacleOutline(centre, corners);
        for (int k = 0; k < kObstacleSides; ++k)
            if (segmentsCross(a, b, corners[k], corners[(k + 1) % kObstacleSides]))
                return true;
    }
    return false;
}
