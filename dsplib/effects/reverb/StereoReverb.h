#pragma once

#include <array>
#include <cstdint>

#include "dsplib/effects/reverb/EarlyReflectionPattern.h"
#include "dsplib/effects/reverb/NetworkReverbEffect.h"

namespace Fenn::Q7M {

/**
    The library's room and hall reverb. The input, narrowed or kept wide, enters a
    pre-delay line; from it the early reflections of a chosen space are tapped (a
    mirror-image pattern per space, stretched by the room size and the reflection
    length), and, a reverb delay later, the tail is fed: a stereo allpass chain whose
    density thickens the onset, then an eight-line feedback delay network with its mid,
    low and high decay times and slow modulation. Early part and tail are balanced, cut
    below and above, set in width, and mixed with the dry input.

    Delays, widths and gains glide; the filters' corners and the decay follow a change
    at once (neither clicks). Lines are sized in setStreamInfo for the largest settings
    at the rate; process allocates nothing.
*/
class StereoReverb : public NetworkReverbEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LowCut = 0,  ///< corner below which the wet is cut, 20 Hz .. 1 kHz
        PreDelay,    ///< 0 .. 250 ms before anything of the room is heard
        ErTailMix,   ///< 0 %: early reflections alone, 100 %: the tail alone
        RoomSize,    ///< the tail's line lengths and the reflections' spread
        Time,        ///< mid-frequency decay to -60 dB, 0.2 .. 20 s
        TimeHigh,    ///< decay above Freq High, a multiple of Time (0.1 .. 2): air absorbs the highs
        FreqHigh,    ///< where Time High takes over, 500 Hz .. 16 kHz
        HighCut,     ///< corner above which the wet is cut, 1 .. 20 kHz
        Mix,         ///< dry/wet balance at constant power
        InputWidth,  ///< how much of the input's sides the room hears, 0 (mono) .. 100 %
        ErType,      ///< the space whose early reflections are heard (Off: the tail alone)
        ErLength,    ///< the reflection pattern stretched, 50 .. 200 %
        ReverbDelay, ///< 0 .. 200 ms between the pre-delay and the tail's onset
        Density,     ///< how fast the tail's onset thickens into a wash
        Ambience,    ///< the diffused onset heard beside the recirculating tail
        TimeLow,     ///< decay below Freq Low, a multiple of Time (0.25 .. 4): warm or lean rooms
        FreqLow,     ///< where Time Low takes over, 50 Hz .. 1 kHz
        OutputWidth, ///< stereo width of the wet, 0 (mono) .. 100 %
        NumParameters
    };

    /** The spaces of ER Type, in its menu's order. */
    static constexpr int numSpaces = 11;

    StereoReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    ~StereoReverb() override;

    /** The pattern of a space of ER Type (for tests). */
    const EarlyReflectionPattern& spacePattern(int space) const noexcept { return patterns[space]; }
    /** The tail's network (for tests). */
    const FeedbackDelayNetwork8& tailNetwork() const noexcept { return network; }
    /** The mid decay time in seconds that Time gives. */
    static float decaySecondsAt(float normalised) noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;
    void prepareStages(float rate) override;
    /** The taps follow the pre-delay and the pattern's stretch once these stand still. */
    void glidesMoved() noexcept override;
    void runStretches(bool gliding, const float* inL, const float* inR, float* outL, float* outR,
                      std::int64_t numSamples) noexcept override;

    /** One stretch (the reflections, the tail and the mix each run over it), its glides all moving or all still. */
    template <bool Gliding>
    void runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    void placeTaps() noexcept;
    void updateBalance() noexcept;
    void updateSize() noexcept;
    void updateDecay() noexcept;

    std::array<EarlyReflectionPattern, numSpaces> patterns{};

    int space = 0;
    int activeTaps = 0;
    std::int32_t tapOffset[EarlyReflectionPattern::numTaps] = {};
    int tapSide[EarlyReflectionPattern::numTaps] = {};
    float tapLeft[EarlyReflectionPattern::numTaps] = {};
    float tapRight[EarlyReflectionPattern::numTaps] = {};
    float tapSamples[EarlyReflectionPattern::numTaps] = {};

    Glide earlyGain;
    Glide tailGain;
    Glide ambience;
    Glide inputWidth;
    Glide preDelay;    ///< samples
    Glide reverbDelay; ///< samples
    Glide earlyScale;  ///< the pattern's stretch
};

} // namespace Fenn::Q7M
