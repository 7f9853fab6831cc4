#pragma once

#include "dspblocks/simd/VSimd.h"

#include <cmath>
#include <cstdint>

namespace Znt {

// A two-way split at one cutoff: the low output is the fourth power of the
// first-order bilinear low-pass and the high output the fourth power of the
// first-order high-pass, each built from second-order sections with a double pole
// (damping 2, Q 0.5). Both outputs are 12 dB down at the cutoff and, with the exact
// tangent, add up there to half the input with its polarity inverted; far from the
// cutoff they sum to unity. The 2-band crossover runs one stage, the 4-band
// crossover a tree of three.
//
// Lanes is the sample type: VSimd<float, 2> runs the left and right channels at
// once (lane 0 left, lane 1 right), plain float is the scalar form of the same
// arithmetic, lane by lane. Audio thread (the owning voice); coefficients change
// only when the voice sees a new cutoff, never per sample, and keep the histories.
template <class L>
class BasicCrossoverStage
{
public:
    /** The sample type: both channels, or one channel in the scalar form. */
    using Lanes = L;

    // How setCutoff evaluates the prewarping tangent (the "precision" setting).
    enum Precision : std::int64_t
    {
        Cubic = 0,  // a cubic polynomial, within about 0.0098 of w / tan(w)
        Quartic = 1 // a quartic polynomial, within about 0.00098; any other value is exact
    };

    /**
     * New cutoff in Hz at sample rate fs, clamped to 0 .. 0.499 fs: computes the
     * coefficients of both outputs with the tangent that precision selects. The
     * histories are kept, so the change lands at the next sample without a reset.
     */
    void setCutoff(float hertz, float sampleRate, std::int64_t precision) noexcept
    {
        const float top = 0.499f * sampleRate;
        cutoff = hertz > top ? top : (hertz > 0.0f ? hertz : 0.0f);
        const float r = cutoff / sampleRate;
        const double product = double(r) * 3.141592653589793;
        const float w = float(product);
        // k approximates w / tan(w), so that w / k is the prewarped tan(pi f / fs).
        float k;
        if (precision == Cubic)
            k = 1.0f - ((2.7219f * r + 2.5249f) * r + 0.057052f) * r;
        else if (precision == Quartic)
            k = (((-5.42423f * r + 2.01731f) * r - 3.70625f) * r + 0.0268275f) * r + 1.0f;
        else
            k = r == 0.0f ? 1.0f : float(product / double(std::tan(w)));

        const float W = w * w;
        const float C = k * k;
        const float d = 2.0f * k * w;
        const float a0 = W + C + d;
        const float low0 = W / a0;
        const float high0 = C / a0;
        lb0 = Lanes(low0);
        lb1 = Lanes(2.0f * low0);
        hb0 = Lanes(high0);
        hb1 = Lanes(-2.0f * high0);
        a1 = Lanes((2.0f * W - 2.0f * C) / a0);
        a2 = Lanes((W + C - d) / a0);
    }

    /** One sample of both outputs (lb2 = lb0 and hb2 = hb0, so they are not stored apart). */
    void process(const Lanes& in, Lanes& low, Lanes& high) noexcept
    {
        // Section 1: both outputs of the stage input, sharing its input history.
        const Lanes l = lb0 * in + lb1 * first.x1 + lb0 * first.x2 - a1 * first.yl1 - a2 * first.yl2;
        const Lanes h = hb0 * in + hb1 * first.x1 + hb0 * first.x2 - a1 * first.yh1 - a2 * first.yh2;
        first.yl2 = first.yl1;
        first.yl1 = l;
        first.yh2 = first.yh1;
        first.yh1 = h;
        first.x2 = first.x1;
        first.x1 = in;

        // Section 2: the low-pass of section 1's low output.
        low = lb0 * l + lb1 * lowSection.x1 + lb0 * lowSection.x2 - a1 * lowSection.y1 - a2 * lowSection.y2;
        lowSection.y2 = lowSection.y1;
        lowSection.y1 = low;
        lowSection.x2 = lowSection.x1;
        lowSection.x1 = l;

        // Section 3: the high-pass of section 1's high output.
        high = hb0 * h + hb1 * highSection.x1 + hb0 * highSection.x2 - a1 * highSection.y1 - a2 * highSection.y2;
        highSection.y2 = highSection.y1;
        highSection.y1 = high;
        highSection.x2 = highSection.x1;
        highSection.x1 = h;
    }

    /** Every history to 0; the coefficients and the cutoff stay. */
    void reset() noexcept
    {
        first = {};
        lowSection = {};
        highSection = {};
    }

    /** The cutoff in Hz after clamping. */
    float getCutoff() const noexcept { return cutoff; }

private:
    // Section 1 keeps the input history once and an output history per output.
    struct SplitHistory
    {
        Lanes x1{}, x2{}, yl1{}, yl2{}, yh1{}, yh2{};
    };
    // Sections 2 and 3 produce one output each.
    struct SectionHistory
    {
        Lanes x1{}, x2{}, y1{}, y2{};
    };

    Lanes lb0{}, lb1{}, hb0{}, hb1{}, a1{}, a2{};
    SplitHistory first;
    SectionHistory lowSection;
    SectionHistory highSection;
    float cutoff = 0.0f;
};

/** The stage the crossover voices run: both channels in one SSE register. */
using CrossoverStage = BasicCrossoverStage<VSimd<float, 2>>;

} // namespace Znt
