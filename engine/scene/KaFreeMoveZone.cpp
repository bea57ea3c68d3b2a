/*
 * Keeps the zone's floor data and answers position queries over it. The derived data is rebuilt
 * lazily, in a set order. updateTransformedVertices makes the world copy. updatePickMesh fills the
 * base pick mesh and marks the borders, projections and grid dirty, because each of them is read
 * through the pick indices. updateProjectedPoints and updateBorders then work from those indices.
 * Each query first calls the update methods it reads from. The camera's viewport signal only marks
 * the projections dirty, so the next query recomputes them.
 */
#include "engine/scene/KaFreeMoveZone.h"

#include <cmath>

#include "engine/base/KaStd.h"
#include "engine/maths/KaGeometry.h"
#include "engine/maths/KaMathsStream.h"
#include "engine/scene/KaFreeMoveZoneShared.h"

using namespace KaFreeMoveZoneShared;

bool KaFreeMoveZone::sDebugTimings = false;

namespace {

using KaMathsStream::makeRoom;

} // namespace

// mGraph is declared before mPather, so the graph exists by the time the pather is given it. Cells
// start at 5 by 5 until a grid build or load sets them.
KaFreeMoveZone::KaFreeMoveZone()
    : mTransformedVerticesDirty(true)
    , mBordersDirty(true)
    , mPickMeshDirty(true)
    , mProjectedPointsDirty(true)
    , mSmoothPaths(true)
    , mBlockers(nullptr)
    , mRectBlockers(nullptr)
    , mActZones(nullptr)
    , mGridDirty(true)
    , mGraph(new KaFreeMoveZoneGraph(this))
    , mPather(new micropather::MicroPather(mGraph, 250, 6))
    , mCellSize(5.0f, 5.0f)
    , mGridMin(0.0f, 0.0f)
    , mGridMax(0.0f, 0.0f)
    , mGridHeight(0.0f)
    , mGridMatrixMode(false)
    , mCellSizeOverride(0.0f, 0.0f)
{
    mPather->SetExpansionLimit(kMaxExpandedNodes);
}

// The handler leaves the camera first, so the camera's signal cannot call into a destroyed zone.
// The pather goes before the graph it was built on.
KaFreeMoveZone::~KaFreeMoveZone()
{
    if (mCamera)
        mCamera->onViewportChanged().remove(this, &KaFreeMoveZone::onViewportChanged);
    delete mPather;
    delete mGraph;
}

// Called whenever the triangles change: the next query rebuilds whatever it reads.
void KaFreeMoveZone::markAllDirty()
{
    mGridDirty = true;
    mTransformedVerticesDirty = true;
    mBordersDirty = true;
    mPickMeshDirty = true;
    mProjectedPointsDirty = true;
}

// The base pick mesh is emptied but the vertices and pick indices stay. mPickMeshDirty makes the
// next updatePickMesh fill it again from them.
void KaFreeMoveZone::clear()
{
    KaPickMesh2::setNbTriangles(0);
    mPickMeshDirty = true;
    mProjectedPointsDirty = true;
    mWorldVertices.clear();
    mProjectedPoints.clear();
    mBorders.clear();
    mGridDirty = true;
    // A 0 by 0 graph has no states at all.
    mGraph->setSize(KaVector2s32(0, 0));
    mRegions.clear();
    mOnFloor.clear();
    mSteps.clear();
    resetSolver();
}

// The handler moves from the old camera to the new one, so only one camera ever calls
// onViewportChanged. With keepProjections true the points projected through the old camera are
// kept as they are.
void KaFreeMoveZone::setCamera(const KaIntrusivePtr<KaCamera>& camera, bool keepProjections)
{
    if (mCamera)
        mCamera->onViewportChanged().remove(this, &KaFreeMoveZone::onViewportChanged);
    mCamera = camera;
    if (mCamera)
        mCamera->onViewportChanged().add(this, &KaFreeMoveZone::onViewportChanged);
    if (!keepProjections)
        mProjectedPointsDirty = true;
}

bool KaFreeMoveZone::onViewportChanged()
{
    mProjectedPointsDirty = true;
    return false;
}

// shrink gives back any spare capacity once the new count is set.
void KaFreeMoveZone::setNbTriangles(unsigned long count)
{
    mVertices.resize(count * 3);
    mVertices.shrink();
    markAllDirty();
}

// An index past the vertices writes nothing, yet still marks everything dirty.
void KaFreeMoveZone::setVertex(unsigned long index, const KaVector3f32& vertex)
{
    if (index < mVertices.size())
        mVertices[index] = vertex;
    markAllDirty();
}

