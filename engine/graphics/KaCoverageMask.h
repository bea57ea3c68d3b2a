#ifndef KA_COVERAGE_MASK_H
#define KA_COVERAGE_MASK_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/maths/KaMatrix4x4.h"
#include "engine/maths/KaVector3f32.h"

// A square of bytes that triangles are filled into on the CPU: 255 where
// one covers a texel's centre, 0 elsewhere. It stands in for drawing flat
// silhouettes into the frame buffer and reading them back, which makes the
// caller wait for the GL to finish everything queued before.
//
// Triangles come as points with a clip-space matrix (a projection times a
// view times a model matrix, column-major as GL takes them); the part in
// front of the near plane is kept, and clip space [-1, 1] maps onto the
// square's texels as a viewport of the same side would, row 0 at the
// bottom. Only the texels within the bounds filled since the last clear are
// ever cleared again, so a small silhouette costs little in a large square.
//
// Not thread-safe; plain memory, no GL.
class KaCoverageMask {
public:
    explicit KaCoverageMask(unsigned int side = 0);

    // A new side empties the square; the same side keeps it.
    void resize(unsigned int side);
    unsigned int side() const { return mSide; }
    // Texels closer than this to the square's edge are never filled (0 by
    // default). A texture sampled past its edge repeats its edge texels
    // across everything beyond: kept empty, they repeat nothing.
    void setMargin(unsigned int texels) { mMargin = texels; }
    unsigned int margin() const { return mMargin; }
    // Triangles wound clockwise on the square (as GL's window sees them,
    // counter-clockwise being the front) are dropped when set, as GL drops
    // back faces: a closed model's silhouette is that of its front faces,
    // for half the filling.
    void setCullBackFaces(bool cull) { mCullBackFaces = cull; }
    bool cullBackFaces() const { return mCullBackFaces; }

    // Back to 0 everywhere. The texels filled before the clear are kept as
    // touched until takeTouchedRows or takeTouchedArea: a texture holding
    // the old coverage needs them sent again, emptied.
    void clear();

    // Fills the triangle a, b, c, each point taken through clip.
    void fillTriangle(const KaMatrix4x4& clip, const KaVector3f32& a, const KaVector3f32& b, const KaVector3f32& c);
    // A mesh's points taken through clip once, for the triangles that
    // fillPointsTriangle fills from them: a point shared by several
    // triangles is transformed and placed on the square only once. The
    // points are copied; they hold until the next call.
    void setPoints(const KaMatrix4x4& clip, const KaVector3f32* points, size_t count);
    // As fillTriangle, with the points set at indices a, b and c (an index
    // past them fills nothing): the same texels, bounds and regions.
    void fillPointsTriangle(size_t a, size_t b, size_t c);

    // How a mesh's indices make triangles, as GL's triangles, triangle
    // strip and triangle fan.
    enum Topology { TRIANGLES, TRIANGLE_STRIP, TRIANGLE_FAN };
    // Every triangle of an indexed mesh, its points taken through clip once
    // (setPoints), each filled as fillPointsTriangle fills it. Indices come
    // from files: one past the points makes no triangle.
    void fillMesh(const KaMatrix4x4& clip, const KaVector3f32* points, size_t count, const uint16_t* indices,
        size_t indexCount, Topology topology);

    // Columns [left, right) by rows [bottom, top); empty when left == right.
    struct Bounds {
        unsigned int left, bottom, right, top;
    };

    // As clear(), but for the regions whose bounds are asked to be kept:
    // such a region is neither emptied nor touched when it is one of the
    // square's regions now and no other region's bounds overlap it (its
    // bounds then hold its own texels alone), and kept tells whether it
    // was. Each region left is taken up again by keepRegion, in its turn.
    // A silhouette that did not move is then neither filled nor sent again.
    struct Keep {
        Bounds bounds;
        bool kept;
    };
    void clear(Keep* keep, size_t keepCount);
    // The current region's texels, left in place by clear(keep...) within
    // bounds: its bounds and the square's are taken as filled, and nothing
    // is touched.
    void keepRegion(const Bounds& bounds);
    // Each clear draws a stamp no other clear of any mask draws, and each
    // fill since counts a change: the two name what the square holds, for
    // a caller that keeps regions from one fill to the next to know the
    // square holds its last fill still.
    uint64_t clearStamp() const { return mClearStamp; }
    uint64_t changes() const { return mChanges; }

