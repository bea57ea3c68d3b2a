#include "engine/graphics/KaCoverageMask.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

KaCoverageMask::KaCoverageMask(unsigned int side)
    : mSide(0)
    , mMargin(0)
    , mCullBackFaces(false)
    , mFilledFirst(0)
    , mFilledEnd(0)
    , mFilledLeft(0)
    , mFilledRight(0)
    , mTouchedFirst(0)
    , mTouchedEnd(0)
    , mTouchedLeft(0)
    , mTouchedRight(0)
    , mTouchedOpen(false)
    , mStamp(1)
    , mBeforeRegion { 0, 0, 0, 0 }
    , mClearStamp(0)
    , mChanges(0)
{
    newClearStamp();
    resize(side);
}

void KaCoverageMask::newClearStamp()
{
    // Masks are filled on several threads: the stamps come from one count.
    static std::atomic<uint64_t> stamps { 0 };
    mClearStamp = ++stamps;
    mChanges = 0;
}

void KaCoverageMask::resize(unsigned int side)
{
    if (side == mSide)
        return;
    mSide = side;
    newClearStamp();
    mTexels.assign(static_cast<size_t>(side) * side, 0);
    mFilledFirst = mFilledEnd = 0;
    mFilledLeft = mFilledRight = 0;
    mTouchedFirst = mTouchedEnd = 0;
    mTouchedLeft = mTouchedRight = 0;
    mTouchedAreas.clear();
    mTouchedOpen = false;
    mRegions.clear();
    mBeforeRegion = Bounds { 0, 0, 0, 0 };
    mPoints.clear();
    mSolidLeft.assign(side, 0);
    mSolidRight.assign(side, 0);
    mSolidStamp.assign(side, 0);
    mStamp = 1;
}

void KaCoverageMask::forgetSolidRows()
{
    if (++mStamp == 0) {
        std::fill(mSolidStamp.begin(), mSolidStamp.end(), 0u);
        mStamp = 1;
    }
}

namespace {

// Widens the span of rows [first, end) (first == end: empty) to hold
// [from, to).
void unite(unsigned int& first, unsigned int& end, unsigned int from, unsigned int to)
{
    if (from >= to)
        return;
    if (first == end) {
        first = from;
        end = to;
    } else {
        first = std::min(first, from);
        end = std::max(end, to);
    }
}

} // namespace

void KaCoverageMask::touch(unsigned int left, unsigned int bottom, unsigned int right, unsigned int top)
{
    unite(mTouchedFirst, mTouchedEnd, bottom, top);
    unite(mTouchedLeft, mTouchedRight, left, right);
    if (left >= right || bottom >= top)
        return;
    if (!mTouchedOpen || mTouchedAreas.empty()) {
        mTouchedAreas.push_back(Bounds { left, bottom, right, top });
        mTouchedOpen = true;
        return;
    }
    Bounds& area = mTouchedAreas.back();
    area.left = std::min(area.left, left);
    area.bottom = std::min(area.bottom, bottom);
    area.right = std::max(area.right, right);
    area.top = std::max(area.top, top);
}

void KaCoverageMask::clear() { clear(nullptr, 0); }

void KaCoverageMask::clear(Keep* keep, size_t keepCount)
{
    const auto same = [](const Bounds& a, const Bounds& b) {
        return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
    };
    const auto overlap = [](const Bounds& a, const Bounds& b) {
        return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
    };
    for (size_t k = 0; k < keepCount; ++k) {
        // Texels of another region within its bounds would be left too.
        unsigned int found = 0;
        bool overlapped = false;
        for (const Bounds& region : mRegions) {
            if (region.left >= region.right)
                continue;
            if (same(region, keep[k].bounds))
                ++found;
            else if (overlap(region, keep[k].bounds))
                overlapped = true;
        }
        keep[k].kept = found == 1 && !overlapped;
    }
    // Nothing was filled outside the regions' bounds: only they are
    // emptied. Silhouettes apart leave the wide span between them alone,
    // here and in what is sent again.
    for (const Bounds& region : mRegions) {
        if (region.left >= region.right)
            continue;
        bool left = false;
        for (size_t k = 0; k < keepCount && !left; ++k)
            left = keep[k].kept && same(region, keep[k].bounds);
        if (left)
            continue;
        const size_t width = region.right - region.left;
        for (unsigned int y = region.bottom; y < region.top; ++y)
            std::memset(mTexels.data() + static_cast<size_t>(y) * mSide + region.left, 0, width);
        mTouchedOpen = false;
        touch(region.left, region.bottom, region.right, region.top);
    }
    mTouchedOpen = false;
    mFilledFirst = mFilledEnd = 0;
    mFilledLeft = mFilledRight = 0;
    mRegions.clear();
    mBeforeRegion = Bounds { 0, 0, 0, 0 };
    forgetSolidRows();
    newClearStamp();
}

