#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace Tamber::Dsp {

// One stage of an oversampling cascade: a 35-tap half-band low-pass FIR that halves
// the rate, in transposed form so that each output pair costs one pass over the
// registers. Oversampled engines run their inner rate through one stage per octave
// and come back to the host's rate with the images above its Nyquist removed.
// The registers carry across blocks; reset clears them (coefficients stay).
class HalfBandDecimator
{
public:
    /** The non-zero taps c0, c1, c3, …, c17 of the symmetric kernel (c0 is the centre). */
    static constexpr std::size_t numCoefficients = 10;

    /** Delay registers r0 … r16 of the transposed form. */
    static constexpr std::size_t numRegisters = 17;

    /** The taps as their float32 bit patterns, so every build gets exactly the same filter. */
    static constexpr std::array<std::uint32_t, numCoefficients> coefficientBits = {
        0x3f000000u, // c0   0.5
        0x3ea0f34du, // c1   0.314356238
        0xbdc20d1fu, // c3  -0.094751589
        0x3d3db3f9u, // c5   0.0463142134
        0xbcc5548eu, // c7  -0.0240881704
        0x3c4504adu, // c9   0.0120250406
        0xbbb1fc79u, // c11 -0.00543170841
        0x3b07f05au, // c13  0.00207426259
        0xba162075u, // c15 -0.000572688237
        0x3859a94au, // c17  0.0000518944944
    };

    /** The taps as floats, in the order of coefficientBits. */
    static constexpr std::array<float, numCoefficients> defaultCoefficients()
    {
        std::array<float, numCoefficients> taps{};
        for (std::size_t i = 0; i < numCoefficients; ++i)
            taps[i] = std::bit_cast<float>(coefficientBits[i]);
        return taps;
    }

    /** The gain at DC, c0 + 2 × (c1 + c3 + … + c17): just under one (0.99995). */
    static float dcGain() noexcept;

    HalfBandDecimator() noexcept = default;

    /** Clears the registers; the coefficients stay. */
    void reset() noexcept { registers.fill(0.0f); }

    /**
     * Consumes 2 × outFrames samples of in and writes outFrames samples to out. out
     * may be in itself: sample i is written only after samples 2i and 2i + 1 were read.
     */
    void process(const float* in, float* out, int outFrames) noexcept;

    /** One output sample from the next input pair (x0 first in time). */
    float processPair(float x0, float x1) noexcept;

    /** The taps this stage uses. */
    const std::array<float, numCoefficients>& getCoefficients() const noexcept { return coefficients; }

    /** The registers (tests look at them after a reset). */
    const std::array<float, numRegisters>& getRegisters() const noexcept { return registers; }

private:
    std::array<float, numCoefficients> coefficients = defaultCoefficients();
    std::array<float, numRegisters> registers{};
};

} // namespace Tamber::Dsp
