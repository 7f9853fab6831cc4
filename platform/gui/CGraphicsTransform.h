#pragma once

#include "platform/gui/CPoint.h"

#include <cmath>

namespace VSTGUI {

// An affine map of the plane: (x, y) -> (m11·x + m12·y + dx, m21·x + m22·y + dy).
// Angles are degrees; with y growing downwards a positive angle turns clockwise on
// the screen.
struct CGraphicsTransform
{
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    static CGraphicsTransform translation(double x, double y) noexcept { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static CGraphicsTransform scaling(double sx, double sy) noexcept { return {sx, 0.0, 0.0, sy, 0.0, 0.0}; }
    /** The rotation by degrees about centre. */
    static CGraphicsTransform rotation(double degrees, const CPoint& centre = CPoint()) noexcept
    {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        return {c, -s, s, c, centre.x - c * centre.x + s * centre.y, centre.y - s * centre.x - c * centre.y};
    }

    /** This map applied after inner: p -> this(inner(p)). */
    CGraphicsTransform after(const CGraphicsTransform& inner) const noexcept
    {
        return {m11 * inner.m11 + m12 * inner.m21,    m11 * inner.m12 + m12 * inner.m22,
                m21 * inner.m11 + m22 * inner.m21,    m21 * inner.m12 + m22 * inner.m22,
                m11 * inner.dx + m12 * inner.dy + dx, m21 * inner.dx + m22 * inner.dy + dy};
    }

    CPoint apply(const CPoint& point) const noexcept
    {
        return CPoint(m11 * point.x + m12 * point.y + dx, m21 * point.x + m22 * point.y + dy);
    }

    bool isIdentity() const noexcept
    {
        return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0 && dx == 0.0 && dy == 0.0;
    }
};

} // namespace VSTGUI
