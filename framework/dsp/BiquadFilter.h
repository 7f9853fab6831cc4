#pragma once

#include <cmath>

namespace Tamber::Dsp {

// One second-order section in transposed direct form II with two channels of
// state. Coefficients come either from the generic design types (shelves, pass,
// notch and peak filters, set by frequency, q and gain) or, with type None, from
// outside (the Butterworth filter sets them itself).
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
        BandPass = 3,  // 0 dB peak
        Notch = 4,
        Peak = 5,
        HighShelf = 6,
        None = 7  // coefficients are set from outside and left alone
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

    /** Coefficients of the stored generic design; a type outside 0 to 6 leaves them unchanged. */
    void updateCoefficients()
    {
        const Value K = std::tan(frequency * inverseSampleRate * Value(3.1415927f));
        const Value V = std::exp(std::fabs(gainDb) * Value(0.115129255f));
        const Value sqrtV = std::sqrt(V);
        const Value K2 = K * K;
        const Value Kq = K / q;
        const Value D = Value(1) + Kq + K2;
        const Value poleA1 = Value(2) * (K2 - Value(1));
        const Value poleA2 = Value(1) - Kq + K2;
        const bool boost = gainDb >= Value(0);

        switch (type)
        {
        case LowShelf:
            if (boost)
                set(Value(1) + sqrtV * Kq + V * K2, Value(2) * (V * K2 - Value(1)), Value(1) - sqrtV * Kq + V * K2, poleA1,
                    poleA2, D);
            else
                set(D, poleA1, poleA2, Value(2) * (V * K2 - Value(1)), Value(1) - sqrtV * Kq + V * K2,
                    Value(1) + sqrtV * Kq + V * K2);
            break;
        case LowPass: set(K2, Value(2) * K2, K2, poleA1, poleA2, D); break;
        case HighPass: set(Value(1), Value(-2), Value(1), poleA1, poleA2, D); break;
        case BandPass: set(Kq, Value(0), -Kq, poleA1, poleA2, D); break;
        case Notch: set(Value(1) + K2, poleA1, Value(1) + K2, poleA1, poleA2, D); break;
        case Peak:
            if (boost)
                set(Value(1) + V * Kq + K2, poleA1, Value(1) - V * Kq + K2, poleA1, poleA2, D);
            else
                set(D, poleA1, poleA2, poleA1, Value(1) - V * Kq + K2, Value(1) + V * Kq + K2);
            break;
        case HighShelf:
            if (boost)
                set(V + sqrtV * Kq + K2, Value(2) * (K2 - V), V - sqrtV * Kq + K2, poleA1, poleA2, D);
            else
                set(D, poleA1, poleA2, Value(2) * (K2 - V), V - sqrtV * Kq + K2, V + sqrtV * Kq + K2);
            break;
        default: break;
        }
    }

    /** Sets the five coefficients directly (for type None). */
    void setCoefficients(Value newB0, Value newB1, Value newB2, Value newA1, Value newA2) noexcept
    {
        b0 = newB0;
        b1 = newB1;
        b2 = newB2;
        a1 = newA1;
        a2 = newA2;
    }

    /** Zeroes the state of both channels. */
    void clear() noexcept { s1[0] = s2[0] = s1[1] = s2[1] = Sample(0); }

    /** One sample through the section with the state of channel 0 or 1. */
    Sample process(Sample x, int channel) noexcept
    {
        const Sample y = b0 * x + s1[channel];
        s1[channel] = b1 * x - a1 * y + s2[channel];
        s2[channel] = b2 * x - a2 * y;
        return y;
    }

    /** A block through the section with the state of one channel; in and out may alias. */
    void process(const Sample* in, Sample* out, int count, int channel) noexcept
    {
        for (int i = 0; i < count; ++i)
            out[i] = process(in[i], channel);
    }

    Value getSampleRate() const noexcept { return sampleRate; }
    Value getInverseSampleRate() const noexcept { return inverseSampleRate; }
    int getType() const noexcept { return type; }
    void setType(int newType) noexcept { type = newType; }
    Value getFrequency() const noexcept { return frequency; }
    Value getQ() const noexcept { return q; }
    Value getGainDb() const noexcept { return gainDb; }
    Value getB0() const noexcept { return b0; }
    Value getB1() const noexcept { return b1; }
    Value getB2() const noexcept { return b2; }
    Value getA1() const noexcept { return a1; }
    Value getA2() const noexcept { return a2; }
    Sample getState1(int channel) const noexcept { return s1[channel]; }
    Sample getState2(int channel) const noexcept { return s2[channel]; }
    /** Set by owners that add a tiny offset against denormals; the section itself never reads it. */
    void setDenormalGuard(Value guard) noexcept { denormalGuard = guard; }
    Value getDenormalGuard() const noexcept { return denormalGuard; }

private:
    void set(Value nb0, Value nb1, Value nb2, Value na1, Value na2, Value denominator) noexcept
    {
        const Value scale = Value(1) / denominator;
        setCoefficients(nb0 * scale, nb1 * scale, nb2 * scale, na1 * scale, na2 * scale);
    }

    Value sampleRate = Value(44100);
    Value inverseSampleRate = Value(1) / Value(44100);
    Value b0 = Value(1), b1 = Value(0), b2 = Value(0), a1 = Value(0), a2 = Value(0);
    Sample s1[2] = {Sample(0), Sample(0)};
    Sample s2[2] = {Sample(0), Sample(0)};
    Value frequency = Value(1000);
    Value q = Value(0.70710677f);
    Value gainDb = Value(0);
    Value denormalGuard = Value(0);
    int type = None;
};

} // namespace Tamber::Dsp
