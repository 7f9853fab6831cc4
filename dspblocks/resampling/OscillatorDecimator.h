#pragma once

#include <array>
#include <cstdint>

namespace Fenn::Q7M {

/**
    The oscillator's polyphase FIR decimator from 2 or 4 times the stream rate: n branches
    of T taps (4 for factor 2, 6 for factor 4), one delay line per branch with a shared
    write index. Factor 4 has its own coefficient set at exactly 48 kHz. Factor 1 passes
    the single sample. Plain value; the voice's audio thread owns it.
*/
class OscillatorDecimator
{
public:
    static constexpr std::int32_t maximumFactor = 4;
    static constexpr std::int32_t maximumTaps = 6;

    /** Loads the coefficients of the factor (1, 2 or 4) at the stream rate, and clears. */
    void setFactor(std::int32_t factor, float sampleRate) noexcept;

    /** Clears the delay lines. */
    void clear() noexcept;

    /** One output sample from the factor's n new samples (oldest first). */
    float process(const float* samples) noexcept;

    std::int32_t factor() const noexcept { return n; }
    std::int32_t taps() const noexcept { return tapCount; }
    /** Coefficient j of branch p (branch-major, as loaded). */
    float coefficient(std::int32_t p, std::int32_t j) const noexcept
    {
        return coefficients[static_cast<std::size_t>(p * tapCount + j)];
    }

private:
    template <std::int32_t N, std::int32_t T>
    float run(const float* samples) noexcept;

    std::int32_t n = 1;
    std::int32_t tapCount = 1;
    std::array<float, maximumFactor * maximumTaps> coefficients{};
    std::array<float, maximumFactor * maximumTaps> reversed{};
    std::array<std::array<float, 2 * maximumTaps>, maximumFactor> lines{};
    std::int32_t writeIndex = 0;
};

} // namespace Fenn::Q7M
