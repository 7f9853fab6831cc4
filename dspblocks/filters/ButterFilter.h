#pragma once

#include "dspblocks/filters/BiquadFilter.h"
#include "dspblocks/simd/VSimd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Tamber::Dsp {

// A resonant Butterworth low-pass or high-pass of N equal second-order sections:
// the input is turned down as the resonance rises, runs through the sections, is
// clipped to ±1 and blended with a cubic soft saturation by the resonance, then
// mixed with the dry input. The resonance is smoothed per sample (100 Hz corner)
// so that modulated resonance does not zipper; the glide is the same frame by frame
// however the host cuts its blocks, and ends on its target. Coefficients are
// recomputed only when an update is pending, never per sample.
template <class Sample, class Value, int N>
class ButterFilter
{
    static_assert(N >= 1, "a Butterworth filter needs at least one section");

public:
    /** The five coefficients shared by every section. */
    using Coefficients = SectionCoefficients<Value>;

    /** Low-pass at normalised cutoff 0.12 without resonance, at 44100 Hz, states cleared. */
    ButterFilter()
    {
        for (auto& section : sections)
            section.setDenormalGuard(Value(1e-24f));
        smoothingCoefficient = computeSmoothingCoefficient(Value(44100));
        updateCoefficients(false);
        updatePending = true;
    }

    /**
     * Coefficients of one section for a normalised cutoff (Hz / sample rate),
     * resonance (0 flat, 1 near self-oscillation) and response; approximate uses
     * a polynomial sine, cheaper when cutoffs are modulated fast.
     */
    static Coefficients computeCoefficients(Value normalisedCutoff, Value resonance, bool highpass, bool approximate)
    {
        Value f = normalisedCutoff > Value(0.49f) ? Value(0.49f) : std::max(normalisedCutoff, Value(0.0001f));
        const Value a = Value(3.141592653589793 * double(f));
        const Value b = Value(3.141592653589793 * (0.5 - double(f)));
        Value sa, sb;
        if (approximate)
        {
            sa = approximateSine(a);
            sb = approximateSine(b);
        }
        else
        {
            sa = std::sin(a);
            sb = std::sin(b);
        }
        const Value C = highpass ? sa / sb : sb / sa;
        const Value sigma = highpass ? Value(-2) : Value(2);
        const Value d = damping(resonance);
        const Value k = d * C;
        const Value C2 = C * C;
        const Value n = Value(1) / (Value(1) + k + C2);
        const Value b1 = sigma * n;
        return Coefficients{n, b1, n, Value(double(Value(1) - C2) * double(b1)), (Value(1) - k + C2) * n};
    }

    /** The damping of each section for a resonance: √2 at 0, smallest from 1 up. */
    static Value damping(Value resonance) noexcept
    {
        if constexpr (N == 1)
            return resonance > Value(1) ? Value(0.04999995f)
                                        : std::max(resonance, Value(0)) * Value(-1.3642136f) + Value(1.4142135f);
        else
            return resonance > Value(1) ? Value(0.20000005f)
                                        : std::max(resonance, Value(0)) * Value(-1.2142135f) + Value(1.4142135f);
    }

    /** The input gain for a resonance: louder resonance, quieter input. */
    static Value inputGain(Value resonance) noexcept
    {
        return resonance * resonance * resonance * resonance * Value(-0.2f) + Value(1);
    }

    /**
     * The response of the N sections to an impulse of height gain from rest, for
     * the response display: no clipping, saturation or mix.
     */
    static void impulseResponse(const Coefficients& c, Value gain, Sample* buffer, int length) noexcept
    {
        BiquadFilter<Sample, Value> section;
        section.setCoefficients(c.b0, c.b1, c.b2, c.a1, c.a2);
        for (int i = 0; i < length; ++i)
            buffer[i] = i == 0 ? Sample(gain) : Sample(0);
        for (int s = 0; s < N; ++s)
        {
            section.clear();
            section.process(buffer, buffer, length, 0);
        }
    }

    /** New sample rate: states cleared, coefficients recomputed, smoother retuned. */
    void prepare(Value sampleRate, bool approximate)
    {
        for (auto& section : sections)
            section.setSampleRate(sampleRate);
        updateCoefficients(approximate);
        smoothingCoefficient = computeSmoothingCoefficient(sampleRate);
    }

    /** Sets what the next coefficient update uses. */
    void setCutoff(Value normalised) noexcept { normalisedCutoff = normalised; }
    void setResonance(Value value) noexcept { resonance = value; }
    void setHighpass(bool value) noexcept { highpass = value; }

