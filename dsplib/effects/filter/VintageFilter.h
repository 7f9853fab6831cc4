#pragma once

#include <cstdint>

#include "dspblocks/filters/HalfbandFilter.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    The library's analog-style stereo filter: a four-stage ladder with saturating
    resonance feedback, run at twice the sample rate, taken as 24, 18 or 12 dB low-pass,
    band-pass or high-pass. A mode change crossfades through the modes between, one
    step at a time, so it never clicks. The cutoff follows an envelope of the input and
    an LFO that can lock to the host's tempo and song position. Above 94.4 % resonance
    it self-oscillates, even from silence, and keeps running while it rings.
*/
class VintageFilter : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,  ///< LP24, LP18, LP12, BP or HP
        Cutoff,    ///< 20..20000 Hz
        Resonance, ///< 0..100 %; self-oscillation above 94.4 %
        Fat,       ///< 0..200 %: input taken out of the resonance feedback, keeping the bass at high resonance
        EnvDepth,  ///< -100..100 %: how far the input's envelope moves the cutoff
        Attack,    ///< 0.01..10 s, the envelope's rise
        Release,   ///< 0.01..10 s, the envelope's fall
        LfoDepth,  ///< 0..100 %: how far the LFO moves the cutoff
        LfoRate,   ///< 0.01..10 Hz, or a note division with LfoSync on
        LfoSync,   ///< LFO locked to the host's tempo and song position
        Output,    ///< -100..0 dB
        NumParameters
    };

    /** The outputs a mode index picks, in menu order (the ladder's per-channel fields). */
    enum Tap : std::int32_t
    {
        LP24 = 0,
        LP18,
        LP12,
        BP,
        HP,
        PreviousInput, ///< the ladder input of the last half-sample
        Stage1,        ///< the first stage (a 6 dB low-pass)
        NumTaps
    };

    VintageFilter(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Clears ladder, decimators, envelope, LFO and DC blocker, re-applies the
        parameters and snaps mode, cutoff and gain; an absent info keeps the stream. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** With kxTempoChanged: the LFO's increment from the tempo (synced) or the rate. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    std::int32_t currentModeIndex() const noexcept { return currentMode; }
    float morphFraction() const noexcept { return fraction; }
    float lfoPhaseValue() const noexcept { return lfoPhase; }
    /** The cutoff coefficient the ladder runs at (0.4535 at most). */
    float cutoffCoefficient() const noexcept { return cutoffCurrent; }
    float cutoffTargetCoefficient() const noexcept { return cutoffTarget; }
    std::int32_t controlPeriod() const noexcept { return period; }
    float outputGain() const noexcept { return gainCurrent; }

private:
    /** LfoSync switches LfoRate's descriptor between Hz and the note divisions. */
    void applyParameter(std::int64_t index, float value) override;

    void clearRunningState() noexcept;
    void controlTick(float blockIncrement) noexcept;
    double songPhase() const noexcept;
    bool runningStateIsFinite() const noexcept;

    float ladder[2][NumTaps] = {};
    HalfbandFilter halfband[2];
    float dcState[2] = {};
    float dcCoefficient = 0.0f;

    std::int32_t countdown = 1;
    std::int32_t period = 22;
    float invPeriod = 1.0f / 22.0f;

    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float accumulator = 1e-4f;
    float envelope = 1e-4f;
    float envelopeDepth = 0.0f;
    float detectorState = 0.0f;
    float detectorCoefficient = 0.0f;

    std::int32_t targetMode = 0;
    std::int32_t currentMode = 0;
    float fraction = 0.0f;

    float cutoffTarget = 0.0f;    ///< from the Cutoff parameter
    float cutoffBase = 0.0f;      ///< cutoffTarget, smoothed at the control rate
    float cutoffCurrent = 0.45f;  ///< what the ladder runs at
    float cutoffIncrement = 0.0f; ///< per sample, towards the control tick's target

    float resonance = 0.0f;
    float fat = 1.0f;
    float gainTarget = 1.0f;
    float gainCurrent = 1.0f;

    float lfoPhase = 0.0f; ///< -1..1, two units per cycle
    float lfoDepth = 0.0f;
    float lfoIncrement = 0.0f; ///< per control period
    float syncFactor = 0.0f;   ///< 2 x cycles per beat
};

} // namespace Fenn::Q7M
