#pragma once

#include "dspblocks/simd/VSimd.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <type_traits>

namespace Tamber::Dsp {

// The core of the driven low-pass: four equal one-pole stages (24 dB per octave)
// with resonance fed back from the fourth stage one and three sub-steps back, a
// soft saturating drive at the input and cubic clippers inside the loop and at the
// output, so that however hard it is driven the output stays within ±1. It runs N
// sub-steps per input sample with the input held (internal oversampling that keeps
// the resonance in tune near Nyquist); B computes the stage coefficient from a
// polynomial instead of an exponential, for cutoffs that glide every sample.
// A plain value type: no allocation, no virtual call; its owner's thread only.
template <class T, int N, bool B>
class Z1Z324DB
{
    static_assert(N == 1 || N == 2 || N == 4, "one, two or four sub-steps");

public:
    /** Cutoff in cycles per input sample, limited to 0..0.499. Cheap enough per sample. */
    void setCutoff(T f) noexcept
    {
        if (!(f > T(0)))
            f = T(0);
        else if (f > T(0.499))
            f = T(0.499);
        if constexpr (B)
        {
            if constexpr (N == 1)
                g = (((T(-16.75) * f + T(26.933)) * f - T(17.857)) * f + T(6.2032)) * f;
            else if constexpr (N == 2)
                g = ((T(2.3417) * f - T(4.1425)) * f + T(3.0698)) * f;
            else
                g = ((T(0.39167) * f - T(1.1475)) * f + T(1.5638)) * f;
        }
        else
        {
            g = T(1) - std::exp(T(-6.2831855) * f / T(N));
        }
        // Each stage s + g·(in − s) is a·s + g·in, and the cascade is summed from the
        // states first, so that the four new stages follow the input in one step.
        a = T(1) - g;
        g2 = g * g;
        g3 = g2 * g;
        g4 = g3 * g;
        ga = g * a;
        g2a = g2 * a;
        g3a = g3 * a;
    }

    /** Resonance 0..1: a feedback gain of 2.1 × r. */
    void setResonance(T r) noexcept { k = T(2.1) * r; }

    /** Gain before the input saturation. */
    void setDriveGain(T d) noexcept { drive = d; }

    /** Silence in both channels; coefficients and the denormal offset stay. */
    void reset() noexcept
    {
        left = {};
        right = {};
    }

    /** One sample through channel 0; channel 1 keeps its state. */
    T processMono(T x) noexcept
    {
        const T y = step(x, left.s1, left.s2, left.s3, left.s4, left.p2, left.p1);
        epsilon = -epsilon;
        return y;
    }

    /** One sample through each channel. */
    void processStereo(T xLeft, T xRight, T& yLeft, T& yRight) noexcept
    {
        StereoState lanes = loadStereo();
        processStereo(Lanes(xLeft, xRight), lanes).store(yLeft, yRight);
        storeStereo(lanes);
    }

    /** Both float channels side by side, lane 0 left, lane 1 right. */
    using Lanes = VSimd<float, 2>;

    /** The state of both channels as lanes, for a block that keeps it in registers. */
    struct StereoState
    {
        Lanes s1, s2, s3, s4, p2, p1;
    };

    StereoState loadStereo() const noexcept
    {
        return {Lanes(left.s1, right.s1), Lanes(left.s2, right.s2), Lanes(left.s3, right.s3),
                Lanes(left.s4, right.s4), Lanes(left.p2, right.p2), Lanes(left.p1, right.p1)};
    }

    void storeStereo(const StereoState& lanes) noexcept
    {
        lanes.s1.store(left.s1, right.s1);
        lanes.s2.store(left.s2, right.s2);
        lanes.s3.store(left.s3, right.s3);
        lanes.s4.store(left.s4, right.s4);
        lanes.p2.store(left.p2, right.p2);
        lanes.p1.store(left.p1, right.p1);
    }

    /**
     * One sample of both channels on state held by the caller (from loadStereo, back
     * with storeStereo): lane by lane the arithmetic of processMono.
     */
    Lanes processStereo(Lanes x, StereoState& lanes) noexcept
    {
        static_assert(std::is_same_v<T, float>, "the lanes carry floats");
        const Lanes y = step(x, lanes.s1, lanes.s2, lanes.s3, lanes.s4, lanes.p2, lanes.p1);
        epsilon = -epsilon;
        return y;
    }