    /** Asks for a coefficient update before the next block. */
    void markUpdatePending() noexcept { updatePending = true; }
    bool isUpdatePending() const noexcept { return updatePending; }

    /** Computes the sections' coefficients from cutoff, resonance and response; clears the pending mark. */
    void updateCoefficients(bool approximate) noexcept
    {
        const auto c = computeCoefficients(normalisedCutoff, resonance, highpass, approximate);
        for (auto& section : sections)
            section.setCoefficients(c.b0, c.b1, c.b2, c.a1, c.a2);
        updatePending = false;
    }

    /** Zeroes the states of every section and of the resonance smoother, as a new filter's. */
    void clear() noexcept
    {
        for (auto& section : sections)
            section.clear();
        smoothedResonance = Value(0);
    }

    /**
     * One step of the resonance smoother, frame by frame in every form: a one-pole glide
     * towards the target that lands on the target once it is within restDistance of it, or
     * once a step no longer moves it (the float glide stalls a few dozen steps of its
     * precision short of its target). From there it rests, so a target of 0 never leaves
     * the resonance among the denormals, and no block boundary rounds it.
     */
    static Value smoothResonance(Value r, Value target, Value coefficient) noexcept
    {
        const Value next = (r - target) * coefficient + target;
        return next == r || std::abs(next - target) < restDistance ? target : next;
    }

    /** How close to its target the smoothed resonance lands on it: far below hearing. */
    static constexpr Value restDistance = Value(1e-6f);

    /** Jumps the smoothed resonance (a voice starting with a new Rez value). */
    void setSmoothedResonance(Value value) noexcept { smoothedResonance = value; }
    Value getSmoothedResonance() const noexcept { return smoothedResonance; }
    Value getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    Value getNormalisedCutoff() const noexcept { return normalisedCutoff; }
    Value getResonance() const noexcept { return resonance; }
    bool isHighpass() const noexcept { return highpass; }
    const BiquadFilter<Sample, Value>& getSection(int index) const noexcept { return sections[index]; }

    /** Filters in into both outputs with the channel-0 states; outputs may alias the input. */
    void processMono(const Sample* in, Sample* out0, Sample* out1, int count, Value targetResonance, Value wet) noexcept
    {
        Value r = smoothedResonance;
        const Value p = smoothingCoefficient;
        for (int i = 0; i < count; ++i)
        {
            r = smoothResonance(r, targetResonance, p);
            const Value g = inputGain(r);
            const Sample x = in[i];
            const Sample out = shapeAndMix(runSections(flushTiny(Sample(g * x)), 0), x, r, wet);
            out0[i] = out;
            out1[i] = out;
        }
        smoothedResonance = r;
    }

    /**
     * Filters two channels with their own states and one shared resonance smoother.
     * The float form runs both channels in the two lanes of one register, with the
     * scalar form's operations per lane; once the smoother rests (its step leaves the
     * resonance where it is) the gains that follow from it are worked out once per block.
     */
    void processStereo(const Sample* in0, const Sample* in1, Sample* out0, Sample* out1, int count,
                       Value targetResonance, Value wet) noexcept
    {
        if constexpr (std::is_same_v<Sample, float> && std::is_same_v<Value, float>)
            processStereoLanes(in0, in1, out0, out1, count, targetResonance, wet);
        else
        {
            Value r = smoothedResonance;
            const Value p = smoothingCoefficient;
            for (int i = 0; i < count; ++i)
            {
                r = smoothResonance(r, targetResonance, p);
                const Value g = inputGain(r);
                const Sample x0 = in0[i];
                const Sample x1 = in1[i];
                const Sample y0 = shapeAndMix(runSections(flushTiny(Sample(g * x0)), 0), x0, r, wet);
                const Sample y1 = shapeAndMix(runSections(flushTiny(Sample(g * x1)), 1), x1, r, wet);
                out0[i] = y0;
                out1[i] = y1;
            }
            smoothedResonance = r;
        }
    }

    /**
     * One sample through the N sections alone, with the states of channel 0 or 1: no
     * input gain, clipping, saturation or mix. Band-splitting networks use the filter
     * this way, since any clipping would keep their bands from summing back to the input.
     */
    Sample processSections(Sample x, int channel) noexcept { return runSections(x, channel); }

    using Pair = VSimd<float, 2>;

    /**
     * The sections' coefficients and both channels' states as lane pairs (lane 0 channel 0),
     * for a block run in registers: taken by sectionLanes, put back by setSectionLanes.
     */
    struct SectionLanes
    {
        Pair b0[N], b1[N], b2[N], a1[N], a2[N], s1[N], s2[N];