void KaCoverageMask::keepRegion(const Bounds& bounds)
{
    if (bounds.left >= bounds.right || bounds.bottom >= bounds.top || bounds.right > mSide || bounds.top > mSide)
        return;
    addBounds(bounds.left, bounds.bottom, bounds.right, bounds.top);
}

void KaCoverageMask::beginRegion()
{
    // A region's bounds come from its own triangles: what an earlier one
    // filled is not the new region's to skip.
    forgetSolidRows();
    mTouchedOpen = false;
    // An empty region is taken over rather than kept: a character out of
    // the light's view leaves nothing to bound.
    if (mRegions.empty() || mRegions.back().left != mRegions.back().right)
        mRegions.push_back(Bounds { 0, 0, 0, 0 });
    mBeforeRegion = mFilledFirst < mFilledEnd ? Bounds { mFilledLeft, mFilledFirst, mFilledRight, mFilledEnd }
                                              : Bounds { 0, 0, 0, 0 };
}

bool KaCoverageMask::regionTexels(std::vector<unsigned char>& texels, unsigned int* bounds) const
{
    if (mRegions.empty() || mRegions.back().left == mRegions.back().right)
        return false;
    const Bounds& region = mRegions.back();
    const Bounds& before = mBeforeRegion;
    if (before.left < before.right && before.left < region.right && region.left < before.right
        && before.bottom < region.top && region.bottom < before.top)
        return false;
    const size_t width = region.right - region.left;
    texels.resize(width * (region.top - region.bottom));
    for (unsigned int y = region.bottom; y < region.top; ++y) {
        std::memcpy(texels.data() + (y - region.bottom) * width,
            mTexels.data() + static_cast<size_t>(y) * mSide + region.left, width);
    }
    bounds[0] = region.left;
    bounds[1] = region.bottom;
    bounds[2] = region.right;
    bounds[3] = region.top;
    return true;
}

void KaCoverageMask::fillRegionTexels(const unsigned char* texels, const unsigned int* bounds)
{
    const unsigned int left = bounds[0], bottom = bounds[1], right = bounds[2], top = bounds[3];
    if (left >= right || bottom >= top || right > mSide || top > mSide)
        return;
    const size_t width = right - left;
    for (unsigned int y = bottom; y < top; ++y) {
        unsigned char* row = mTexels.data() + static_cast<size_t>(y) * mSide + left;
        const unsigned char* from = texels + (y - bottom) * width;
        for (size_t x = 0; x < width; ++x)
            row[x] |= from[x];
    }
    // Every bound is a union: the same whether widened face by face or at
    // once. No run is known solid from these texels: a later face fills
    // what they hold once more, which changes no texel.
    addFilled(left, bottom, right, top);
}

unsigned int KaCoverageMask::regionCount() const
{
    // Only the last region can be empty: beginRegion takes an empty one over.
    const size_t count = mRegions.size();
    return static_cast<unsigned int>(count != 0 && mRegions.back().left == mRegions.back().right ? count - 1 : count);
}

bool KaCoverageMask::regionBounds(
    unsigned int region, unsigned int& left, unsigned int& bottom, unsigned int& right, unsigned int& top) const
{
    if (region >= mRegions.size() || mRegions[region].left == mRegions[region].right)
        return false;
    const Bounds& bounds = mRegions[region];
    left = bounds.left;
    bottom = bounds.bottom;
    right = bounds.right;
    top = bounds.top;
    return true;
}

bool KaCoverageMask::filledBounds(
    unsigned int& left, unsigned int& bottom, unsigned int& right, unsigned int& top) const
{
    if (mFilledFirst >= mFilledEnd)
        return false;
    left = mFilledLeft;
    right = mFilledRight;
    bottom = mFilledFirst;
    top = mFilledEnd;
    return true;
}

void KaCoverageMask::takeTouchedRows(unsigned int& first, unsigned int& end)
{
    unsigned int left = 0;
    unsigned int right = 0;
    takeTouchedArea(left, first, right, end);
}

