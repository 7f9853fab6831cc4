/*
 * Reduces 1, 2 or 4 input samples to one output with a polyphase FIR. setFactor picks the branch
 * and tap counts, loads the taps, stores a reversed copy of them and clears the history; process
 * then chooses the run instance with the same counts. State carries from one call to the next, so
 * the factor has to be set before the samples of a new rate arrive.
 */
#include "dspblocks/resampling/OscillatorDecimator.h"

#include <algorithm>
#include <cstddef>

namespace Fenn::Q7M {

namespace {

constexpr float factor2[] = {0.2193221f, 0.3905441f,   -0.1411699f, 0.0296769f,
                             0.0131122f, -0.02012158f, 0.02086093f, -0.007805961f};

// Factor 4 designed for exactly 48 kHz, where the oscillators usually run.
constexpr float factor4At48k[] = {0.1714763f,  0.1266027f, -0.07795566f, 0.03895601f,    -0.01625744f, 0.005439481f,
                                  0.1101745f,  0.1991078f, -0.08046433f, 0.03087465f,    -0.01035465f, 0.001013125f,
                                  0.05551732f, 0.2319754f, -0.03981341f, -0.0002713221f, 0.006200492f, -0.004859785f,
                                  0.01998564f, 0.2190736f, 0.03704883f,  -0.04372926f,   0.0268044f,   -0.01252424f};

constexpr float factor4Other[] = {0.1897087f,  0.09999483f, -0.07021283f, 0.03906736f,  -0.01972068f,  0.008970577f,
                                  0.1255976f,  0.186481f,   -0.090808f,   0.04414867f,  -0.02127768f,  0.007086282f,
                                  0.06497467f, 0.2351371f,  -0.06578703f, 0.02150181f,  -0.008277157f, 0.001751775f,
                                  0.02410883f, 0.2335321f,  0.004898219f, -0.02360358f, 0.0161025f,    -0.009156776f};

} // namespace

void OscillatorDecimator::setFactor(std::int32_t factor, float sampleRate) noexcept
{
    // Factor 2 fills 8 of the 24 entries, so the rest would otherwise keep taps of an earlier
    // factor 4.
    coefficients.fill(0.0f);
    if (factor == 2)
    {
        n = 2;
        tapCount = 4;
        std::copy(std::begin(factor2), std::end(factor2), coefficients.begin());
    }
    else if (factor == 4)
    {
        n = 4;
        tapCount = 6;
        // The comparison is exact: 44100 or even 48000.5 takes factor4Other.
        const float* set = sampleRate == 48000.0f ? factor4At48k : factor4Other;
        std::copy(set, set + 24, coefficients.begin());
    }
    else
    {
        // Any factor other than 2 or 4, such as 3 or 0, ends up here as a pass-through.
        n = 1;
        tapCount = 1;
        coefficients[0] = 1.0f;
    }
    // The taps of each branch newest last, in the order the delay line is read.
    for (std::int32_t p = 0; p < n; ++p)
        for (std::int32_t k = 0; k < tapCount; ++k)
            reversed[static_cast<std::size_t>(p * tapCount + k)] =
                coefficients[static_cast<std::size_t>(p * tapCount + tapCount - 1 - k)];
    // The write index must restart with the new tap count: an index of 5 left from six taps would
    // never meet the wrap test at 4 and would run off the line.
    clear();
}

void OscillatorDecimator::clear() noexcept
{
    for (auto& line : lines)
        line.fill(0.0f);
    writeIndex = 0;
}

template <std::int32_t N, std::int32_t T>
float OscillatorDecimator::run(const float* samples) noexcept
{
    // Each line holds its taps twice over, so that the oldest T entries are contiguous from
    // the write index; the sum runs in the same order as ever (branch by branch, oldest first).
    for (std::int32_t p = 0; p < N; ++p)
    {
        auto& line = lines[static_cast<std::size_t>(p)];
        // With T = 4 and writeIndex 1, the sample goes to entries 1 and 5; the index moves to 2
        // and the sum reads entries 2 to 5, newest last, without wrapping.
        line[static_cast<std::size_t>(writeIndex)] = line[static_cast<std::size_t>(writeIndex + T)] = samples[p];
    }
    writeIndex = writeIndex + 1 == T ? 0 : writeIndex + 1;
    float y = 0.0f;
    for (std::int32_t p = 0; p < N; ++p)
    {
        const float* line = lines[static_cast<std::size_t>(p)].data() + writeIndex;
        const float* c = reversed.data() + p * T;
        for (std::int32_t k = 0; k < T; ++k)
            y += line[k] * c[k];
    }
    return y;
}

float OscillatorDecimator::process(const float* samples) noexcept
{
    if (n == 4)
        return run<4, 6>(samples);
    // The factor 2 taps sum to about 0.504, so doubling brings the gain at DC to about 1.009; both
    // factor 4 sets already sum to about 0.994.
    if (n == 2)
        return 2.0f * run<2, 4>(samples);
    return samples[0];
}

} // namespace Fenn::Q7M
