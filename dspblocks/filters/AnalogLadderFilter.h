#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "dspblocks/filters/LadderOnePole.h"

namespace Fenn::Q7M {

/**
    The library's nonlinear four-pole filter: four identical bilinear one-poles driven
    by an input to which a level-limited two-pole resonance loop is added, the 23
    pole-mixing responses of ladderResponses, and behind the filter a saturation stage
    with six characters (ladderSaturationNames) between its own high-pass and
    low-pass. One per channel and voice, run one sample at a time on the audio thread.

    Life cycle: init once, setSampleTime on every rate change; setCutoff (the cube of
    the cutoff as a fraction of the rate), setResonance and setDrive, then
    updateSaturationGains (or updateCoefficients for process) when they change;
    requestedResponse and requestedSaturation take effect at updateTypeCoefficients,
    which also runs once per block before processing. Right after init every gain is
    0 and the filter is silent.
*/
struct AnalogLadderFilter
{
    enum Saturation : std::int32_t
    {
        Resample = 0,
        BitCrush = 1,
        Rectify = 2,
        HardClip = 3,
        Distort = 4,
        Overdrive = 5
    };

    float output = 0.0f; ///< the last result of process or processSaturated
    float b = 0.0f;      ///< centred cutoff (smoothed cutoff - 0.5)
    float bSquared = 0.0f;
    float stage2Copy = 0.0f;     ///< stage 2 before the last update
    float stage3Copy = 0.0f;     ///< stage 3 before the last update
    float shaped = 0.0f;         ///< the last signal entering the saturation stage
    float a = 0.0f;              ///< stage gain (1 - c) / 2
    float c = 0.0f;              ///< stage pole
    float halfOneMinusC2 = 0.0f; ///< (1 - c²) / 2
    float twoC = 0.0f;
    float minusC2 = 0.0f;
    float shaperInput = 0.0f;
    std::int32_t appliedResponse = -1;
    std::int32_t requestedResponse = 0;
    std::int32_t appliedSaturation = -1;
    std::int32_t requestedSaturation = Overdrive;
    float cutoff = 0.01f; ///< fraction of Nyquist, 4e-6..0.99
    float drive = 0.0f;
    float samplePeriod = 1.0f / 44100.0f;
    float feedback = 0.0f; ///< resonance curve + 0.042
    float resonanceCurve = 0.0f;
    float baseInputGain = 0.25f;
    float inputGain = 0.0f;
    float cleanGain = 0.0f;
    float shaperGain = 0.0f;
    float biasTargetA = 0.0f;
    float biasTargetB = 0.0f;
    float outputGainDirect = 0.0f;
    float outputGainHeld = 0.0f;
    float rectifierGain = 0.0f;
    float denormalOffset = 1e-10f; ///< alternates between +1e-15 and -1e-15 once gains are set
    float biasA = 0.0f;
    float biasB = 0.0f;
    bool biasGlideActive = false;
    float holdPhase = 0.0f;
    float holdIncrement = 0.0f;
    float heldSample = 0.0f;
    float levelFloor = 0.001f; ///< 1 at very low cutoffs, which tames the loop there
    float smoothedCutoff = 0.01f;
    float lowCutoffThreshold = 200.0f / 44100.0f;
    float mixGain[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f}; ///< ladder input, then stages 1 to 4
    float s1 = 0.0f;                                   ///< resonance loop states
    float s2 = 0.0f;
    float level = 0.0f;         ///< smoothed loop power
    float previousInput = 0.0f; ///< the ladder input of the previous sample
    float stage[4] = {};
    LadderOnePole dcBlocker;      ///< 40 Hz, before the saturation stage
    LadderOnePole lowpass;        ///< the saturation stage's low-pass
    LadderOnePole highpass;       ///< the saturation stage's high-pass
    std::int32_t shaperMask = -1; ///< 0 silences the shaper input, all ones passes it

    AnalogLadderFilter() noexcept { init(); }

    /** 44100 Hz, cutoff 0.01, drive 0, LP4, every state, bias, gain and hold value 0,
        the tone filters of Overdrive, and no response or character applied. */
    void init() noexcept;

    /** Stores the sample period, redesigns the DC blocker, makes the next
        updateTypeCoefficients set up the character again and clears the tone
        filters; true. */
    bool setSampleTime(float period) noexcept;

    /** cutoff = 1.95 x^0.33 held to 4e-6..0.99; x is the cube of the cutoff as a
        fraction of the rate, so the result is near 1.95 f / fs. */
    void setCutoff(float x) noexcept;

    /** x held to 0..1 and scaled by 0.8: resonanceCurve 1 - (1 - x')³, feedback that + 0.042. */
    void setResonance(float x) noexcept;

    /** 0..1. */
    void setDrive(float x) noexcept;

    /** The gains of the applied character from drive; flips the denormal offset. */
    void updateSaturationGains() noexcept;

    /** Applies a requested character (tone filters, bias, mask) and response, then
        flushes states below 1e-18 to 0. Before processing, once per block. */
    void updateTypeCoefficients() noexcept;

    /** updateSaturationGains and the coefficients from the unsmoothed cutoff, for process. */
    void updateCoefficients() noexcept;

    /** The three one-poles from a fraction of Nyquist. */
    void setDcBlockerCutoff(float x) noexcept { dcBlocker.design(x, true, false); }
    void setHighpassCutoff(float x) noexcept { highpass.design(x, true, true); }
    void setLowpassCutoff(float x) noexcept { lowpass.design(x, false, true); }

    /** One sample with precomputed coefficients and no sample and hold; stored in output. */
    float process(float x) noexcept;

    /** One sample with the cutoff smoothed per sample, the shaper mask and the sample
        and hold; stored in output. */
    float processSaturated(float x) noexcept;

    /** One sample of a lighter form (no DC blocker, mask, rectifier or hold); not stored. */
    float processLight(float x) noexcept;

private:
    void computeCoefficients(float k) noexcept;
    void glideBias() noexcept;
    /** Resonance loop and ladder for one input; answers the mixed response. */
    float runLadder(float x) noexcept;
    void applySaturationCharacter() noexcept;
};

} // namespace Fenn::Q7M
