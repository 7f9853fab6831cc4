#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/ModulatedDelayLine.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A chorus of 3, 4 or 6 voices: the input's high part (above a two-pole low cut) is
    written into two lines, voices read them at delays one LFO sweeps with per-voice
    phase spacing, the left and right sums get a treble lift and a width control, and
    the low part always passes dry. Tap delays are planned every 32 samples and reached
    by per-sample read-pointer ramps. Six voices with the triangle run as a cascade: two
    voices on the mono sum feed a second line read by the other four.
*/
class MultiChorus : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Rate = 0, ///< LFO rate, 0.01..10 Hz
        Depth,    ///< sweep depth, 0..24 ms
        PreDelay, ///< base delay, 0..24 ms (never below 1.01 samples)
        Width,    ///< 100 % keeps the sides apart, 0 % makes them equal
        LowCut,   ///< below it the input passes dry, 40..2000 Hz (5 Hz at the bottom)
        Mode,     ///< voices: 3, 4 or 6
        LfoWave,  ///< Triangle or Sine
        Mix,      ///< dry/wet
        NumParameters
    };

    static constexpr float lineSeconds = 0.055f;
    static constexpr std::int32_t controlPeriod = 32;
    static constexpr std::int32_t numVoices = 6;

    MultiChorus(kxDSP_Parent* parent, kxStreamInfo* info);
    ~MultiChorus() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Samples each line holds (the ring; a delay must stay below it). */
    std::int32_t lineSamples() const noexcept { return lines.length(); }

    /** The base delay (samples) the pre-delay glides to. */
    float targetPreDelay() const noexcept { return preDelayTarget; }

    /** The delay voice v heads for at the next control update (samples). */
    float voiceTarget(std::int32_t v) const noexcept { return voices[v].target; }

    /** The wet gain and the fade of the line input, as they stand now. */
    float currentWet() const noexcept { return mix.wet.current; }
    float currentFade() const noexcept { return fade.current; }

private:
    void applyParameter(std::int64_t index, float value) override;

    using Lines = ModulatedDelayLine<4, 2>;
    using Voice = Lines::SlidingTap;

    void controlUpdate() noexcept;
    void planTargets(float t1, float t2, float t3) noexcept;
    float readVoice(Voice& voice, const float* line) noexcept;
    bool cascade() const noexcept { return voiceCount == 2 && !sine; }

    Lines lines; ///< A and B: a + 1 places and 4 guard copies each

    Voice voices[numVoices];
    float phase = 0.0f;     ///< (-1, 1]
    float increment = 0.0f; ///< per control tick
    std::int32_t countdown = 1;

    float depth = 0.0f; ///< D, samples (control-rate glide)
    float depthTarget = 0.0f;
    float preDelay = 0.0f; ///< P, samples
    float preDelayTarget = 0.0f;
    float lowCut = 0.0f; ///< coefficient of the two-pole split
    float lowCutTarget = 0.0f;

    BlockSmoothedValue width; ///< w: 0 keeps the sides apart
    Lines::DryWet mix;
    BlockSmoothedValue fade; ///< line input, 0 after a reset

    std::int32_t voiceCountTarget = 1; ///< 0: 3 voices, 1: 4, 2: 6
    std::int32_t voiceCount = 1;
    bool sineTarget = true;
    bool sine = true;
    float spacing = 0.4f;      ///< phase spacing of the voice pairs
    float fourthWeight = 1.0f; ///< right weight of voice 4

    float lowLeft1 = 0.0f; ///< two-pole split states, per channel
    float lowLeft2 = 0.0f;
    float lowRight1 = 0.0f;
    float lowRight2 = 0.0f;
    float liftLeft = 0.0f; ///< treble-lift output states
    float liftRight = 0.0f;
    bool changed = false;
};

} // namespace Fenn::Q7M
