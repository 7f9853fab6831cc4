#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A gain stage in decibels with the same glide as EQBand: the output gain of the
    equalisers.
*/
class EQGain
{
public:
    EQGain() noexcept { reset(); }

    /** Unity and inactive for a sample rate (taken as at least 32 kHz). */
    void reset(float sampleRate = 44100.0f) noexcept;
    void setSampleRate(float sampleRate) noexcept { reset(sampleRate); }

    /** With smoothing on (the default) a change glides in; off, it applies at once. */
    void setSmoothing(bool on) noexcept { smoothing_ = on; }

    /** Gain in dB, clamped to +-48, with |gain| < 0.1 dB taken as 0 dB. */
    void setGain(float gainDb) noexcept;

    /** out = in x gain; an exact copy while the gain is unity and nothing glides. */
    void processStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       int numSamples) noexcept;

    /** The same as processStereo over inputs[0..numChannels) into outputs[0..numChannels),
        at most EQBand::maxChannels: the five-channel equaliser's output gain. */
    void processSurround(const float* const* inputs, float* const* outputs, int numChannels, int numSamples) noexcept;

    bool isChanging() const noexcept { return gliding_ || changeCounter_ != appliedCounter_; }
    bool isActive() const noexcept { return active_; }
    float gain() const noexcept { return gain_; }
    float targetGain() const noexcept { return target_; }
    float gainDb() const noexcept { return gainDb_; }

private:
    struct Unset
    {
    };
    explicit EQGain(Unset) noexcept {}

    void processChannels(const float* const* inputs, float* const* outputs, int numChannels, int numSamples) noexcept;

    float gain_ = 1.0f;
    float base_ = 1.0f;
    float difference_ = 0.0f;
    float target_ = 1.0f;
    bool active_ = false;
    bool glideActive_ = false;
    bool targetActive_ = false;
    bool gliding_ = false;
    std::int64_t changeCounter_ = 0;
    std::int64_t appliedCounter_ = 0;
    float level_ = 0.0f;
    float step_ = 0.0f;
    float endLevel_ = -0.2f;
    bool smoothing_ = true;
    float gainDb_ = 0.0f;
};

/** The name the dynamics effects use for the gain stage. */
using RampedGain = EQGain;

} // namespace Fenn::Q7M
