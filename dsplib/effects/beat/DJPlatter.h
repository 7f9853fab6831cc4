#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/SmoothedOnePole.h"

namespace Fenn::Q7M {

/**
    A record turntable stopped or pulled back by hand. The input is recorded all the
    time (18.5 s in 16-bit rings); switched on, the output plays the recording through a
    read head whose speed runs down: "Stop" from normal speed to a halt over a number of
    beats, "Backspin" first swings through zero to one to eight times normal speed
    backwards within a spin-up time, then slows from there to a halt. The played-back
    sound is high-passed and fades to silence once the platter has stopped; switching
    off returns the dry input at once.

    Created by the registry only. The rings are taken in setStreamInfo.
*/
class DJPlatter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last three are hidden. */
    enum Parameter : std::int32_t
    {
        On = 0,     ///< starts a run (switching off returns the dry input)
        Mode,       ///< "Backspin" or "Stop"
        Beats,      ///< length of the slow-down, "Beats 1/4" .. "Beats 8"
        Spinup,     ///< Backspin's swing to full backward speed: 0.7, 0.3 or 0.1 s
        Curve,      ///< shape of the slow-down; a Mode change sets it to the mode's default
        StartSpeed, ///< Backspin's backward speed, 100..800 % ("--" in Stop)
        HP,         ///< high-pass of the played-back sound, 20..80 Hz (taken at the next run)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 4;
    static constexpr float ringSeconds = 18.5f;
    /** Stored range of the 16-bit rings: +-10. */
    static constexpr float sampleScale = 3276.8f;

    DJPlatter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DJPlatter() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** StartSpeed shows "--" while Mode is "Stop". */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The speed the head moves towards (multiples of normal, negative backwards). */
    float targetSpeed() const noexcept { return speedTarget; }
    /** The head's smoothed speed. */
    float speed() const noexcept { return speedNow; }
    /** Progress of the slow-down, 0..1, and its step per sample. */
    float progress() const noexcept { return progressValue; }
    float progressRate() const noexcept { return progressStep; }
    /** Whether Backspin is still swinging to its backward speed. */
    bool isSpinningUp() const noexcept { return spinningUp; }
    /** The curve power of the slow-down. */
    float curvePower() const noexcept { return power; }
    /** Samples per channel of the rings. */
    std::int32_t ringLength() const noexcept { return length; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void trigger() noexcept;
    void updateProgressRate() noexcept;
    bool isIdle() const noexcept;

    std::unique_ptr<std::int16_t[]> ring[2];
    std::int32_t length = 0;
    std::int32_t writeIndex = 0;
    float readPosition = 0.0f;

    bool on = false;
    bool triggerPending = false;
    float mix = 0.0f; ///< m: dry 0 .. played back 1
    float mixStep = 0.0f;
    float mixRate = 0.0f; ///< 1 / 5 ms

    float speedTarget = 1.0f;
    float speedNow = 1.0f;
    float finalSpeed = 1.0f;
    float spin = 1.0f;
    float spinRate = 0.0f;
    bool spinningUp = false;
    float progressValue = 0.0f;
    float progressStep = 0.0f;
    float power = 1.0f;
    float gainTarget = 1.0f;
    float gain = 1.0f;
    float smoothing = 0.0f; ///< 100 Hz one-pole step

    std::int32_t modeIndex = 0;
    float beats = 2.0f;
    float startSpeed = 2.0f;
    float spinupSeconds = 0.7f;
    float cutoff = 50.0f;
    SmoothedOnePole highPass;

    kxParameterInfo startSpeedDescriptor;
};

} // namespace Fenn::Q7M
