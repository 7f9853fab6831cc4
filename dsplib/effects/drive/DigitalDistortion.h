#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Degrades a band of a stereo signal the way cheap digital audio does: fewer bits
    (16 down to 2), samples held at a lower rate, and glitches, short segments heard two
    or three times. Bits, rate and glitch length wander at random with Vary, an envelope
    can tie the effect to the input level, and Stereo decorrelates the channels. Only
    the band between the input high-pass and low-pass is degraded; the rest passes.

    Slow values (filter corners, bits, rate, glitch lengths) move once per control
    interval of about 0.73 ms. The glitch buffers are sized in setStreamInfo; process
    allocates nothing.
*/
class DigitalDistortion : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        DigitalDepth = 0,   ///< how much of the degraded band replaces the clean one
        DigitalVary,        ///< how far bits, rate and glitch length wander
        DigitalBits,        ///< word length, 16 down to 2 bits
        DigitalRate,        ///< hold rate, 20 kHz down to 1 kHz (50 kHz: every sample)
        DigitalStutter,     ///< share of the glitch repeats in the band
        DigitalStutterLen,  ///< glitch segment length, 30..60 ms
        DigitalInputHP,     ///< low edge of the degraded band (10 Hz: none)
        DigitalInputLP,     ///< high edge of the degraded band
        DigitalWetLP,       ///< smoothing low-pass of the degraded band
        DigitalEnv,         ///< how far the input level scales the effect
        DigitalStereo,      ///< decorrelates rounding, hold phase and glitches of the channels
        DigitalDepthOffset, ///< scales the depth (hidden; owners trim it)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 11;

    /** Bits: 16 down to 9 over the first tenth, to 3 at 0.9, to 2 at the top. */
    class kxParameterTypeBits : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeBits();
        float normalisedToValue(float value) const override;
        /** A typed bit count, read back through the same curve. */
        float textToNormalised(const char* text, float current) const override;
    };

    /** Rate: 20 kHz down to 1 kHz exponentially, and 50 kHz (every sample) below 0.01. */
    class kxParameterTypeRate : public kxParameterTypeExp
    {
    public:
        kxParameterTypeRate();
        float normalisedToValue(float value) const override;
    };

    DigitalDistortion(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DigitalDistortion() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The hold period in samples in force (1 .. sample rate / 440). */
    float holdPeriod() const noexcept { return period; }
    /** The bit count in force. */
    float currentBits() const noexcept { return bits.current; }
    /** The wet share in force (depth squared, gliding). */
    float wetAmount() const noexcept { return wet; }
    /** The glitch buffers' length in samples (0.4 s). */
    std::int32_t glitchBufferLength() const noexcept { return bufferLength; }
    /** The glitch buffers' storage, for tests of their reuse. */
    const float* glitchBufferData() const noexcept { return bufferLeft.data(); }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** A slow value with a target, a randomly varied target and a gliding current value. */
    struct VariedValue
    {
        float target = 0.0f;
        float varied = 0.0f;
        float current = 0.0f;
    };

    /** A one-pole corner gliding at the control rate. */
    struct Corner
    {
        float target = 0.0f;
        float current = 0.0f;
        float coefficient = 0.0f;
    };

    /** One channel of the glitch engine. */
    struct GlitchChannel
    {
        std::int32_t readOffset = 0;
        std::int32_t previousOffset = 0;
        float crossfade = 1.0f;
        std::int32_t counter = 0;
        std::int32_t repeats = 0;
        std::int32_t segment = 1;
        std::int32_t limit = 2;

        /** Back to the live signal, crossfading from where it read. */
        void restart() noexcept;
        /** At the end of a segment: hear it again, or go back to the live signal. Answers
            whether it went back. */
        bool endSegment() noexcept;
    };

    void updateBits(float b) noexcept;
    void updateRate(float f) noexcept;
    void updateGlitchLengths(float g) noexcept;
    void controlUpdate() noexcept;
    void glitchSample(float a, float b, float& outA, float& outB) noexcept;
    void updateCorner(Corner& corner) noexcept;

    // Depth.
    float wetTarget = 0.0f;
    float wet = 0.0f;
    float levelBoost = 1.0f;
    float depthOffset = 1.0f;

    // Bits, rate and glitch length, and their quantiser and hold values.
    VariedValue bits;
    VariedValue rate;
    VariedValue glitchLength;
    float scale = 32768.0f;
    float reciprocal = 1.0f / 32768.0f;
    float compensation = 1.0f;
    float period = 1.0f;
    float maxPeriod = 1.0f;
    float phaseLeft = 0.5f;
    float phaseRight = 0.5f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;

    float dcLeft = 0.0f;
    float dcRight = 0.0f;
    float dcCoefficient = 0.0f;
    float stereo = 1.0f;
    float envAmount = 1.0f;
    float peak = 0.0f;
    float envelope = 0.0f;
    float envelopeCoefficient = 0.0f;
    float bitsVary = 0.0f;
    float rateVary = 0.0f;
    float lengthVary = 0.0f;

    Corner lowpass;
    Corner highpass;
    Corner wetLowpass;
    float lowLeft = 0.0f, lowRight = 0.0f, low2Left = 0.0f, low2Right = 0.0f;
    float wetLeft = 0.0f, wetRight = 0.0f;
    float glitchAmount = 0.3f;
    float glideFilters = 0.0f; ///< c5: the corners' glide per control update
    float glideValues = 0.0f;  ///< c1: bits, rate and glitch length per control update

    std::int32_t interval = 32;
    std::int32_t countdown = 1;
    std::int32_t bitsCountdown = 1, rateCountdown = 1, lengthCountdown = 1;
    std::int32_t bitsInterval = 1, rateInterval = 1, lengthInterval = 1;

    // The glitch engine.
    DelayLineBuffer bufferLeft;
    DelayLineBuffer bufferRight;
    std::int32_t bufferLength = 0;
    std::int32_t writeIndex = 0;
    GlitchChannel glitchLeft;
    GlitchChannel glitchRight;
    float crossfadeStep = 0.01f;
    bool resync = false;
};

} // namespace Fenn::Q7M