void KaFreeMoveZone::setBordersDistance(float cost) { mGraph->setBorderCost(cost); }

float KaFreeMoveZone::bordersDistance() const { return mGraph->borderCost(); }

// Marks the borders, projections and grid dirty, but not the pick mesh or the world copy.
void KaFreeMoveZone::setPathFindingOccluder(const KaOBP& occluder)
{
    // The plane's getters are not const; reading them changes nothing.
    KaOBP& source = const_cast<KaOBP&>(occluder);
    mOccluder.setName(source.name());
    mOccluder.setPosition(source.position());
    mOccluder.setRotation(source.rotation());
    mOccluder.setScale(source.scale());
    mOccluder.setCorners(source.corner(0), source.corner(1), source.corner(2), source.corner(3));
    mBordersDirty = true;
    mProjectedPointsDirty = true;
    mGridDirty = true;
}

// Uses the node's transform at this moment. Moving the node later does not mark this copy dirty.
void KaFreeMoveZone::updateTransformedVertices()
{
    if (!mTransformedVerticesDirty)
        return;
    const KaMatrix4x4 world = worldTransformationMatrix();
    mWorldVertices.resize(mVertices.size());
    for (unsigned long i = 0; i < mVertices.size(); ++i)
        mWorldVertices[i] = world * mVertices[i];
    mTransformedVerticesDirty = false;
}

// The pick indices are the identity, so pick index k is vertex k. Example: 7 vertices give 2
// triangles and indices 0 to 5, and the seventh vertex is left out. The triangles are given to the
// base class in local space.
void KaFreeMoveZone::updatePickMesh()
{
    if (!mPickMeshDirty)
        return;
    updateTransformedVertices();
    const unsigned long triangles = mVertices.size() / 3;
    mPickIndices.resize(triangles * 3);
    for (unsigned long i = 0; i < triangles * 3; ++i)
        mPickIndices[i] = static_cast<unsigned int>(i);
    if (mPickIndices.size() / 3 != triangles)
        KaPrintf("[KaFreeMoveZone::updatePickMesh] %s nb triangles reduced from : %d to : %d\n", name().c_str(),
            static_cast<int>(triangles), static_cast<int>(mPickIndices.size() / 3));
    KaPickMesh2::setNbTriangles(mPickIndices.size() / 3);
    for (unsigned long t = 0; t < mPickIndices.size() / 3; ++t)
        setTriangle(
            t, mVertices[mPickIndices[3 * t]], mVertices[mPickIndices[3 * t + 1]], mVertices[mPickIndices[3 * t + 2]]);
    // These three are built from the pick indices, so they must be rebuilt after them.
    mBordersDirty = true;
    mProjectedPointsDirty = true;
    mGridDirty = true;
    mPickMeshDirty = false;
}

void KaFreeMoveZone::updateProjectedPoints()
{
    // updatePickMesh below may set this flag again, and the flag is only cleared at the end of
    // this method.
    if (!mProjectedPointsDirty)
        return;
    updateTransformedVertices();
    updatePickMesh();
    // Restarted only for the debug timing line printed at the end.
    mTimer.stop();
    mTimer.start();
    if (mCamera) {
        const float height = static_cast<float>(mCamera->viewportHeight());
        mProjectedPoints.resize(mPickIndices.size());
        for (unsigned long k = 0; k < mPickIndices.size(); ++k) {
            const unsigned int index = mPickIndices[k];
            // A pick index past the world copy projects as the origin instead of being read.
            KaVector2f32 point = index < mWorldVertices.size() ? mCamera->projectPoint(mWorldVertices[index])
                                                               : KaVector2f32(0.0f, 0.0f);
            // y is counted from the other edge of the viewport. Example: y 100 in a viewport 600
            // high becomes 500.
            point.y = height - point.y;
            mProjectedPoints[k] = point;
        }
    } else {
        mProjectedPoints.clear();
    }
    mProjectedPointsDirty = false;
    if (sDebugTimings)
        KaPrintf("[KaFreeMoveZone::updateProjectedPoints()] %s time : %.3f\n", name().c_str(),
            mTimer.getTimeFromStart() / 1000000.0);
}

