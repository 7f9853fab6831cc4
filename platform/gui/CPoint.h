#pragma once

namespace VSTGUI {

/** Coordinates are doubles, in pixels of the frame at scale 1. */
using CCoord = double;

// A point in some view's coordinate system (x to the right, y down).
struct CPoint
{
    CCoord x = 0.0;
    CCoord y = 0.0;

    constexpr CPoint() noexcept = default;
    constexpr CPoint(CCoord xValue, CCoord yValue) noexcept : x(xValue), y(yValue) {}

    /** Moves the point by (dx, dy); answers itself for chaining. */
    constexpr CPoint& offset(CCoord dx, CCoord dy) noexcept
    {
        x += dx;
        y += dy;
        return *this;
    }

    constexpr CPoint& offset(const CPoint& by) noexcept { return offset(by.x, by.y); }

    constexpr CPoint operator+(const CPoint& other) const noexcept { return {x + other.x, y + other.y}; }
    constexpr CPoint operator-(const CPoint& other) const noexcept { return {x - other.x, y - other.y}; }
    constexpr CPoint& operator+=(const CPoint& other) noexcept { return offset(other); }
    constexpr CPoint& operator-=(const CPoint& other) noexcept { return offset(-other.x, -other.y); }
    constexpr bool operator==(const CPoint&) const noexcept = default;
};

} // namespace VSTGUI
