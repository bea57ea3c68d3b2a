#ifndef KA_DEPTH_WRITES_H
#define KA_DEPTH_WRITES_H

#include "engine/maths/KaVector3f32.h"

// Where the window's depth buffer may hold something other than its clear
// value: a rectangle of window pixels grown by every depth-writing draw
// since the last whole clear. A depth clear limited to it leaves the buffer
// exactly as a whole clear would, and none is needed while it is empty; on
// a software rasteriser a whole clear costs a write of every pixel.
//
// Unknown (every clear must be whole) until the first whole clear, and
// again whenever the caller cannot vouch for what it cleared.
class KaDepthWrites {
public:
    KaDepthWrites();

    // Nothing is known of the buffer.
    void forget();
    // The whole buffer now holds value.
    void cleared(float value);
    // A draw could have written depth anywhere.
    void addEverywhere();
    // The window bounds of primitives over these positions: clip
    // coordinates = projection x modelView x position (GL's column-major
    // matrices), mapped through the viewport (x, y, width, height), one
    // pixel added around for rasterisation rules, lines and points, cut to
    // the scissor box when there is one. A position on or behind the eye's
    // plane (clip w <= 0) or not finite makes it everywhere.
    void add(const float* modelView, const float* projection, const int* viewport, const int* scissorBox,
        const KaVector3f32* positions, unsigned long count);

    bool known() const { return mKnown; }
    float clearValue() const { return mClearValue; }
    bool everywhere() const { return mEverywhere; }
    bool empty() const { return !mEverywhere && (mX1 <= mX0 || mY1 <= mY0); }
    // The rectangle while neither empty nor everywhere: [x0, x1) x [y0, y1).
    int x0() const { return mX0; }
    int y0() const { return mY0; }
    int x1() const { return mX1; }
    int y1() const { return mY1; }

private:
    void unite(int x0, int y0, int x1, int y1);

    bool mKnown;
    bool mEverywhere;
    float mClearValue;
    int mX0;
    int mY0;
    int mX1;
    int mY1;
};

#endif