// Edge matching is O(n²) over the triangles, comparing local vertices with exact equality. An edge
// is a border edge when no other triangle has the same two end points, in either order. mBorders
// holds pairs of positions in the pick indices (3t + k), not vertex numbers. Example: two
// triangles sharing one edge give 4 border edges, which is 8 entries.
void KaFreeMoveZone::updateBorders()
{
    if (!mBordersDirty)
        return;
    updatePickMesh();
    mBorders.clear();
    const unsigned long triangles = mPickIndices.size() / 3;
    KaArray<KaVector3f32> points;
    points.resize(triangles * 3);
    for (unsigned long k = 0; k < triangles * 3; ++k)
        points[k] = mVertices[mPickIndices[k]];
    const KaVector3f32* p = points.constData();
    for (unsigned long t = 0; t < triangles; ++t) {
        for (unsigned long k = 0; k < 3; ++k) {
            const KaVector3f32& a = p[3 * t + k];
            const KaVector3f32& b = p[3 * t + (k + 1) % 3];
            bool shared = false;
            for (unsigned long u = 0; u < triangles && !shared; ++u) {
                if (u == t)
                    continue;
                for (unsigned long e = 0; e < 3; ++e) {
                    const KaVector3f32& c = p[3 * u + e];
                    const KaVector3f32& d = p[3 * u + (e + 1) % 3];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        shared = true;
                        break;
                    }
                }
            }
            if (!shared) {
                makeRoom(mBorders, mBorders.size() + 2);
                mBorders.pushBack(static_cast<unsigned int>(3 * t + k));
                mBorders.pushBack(static_cast<unsigned int>(3 * t + (k + 1) % 3));
            }
        }
    }
    mBordersDirty = false;
}

// Works in x and z only, and considers only the act zones named after this zone.
KaActZone* KaFreeMoveZone::isInZone(KaVector3f32 point)
{
    if (!mActZones)
        return nullptr;
    const KaVector2f32 p = xz(point);
    const KaString zoneName = name();
    for (unsigned long i = 0; i < mActZones->size(); ++i) {
        KaActZone& zone = (*mActZones)[i];
        if (!zone.active || zone.zoneName != zoneName)
            continue;
        const KaVector2f32* c = zone.corners;
        // The sign of s is the quadrilateral's winding. A point is inside when it lies on the same
        // side of all four edges as that winding, so either winding works. A point exactly on an
        // edge counts as inside.
        const float s = cross2D(c[2] - c[0], c[1] - c[0]);
        // A flat quadrilateral would take every point of its line for its own.
        if (s == 0.0f)
            continue;
        bool inside = true;
        for (int k = 0; k < 4 && inside; ++k)
            inside = cross2D(p - c[k], c[(k + 1) % 4] - c[k]) * s >= 0.0f;
        if (inside)
            return &zone;
    }
    return nullptr;
}

// Rays start at the point's x and z at height 0: first straight down, then straight up. The
// point's own y is ignored. On a miss the position comes back unchanged and found is set to false.
KaVector3f32 KaFreeMoveZone::correctCharacterPosition(const KaVector3f32& position, bool* found, bool firstHit)
{
    updatePickMesh();
    const KaVector3f32 origin(position.x, 0.0f, position.z);
    KaVector3f32 hit;
    float distance = 0.0f;
    if (intersect(origin, KaVector3f32(0.0f, -1.0f, 0.0f), hit, distance, firstHit, nullptr)
        || intersect(origin, KaVector3f32(0.0f, 1.0f, 0.0f), hit, distance, firstHit, nullptr)) {
        if (found)
            *found = true;
        return hit;
    }
    if (found)
        *found = false;
    return position;
}

// Orders by ascending distance. Returns 1 when a is farther, 0 when equal, -1 otherwise.
int KaFreeMoveZone::compareCollidePointDistance(const CollidePoint& a, const CollidePoint& b)
{
    if (a.distance > b.distance)
        return 1;
    if (a.distance == b.distance)
        return 0;
    return -1;
}

