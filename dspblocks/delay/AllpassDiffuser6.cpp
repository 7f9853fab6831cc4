#include "dspblocks/delay/AllpassDiffuser6.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

void AllpassDiffuser6::setLength(std::int32_t n)
{
    length = std::max(n, 0);
    lengthMinusOne = length - 1;
    reset();
    // Delays set for a longer line would read past the end of this one.
    for (std::int32_t& d : delays)
        d = std::clamp(d, 1, std::max(lengthMinusOne, 1));
}

void AllpassDiffuser6::reset()
{
    const auto size = static_cast<std::size_t>(length) + 1;
    for (auto& line : lines)
    {
        if (line.size() != size)
            line.assign(size, 0.0f);
    }
    clear();
}

void AllpassDiffuser6::clear() noexcept
{
    for (auto& line : lines)
        std::fill(line.begin(), line.end(), 0.0f);
    writeIndex = 0;
}

void AllpassDiffuser6::setDelay(int stage, float x) noexcept
{
    const float limit = static_cast<float>(std::max(lengthMinusOne, 1));
    // NaN and negative delays take one sample.
    const float whole = x >= 0.0f ? std::trunc(std::min(x, limit)) + 1.0f : 1.0f;
    delays[stage] = std::clamp(static_cast<std::int32_t>(whole), 1, std::max(lengthMinusOne, 1));
}

} // namespace Fenn::Q7M