void KaCoverageMask::takeTouchedArea(unsigned int& left, unsigned int& bottom, unsigned int& right, unsigned int& top)
{
    left = mTouchedLeft;
    bottom = mTouchedFirst;
    right = mTouchedRight;
    top = mTouchedEnd;
    mTouchedFirst = mTouchedEnd = 0;
    mTouchedLeft = mTouchedRight = 0;
    mTouchedAreas.clear();
    mTouchedOpen = false;
}

void KaCoverageMask::takeTouchedAreas(std::vector<Bounds>& areas)
{
    areas.swap(mTouchedAreas);
    mTouchedAreas.clear();
    // A silhouette's texels emptied and filled again a little further on
    // make two rectangles that mostly overlap: sent as one, when that one
    // is no larger than the two. A handful of rectangles: pairs are cheap.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i) {
            for (size_t j = i + 1; j < areas.size() && !merged; ++j) {
                const Bounds& a = areas[i];
                const Bounds& b = areas[j];
                const Bounds both { std::min(a.left, b.left), std::min(a.bottom, b.bottom), std::max(a.right, b.right),
                    std::max(a.top, b.top) };
                const auto size = [](const Bounds& r) {
                    return static_cast<uint64_t>(r.right - r.left) * static_cast<uint64_t>(r.top - r.bottom);
                };
                if (size(both) > size(a) + size(b))
                    continue;
                areas[i] = both;
                areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    unsigned int left = 0, bottom = 0, right = 0, top = 0;
    takeTouchedArea(left, bottom, right, top);
}

KaCoverageMask::ClipPoint KaCoverageMask::transform(const KaMatrix4x4& clip, const KaVector3f32& p)
{
    const float* m = clip.m;
    return ClipPoint { m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15] };
}

void KaCoverageMask::fillTriangle(
    const KaMatrix4x4& clip, const KaVector3f32& a, const KaVector3f32& b, const KaVector3f32& c)
{
    if (mSide == 0)
        return;
    const ClipPoint in[3] = { transform(clip, a), transform(clip, b), transform(clip, c) };
    fillClipped(in);
}

void KaCoverageMask::setPoints(const KaMatrix4x4& clip, const KaVector3f32* points, size_t count)
{
    mPoints.resize(count);
    const float half = static_cast<float>(mSide) * 0.5f;
    for (size_t i = 0; i < count; ++i) {
        SetPoint& point = mPoints[i];
        const ClipPoint p = transform(clip, points[i]);
        point.clip = p;
        point.inFront = p.z + p.w >= 0.0f;
        point.placed = p.w > 0.0f;
        point.screen[0] = point.placed ? (p.x / p.w + 1.0f) * half : 0.0f;
        point.screen[1] = point.placed ? (p.y / p.w + 1.0f) * half : 0.0f;
    }
}

void KaCoverageMask::fillPointsTriangle(size_t a, size_t b, size_t c)
{
    const size_t count = mPoints.size();
    if (mSide == 0 || a >= count || b >= count || c >= count)
        return;
    const SetPoint& p = mPoints[a];
    const SetPoint& q = mPoints[b];
    const SetPoint& r = mPoints[c];
    // Wholly in front of the near plane, the clipping keeps the three
    // points as they are and places each where setPoints placed it.
    if (p.inFront && q.inFront && r.inFront) {
        if (p.placed && q.placed && r.placed)
            fillScreenTriangle(p.screen, q.screen, r.screen);
        return;
    }
    const ClipPoint in[3] = { p.clip, q.clip, r.clip };
    fillClipped(in);
}

void KaCoverageMask::fillMesh(const KaMatrix4x4& clip, const KaVector3f32* points, size_t count,
    const uint16_t* indices, size_t indexCount, Topology topology)
{
    if (indexCount < 3)
        return;
    setPoints(clip, points, count);
    const size_t step = topology == TRIANGLES ? 3 : 1;
    for (size_t i = 0; i + 2 < indexCount; i += step) {
        if (topology == TRIANGLE_STRIP && (i & 1) != 0) {
            // Every other triangle of a strip runs the other way round: the
            // GL takes it as (i+1, i, i+2), so culling keeps the same faces.
            fillPointsTriangle(indices[i + 1], indices[i], indices[i + 2]);
            continue;
        }
        const size_t first = topology == TRIANGLE_FAN ? indices[0] : indices[i];
        fillPointsTriangle(first, indices[i + 1], indices[i + 2]);
    }
}

