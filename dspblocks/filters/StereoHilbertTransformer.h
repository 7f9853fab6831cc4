#pragma once

#include "dspblocks/filters/HilbertTransformer.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

/**
    Two HilbertTransformers, for the left and the right channel, in one register: the
    lanes hold chain A of the left and the right channel, then chain B of both, so each
    of the six sections is one instruction per operation for all four chains, with the
    scalar form's operations per lane (the outputs are the same to the bit). The two
    channels share the sign pattern and the offset, as two scalar transformers reset
    and run together do. process is in the header so that a block loop keeps the
    histories in registers.
*/
class StereoHilbertTransformer
{
public:
    using Pair = VSimd<float, 2>;
    using Lanes = VSimd<float, 4>;
    static constexpr int numSections = HilbertTransformer::numSections;

    /** Cleared, as reset leaves it. */
    StereoHilbertTransformer() noexcept = default;

    /** Clears every history and output; pattern (1, -1, -1, 1), offset 0. */
    void reset() noexcept { *this = StereoHilbertTransformer(); }

    /** One input sample per channel (lane 0 left, lane 1 right); updates all four outputs. */
    void process(Pair x) noexcept
    {
        const Lanes both = repeated(x);
        const Lanes v = (both + Lanes(offset_)) * Lanes(pattern_[0]);
        Lanes u = v;
        Lanes uTwoBack = input_[1];
        for (int i = 0; i < numSections; ++i)
        {
            const Lanes y = Lanes::loadAligned(coefficients.sections[i].lanes) * (u - chains_[i][1]) + uTwoBack;
            uTwoBack = chains_[i][1];
            chains_[i][1] = chains_[i][0];
            chains_[i][0] = y;
            u = y;
        }
        input_[1] = input_[0];
        input_[0] = v;

        // Chain A's output now and chain B's one sample later, each by its sign.
        const Lanes delayed = pick<0, 1, 2, 3>(u, lastChains_);
        outputs_ = delayed * Lanes(pattern_[0], pattern_[0], pattern_[3], pattern_[3]);
        lastChains_ = u;

        const float last = pattern_[3];
        pattern_[3] = pattern_[2];
        pattern_[2] = pattern_[1];
        pattern_[1] = pattern_[0];
        pattern_[0] = last;
    }

    /** Chain A's output of both channels. */
    Pair inPhase() const noexcept { return asPair(lowHalves(outputs_, Lanes())); }
    /** Chain B's output of both channels, one sample later. */
    Pair quadrature() const noexcept { return asPair(highHalves(outputs_, Lanes())); }

    float offset() const noexcept { return offset_; }
    void setOffset(float offset) noexcept { offset_ = offset; }

private:
    // Each section's coefficient of chain A in lanes 0 and 1, of chain B in lanes 2 and 3.
    struct alignas(16) LaneCoefficients
    {
        float lanes[4];
    };
    struct CoefficientTable
    {
        LaneCoefficients sections[numSections];
    };
    static constexpr CoefficientTable makeCoefficients() noexcept
    {
        CoefficientTable table{};
        for (int i = 0; i < numSections; ++i)
        {
            const float a = HilbertTransformer::chainACoefficients[i];
            const float b = HilbertTransformer::chainBCoefficients[i];
            table.sections[i] = LaneCoefficients{{a, a, b, b}};
        }
        return table;
    }
    static const CoefficientTable coefficients;

    Lanes input_[2];               // the modulated input one and two samples back
    Lanes chains_[numSections][2]; // each section's output one and two samples back
    Lanes outputs_;
    Lanes lastChains_; // chain B's output of the sample before, in lanes 2 and 3
    float pattern_[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    float offset_ = 0.0f;
};

inline constexpr StereoHilbertTransformer::CoefficientTable StereoHilbertTransformer::coefficients =
    StereoHilbertTransformer::makeCoefficients();

} // namespace Fenn::Q7M
