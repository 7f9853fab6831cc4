/*
 * Flattens a render into one run of samples and compares two renders byte for byte.
 */
#include "tests/prints/PrintRender.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Comparing bytes tells 0.0 from -0.0 and lets identical NaNs match, which == would not.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace

std::vector<float> PrintRender::recording() const
{
    std::vector<float> samples;
    samples.reserve(modulation.size() + 2 * left.size());
    const auto perBlock = static_cast<std::size_t>(ticksPerBlock * outputs);
    for (int b = 0; b < blocks(); ++b)
    {
        // Both ends are limited to the values held, so missing modulation shortens the run. A
        // block of 2 control blocks, 1 output and 4 frames gives 2 + 8 = 10 values.
        const auto first = modulation.begin() + static_cast<std::ptrdiff_t>(std::min(b * perBlock, modulation.size()));
        const auto last =
            modulation.begin() + static_cast<std::ptrdiff_t>(std::min((b + 1) * perBlock, modulation.size()));
        samples.insert(samples.end(), first, last);
        for (int i = b * blockSize; i < (b + 1) * blockSize; ++i)
        {
            samples.push_back(left[static_cast<std::size_t>(i)]);
            samples.push_back(right[static_cast<std::size_t>(i)]);
        }
    }
    return samples;
}

bool PrintRender::sameBits(const PrintRender& other) const noexcept
{
    // Equal samples cut into other blocks still differ. The leading :: reaches the helper, which
    // the member's name hides.
    return blockSize == other.blockSize && ticksPerBlock == other.ticksPerBlock && outputs == other.outputs &&
           ::sameBits(left, other.left) && ::sameBits(right, other.right) && ::sameBits(modulation, other.modulation);
}
