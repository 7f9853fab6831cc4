#include "dspblocks/fft/OverlapFFT.h"

#include "dspblocks/fft/Fft.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace Fenn::Q7M {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// The phase by quadrant, as the spectral effects have always read it: re = 0 gives
// +-pi/2 or 0, and a negative real part with im >= 0 (-0 included) gives +pi.
float phaseOf(float im, float re) noexcept
{
    if (re > 0.0f)
        return std::atan(im / re);
    if (re < 0.0f)
        return std::atan(im / re) + (im >= 0.0f ? pi : -pi);
    if (im > 0.0f)
        return pi / 2.0f;
    if (im < 0.0f)
        return -pi / 2.0f;
    return 0.0f;
}

void turnBins(float* data, int n, const float* offsets, int firstBin, float amount) noexcept
{
    for (int i = std::max(firstBin + 1, 0); i < n; ++i)
    {
        float& re = data[2 * i];
        float& im = data[2 * i + 1];
        const float m = std::sqrt(re * re + im * im);
        float q = phaseOf(im, re) + offsets[i] * amount;
        if (q > pi)
            q -= 2.0f * pi;
        if (q < -pi)
            q += 2.0f * pi;
        re = m * std::cos(q);
        im = m * std::sin(q);
    }
}

// The bit-reversal permutation of every size up to 2^tabledReversalBits points as a
// list of index pairs (i, j), i < j, each swapped once: built when the library loads
// (static storage), so a transform walks the list instead of stepping a reversed
// counter. Until then, and for larger sizes, it steps the counter.
constexpr std::int32_t tabledReversalBits = 12;

struct ReversalSwap
{
    std::uint16_t first, second;
};

// Size 2^b has (2^b - 2^ceil(b / 2)) / 2 pairs: fewer than 2^(b - 1), so all sizes
// fit in 2^tabledReversalBits.
ReversalSwap reversalSwaps[std::size_t{1} << tabledReversalBits];
std::uint32_t reversalSwapStarts[tabledReversalBits + 2];
std::int32_t reversalTableBits = -1;

bool buildReversalSwaps() noexcept
{
    std::uint32_t count = 0;
    for (std::int32_t bits = 0; bits <= tabledReversalBits; ++bits)
    {
        reversalSwapStarts[bits] = count;
        const std::uint32_t points = 1u << bits;
        std::uint32_t j = 0;
        for (std::uint32_t i = 0; i < points; ++i, j = Tamber::Dsp::Fft::nextReversed(j, bits))
            if (j > i)
                reversalSwaps[count++] = {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j)};
    }
    reversalSwapStarts[tabledReversalBits + 1] = count;
    reversalTableBits = tabledReversalBits;
    return true;
}

[[maybe_unused]] const bool reversalSwapsBuilt = buildReversalSwaps();

// Swaps points i and j of an interleaved frame (both floats at once).
void swapPoints(float* data, std::size_t i, std::size_t j) noexcept
{
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, data + 2 * i, sizeof a);
    std::memcpy(&b, data + 2 * j, sizeof b);
    std::memcpy(data + 2 * i, &b, sizeof b);
    std::memcpy(data + 2 * j, &a, sizeof a);
}

} // namespace

void complexFFT(float* data, int n, bool inverse, const float* phaseOffsets, int phaseFirstBin,
                float phaseAmount) noexcept
{
    if (n <= 0 || !std::has_single_bit(static_cast<unsigned>(n)))
        return;
    if (inverse && phaseOffsets != nullptr && phaseAmount > 0.0f)
        turnBins(data, n, phaseOffsets, phaseFirstBin, phaseAmount);

    const auto points = static_cast<std::uint32_t>(n);
    // Bit-reversal permutation in place, each pair swapped once.
    const std::int32_t bits = Tamber::Dsp::Fft::forSize(points).bits;
    if (bits <= reversalTableBits)
    {
        const ReversalSwap* swap = reversalSwaps + reversalSwapStarts[bits];
        const ReversalSwap* const end = reversalSwaps + reversalSwapStarts[bits + 1];
        for (; swap != end; ++swap)
            swapPoints(data, swap->first, swap->second);
    }
    else
    {
        std::uint32_t j = 0;
        for (std::uint32_t i = 0; i < points; ++i, j = Tamber::Dsp::Fft::nextReversed(j, bits))
            if (j > i)
                swapPoints(data, i, j);
    }
    Tamber::Dsp::Fft::butterflies(data, data + 1, 2, points, inverse);
}

void fillFrameWindow(float* window, std::size_t n) noexcept
{
    const double scale = static_cast<double>(0.7071f) / std::sqrt(static_cast<double>(n));
    for (std::size_t i = 0; i < n; ++i)
        window[i] = static_cast<float>(
            (1.0 - std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n))) * scale);
}

float toPolar(float* magnitude, float im, float re) noexcept
{
    *magnitude = std::sqrt(re * re + im * im);
    return phaseOf(im, re);
}

void fromPolar(float* im, float* re, float phase, float magnitude) noexcept
{
    *im = magnitude * std::sin(phase);
    *re = magnitude * std::cos(phase);
}

OverlapFFT::OverlapFFT() noexcept = default;

OverlapFFT::~OverlapFFT() = default;

bool OverlapFFT::setup(int frameSize, int overlap)
{
    // Four frame slots, and a transform only of powers of two: anything else would
    // work outside the arrays.
    if (overlap < 0 || overlap > maxOverlap || frameSize <= 0 || !std::has_single_bit(static_cast<unsigned>(frameSize)))
        return false;

    const auto n = static_cast<std::size_t>(frameSize);
    if (frameSize != frameSize_)
    {
        frameSize_ = frameSize;
        window_ = std::make_unique<float[]>(n);
        fillFrameWindow(window_.get(), n);
        for (auto& frame : frames_)
            frame = std::make_unique<float[]>(2 * n);
    }
    overlap_ = overlap;
    for (int j = 0; j < maxOverlap; ++j)
    {
        std::fill_n(frames_[j].get(), 2 * n, 0.0f);
        positions_[j] = overlap > 0 ? static_cast<int>(std::int64_t{j} * frameSize / overlap) : 0;
    }
    return true;
}

void OverlapFFT::process(const float* const* inputs, float* const* outputs, int numSamples, int offset) noexcept
{
    assert(inputs != nullptr && inputs[0] != nullptr && outputs != nullptr && outputs[0] != nullptr);
    float* left = outputs[0] + offset;
    float* right = outputs[1] != nullptr ? outputs[1] + offset : nullptr;
    if (overlap_ < 1 || frameSize_ == 0)
    {
        std::fill_n(left, std::max(numSamples, 0), 0.0f);
        if (right != nullptr)
            std::fill_n(right, std::max(numSamples, 0), 0.0f);
        return;
    }

    const float* in = inputs[0] + offset;
    const float* window = window_.get();
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = in[i];
        float y = 0.0f;
        for (int j = 0; j < overlap_; ++j)
        {
            float* frame = frames_[j].get();
            int k = positions_[j];
            const float w = window[k];
            y += frame[2 * k] * w;
            frame[2 * k] = w * x;
            frame[2 * k + 1] = 0.0f;
            if (++k == frameSize_)
            {
                complexFFT(frame, frameSize_, false);
                processFrame(frame, frameSize_);
                complexFFT(frame, frameSize_, true, phaseOffsets_, phaseFirstBin_, phaseAmount_);
                k = 0;
            }
            positions_[j] = k;
        }
        left[i] = y;
        if (right != nullptr)
            right[i] = y;
    }
}

} // namespace Fenn::Q7M
