#pragma once

#include "platform/gui/CPoint.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

// A rectangle by its edges: left and top inside, right and bottom just outside, so
// (10, 10, 20, 20) covers the pixels 10 to 19 in both directions.
struct CRect
{
    CCoord left = 0.0;
    CCoord top = 0.0;
    CCoord right = 0.0;
    CCoord bottom = 0.0;

    constexpr CRect() noexcept = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) noexcept : left(l), top(t), right(r), bottom(b) {}
    /** The rectangle at origin with size (width in x, height in y). */
    constexpr CRect(const CPoint& origin, const CPoint& size) noexcept
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }

    constexpr CCoord getWidth() const noexcept { return right - left; }
    constexpr CCoord getHeight() const noexcept { return bottom - top; }
    constexpr CCoord width() const noexcept { return getWidth(); }
    constexpr CCoord height() const noexcept { return getHeight(); }
    constexpr CRect& setWidth(CCoord w) noexcept
    {
        right = left + w;
        return *this;
    }
    constexpr CRect& setHeight(CCoord h) noexcept
    {
        bottom = top + h;
        return *this;
    }

    constexpr CPoint getTopLeft() const noexcept { return {left, top}; }
    constexpr CPoint getBottomRight() const noexcept { return {right, bottom}; }
    constexpr CPoint getSize() const noexcept { return {getWidth(), getHeight()}; }
    constexpr CPoint getCenter() const noexcept { return {(left + right) / 2.0, (top + bottom) / 2.0}; }

    /** Moves the rectangle by (dx, dy). */
    constexpr CRect& offset(CCoord dx, CCoord dy) noexcept
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr CRect& offset(const CPoint& by) noexcept { return offset(by.x, by.y); }

    /** Moves the rectangle so that its top-left corner is at (x, y); the size stays. */
    constexpr CRect& moveTo(CCoord x, CCoord y) noexcept { return offset(x - left, y - top); }
    constexpr CRect& moveTo(const CPoint& where) noexcept { return moveTo(where.x, where.y); }

    /** Shrinks the rectangle by dx on the left and right and by dy on the top and bottom. */
    constexpr CRect& inset(CCoord dx, CCoord dy) noexcept
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }

    /** Grows the rectangle by dx on the left and right and by dy on the top and bottom. */
    constexpr CRect& extend(CCoord dx, CCoord dy) noexcept { return inset(-dx, -dy); }

    /** True when the rectangle covers no area. */
    constexpr bool isEmpty() const noexcept { return !(right > left && bottom > top); }

    /** True for a point on the left or top edge or strictly inside. */
    constexpr bool pointInside(const CPoint& where) const noexcept
    {
        return where.x >= left && where.x < right && where.y >= top && where.y < bottom;
    }

    /** True when the two rectangles share area. */
    constexpr bool rectOverlap(const CRect& other) const noexcept
    {
        return right > other.left && left < other.right && bottom > other.top && top < other.bottom;
    }

    /** Clips this rectangle to other; an empty result has no area. */
    constexpr CRect& bound(const CRect& other) noexcept
    {
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::max(left, std::min(right, other.right));
        bottom = std::max(top, std::min(bottom, other.bottom));
        return *this;
    }

    /** Grows this rectangle to cover other too. */
    constexpr CRect& unite(const CRect& other) noexcept
    {
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
        return *this;
    }

    /** Swaps edges given the wrong way round. */
    constexpr CRect& normalize() noexcept
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }

    /** Rounds every edge to the nearest whole pixel. */
    CRect& makeIntegral() noexcept
    {
        left = std::floor(left + 0.5);
        top = std::floor(top + 0.5);
        right = std::floor(right + 0.5);
        bottom = std::floor(bottom + 0.5);
        return *this;
    }

    constexpr bool operator==(const CRect&) const noexcept = default;
};

} // namespace VSTGUI