    // The rows [first, end) whose bytes changed since the previous call
    // (first == end: none), forgotten afterwards.
    void takeTouchedRows(unsigned int& first, unsigned int& end);
    // As takeTouchedRows, with the columns [left, right) of those rows that
    // changed (left == right when none did): a texture holding the old
    // coverage needs only that rectangle sent again.
    void takeTouchedArea(unsigned int& left, unsigned int& bottom, unsigned int& right, unsigned int& top);
    // As takeTouchedArea, as a few rectangles that hold every texel changed
    // since the previous take (of either kind): two silhouettes far apart
    // are sent as two rectangles, not as the span between them. Rectangles
    // may overlap; none is empty.
    void takeTouchedAreas(std::vector<Bounds>& areas);

    // The texels holding coverage now lie within columns [left, right) and
    // rows [bottom, top); false when none does.
    bool filledBounds(unsigned int& left, unsigned int& bottom, unsigned int& right, unsigned int& top) const;

    // The texels filled from here on until the next call (or clear) make a
    // region of their own, with bounds of their own: silhouettes standing
    // apart, each filled as a region, are bounded far tighter one by one
    // than all together. Fills before the first call make region 0.
    void beginRegion();
    // The regions that filled something.
    unsigned int regionCount() const;
    // As filledBounds, for the texels filled within one region; false when
    // it filled none (or there is no such region).
    bool regionBounds(unsigned int region, unsigned int& left, unsigned int& bottom, unsigned int& right,
        unsigned int& top) const;

    // The last region's texels, its bounds' bytes row by row from the
    // bottom, and its bounds (left, bottom, right, top): false when it
    // filled nothing, or when texels filled before it began lie within its
    // bounds (the bytes would not be its own alone).
    bool regionTexels(std::vector<unsigned char>& texels, unsigned int* bounds) const;
    // Sets the texels regionTexels gave, within bounds on this square, as
    // the current region's fills: the same texels, bounds, regions and
    // touched area as the fills that filled them, made again on a mask of
    // the same side from a region begun afresh. A silhouette whose inputs
    // did not change is set again without its triangles.
    void fillRegionTexels(const unsigned char* texels, const unsigned int* bounds);

    const unsigned char* data() const { return mTexels.data(); }
    unsigned char texel(unsigned int x, unsigned int y) const { return mTexels[static_cast<size_t>(y) * mSide + x]; }

private:
    struct ClipPoint {
        float x, y, z, w;
    };
    // A point set by setPoints: where it lies in clip space, and on the
    // square when it is in front of the near plane (its place as
    // fillPolygon would compute it).
    struct SetPoint {
        ClipPoint clip;
        float screen[2];
        bool inFront;
        bool placed;
    };
    static ClipPoint transform(const KaMatrix4x4& clip, const KaVector3f32& p);
    void fillClipped(const ClipPoint* in);
    void fillPolygon(const ClipPoint* points, unsigned int count);
    void fillScreenTriangle(const float* a, const float* b, const float* c);
    void addFilled(unsigned int left, unsigned int firstRow, unsigned int right, unsigned int endRow);
    void addBounds(unsigned int left, unsigned int firstRow, unsigned int right, unsigned int endRow);
    void newClearStamp();
    void touch(unsigned int left, unsigned int bottom, unsigned int right, unsigned int top);
    void forgetSolidRows();

    std::vector<unsigned char> mTexels;
    unsigned int mSide;
    unsigned int mMargin;
    bool mCullBackFaces;
    // Rows holding coverage now, and rows changed since takeTouchedRows.
    unsigned int mFilledFirst;
    unsigned int mFilledEnd;
    unsigned int mFilledLeft;
    unsigned int mFilledRight;
    unsigned int mTouchedFirst;
    unsigned int mTouchedEnd;
    unsigned int mTouchedLeft;
    unsigned int mTouchedRight;
    // The same texels as rectangles: one per region's fills and one per
    // region emptied by a clear; the last one grows while it is open.
    std::vector<Bounds> mTouchedAreas;
    bool mTouchedOpen;
    std::vector<Bounds> mRegions;
    std::vector<SetPoint> mPoints;
    // Per row, columns [left, right) known to be all filled by the current
    // region since its start (valid where the row's stamp is the current
    // one): a triangle whose columns on that row lie within them has
    // nothing to add there. Most of a body's front faces lie within the
    // rows of faces filled before them.
    std::vector<unsigned int> mSolidLeft;
    std::vector<unsigned int> mSolidRight;
    std::vector<unsigned int> mSolidStamp;
    unsigned int mStamp;
    // The bounds filled when the last region began.
    Bounds mBeforeRegion;
    uint64_t mClearStamp;
    uint64_t mChanges;
};

#endif