void KaCoverageMask::fillClipped(const ClipPoint* in)
{
    // Keep what lies in front of the near plane (z >= -w): a triangle
    // crossing it becomes a quadrilateral at most.
    ClipPoint out[4];
    unsigned int count = 0;
    for (unsigned int i = 0; i < 3; ++i) {
        const ClipPoint& p = in[i];
        const ClipPoint& q = in[(i + 1) % 3];
        const float dp = p.z + p.w;
        const float dq = q.z + q.w;
        if (dp >= 0.0f)
            out[count++] = p;
        if ((dp >= 0.0f) != (dq >= 0.0f)) {
            const float t = dp / (dp - dq);
            out[count++] = ClipPoint { p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z),
                p.w + t * (q.w - p.w) };
        }
    }
    if (count >= 3)
        fillPolygon(out, count);
}

void KaCoverageMask::fillPolygon(const ClipPoint* points, unsigned int count)
{
    float screen[4][2];
    const float half = static_cast<float>(mSide) * 0.5f;
    for (unsigned int i = 0; i < count; ++i) {
        // On the near plane itself w may be 0 only when the near distance is;
        // such a point has no place on the square.
        if (!(points[i].w > 0.0f))
            return;
        screen[i][0] = (points[i].x / points[i].w + 1.0f) * half;
        screen[i][1] = (points[i].y / points[i].w + 1.0f) * half;
    }
    for (unsigned int i = 1; i + 1 < count; ++i)
        fillScreenTriangle(screen[0], screen[i], screen[i + 1]);
}

