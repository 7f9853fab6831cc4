#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/eq/LightEQ.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"

namespace Fenn::Q7M {

/**
    The band set of the light equalisers (ThreeBandEQ, FourBandEQ): a low and a high
    shelf, NumPeaks peaks and an output gain, each coefficient gliding per block, plus
    NumExtra gliding coefficients an effect adds for stages of its own (the four-band
    EQ's cuts), whose per-channel states are a StageState in each channel. It holds the
    coefficients, the glide and the filter states of two channels; the effect keeps its
    parameters, chooses what to run per sample and composes the stages in its own order.
    Every step is inline.

    A setter marks the set gliding; once a glide has settled each coefficient's current
    value equals its target.

    An effect names the parameters of its peaks, in band order, in a constexpr array
    peakParameters of LightEQPeakParameters; the set reads the shelves' and the output's
    by their names (LowGain, LowFreq, HighGain, HighFreq, Output).
*/
/** The states of an effect that adds no stage of its own. */
struct LightEQNoStage
{
};

/** The parameters of one peak of a light equaliser. */
struct LightEQPeakParameters
{
    std::int32_t gain;
    std::int32_t frequency;
    std::int32_t q;

    bool names(std::int64_t index) const noexcept { return index == gain || index == frequency || index == q; }
};

template <int NumPeaks, int NumExtra = 0, class StageState = LightEQNoStage>
class LightEQBandSet
{
public:
    /** The states of one channel, the effect's own stages' last. */
    struct Channel
    {
        LightEQ::PeakState peaks[NumPeaks];
        float low = 0.0f;
        float high = 0.0f;
        float previous = 0.0f; ///< the shelves' previous input
        [[no_unique_address]] StageState stage;
    };

    void setLowShelf(float gain, float frequency, float sampleRate) noexcept
    {
        const auto shelf = LightEQ::lowShelf(gain, frequency, sampleRate);
        coefficients[LowA].target = shelf.a;
        coefficients[LowK].target = shelf.k;
        gliding = true;
    }

    void setHighShelf(float gain, float frequency, float sampleRate) noexcept
    {
        const auto shelf = LightEQ::highShelf(gain, frequency, sampleRate);
        coefficients[HighA].target = shelf.a;
        coefficients[HighK].target = shelf.k;
        gliding = true;
    }

    void setPeak(int band, float gain, float frequency, float q, float sampleRate) noexcept
    {
        const auto peak = LightEQ::peak(gain, frequency, q, sampleRate);
        coefficients[peakF(band)].target = peak.F;
        coefficients[peakF(band) + 1].target = peak.k;
        coefficients[peakF(band) + 2].target = peak.D;
        gliding = true;
    }

    void setOutput(float normalised) noexcept
    {
        coefficients[Gain].target = LightEQ::outputGain(normalised);
        gliding = true;
    }

    /** The target of one of the effect's own coefficients. */
    void setExtra(int index, float target) noexcept
    {
        coefficients[FirstExtra + index].target = target;
        gliding = true;
    }

    /** Sets the section of one of the parameters of the set (a shelf's, a peak's or the
        output) from the equaliser's values; answers false for any other index, which the
        effect sets itself. */
    template <class EQ>
    bool setNamedSection(EQ& eq, std::int64_t index, float sampleRate)
    {
        switch (index)
        {
        case EQ::LowGain:
        case EQ::LowFreq:
            setLowShelf(eq.getParameter(EQ::LowGain), eq.getParameter(EQ::LowFreq), sampleRate);
            return true;
        case EQ::HighGain:
        case EQ::HighFreq:
            setHighShelf(eq.getParameter(EQ::HighGain), eq.getParameter(EQ::HighFreq), sampleRate);
            return true;
        case EQ::Output: setOutput(eq.getParameter(EQ::Output)); return true;
        default: break;
        }
        for (int band = 0; band < NumPeaks; ++band)
        {
            const LightEQPeakParameters& p = EQ::peakParameters[band];
            if (p.names(index))
            {
                setPeak(band, eq.getParameter(p.gain), eq.getParameter(p.frequency), eq.getParameter(p.q), sampleRate);
                return true;
            }
        }
        return false;
    }

