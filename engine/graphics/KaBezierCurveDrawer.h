#ifndef KA_BEZIER_CURVE_DRAWER_H
#define KA_BEZIER_CURVE_DRAWER_H

class KaBezierCurve;

// Debug drawing of a curve: its control points joined by a cyan line strip,
// with the points themselves in magenta, placed by the curve's world
// transform under the renderer's current matrix. Nothing for a curve that is
// not world-visible or has no points. The renderer's current colour is
// given back afterwards.
//
// The curve lives below the graphics layer and cannot reach the renderer:
// the renderer installs this as the curve's drawer when it is created, so
// KaBezierCurve::draw(), through the object tree or directly, lands here.
void KaDrawBezierCurve(KaBezierCurve& curve);

#endif
