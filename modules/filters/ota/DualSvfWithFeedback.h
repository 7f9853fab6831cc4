#pragma once

#include "dspblocks/filters/TrapezoidalSvfGains.h"
#include "dspblocks/shaping/WaveShapes.h"

#include <array>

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
    }

    /** Silence in both channels; the coefficients stay. */
    void reset() noexcept { state = {}; }

    /** One sample through channel 0 at a mode and slope fixed at compile time; channel 1 is untouched. */
    template <Mode M, Slope S>
    T processMono(T x) noexcept
    {
        return processChannel<M, S>(0, x);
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
            case HighPass: return slope == TwelveDb ? processMono<HighPass, TwelveDb>(x) : processMono<HighPass, TwentyFourDb>(x);
            case BandPass: return slope == TwelveDb ? processMono<BandPass, TwelveDb>(x) : processMono<BandPass, TwentyFourDb>(x);
            default: return slope == TwelveDb ? processMono<LowPass, TwelveDb>(x) : processMono<LowPass, TwentyFourDb>(x);
        }
    }

    /** The soft clipper of the band integrators: the hard clip at ±1 averaged over ±0.25. */
    static T softClip(T v) noexcept { return averagedClip(v, T(0.25), T(4)); }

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
        T& s1 = state[S1 + c];
        T& s2 = state[S2 + c];
        T& s3 = state[S3 + c];
        T& s4 = state[S4 + c];
        T& fb = state[Fb + c];
        T out = T(0);
        for (int j = 0; j < N; ++j)
        {
            const T t0 = x + fb - s2;
            const T t1 = g0 * t0 + g1 * s1;
            const T t2 = g2 * t0 + g0 * s1;
            const T band1 = s1 + t1;
            const T low1 = s2 + t2;
            // The raw input, not the input plus feedback.
            const T high1 = x - k * band1 - low1;
            s1 = softClip(s1 + T(2) * t1);
            s2 = s2 + T(2) * t2;

            const T u = M == LowPass ? low1 : M == HighPass ? high1 : band1;
            const T u0 = u - s4;
            const T u1 = g0 * u0 + g1 * s3;
            const T u2 = g2 * u0 + g0 * s3;
            const T band2 = s3 + u1;
            const T low2 = s4 + u2;
            s3 = softClip(s3 + T(2) * u1);
            s4 = s4 + T(2) * u2;
            fb = band2;

            if constexpr (S == TwelveDb)
                out = M == LowPass ? low1 : M == HighPass ? high1 : band1;
            else
                out = M == LowPass ? low2 : M == HighPass ? u - k * band2 - low2 : band2;
        }
        return out;
    }

    // Set by updateCoefficients before the first sample.
    T g0 = T(0);
    T g1 = T(0);
    T g2 = T(0);
    T k = T(2);
    std::array<T, 10> state{};
};

} // namespace Tamber::Dsp