        /** processSections of both channels, lane by lane. */
        Pair process(Pair u) noexcept
        {
            for (int s = 0; s < N; ++s)
            {
                const Pair y = b0[s] * u + s1[s];
                s1[s] = b1[s] * u - a1[s] * y + s2[s];
                s2[s] = b2[s] * u - a2[s] * y;
                u = y;
            }
            return u;
        }
    };

    SectionLanes sectionLanes() const noexcept
    {
        SectionLanes p;
        for (int s = 0; s < N; ++s)
        {
            const auto& section = sections[s];
            p.b0[s] = Pair(section.getB0());
            p.b1[s] = Pair(section.getB1());
            p.b2[s] = Pair(section.getB2());
            p.a1[s] = Pair(section.getA1());
            p.a2[s] = Pair(section.getA2());
            p.s1[s] = Pair(section.getState1(0), section.getState1(1));
            p.s2[s] = Pair(section.getState2(0), section.getState2(1));
        }
        return p;
    }

    /** Puts back the states of a block run in lanes; the coefficients stay as they are. */
    void setSectionLanes(const SectionLanes& p) noexcept
    {
        for (int s = 0; s < N; ++s)
        {
            sections[s].setStates(0, p.s1[s][0], p.s2[s][0]);
            sections[s].setStates(1, p.s1[s][1], p.s2[s][1]);
        }
    }

private:
    static Value approximateSine(Value x) noexcept
    {
        return x - (Value(1) - x * x / Value(20)) * (x * x * x / Value(6));
    }

    static Value computeSmoothingCoefficient(Value sampleRate) noexcept
    {
        return std::exp(Value(-6.2831855f) / (sampleRate * Value(0.010000001f)));
    }

    // Adding and taking away 1 drops values too small to matter before they turn
    // into denormals in the recursive states (the build never reassociates floats).
    template <class T>
    static T flushTiny(T value) noexcept
    {
        return (value + T(1)) + T(-1);
    }

    Sample runSections(Sample u, int channel) noexcept
    {
        for (auto& section : sections)
            u = section.process(u, channel);
        return u;
    }

    static Sample shapeAndMix(Sample y, Sample x, Value r, Value wet) noexcept
    {
        const Sample c = y > Sample(1) ? Sample(1) : std::max(y, Sample(-1));
        const Sample shaped = (Sample(1) - r) * c + r * Sample(-0.5f) * c * (c * c - Sample(3));
        return (shaped - x) * wet + x;
    }

    // runSections, flushTiny and shapeAndMix of both channels, lane by lane.
    static Pair processPair(SectionLanes& p, Pair x, Pair gain, Pair oneMinusR, Pair halfNegativeR, Pair wet) noexcept
    {
        const Pair u = p.process((gain * x + Pair(1.0f)) + Pair(-1.0f));
        // min(1, max(-1, y)) is the scalar clamp, NaN and signed zeros included.
        const Pair c = min(Pair(1.0f), max(Pair(-1.0f), u));
        const Pair shaped = oneMinusR * c + halfNegativeR * c * (c * c - Pair(3.0f));
        return (shaped - x) * wet + x;
    }

    void processStereoLanes(const float* in0, const float* in1, float* out0, float* out1, int count,
                            float targetResonance, float wet) noexcept
    {
        SectionLanes p = sectionLanes();
        const Pair wetPair(wet);
        float r = smoothedResonance;
        const float smoothing = smoothingCoefficient;
        const float firstStep = smoothResonance(r, targetResonance, smoothing);
        if (std::bit_cast<std::uint32_t>(firstStep) == std::bit_cast<std::uint32_t>(r))
        {
            const Pair gain(inputGain(r));
            const Pair oneMinusR(1.0f - r);
            const Pair halfNegativeR(r * -0.5f);
            for (int i = 0; i < count; ++i)
                processPair(p, Pair::gather(in0 + i, in1 + i), gain, oneMinusR, halfNegativeR, wetPair)
                    .store(out0[i], out1[i]);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                r = smoothResonance(r, targetResonance, smoothing);
                processPair(p, Pair::gather(in0 + i, in1 + i), Pair(inputGain(r)), Pair(1.0f - r), Pair(r * -0.5f),
                            wetPair)
                    .store(out0[i], out1[i]);
            }
        }
        setSectionLanes(p);
        smoothedResonance = r;
    }

    BiquadFilter<Sample, Value> sections[N];
    Value normalisedCutoff = Value(0.12f);
    Value resonance = Value(0);
    bool highpass = false;
    bool updatePending = true;
    Value smoothedResonance = Value(0);
    Value smoothingCoefficient = Value(0);
};

} // namespace Tamber::Dsp
