#pragma once

#include "dspblocks/filters/TrapezoidalSvfGains.h"
#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/VSimd.h"

#include <array>
#include <type_traits>

namespace Tamber::Dsp {

// The outputs of the dual state-variable filter, the same for every form of it.
struct DualSvfOutputs
{
    // What the second stage takes from the first, and so what the outputs are.
    enum Mode
    {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2
    };

    // Which stage gives the output.
    enum Slope
    {
        TwelveDb = 0,    // the first stage
        TwentyFourDb = 1 // the second
    };
};

// The core of the OTA filter: two trapezoidal state-variable stages in series that
// share one set of coefficients, each band integrator passing through a soft clipper,
// and the second stage's band-pass output fed back, unscaled, into the first stage.
// The clipped integrators are what make it growl like a transconductance filter when
// the resonance is pushed. Low-pass, high-pass or band-pass at 12 dB per octave (first
// stage) or 24 dB (second). It runs N sub-steps per sample with the input held, so
// that the resonance stays in tune near Nyquist; B takes sine and cosine from
// polynomials, for cutoffs that glide every sample.
// A plain value type: no allocation, no virtual call; its owner's thread only.
template <class T, int N, bool B>
class DualSvfWithFeedback : public DualSvfOutputs
{
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four sub-steps");

public:
    /**
     * Cutoff in cycles per input sample (not limited) and the effective resonance
     * 0..1 (any scaling of the owner already applied). Cheap enough per sample.
     */
    void updateCoefficients(T cutoff, T resonance) noexcept
    {
        const TrapezoidalSvfGains gains = trapezoidalSvfGains<B>(cutoff * (T(1) / T(N)), resonance);
        g0 = gains.g0;
        g1 = gains.g1;
        g2 = gains.g2;
        k = gains.k;
        // s + 2·(g0·t + g1·s) as one multiply-add per integrator, off the sample's chain.
        a = T(1) + T(2) * g1;
        b = T(2) * g0;
        c = T(1) + g1;
    }

    /** Silence in both channels; the coefficients stay. */
    void reset() noexcept { state = {}; }

    /** One sample through channel 0 at a mode and slope fixed at compile time; channel 1 is untouched. */
    template <Mode M, Slope S>
    T processMono(T x) noexcept
    {
        return processChannel<M, S>(0, x);
    }

    /** Both float channels side by side, lane 0 channel 0, lane 1 channel 1. */
    using Lanes = VSimd<float, 2>;

    /** The state of both channels as lanes, for a block that keeps it in registers. */
    struct StereoState
    {
        Lanes s1, s2, s3, s4, fb;
    };

    StereoState loadStereo() const noexcept
    {
        return {Lanes::loadPair(&state[S1]), Lanes::loadPair(&state[S2]), Lanes::loadPair(&state[S3]),
                Lanes::loadPair(&state[S4]), Lanes::loadPair(&state[Fb])};
    }

    void storeStereo(const StereoState& lanes) noexcept
    {
        lanes.s1.storePair(&state[S1]);
        lanes.s2.storePair(&state[S2]);
        lanes.s3.storePair(&state[S3]);
        lanes.s4.storePair(&state[S4]);
        lanes.fb.storePair(&state[Fb]);
    }

    /**
     * One sample of both channels on state held by the caller (from loadStereo, back
     * with storeStereo): the same arithmetic lane by lane, so each channel gets exactly
     * what it would alone.
     */
    template <Mode M, Slope S>
    Lanes processStereo(Lanes x, StereoState& lanes) const noexcept
    {
        static_assert(std::is_same_v<T, float>, "the lanes carry floats");
        return step<M, S>(x, lanes.s1, lanes.s2, lanes.s3, lanes.s4, lanes.fb);
    }

    /** One sample through each channel, with the same coefficients. */
    template <Mode M, Slope S>
    void processStereo(T x0, T x1, T& y0, T& y1) noexcept
    {
        y0 = processChannel<M, S>(0, x0);
        y1 = processChannel<M, S>(1, x1);
    }

    /** One sample through channel 0 at a mode and slope chosen now (the response display's path). */
    T processMono(Mode mode, Slope slope, T x) noexcept
    {
        switch (mode)
        {
        case HighPass:
            return slope == TwelveDb ? processMono<HighPass, TwelveDb>(x) : processMono<HighPass, TwentyFourDb>(x);
        case BandPass:
            return slope == TwelveDb ? processMono<BandPass, TwelveDb>(x) : processMono<BandPass, TwentyFourDb>(x);
        default: return slope == TwelveDb ? processMono<LowPass, TwelveDb>(x) : processMono<LowPass, TwentyFourDb>(x);
        }
    }

