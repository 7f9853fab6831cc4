#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Fenn::Q7M {

/**
    One curve of a scratch pattern: points (t, v, w) with t in beats from the note-on, v
    the value there and w the bend of the segment that ends at the point. Travels as text
    ("count\n" then "t, v, w" lines ended by "\r\n"), read and written the same in every
    C locale.

    Threads: made and freed off the audio thread; evaluated on it.
*/
class ScratchCurve
{
public:
    /** The largest point count a text may give. */
    static constexpr std::int32_t maxPoints = 10000;

    struct Point
    {
        float t = 0.0f;
        float v = 0.0f;
        float w = 0.0f;
    };

    explicit ScratchCurve(std::int32_t count);

    /** Reads a curve text; absent when its count is not 1..maxPoints (checked before
        it becomes an integer). Missing tokens read as 0. */
    static std::unique_ptr<ScratchCurve> parse(const char* text, std::size_t size);
    /** The curve as text: four decimals with up to three trailing zeros dropped, points
        separated by "\r\n", no line end after the last. */
    std::string format() const;

    /**
        Evaluates the segment that holds t, moving index forward only. Answers false
        past the last point or on a segment of no length (value untouched).
    */
    bool valueAt(float t, std::int32_t& index, float& value) const noexcept;

    std::int32_t size() const noexcept { return count; }
    const Point& point(std::int32_t i) const noexcept { return points[static_cast<std::size_t>(i)]; }
    Point& point(std::int32_t i) noexcept { return points[static_cast<std::size_t>(i)]; }

private:
    std::int32_t count = 0;
    std::unique_ptr<Point[]> points;
};

} // namespace Fenn::Q7M
