#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace Znt {

// The 512 steps of a drawn curve, read with linear interpolation that wraps
// around the end (the step after the last is the first). The UI thread edits the
// steps while the audio thread reads them in its control tick; each step is a
// relaxed atomic, so a tick may see a stroke half drawn but never a torn value.
class StepTable
{
public:
    static constexpr std::size_t count = 512;
    static constexpr double length = 512.0;
    static constexpr double inverseLength = 1.0 / 512.0;
    static constexpr std::size_t mask = count - 1;

    /** Step i of the table (i taken modulo 512). */
    float get(std::size_t i) const noexcept { return steps[i & mask].load(std::memory_order_relaxed); }

    /** Sets step i (taken modulo 512). */
    void set(std::size_t i, float value) noexcept { steps[i & mask].store(value, std::memory_order_relaxed); }

    /** The curve at position p in steps: linear between the steps around it, wrapping around the end. */
    float read(double p) const noexcept
    {
        const auto i = static_cast<long long>(p);
        const float f = static_cast<float>(p - static_cast<double>(i));
        const float a = get(static_cast<std::size_t>(i));
        return a + (get(static_cast<std::size_t>(i + 1)) - a) * f;
    }

    /** Every step at value. */
    void fill(float value) noexcept
    {
        for (auto& step : steps)
            step.store(value, std::memory_order_relaxed);
    }

    /** A plain copy of the steps, for the editing operations. */
    std::array<float, count> copy() const noexcept
    {
        std::array<float, count> values{};
        for (std::size_t i = 0; i < count; ++i)
            values[i] = get(i);
        return values;
    }

    /** Replaces every step. */
    void assign(const std::array<float, count>& values) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            set(i, values[i]);
    }

private:
    std::array<std::atomic<float>, count> steps{};
};

} // namespace Znt
