#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A compact record simulation: a resonant high-pass feeds a rectifying shaper whose
    output is added to the signal (the sizzle of a worn groove), and a noise generator
    adds crackles, pops and a low rumble that play only while the input is active, hold
    for a while after it stops and then fade. A simpler relative of VinylNoise.

    The noise level decays towards silence after the hold; a caller that flags its input
    silent keeps receiving output until that level is below 1e-4.
*/
class Vinyl : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Drive = 0,  ///< level of the shaped groove sizzle
        Freq,       ///< corner of the high-pass before the shaper, 50 Hz .. 5 kHz
        Reso,       ///< resonance of that high-pass (also trims the drive)
        Saturation, ///< how much the shaper rectifies
        Wide,       ///< the right channel's sizzle in opposite phase
        Noise,      ///< level of crackles, pops and rumble
        Density,    ///< how often crackles come
        Tone,       ///< brightness of the crackles, 3.5..14 kHz
        Pops,       ///< level of the pops
        Hold,       ///< how long the noise stays after the input stops, 10 ms .. 10 s
        Release,    ///< how fast it then fades
        NumParameters
    };

    Vinyl(kxDSP_Parent* parent, kxStreamInfo* info);

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'Q7zz' (no data; from the library's patch host): shortens the tail, the hold to
        at most a second and, with Release above 0.5, the release to about 137 ms. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    /** The noise level in force (0 .. the Noise setting's level). */
    float noiseLevel() const noexcept { return level; }
    /** The samples of hold after the input stops. */
    std::int32_t holdLength() const noexcept { return hold; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct StateVariable
    {
        float band = 0.0f;
        float low = 0.0f;
    };

    void clearStates() noexcept;

    // Shaper.
    StateVariable shaperLeft, shaperRight;
    float driveGain = 0.0f;
    float coefficient = 0.0f;
    float damping = 1.0f;
    float saturationMix = 1.0f;
    float rightSign = -1.0f;

    // Level and activity.
    float noiseTarget = 0.0f;
    float level = 0.0f;
    std::int32_t holdCounter = 0;
    std::int32_t hold = 0;
    float releaseCoefficient = 1.0f;
    bool changed = false;

    // Crackles and pops.
    float intervalFactor = 1.0f;
    float threshold = 0.0f;
    std::int32_t crackleCountdown = 0;
    float crackleLevel = 0.0f;
    std::int32_t popCountdown = 0;
    std::int32_t burstEnd = -1;
    float accumulator = 0.0f;
    float popOn = 0.0f;
    float popDecay = 0.0f;

    // Noise low-pass and the crackles' tone filter.
    float noiseA = 0.0f, noiseB = 0.0f, noiseCoefficient = 0.0f;
    StateVariable toneLeft, toneRight;
    float toneCoefficient = 0.0f;
    float eventToneCoefficient = 0.0f;
    float toneDamping = 0.7f;
    float toneSpread = 0.66f;
};

} // namespace Fenn::Q7M