    /**
     * The N sub-steps of one sample folded into one linear map, for blocks whose cutoff
     * and resonance rest: after the clipped first feedback u0 every sub-step is linear, so
     * the new states are sums over the old states, u0 and the driven input, and the
     * sample waits on one clipper and one product rather than on N sub-steps in a row.
     * Made from the present coefficients (again only when they changed).
     */
    void prepareSampleMap() noexcept
    {
        static_assert(std::is_same_v<T, float>, "the lanes carry floats");
        if (map.g == g && map.k == k)
            return;
        map.g = g;
        map.k = k;
        // Each quantity as its weights over the inputs s1, s2, s3, s4, p1, u0, xd.
        using Weights = std::array<double, mapInputs>;
        auto unit = [](int i) {
            Weights w{};
            w[static_cast<std::size_t>(i)] = 1.0;
            return w;
        };
        Weights s1w = unit(0), s2w = unit(1), s3w = unit(2), s4w = unit(3), p1w = unit(4), p2w{};
        const Weights u0w = unit(5), xdw = unit(6);
        const double dg = g, dk = k, da = 1.0 - dg;
        for (int j = 0; j < N; ++j)
        {
            Weights uw{}, n1{}, n2{}, n3{}, n4{};
            for (std::size_t i = 0; i < mapInputs; ++i)
                uw[i] = j == 0 ? u0w[i] : (xdw[i] - dk * p2w[i]) - dk * s4w[i];
            for (std::size_t i = 0; i < mapInputs; ++i)
            {
                n1[i] = da * s1w[i] + dg * uw[i];
                n2[i] = da * s2w[i] + dg * n1[i];
                n3[i] = da * s3w[i] + dg * n2[i];
                n4[i] = da * s4w[i] + dg * n3[i];
            }
            p2w = p1w;
            p1w = s4w;
            s1w = n1;
            s2w = n2;
            s3w = n3;
            s4w = n4;
        }
        const std::array<const Weights*, mapOutputs> outputs = {&s1w, &s2w, &s3w, &s4w, &p1w, &p2w};
        for (std::size_t o = 0; o < mapOutputs; ++o)
            for (std::size_t i = 0; i < mapInputs; ++i)
                map.m[o][i] = static_cast<float>((*outputs[o])[i]);
    }

    /** One sample of both channels by the map of prepareSampleMap, on state held by the caller. */
    Lanes processStereoMapped(Lanes x, StereoState& lanes) noexcept
    {
        using std::abs;
        const Lanes vk(k);
        const Lanes v = x * Lanes(drive);
        const Lanes xd = v / (Lanes(1.0f) + abs(v));
        const Lanes u0 = clip(((xd + Lanes(epsilon)) - vk * lanes.p2) - vk * lanes.s4);
        const Lanes in[mapInputs - 1] = {lanes.s1, lanes.s2, lanes.s3, lanes.s4, lanes.p1};
        Lanes out[mapOutputs];
        for (std::size_t o = 0; o < mapOutputs; ++o)
        {
            const auto& m = map.m[o];
            // The sum over what is ready early first, u0 last.
            out[o] = (((Lanes(m[0]) * in[0] + Lanes(m[1]) * in[1]) + (Lanes(m[2]) * in[2] + Lanes(m[3]) * in[3])) +
                      (Lanes(m[4]) * in[4] + Lanes(m[6]) * xd)) +
                     Lanes(m[5]) * u0;
        }
        lanes = {out[0], out[1], out[2], out[3], out[5], out[4]};
        epsilon = -epsilon;
        return clip(Lanes(1.0f + 0.75f * k) * lanes.s4);
    }

    T getStageCoefficient() const noexcept { return g; }
    T getFeedbackGain() const noexcept { return k; }
    T getDriveGain() const noexcept { return drive; }

private:
    struct Channel
    {
        T s1 = 0, s2 = 0, s3 = 0, s4 = 0;
        T p2 = 0; // the fourth stage two sub-steps before s4
        T p1 = 0; // and one sub-step before
    };

    // The soft clipper x − (4/27)·x³, flat beyond ±1.5, the same for one channel or two.
    template <class V>
    static V clip(V x) noexcept
    {
        using std::max;
        using std::min;
        const V c = min(V(T(1.5)), max(V(T(-1.5)), x));
        return c - (V(T(0.14814815)) * c) * (c * c);
    }

    // One sample of one channel (V = T) or of both (V the lanes of T).
    template <class V>
    V step(V x, V& s1, V& s2, V& s3, V& s4, V& p2, V& p1) const noexcept
    {
        using std::abs;
        const V vk(k), vg(g), va(a), vga(ga), vg2(g2), vg2a(g2a), vg3(g3), vg3a(g3a), vg4(g4);
        const V v = x * V(drive);
        const V xd = v / (V(T(1)) + abs(v));
        for (int j = 0; j < N; ++j)
        {
            // xd − k·(s4 + p2), with the newest value s4 last.
            const V u = j == 0 ? clip(((xd + V(epsilon)) - vk * p2) - vk * s4) : (xd - vk * p2) - vk * s4;
            const V n4 = ((va * s4 + vga * s3) + (vg2a * s2 + vg3a * s1)) + vg4 * u;
            const V n3 = (va * s3 + (vga * s2 + vg2a * s1)) + vg3 * u;
            const V n2 = (va * s2 + vga * s1) + vg2 * u;
            s1 = va * s1 + vg * u;
            s2 = n2;
            s3 = n3;
            p2 = p1;
            p1 = s4;
            s4 = n4;
        }
        return clip(V(T(1) + T(0.75) * k) * s4);
    }

    static constexpr std::size_t mapInputs = 7;
    static constexpr std::size_t mapOutputs = 6;
    // The map of prepareSampleMap and the coefficients it was made from (none yet).
    struct SampleMap
    {
        float g = -1.0f;
        float k = -1.0f;
        float m[mapOutputs][mapInputs] = {};
    };
    SampleMap map;

    // Keeps the stages out of the denormal range on silence; flips every sample.
    T epsilon = T(1e-24);
    Channel left, right;
    // Set by setCutoff and setResonance before the first sample.
    T g = T(0);
    T a = T(1), g2 = T(0), g3 = T(0), g4 = T(0), ga = T(0), g2a = T(0), g3a = T(0);
    T k = T(0);
    T drive = T(0.1);
};

} // namespace Tamber::Dsp