// The screen segment runs from the projection of from to the screen position. It is tested against
// every projected triangle edge, and only a segmentIntersection result of 2 counts. The world
// point is interpolated along the edge by u. An edge shared by two triangles is tested once for
// each of them, so the same crossing can appear twice. The result is nearest first.
KaArray<KaVector3f32> KaFreeMoveZone::collisions(const KaVector3f32& from, const KaVector2f32& screen)
{
    KaArray<KaVector3f32> positions;
    updatePickMesh();
    updateProjectedPoints();
    if (!mCamera)
        return positions;
    KaVector2f32 start = mCamera->projectPoint(from);
    start.y = static_cast<float>(mCamera->viewportHeight()) - start.y;
    KaArray<CollidePoint> found;
    const unsigned long triangles = mProjectedPoints.size() / 3;
    for (unsigned long t = 0; t < triangles; ++t) {
        for (unsigned long k = 0; k < 3; ++k) {
            const unsigned long i = 3 * t + k;
            const unsigned long j = 3 * t + (k + 1) % 3;
            float u = 0.0f;
            if (segmentIntersection(start, screen, mProjectedPoints[i], mProjectedPoints[j], nullptr, nullptr, &u) != 2)
                continue;
            const unsigned int vi = mPickIndices[i];
            const unsigned int vj = mPickIndices[j];
            if (vi >= mWorldVertices.size() || vj >= mWorldVertices.size())
                continue;
            const KaVector3f32 a = mWorldVertices[vi];
            const KaVector3f32 b = mWorldVertices[vj];
            makeRoom(found, found.size() + 1);
            CollidePoint point;
            point.position = a + (b - a) * u;
            point.distance = (point.position - from).squaredLength();
            found.pushBack(point);
        }
    }
    // Insertion sort: stable, and the lists are short.
    for (unsigned long i = 1; i < found.size(); ++i) {
        const CollidePoint moving = found[i];
        unsigned long j = i;
        while (j > 0 && compareCollidePointDistance(found[j - 1], moving) > 0) {
            found[j] = found[j - 1];
            --j;
        }
        found[j] = moving;
    }
    positions.reserve(found.size());
    for (unsigned long i = 0; i < found.size(); ++i)
        positions.pushBack(found[i].position);
    return positions;
}

// A vertical line and a horizontal line through the screen position cross the whole viewport. Each
// projected border edge they cut gives a candidate. The candidate nearest to the screen position
// wins, and its world point is interpolated by u. The origin is returned when there is no camera
// or nothing is cut.
KaVector3f32 KaFreeMoveZone::findNearestPointOnBorder(const KaVector2f32& screen)
{
    KaVector3f32 result(0.0f, 0.0f, 0.0f);
    if (!mCamera)
        return result;
    // Across the camera's viewport, which need not start at the window's
    // corner (a letterboxed scene).
    const float left = static_cast<float>(mCamera->viewportX());
    const float bottom = static_cast<float>(mCamera->viewportY());
    const float width = static_cast<float>(mCamera->viewportWidth());
    const float height = static_cast<float>(mCamera->viewportHeight());
    const KaVector2f32 lines[2][2]
        = { { KaVector2f32(screen.x, bottom), KaVector2f32(screen.x, bottom + height) },
              { KaVector2f32(left, screen.y), KaVector2f32(left + width, screen.y) } };
    updateProjectedPoints();
    updateBorders();
    float best = kLargestFloat;
    for (unsigned long p = 0; p + 1 < mBorders.size(); p += 2) {
        const unsigned int i = mBorders[p];
        const unsigned int j = mBorders[p + 1];
        if (i >= mProjectedPoints.size() || j >= mProjectedPoints.size())
            continue;
        const unsigned int vi = mPickIndices[i];
        const unsigned int vj = mPickIndices[j];
        if (vi >= mWorldVertices.size() || vj >= mWorldVertices.size())
            continue;
        for (const auto& line : lines) {
            KaVector2f32 hit;
            float u = 0.0f;
            if (segmentIntersection(line[0], line[1], mProjectedPoints[i], mProjectedPoints[j], &hit, nullptr, &u) != 2)
                continue;
            const float distance = (hit - screen).squaredLength();
            if (distance < best) {
                result = mWorldVertices[vi] + (mWorldVertices[vj] - mWorldVertices[vi]) * u;
                best = distance;
            }
        }
    }
    return result;
}

float KaFreeMoveZone::normalizeAngle(float angle)
{
    float remainder = std::fmod(angle, kHalfPi);
    if (remainder < 0.0f)
        remainder += kHalfPi;
    return remainder;
}

// Grid-plane point (x, z) at the grid's height, through the grid matrix and then the world
// transform.
KaVector3f32 KaFreeMoveZone::transformVectorInWorldSpace(float x, float z)
{
    return worldTransformationMatrix() * (mGridMatrix * KaVector3f32(x, mGridHeight, z));
}

// Only the y of the world transform of the grid's minimum corner at the given height.
float KaFreeMoveZone::transformHeightMin(float height)
{
    return (worldTransformationMatrix() * KaVector3f32(mGridMin.x, height, mGridMin.y)).y;
}