    /** The soft clipper of the band integrators: the hard clip at ±1 averaged over ±0.25. */
    template <class V>
    static V softClip(V v) noexcept
    {
        using std::abs;
        using std::min;
        if constexpr (std::is_arithmetic_v<V>)
        {
            const V a = min(abs(v), V(1.25));
            const V d = a - V(0.25);
            const V f = a <= V(0.75) ? a : (a + a - V(0.5)) - d * d;
            return std::copysign(f, v);
        }
        else
        {
            const V a = min(abs(v), V(T(1.25)));
            const V d = a - V(T(0.25));
            // selectBySign picks the branch in one instruction, a shorter wait than select's three.
            const V f = selectBySign(lessOrEqual(a, V(T(0.75))), a, (a + a - V(T(0.5))) - d * d);
            return f | signBits(v);
        }
    }

    T getG0() const noexcept { return g0; }
    T getG1() const noexcept { return g1; }
    T getG2() const noexcept { return g2; }
    T getDamping() const noexcept { return k; }
    /** The ten state values: s1, s2, s3, s4 and fb, each for channel 0 then 1. */
    const std::array<T, 10>& getState() const noexcept { return state; }

private:
    // Indices into the state, channel c at index + c.
    enum StateIndex
    {
        S1 = 0, // first-stage band integrator
        S2 = 2, // first-stage low integrator
        S3 = 4, // second-stage band integrator
        S4 = 6, // second-stage low integrator
        Fb = 8  // the second stage's latest band output
    };

    template <Mode M, Slope S>
    T processChannel(int c, T x) noexcept
    {
        return step<M, S>(x, state[S1 + c], state[S2 + c], state[S3 + c], state[S4 + c], state[Fb + c]);
    }

    // One sample of one channel (V = T) or of both (V the lanes of T).
    template <Mode M, Slope S, class V>
    V step(V x, V& s1, V& s2, V& s3, V& s4, V& fb) const noexcept
    {
        const V vg0(g0), vg1(g1), vg2(g2), vk(k), va(a), vb(b), vc(c), twoG0(T(2) * g0), twoG2(T(2) * g2);
        V out(T(0));
        // The sums are grouped so that the path from one feedback value to the next is
        // short: what comes from the states alone is summed first, the new values last.
        for (int j = 0; j < N; ++j)
        {
            const V t0 = (x - s2) + fb;
            const V s1Old = s1;
            const V t1 = vg0 * t0 + vg1 * s1;
            const V t2 = vg2 * t0 + vg0 * s1;
            const V band1 = s1 + t1;
            const V low1 = s2 + t2;
            // The raw input, not the input plus feedback.
            const V high1 = x - vk * band1 - low1;
            const V u = M == LowPass ? low1 : M == HighPass ? high1 : band1;
            // low1 − s4 without waiting for low1.
            const V u0 = M == LowPass ? ((s2 - s4) + vg0 * s1) + vg2 * t0 : u - s4;
            s1 = softClip(va * s1 + vb * t0);
            // 2·t2 formed from doubled gains (exactly the same value), one multiply fewer on the way.
            s2 = s2 + (twoG2 * t0 + twoG0 * s1Old);

            const V u2 = vg2 * u0 + vg0 * s3;
            // s3 + g0·u0 + g1·s3.
            const V band2 = vc * s3 + vg0 * u0;
            const V low2 = s4 + u2;
            s4 = s4 + (twoG2 * u0 + twoG0 * s3);
            s3 = softClip(va * s3 + vb * u0);
            fb = band2;

            if constexpr (S == TwelveDb)
                out = M == LowPass ? low1 : M == HighPass ? high1 : band1;
            else
                out = M == LowPass ? low2 : M == HighPass ? u - vk * band2 - low2 : band2;
        }
        return out;
    }

    // Set by updateCoefficients before the first sample.
    T g0 = T(0);
    T g1 = T(0);
    T g2 = T(0);
    T k = T(2);
    T a = T(1);
    T b = T(0);
    T c = T(1);
    std::array<T, 10> state{};
};

} // namespace Tamber::Dsp
