#pragma once

#include "dspblocks/filters/SectionDesign.h"

#include <cmath>

namespace Tamber::Dsp {

// One second-order section in transposed direct form II with two channels of
// state. Coefficients come either from the generic design types (the bilinear
// recipes of SectionDesign: shelves, pass, notch and peak filters, set by
// frequency, q and gain) or, with type None, from outside (the Butterworth filter
// and the reverbs' decay filters set them themselves). A design is computed
// exactly when the rate changes and with the fast tangent when it moves while the
// filter runs; a mono user runs channel 0.
template <class Sample, class Value>
class BiquadFilter
{
public:
    /** The design behind updateCoefficients; the order is the stored type number. */
    enum Type : int
    {
        LowShelf = 0,
        LowPass = 1,
        HighPass = 2,
        BandPass = 3, // 0 dB peak
        Notch = 4,
        Peak = 5,
        HighShelf = 6,
        None = 7 // coefficients are set from outside and left alone
    };

    BiquadFilter() = default;
    BiquadFilter(const BiquadFilter&) = default;
    BiquadFilter& operator=(const BiquadFilter&) = default;
    virtual ~BiquadFilter() = default;

    /** New rate in Hz: clears the states and redesigns a generic type at its clamped frequency. */
    virtual void setSampleRate(Value rate)
    {
        sampleRate = rate;
        inverseSampleRate = Value(1) / rate;
        clear();
        if (type >= LowShelf && type < None)
        {
            frequency = std::fmin(std::fmax(frequency, Value(0)), Value(0.499) * sampleRate);
            updateCoefficients();
        }
    }

    /** Sets the generic design (type, Hz, quality, dB) and computes its coefficients. */
    void setDesign(int newType, Value hz, Value quality, Value decibels)
    {
        type = newType;
        frequency = hz;
        q = quality;
        gainDb = decibels;
        updateCoefficients();
    }

    /**
     * Sets the generic design and computes its coefficients with the fast tangent
     * (updateCoefficientsFast): for designs that move while the filter runs.
     */
    void setDesignFast(int newType, Value hz, Value quality, Value decibels) noexcept
    {
        type = newType;
        frequency = hz;
        q = quality;
        gainDb = decibels;
        updateCoefficientsFast();
    }

    /** Coefficients of the stored generic design; a type outside 0 to 6 leaves them unchanged. */
    void updateCoefficients() { apply(BilinearTerms<Value>::of(frequency * inverseSampleRate, q, gainDb)); }

    /**
     * The same designs with tan(pi f / fs) replaced by its rational approximation
     * (fastPrewarp), cheap enough for every control block. The frequency is not
     * clamped here (callers keep it below 0.499 fs) and the states are kept, so the
     * filter changes without a reset.
     */
    void updateCoefficientsFast() noexcept
    {
        apply(BilinearTerms<Value>::ofPrewarped(fastPrewarp(frequency * inverseSampleRate), q, gainDb));
    }

    /** Sets the five coefficients directly (for type None). */
    void setCoefficients(Value newB0, Value newB1, Value newB2, Value newA1, Value newA2) noexcept
    {
        coefficients = {newB0, newB1, newB2, newA1, newA2};
    }

    /**
     * Takes other's design (type, frequency, quality, gain and coefficients) and keeps
     * its own rate and states: a section that runs the same design later in a chain.
     */
    void copyDesign(const BiquadFilter& other) noexcept
    {
        type = other.type;
        frequency = other.frequency;
        q = other.q;
        gainDb = other.gainDb;
        coefficients = other.coefficients;
    }

    /** Zeroes the state of both channels. */
    void clear() noexcept { s1[0] = s2[0] = s1[1] = s2[1] = Sample(0); }

    /** One sample through the section with the state of channel 0 or 1. */
    Sample process(Sample x, int channel) noexcept
    {
        const Sample y = coefficients.b0 * x + s1[channel];
        s1[channel] = coefficients.b1 * x - coefficients.a1 * y + s2[channel];
        s2[channel] = coefficients.b2 * x - coefficients.a2 * y;
        return y;
    }

