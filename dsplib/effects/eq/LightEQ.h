#pragma once

#include "dspblocks/smoothing/BlockSmoothedValue.h"

namespace Fenn::Q7M {

class kxParameterType;

/**
    The sections of the library's light equalisers (the three- and four-band EQs): a
    one-pole low shelf and high shelf, a state-variable peak with adjustable width, and
    the approximate response curve they draw for displays without evaluating a filter.
    Every section works from normalised parameter values, as the equalisers store them;
    gains are +-15 dB at 0..1, 0 dB at 0.5. The parameter types are shared too.
*/
struct LightEQ
{
    /** A one-pole shelf: corner coefficient and gain factor ((g² - 1) / 2, 0 when flat). */
    struct Shelf
    {
        float a;
        float k;
    };

    /** A peak: frequency coefficient, gain factor (0 when flat) and damping. */
    struct Peak
    {
        float F;
        float k;
        float D;
    };

    /** The states of one peak of one channel. */
    struct PeakState
    {
        float s1 = 0.0f; ///< band-pass
        float s2 = 0.0f; ///< low-pass
        float x1 = 0.0f; ///< previous input

        /** One sample: the input plus the band-pass, which carries the boost or cut. */
        float process(float x, float F, float k, float D) noexcept
        {
            // The 1e-8 keeps the band-pass out of the denormal range.
            s1 += F * (((x1 + x) * k + 1e-8f - s1) * D - s2);
            s2 += F * s1;
            x1 = x;
            return x + s1;
        }
    };

    // The parameter types: gains -15..+15 dB, the shelves' and the peaks' frequencies,
    // the peaks' Q, and the output gain -20..+20 dB.
    static const kxParameterType& gainType() noexcept;
    static const kxParameterType& lowFrequencyType() noexcept;  ///< 20..1000 Hz
    static const kxParameterType& peakFrequencyType() noexcept; ///< 40..16000 Hz
    static const kxParameterType& qType() noexcept;             ///< 0.5..10
    static const kxParameterType& highFrequencyType() noexcept; ///< 2000..20000 Hz
    static const kxParameterType& outputType() noexcept;

    // The sections, from normalised gains, frequencies and Q.
    static Shelf lowShelf(float gain, float frequency, float sampleRate) noexcept;
    static Shelf highShelf(float gain, float frequency, float sampleRate) noexcept;
    /** The damping doubles for a cut, so a cut is wider than a boost of the same Q. */
    static Peak peak(float gain, float frequency, float q, float sampleRate) noexcept;
    /** -20..+20 dB at 0..1, exactly 1 at 0.5. */
    static float outputGain(float normalised) noexcept;
    /** The damping while coefficients glide: held where the peak stays stable for any
        frequency coefficient on the way. */
    static float glideDamping(float D, float F) noexcept;
    /** Starts a block of the coefficients' per-block glide; answers whether any still moves. */
    static bool startGlide(BlockSmoothedValue* coefficients, int count, float smoothingStep) noexcept;

    // The drawn curve: values in dB over n points spread evenly in the log of frequency
    // from 20 Hz to 20 kHz.

    /** Adds a bell of height 15 (2 gain - 1) dB at the peak's frequency and width. */
    static void addBell(float* values, int n, float gain, float frequency, float q) noexcept;
    /** Adds the low shelf as a step from 2 eL through eL at its corner to 0, and the high
        shelf mirrored (eL, eH the shelves' gains in dB). */
    static void addShelves(float* values, int n, float lowGain, float lowFrequency, float highGain,
                           float highFrequency) noexcept;
};

} // namespace Fenn::Q7M
