#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Thickens a vocal with 1, 2, 4, 6 or 8 imitation double-tracks. Every double reads
    the recent mono input from one shared ring with its own slowly wandering delay and
    slightly wandering pitch; a double that reads faster or slower than real time jumps
    by whole pitch periods (a zero-crossing tracker finds them) and crossfades between
    the old and the new read position. Doubles come in pairs spread across the stereo
    field; the lead (dry) signal and the doubles have their own volumes.

    The ring and the voices are allocated outside process. The voices' wander moves on
    a fixed control tick of 32 samples, so the sound does not depend on the host's
    block size.
*/
class VocalDoubler : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        VoiceNum = 0, ///< doubles: 1, 2, 4, 6 or 8
        Pitch,        ///< pitch wander, +/- 0..250 cents
        PitchSpeed,   ///< how fast and how evenly the pitch wanders
        Delay,        ///< timing wander, 0..800 ms
        Spread,       ///< stereo spread of the doubles
        LeadVol,      ///< the dry voice, -100..+6 dB
        DoubVol,      ///< the doubles, -100..+6 dB
        NumParameters
    };

    static constexpr int maxVoices = 32;
    /** Samples between two steps of the voices' wander. */
    static constexpr int controlTick = 32;

    VocalDoubler(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VocalDoubler() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Doubles sounding now (surplus ones included while they fade out). */
    std::int32_t activeVoices() const noexcept { return activeCount; }
    /** The count a decrease is fading towards, -1 when none. */
    std::int32_t pendingVoices() const noexcept { return pendingCount; }
    /** Fade level of double i, 0..1. */
    float voiceLevel(int i) const noexcept;
    /** Samples a fade (and a head crossfade) lasts: 0.058 s. */
    float fadeLength() const noexcept { return crossfadeLength; }
    /** Samples the ring holds, without its guards. */
    std::int32_t ringLength() const noexcept { return ringSize; }
    float period() const noexcept { return trackedPeriod; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Voice;
    struct Lanes;
    template <int Groups>
    struct HeldLanes;

    void layoutPans(std::int32_t count) noexcept;
    void resetVoice(Voice& voice) noexcept;
    void updateVoice(Voice& voice, std::int32_t samples) noexcept;
    float readRing(float delay, float deviation) const noexcept;
    void renderVoice(Voice& voice, float& left, float& right) noexcept;
    void backwardJump(Voice& voice, float deviation) noexcept;
    void loadLanes(Lanes* lanes) const noexcept;
    void storeLanes(const Lanes* lanes) noexcept;
    template <int Groups>
    void renderRun(Lanes* lanes, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                   std::int64_t end) noexcept;

    BlockGlide leadVolume;
    BlockGlide doublesVolume;
    float crossfadeLength = 0.0f;
    float bandCoefficient = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float q = 0.0f;
    float trackedPeriod = 500.0f;
    float sinceCrossing = 500.0f;
    float minimumPeriod = 0.0f;
    float upDeviation = 0.0f;
    float downDeviation = 0.0f;
    std::int32_t ringSize = 0;
    std::unique_ptr<float[]> ring; // ringSize + 1 samples, two guards and one read in passing
    std::int32_t writePosition = 0;
    float timingAmount = 0.0f;
    float leadPanTarget[2] = {1.0f, 1.0f};
    float leadPan[2] = {1.0f, 1.0f};
    float spread = 0.0f;
    float spreadGain = 1.0f;
    float speedCoefficient = 0.0f;
    float speedSpread = 0.0f;
    float fadeRate = 0.0f;
    std::int32_t pendingCount = -1;
    bool decreasing = false;
    float previousRate = -1.0f;
    std::unique_ptr<Voice[]> voices;
    std::int32_t activeCount = 1;
    std::int32_t menuIndex = 2;
    std::int32_t tickCountdown = 0;
};

} // namespace Fenn::Q7M
