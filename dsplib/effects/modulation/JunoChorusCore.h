#pragma once

#include <cstdint>
#include <vector>

namespace Fenn::Q7M {

/**
    The signal engine of the bucket-brigade style chorus, shared by the Juno chorus
    effect and the J106 instrument: a mono signal passes a soft saturator and a
    two-pole 20 kHz low-pass into one short line; two taps swept in opposite
    directions by one rounded triangle LFO feed two-pole 20 kHz low-passes and are
    mixed with the dry signal into left and right, with a loudness lift.

    A plain object: its owner writes mode, increment, amplitude target, range targets
    and mix target directly (modeSettings gives the values of each mode), and calls
    setSampleRate off the audio thread before processing. The line is resized only
    there. Threads: one owner thread at a time.
*/
struct JunoChorusCore
{
    /** What a mode sets: LFO rate, sweep amplitude and delay range (seconds). */
    struct ModeSettings
    {
        float rate;
        float amplitude;
        float lowSeconds;
        float highSeconds;
    };

    /** The settings of mode 1 "Chorus I", 2 "Chorus II" or 3 (both); mode 0 gives mode 1's. */
    static ModeSettings modeSettings(std::int32_t mode) noexcept;

    /** The input saturator: ±1 for ±3, about a ninth of the input far beyond. */
    static float saturate(float x) noexcept { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }

    /** Stores rate and period, sets the four 20 kHz one-poles, clears every state and the
        line (resized to 5.35 ms plus 16 samples); a non-zero mode sets the LFO, amplitude
        and range (current and target) from its settings. Allocates. */
    void setSampleRate(float sampleRate, float samplePeriod);

    /** Increment, amplitude target and range targets from the mode's settings (mode not 0). */
    void applyModeTargets() noexcept;

    /** n mono samples chorused into two outputs; in may be the same buffer as outL. */
    void processMonoToStereo(const float* in, float* outL, float* outR, std::int32_t n) noexcept;

    /** The same with level × noise[i] added to each input sample (the dry part carries the hiss too). */
    void processMonoToStereoWithNoise(const float* in, float* outL, float* outR, std::int32_t n, const float* noise,
                                      float level) noexcept;

    /** Chorused hiss alone, for a silent input, without the loudness lift; writes nothing in mode 0. */
    void processStereoWithNoise(float* outL, float* outR, std::int32_t n, const float* noise, float level) noexcept;

    /** n samples of silence into the line (its write position moves on and wraps), for an
        owner that skips the chorus while nothing sounds. */
    void advanceSilence(std::int32_t n) noexcept;

    std::int32_t mode = 0;  ///< 0 off, 1 Chorus I, 2 Chorus II, 3 both
    float phase = 0.0f;     ///< LFO, [-1, 1)
    float increment = 0.0f; ///< LFO step per sample
    float amplitude = 0.0f; ///< sweep amplitude, gliding to amplitudeTarget
    float amplitudeTarget = 0.0f;
    float period = 1.0f / 44100.0f; ///< T
    float rate = 44100.0f;

    float filterCoefficient = 0.0f; ///< the four one-poles, all at 20 kHz
    float pre1 = 0.0f;              ///< pre-filters in cascade
    float pre2 = 0.0f;
    float post1Left = 0.0f; ///< post-filters in cascade, per tap
    float post2Left = 0.0f;
    float post1Right = 0.0f;
    float post2Right = 0.0f;

    std::vector<float> line;
    std::int32_t writeIndex = 0; ///< upward, wrapping

    float mix = 0.0f; ///< Dry/Wet, gliding to mixTarget × enable
    float mixTarget = 0.0f;
    float enable = 0.0f; ///< 1 while mode is not 0

    float low = 0.0f; ///< delay range (samples), gliding to its targets
    float high = 0.0f;
    float lowTarget = 0.0f;
    float highTarget = 0.0f;

private:
    /** Without an input (hiss alone) there is no loudness lift either. */
    template <bool HasInput, bool Hiss>
    void run(const float* in, float* outL, float* outR, std::int32_t n, const float* noise, float level) noexcept;

    float feedLine(float x) noexcept;
    float tapAt(float delay) const noexcept;
};

} // namespace Fenn::Q7M
