#pragma once

#include <cstdint>

#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Adds the surface noise of a record to a stereo signal: crackles, clicks, pops,
    rumble, hiss and mains hum, each with its own level, shaped by a tone control and
    spread in stereo. The noise is generated, and it follows the music: transients in
    the input start it, it fades out with the release time when the music stops, and
    the input level can modulate it. After stream setup the trigger is held back (ten
    times the threshold, relaxing at 0.5 Hz), so a new stream starts quietly.

    The delay memory of the crackle source is sized in setStreamInfo; process allocates
    nothing.
*/
class VinylNoise : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        NoiseDepth = 0,   ///< overall noise level
        NoiseVary,        ///< how far depth, crackle rate and tone wander
        NoiseCrackleVol,  ///< crackles
        NoiseClickVol,    ///< clicks
        NoiseCrackleRate, ///< how often crackles, clicks and pops come (below 0.5 %: none)
        NoisePopsVol,     ///< pops
        NoiseRumbleVol,   ///< low rumble
        NoiseWhiteNoise,  ///< hiss
        NoiseTone,        ///< darker or brighter, +-12 dB shelves at 1.5 kHz
        NoiseStereo,      ///< 0: the same noise on both sides; 1: each side its own
        NoiseHumVol,      ///< 60 Hz mains hum
        NoiseEnvFollow,   ///< + louder with the music, - louder in quiet passages
        NoiseRelease,     ///< how long the noise lasts after the music stops ("Inf": for ever)
        NoiseDepthOffset, ///< scales the depth (hidden; owners trim it)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 13;

    /** Release: 10 ms .. 10 s (the time the noise takes to fall by 20 dB), "Inf" at the top. */
    class kxParameterTypeRelease : public kxParameterTypeExp
    {
    public:
        kxParameterTypeRelease();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    VinylNoise(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VinylNoise() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'redu' and 'red2' (no data): new triggers are held back for a few seconds (the
        threshold raised 20 or 50 times, relaxing at 0.5 Hz), so that the transients of
        an owner's own change do not start the noise. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    /** The trigger envelope, 0..1: 1 while the input has transients, then released. */
    float triggerLevel() const noexcept { return trigger; }
    /** The factor on the trigger threshold (1 at rest). */
    float thresholdMultiplier() const noexcept { return multiplier; }
    /** Whether crackles, clicks and pops run (the varied rate above 0.5 %). */
    bool cracklesActive() const noexcept { return crackles; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void updateCrackleRate(float rate) noexcept;
    void updateTone(float tone) noexcept;

    // Depth, trigger and levels.
    float depth = 0.0f;         ///< a
    float depthTarget = 0.0f;   ///< Dt
    float depthSmoothed = 0.0f; ///< Ds
    float depthCoefficient = 0.0f;
    float depthOffset = 1.0f;
    bool depthChanged = false;
    float depthVary = 0.0f, rateVary = 0.0f, toneVary = 0.0f;
    float trigger = 0.0f;
    float releaseCoefficient = 1.0f;
    float noiseLevel = 0.0f; ///< L
    float threshold = 0.008f;
    float multiplier = 10.0f;
    float multiplierCoefficient = 0.0f;

    // Levels of the parts.
    float crackleGain = 0.0f, clickGain = 0.0f, popGain = 0.0f, rumbleGain = 0.0f, hissGain = 0.0f, humGain = 0.0f;
    float rate = 0.7f; ///< R0
    float tone = 0.5f; ///< T0
    float width = 1.0f;
    float envAmount = 0.0f;

    // Crackle variables from the varied rate.
    bool crackles = false;
    float intervalFactor = 1.0f;
    float density = 0.0f;
    float clickFactor = 1.0f;
    float popIntervalFactor = 1.0f;
    float spread = 0.0f;

    std::int32_t eventCountdown = 0;
    std::int32_t popCountdown = 0;
    std::int32_t burstEnd = -1;
    std::int32_t clickCountdown = 0;
    std::int32_t varyCountdownA = 1, varyCountdownB = 1;
    std::int32_t varyIntervalA = 1, varyIntervalB = 1;
    float accumulator = 0.0f;
    float popOn = 0.0f;
    float popDecay = 0.0f;
    float burstLeft = 0.0f, burstRight = 0.0f;
    std::int32_t burstBase = 0;

    // Hum, input envelope, delay memory and one-poles.
    float humPhase = 0.0f, humIncrement = 0.0f, humHighpass = 0.0f, humCoefficient = 0.0f;
    float envelopeHighpass = 0.0f, envelopePeak = 0.0f, envelopeValue = 0.0f, envelopeCoefficient = 0.0f;
    float envelopeHighpassCoefficient = 0.0f;
    DelayLineBuffer delayMemory;
    std::int32_t delayWrite = 0;
    std::int32_t delaySamples = 0;
    float hissLeft = 0.0f, hissRight = 0.0f, hissCoefficient = 0.0f;
    float crackleLeft = 0.0f, crackleRight = 0.0f, crackleCoefficient = 0.0f;
    float rumbleHighpass = 0.0f, rumbleCoefficient = 0.0f;

    // Filters; each right filter carries a copy of its left one's coefficients.
    SmoothedBiquad resonanceLeft, resonanceRight;
    SmoothedBiquad presenceLeft, presenceRight;
    SmoothedBiquad rumbleLowpass, crackleLowpass;
    SmoothedBiquad highShelfLeft, highShelfRight;
    SmoothedBiquad lowShelfLeft, lowShelfRight;
    float resonanceFrequency = 2500.0f;
};

} // namespace Fenn::Q7M
