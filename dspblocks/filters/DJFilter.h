#pragma once

#include <cstdint>

#include "dspblocks/smoothing/ParameterSmoother.h"
#include "dspblocks/filters/StereoBiquad.h"

namespace Fenn::Q7M {

/**
    The one-knob stereo filter of the DJ effects. Left of centre a resonant low-pass
    sweeps down from 20 kHz, right of centre a resonant high-pass sweeps up from 60 Hz,
    and the centre zone 0.495 .. 0.505 bypasses. Knob moves ramp over 0.1 s, a change of
    side crossfades the two sections, and the filtered signal fades out at the quiet end
    of its travel (a 60 Hz low-pass) unless it is kept engaged.

    A member of its owner: the setters run on the thread that processes it, between
    blocks; process runs on the audio thread and allocates nothing.
*/
class DJFilter
{
public:
    /** Which per-sample routine runs. */
    enum class Mode : std::int32_t
    {
        HighPassOnly,
        LowPassOnly,
        Crossfade, ///< both sections, while the side change fades
    };

    /** A knob position moving towards its target one step per routine call. */
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        std::int64_t remaining = 0; ///< steps left; below 0 when the ramp rests
    };

    static constexpr float lowestCutoff = 60.0f;     ///< Hz, the quiet end of the low-pass
    static constexpr float highestCutoff = 20000.0f; ///< Hz, the top of the table

    /** At 44100 Hz, bypassed, both sections open. */
    DJFilter() noexcept;

    /** Sizes the ramps and smoothers for fs and returns to the bypassed centre. */
    void setSampleRate(float fs) noexcept;

    /** The knob, 0..1: below 0.495 low-pass, above 0.505 high-pass, between bypass. */
    void setPosition(float x) noexcept;

    /** Resonance 0..1: Q 0.7 .. 3 in 16 steps. */
    void setResonance(float x) noexcept;

    /** Whether the filtered signal stays audible at the ends of the travel. */
    void setKeepEngaged(bool keep) noexcept;

    /** Fades to dry (set) or to the filtered signal (clear). */
    void setBypass(bool bypass) noexcept;

    /** The high-pass side as setPosition(x) takes it, without the recompute. */
    void setHighPassSide(float x) noexcept;
    /** The low-pass side as setPosition(x) takes it, without the recompute. */
    void setLowPassSide(float x) noexcept;
    /** The centre zone as setPosition takes it, without the recompute. */
    void setBypassOn() noexcept;

    /** Two channels from in to out (the same buffers or apart), numSamples samples. */
    void process(const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    /** The cutoff in Hz of a knob position on one side (0..1), from the 128-entry table. */
    static float cutoffForPosition(float position) noexcept;
    /** The Q of a resonance setting (0..1), from the 16-entry table. */
    static float qForResonance(float x) noexcept;

    bool isBypassed() const noexcept { return bypassed != 0; }
    bool isOnLowPassSide() const noexcept { return lowPassSide; }
    Mode getMode() const noexcept { return mode; }
    float getLowPassCutoff() const noexcept { return lowPassCutoff; }
    float getHighPassCutoff() const noexcept { return highPassCutoff; }
    float getQ() const noexcept { return q; }
    const ParameterSmoother& getWet() const noexcept { return wet; }
    const ParameterSmoother& getEngagedGain() const noexcept { return engagedGain; }
    const ParameterSmoother& getCrossfade() const noexcept { return crossfade; }
    const Ramp& getLowPassRamp() const noexcept { return lowPassRamp; }
    const Ramp& getHighPassRamp() const noexcept { return highPassRamp; }
    const StereoBiquad& getLowPassSection() const noexcept { return lowPass; }
    const StereoBiquad& getHighPassSection() const noexcept { return highPass; }

private:
    void startRamp(Ramp& ramp, float target) noexcept;
    /** One ramp step; true when it moved (the caller recomputes). */
    static bool advance(Ramp& ramp) noexcept;
    void recompute() noexcept;
    float engagedTarget() const noexcept;
    void design(StereoBiquad& section, float cutoff, bool highPassSection) const noexcept;
    void designLowPass() noexcept;
    void designHighPass() noexcept;
    void chooseMode() noexcept;
    float filter(int channel, float x) noexcept;

    std::int32_t bypassed = 1;
    ParameterSmoother wet;
    ParameterSmoother engagedGain;
    Mode mode = Mode::HighPassOnly;
    ParameterSmoother crossfade;
    bool lowPassSide = false;
    Ramp highPassRamp;
    Ramp lowPassRamp;
    std::int64_t rampLength = 0;
    float lowPassCutoff = 0.0f;
    float highPassCutoff = 0.0f;
    bool topReached = false;
    float q = 0.7f;
    StereoBiquad lowPass;
    StereoBiquad highPass;
    // What each section was last designed for: a section left behind while the filter
    // was muted is designed again once it can be heard.
    float lowPassDesignedCutoff = 0.0f;
    float lowPassDesignedQ = 0.0f;
    float highPassDesignedCutoff = 0.0f;
    float highPassDesignedQ = 0.0f;
    std::int32_t keepEngaged = 0;
    float sampleRate = 44100.0f;
};

} // namespace Fenn::Q7M