    /** The approximate response for a display, in dB at n points: every peak whose gain
        factor exceeds flat, then both shelves, drawn from the equaliser's values. */
    template <class EQ>
    void drawCurve(EQ& eq, float* curve, int n, float flat) const
    {
        std::fill_n(curve, n, 0.0f);
        for (int band = 0; band < NumPeaks; ++band)
        {
            const LightEQPeakParameters& p = EQ::peakParameters[band];
            if (std::abs(peakGain(band)) > flat)
                LightEQ::addBell(curve, n, eq.getParameter(p.gain), eq.getParameter(p.frequency), eq.getParameter(p.q));
        }
        LightEQ::addShelves(curve, n, eq.getParameter(EQ::LowGain), eq.getParameter(EQ::LowFreq),
                            eq.getParameter(EQ::HighGain), eq.getParameter(EQ::HighFreq));
    }

    /** Whether to process a block once the effect's silence tail has answered tailRunning:
        a change made in silence keeps the equaliser working, its outputs sounding, until
        its glide has settled. */
    bool runsBlock(bool tailRunning, const kxStereoBlock& io) const noexcept
    {
        if (tailRunning)
            return true;
        if (!gliding)
            return false;
        io.markSounding();
        return true;
    }

    /** A peak's gain factor and damping as set (0 gain: flat). */
    float peakGain(int band) const noexcept { return coefficients[peakF(band) + 1].target; }
    float peakDamping(int band) const noexcept { return coefficients[peakF(band) + 2].target; }

    /** Clears the filters and settles every glide. */
    void settle() noexcept
    {
        gliding = false;
        channels[0] = channels[1] = Channel{};
        for (auto& c : coefficients)
            c.jump();
    }

    bool isGliding() const noexcept { return gliding; }

    /** Starts a block of the glide, if one runs; answers whether it still does. */
    bool startBlock(float smoothingStep) noexcept
    {
        if (gliding)
            gliding = LightEQ::startGlide(coefficients, NumCoefficients, smoothingStep);
        return gliding;
    }

    /** One frame's step of every gliding coefficient. */
    void advance() noexcept
    {
        for (auto& c : coefficients)
            c.advance();
    }

    Channel& channel(int index) noexcept { return channels[index]; }

    /** One sample through a peak. */
    template <int Band, bool Gliding>
    float peak(LightEQ::PeakState& state, float x) const noexcept
    {
        constexpr int F = peakF(Band);
        const float D = Gliding ? LightEQ::glideDamping(coefficients[F + 2].current, coefficients[F].current)
                                : coefficients[F + 2].current;
        return state.process(x, coefficients[F].current, coefficients[F + 1].current, D);
    }

    /** One sample through both shelves, before the output gain. */
    float shelves(Channel& ch, float y) const noexcept
    {
        ch.low += coefficients[LowA].current * (coefficients[LowK].current * (ch.previous + y) - ch.low);
        ch.high += coefficients[HighA].current * (ch.previous + y - ch.high);
        ch.previous = y;
        return ch.low + y + (2.0f * y - ch.high) * coefficients[HighK].current;
    }

    float gain() const noexcept { return coefficients[Gain].current; }
    float extra(int index) const noexcept { return coefficients[FirstExtra + index].current; }

    /** Resets the peaks' states (a skipped peak restarts from rest). */
    void clearPeaks() noexcept
    {
        for (Channel& ch : channels)
            for (auto& p : ch.peaks)
                p = LightEQ::PeakState{};
    }

    /** Keeps the shelves out of the denormal range after a block. */
    void flushShelves() noexcept
    {
        for (Channel& ch : channels)
        {
            if (std::abs(ch.low) < 1e-8f)
                ch.low = 0.0f;
            if (std::abs(ch.high) < 1e-8f)
                ch.high = 0.0f;
        }
    }

private:
    enum Coefficient : int
    {
        LowA = 0,
        LowK,
        HighA,
        HighK,
        Gain,
        FirstPeak,
        FirstExtra = FirstPeak + 3 * NumPeaks,
        NumCoefficients = FirstExtra + NumExtra
    };

    /** A peak's three coefficients: F, k, D. */
    static constexpr int peakF(int band) noexcept { return FirstPeak + 3 * band; }

    bool gliding = false;
    BlockSmoothedValue coefficients[NumCoefficients];
    Channel channels[2];
};

} // namespace Fenn::Q7M