void KaCoverageMask::fillScreenTriangle(const float* a, const float* b, const float* c)
{
    const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    // Points out of float's range (a broken model) cover nothing.
    if (!(std::fabs(area) > 0.0f) || !std::isfinite(area))
        return;
    if (mCullBackFaces && area < 0.0f)
        return;
    for (const float* p : { a, b, c }) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
            return;
    }
    const float side = static_cast<float>(mSide);
    const float minX = std::max(0.0f, std::min({ a[0], b[0], c[0] }));
    const float maxX = std::min(side, std::max({ a[0], b[0], c[0] }));
    const float minY = std::max(0.0f, std::min({ a[1], b[1], c[1] }));
    const float maxY = std::min(side, std::max({ a[1], b[1], c[1] }));
    if (!(minX < maxX) || !(minY < maxY))
        return;
    // Texel centres at + 0.5 inside the bounds.
    unsigned int x0 = static_cast<unsigned int>(std::max(0.0f, std::ceil(minX - 0.5f)));
    unsigned int y0 = static_cast<unsigned int>(std::max(0.0f, std::ceil(minY - 0.5f)));
    unsigned int x1 = std::min(mSide, static_cast<unsigned int>(std::floor(maxX - 0.5f)) + 1);
    unsigned int y1 = std::min(mSide, static_cast<unsigned int>(std::floor(maxY - 0.5f)) + 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    const unsigned int inner = mSide > 2 * mMargin ? mSide - mMargin : 0;
    x0 = std::max(x0, mMargin);
    y0 = std::max(y0, mMargin);
    x1 = std::min(x1, inner);
    y1 = std::min(y1, inner);
    if (x0 >= x1 || y0 >= y1)
        return;
    // Edge functions, signed so that inside is >= 0 whatever the winding.
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const float* v[3] = { a, b, c };
    float ex[3], ey[3], e0[3];
    for (int i = 0; i < 3; ++i) {
        const float* p = v[i];
        const float* q = v[(i + 1) % 3];
        ex[i] = -(q[1] - p[1]) * sign;
        ey[i] = (q[0] - p[0]) * sign;
        e0[i] = -(ex[i] * p[0] + ey[i] * p[1]);
    }
    // Each row's covered texels form one span. An edge's value, computed as
    // below in floats, never decreases along a row where ex > 0 and never
    // increases where ex < 0 (each rounding step keeps the order), so every
    // edge passes the texels on one side of a point of its own, and the row
    // covers what lies between the tightest two. That point is guessed from
    // the edge's line and then moved onto the exact test, one texel at a
    // time: the span holds the same texels that testing every one would,
    // for the price of a few tests a row.
    const long firstX = static_cast<long>(x0);
    const long lastX = static_cast<long>(x1) - 1;
    const float lowest = static_cast<float>(firstX) - 1.0f;
    const float highest = static_cast<float>(lastX) + 1.0f;
    float inverse[3];
    for (int i = 0; i < 3; ++i)
        inverse[i] = ex[i] != 0.0f ? 1.0f / ex[i] : 0.0f;
    // A guess within [lowest, highest], whatever the line gave (a nearly
    // flat edge gives huge values, or none).
    const auto guess = [&](float x) {
        if (!(x >= lowest))
            return static_cast<long>(lowest);
        return static_cast<long>(std::min(x, highest));
    };
    bool any = false;
    unsigned int firstRow = y1;
    unsigned int endRow = y0;
    long leftmost = lastX + 1;
    long rightmost = firstX - 1;
    for (unsigned int y = y0; y < y1; ++y) {
        // Every texel this triangle could cover on the row is filled
        // already, by the region's own faces: nothing would change.
        if (mSolidStamp[y] == mStamp && mSolidLeft[y] <= x0 && x1 <= mSolidRight[y])
            continue;
        const float cy = static_cast<float>(y) + 0.5f;
        long low = firstX;
        long high = lastX;
        for (int i = 0; i < 3 && low <= high; ++i) {
            const float across = ey[i] * cy;
            const float e = ex[i];
            const float offset = e0[i];
            // The texel's own test, the same sum in the same order as one
            // texel tested alone.
            const auto in = [&](long x) { return e * (static_cast<float>(x) + 0.5f) + across + offset >= 0.0f; };
            // An edge that passes the span's end found so far passes all of
            // it on its side: on most rows only two edges bound the span.
            if ((e > 0.0f && in(low)) || (e < 0.0f && in(high)))
                continue;
            const long at = guess(-(across + offset) * inverse[i] - 0.5f);
            if (e > 0.0f) {
                // Inside from some texel rightwards: find the first.
                long x = std::max(low, std::min(at, high + 1));
                if (x > high || in(x)) {
                    while (x > low && in(x - 1))
                        --x;
                } else {
                    while (x <= high && !in(x))
                        ++x;
                }
                low = x;
            } else if (e < 0.0f) {
                // Inside up to some texel: find the last.
                long x = std::min(high, std::max(at, low - 1));
                if (x < low || in(x)) {
                    while (x < high && in(x + 1))
                        ++x;
                } else {
                    while (x >= low && !in(x))
                        --x;
                }
                high = x;
            } else if (!in(low)) {
                // Parallel to the row: all of it or none.
                high = low - 1;
            }
        }
        if (low > high)
            continue;
        unsigned char* row = mTexels.data() + static_cast<size_t>(y) * mSide;
        std::memset(row + low, 255, static_cast<size_t>(high - low + 1));
        // The row's known run grows by a span that meets it, or is taken
        // over by a wider one apart.
        const unsigned int spanLeft = static_cast<unsigned int>(low);
        const unsigned int spanRight = static_cast<unsigned int>(high) + 1;
        if (mSolidStamp[y] != mStamp) {
            mSolidStamp[y] = mStamp;
            mSolidLeft[y] = spanLeft;
            mSolidRight[y] = spanRight;
        } else if (spanLeft <= mSolidRight[y] && mSolidLeft[y] <= spanRight) {
            mSolidLeft[y] = std::min(mSolidLeft[y], spanLeft);
            mSolidRight[y] = std::max(mSolidRight[y], spanRight);
        } else if (spanRight - spanLeft > mSolidRight[y] - mSolidLeft[y]) {
            mSolidLeft[y] = spanLeft;
            mSolidRight[y] = spanRight;
        }
        leftmost = std::min(leftmost, low);
        rightmost = std::max(rightmost, high);
        any = true;
        firstRow = std::min(firstRow, y);
        endRow = y + 1;
    }
    if (!any)
        return;
    addFilled(static_cast<unsigned int>(leftmost), firstRow, static_cast<unsigned int>(rightmost) + 1, endRow);
}

void KaCoverageMask::addFilled(unsigned int left, unsigned int firstRow, unsigned int right, unsigned int endRow)
{
    touch(left, firstRow, right, endRow);
    addBounds(left, firstRow, right, endRow);
}

void KaCoverageMask::addBounds(unsigned int left, unsigned int firstRow, unsigned int right, unsigned int endRow)
{
    ++mChanges;
    const bool wasEmpty = mFilledFirst >= mFilledEnd;
    unite(mFilledFirst, mFilledEnd, firstRow, endRow);
    mFilledLeft = wasEmpty ? left : std::min(mFilledLeft, left);
    mFilledRight = wasEmpty ? right : std::max(mFilledRight, right);
    if (mRegions.empty())
        mRegions.push_back(Bounds { 0, 0, 0, 0 });
    Bounds& region = mRegions.back();
    if (region.left == region.right) {
        region = Bounds { left, firstRow, right, endRow };
    } else {
        region.left = std::min(region.left, left);
        region.right = std::max(region.right, right);
        region.bottom = std::min(region.bottom, firstRow);
        region.top = std::max(region.top, endRow);
    }
}
