#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    The drum voice's four-stage ladder: a soft-clipped input with resonance feedback
    into four trapezoidal one-pole stages, read at one of six taps (low-pass 4, 3, 2
    and 1 pole, band-pass s4 - s2, high-pass s1 - u) and mixed with the dry input. Its
    cutoff can open by an envelope ("activity") that starts at 1, aims at 0.5 on the
    first tick after set-up and at 0 afterwards, so a hit's filter sweeps down once.
    The noise bands, the 909 kick's noise, the sample modules and the metallic module
    use it. A value type in the voice record; audio thread only.
*/
class DrumLadderFilter
{
public:
    /** The taps, by what they pass. */
    enum Tap : std::int32_t
    {
        LowPass4 = 0,
        LowPass3 = 1,
        LowPass2 = 2,
        LowPass1 = 3,
        BandPass = 4,
        HighPass = 5,
    };

    /** What a module sets a filter up with (values 0..1 unless said). */
    struct Settings
    {
        float cutoff = 0.0f;    ///< 0..1 spans about 23 Hz to 70 kHz (held to half the rate)
        float resonance = 0.0f; ///< 0..1
        float speed = 1.0f;     ///< envelope speed value: 0 slow, 1 fast
        float depth = 0.0f;     ///< envelope depth in natural-log units of the cutoff
        float mix = 1.0f;       ///< 1 fully filtered
        std::int32_t tap = LowPass4;
        bool mono = false; ///< filter the left channel only and write it to both
    };

    /** Clears the stages, sets the coefficients for activity 1 and enables its updates. */
    void setup(const Settings& settings, float sampleRate) noexcept;

    /** Recomputes the coefficients from the activity (a module does it every few samples). */
    void updateCoefficients() noexcept;

    /** Takes another filter's coefficients (filters that follow one envelope). */
    void copyCoefficients(const DrumLadderFilter& other) noexcept
    {
        g = other.g;
        r = other.r;
    }

    /** Whether ticks move the activity toward its target (the clap holds it until its last grain). */
    void enableActivityUpdates(bool on) noexcept { updatesEnabled = on; }

    /** One tick of the left channel only: the filtered value. */
    float processMono(float v) noexcept;

    /** One tick of both channels in place (left only, to both, when mono). */
    void processStereo(float& leftValue, float& rightValue) noexcept;

    float getActivity() const noexcept { return activity; }
    const Settings& getSettings() const noexcept { return settings; }

private:
    struct Stages
    {
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
        float previousInput = 0.0f;
    };

    float filter(Stages& stages, float v) const noexcept;
    void endTick() noexcept;

    Settings settings;
    Stages left;
    Stages right;
    float logCutoff = 0.0f;
    float resonanceGain = 0.0f;
    float activity = 1.0f;
    float activityRate = 0.0f;
    float g = 0.0f;
    float r = 0.0f;
    float dither = 1e-8f;
    bool firstTick = true;
    bool updatesEnabled = true;
};

} // namespace Fenn::Q7M