    /** A block through the section with the state of one channel; in and out may alias. */
    void process(const Sample* in, Sample* out, int count, int channel) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = process(in[i], channel);
    }

    /**
     * A block of both channels through the section, gain times the output added to
     * outL and outR (which must not be the inputs: several sections add into one
     * output). The denormal guard goes into both second states every frame and flips
     * its sign after it, so silence never decays into denormals; the flipped guard
     * carries over to the next block. Coefficients and states are read once per block.
     */
    void processAdd(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int count, Sample gain) noexcept
    {
        const SectionCoefficients<Value> c = coefficients;
        Sample s1L = s1[0], s2L = s2[0], s1R = s1[1], s2R = s2[1];
        Value guard = denormalGuard;
        for (int i = 0; i < count; ++i)
        {
            const Sample xL = inL[i];
            const Sample yL = c.b0 * xL + s1L;
            outL[i] += gain * yL;
            s1L = c.b1 * xL - c.a1 * yL + s2L;
            s2L = c.b2 * xL - c.a2 * yL + guard;

            const Sample xR = inR[i];
            const Sample yR = c.b0 * xR + s1R;
            outR[i] += gain * yR;
            s1R = c.b1 * xR - c.a1 * yR + s2R;
            s2R = c.b2 * xR - c.a2 * yR + guard;
            guard = -guard;
        }
        s1[0] = s1L;
        s2[0] = s2L;
        s1[1] = s1R;
        s2[1] = s2R;
        denormalGuard = guard;
    }

    Value getSampleRate() const noexcept { return sampleRate; }
    Value getInverseSampleRate() const noexcept { return inverseSampleRate; }
    int getType() const noexcept { return type; }
    void setType(int newType) noexcept { type = newType; }
    Value getFrequency() const noexcept { return frequency; }
    Value getQ() const noexcept { return q; }
    Value getGainDb() const noexcept { return gainDb; }
    Value getB0() const noexcept { return coefficients.b0; }
    Value getB1() const noexcept { return coefficients.b1; }
    Value getB2() const noexcept { return coefficients.b2; }
    Value getA1() const noexcept { return coefficients.a1; }
    Value getA2() const noexcept { return coefficients.a2; }
    Sample getState1(int channel) const noexcept { return s1[channel]; }
    Sample getState2(int channel) const noexcept { return s2[channel]; }
    /** Puts back the states of one channel, for an owner that runs the section itself for a block. */
    void setStates(int channel, Sample state1, Sample state2) noexcept
    {
        s1[channel] = state1;
        s2[channel] = state2;
    }
    /** The tiny offset against denormals that processAdd adds (other process forms leave it to their owners). */
    void setDenormalGuard(Value guard) noexcept { denormalGuard = guard; }
    Value getDenormalGuard() const noexcept { return denormalGuard; }

private:
    void apply(const BilinearTerms<Value>& terms) noexcept
    {
        switch (type)
        {
        case LowShelf: set(bilinearLowShelf(terms)); break;
        case LowPass: set(bilinearLowPass(terms)); break;
        case HighPass: set(bilinearHighPass(terms)); break;
        case BandPass: set(bilinearBandPass(terms)); break;
        case Notch: set(bilinearNotch(terms)); break;
        case Peak: set(bilinearPeak(terms)); break;
        case HighShelf: set(bilinearHighShelf(terms)); break;
        default: break;
        }
    }

    void set(const SectionDesign<Value>& design) noexcept { coefficients = design.normalisedByReciprocal(); }

    Value sampleRate = Value(44100);
    Value inverseSampleRate = Value(1) / Value(44100);
    SectionCoefficients<Value> coefficients;
    Sample s1[2] = {Sample(0), Sample(0)};
    Sample s2[2] = {Sample(0), Sample(0)};
    Value frequency = Value(1000);
    Value q = Value(0.70710677f);
    Value gainDb = Value(0);
    Value denormalGuard = Value(0);
    int type = None;
};

} // namespace Tamber::Dsp
