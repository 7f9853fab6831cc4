#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/delay/DelayLineBuffer.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    Stereo flanger with tempo sync: a soft-clipped feedback path with a low cut, an
    LFO shape from triangle to a rounded curve, a stereo phase offset, inversion of
    the wet signal, and a Trigger button that restarts the sweep and pulls the mix to
    the middle, returning over two beats once released.

    With Sync on the LFO is pulled onto the song position every block, until a Trigger
    lets it run free (until the next setStreamInfo).
*/
class Flanger : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Trigger = 0, ///< push button: restart the sweep at a 50 % mix
        Sync,        ///< Rate in note divisions of the host tempo
        Rate,        ///< 0.01..10 Hz, or a division with Sync on
        Depth,       ///< sweep depth, 0..12 ms
        PreDelay,    ///< fixed delay under the sweep, 0..12 ms
        Feedback,    ///< -100..+100 %, soft-clipped in the loop
        Invert,      ///< subtract the wet signal: notches where peaks were
        LowCut,      ///< low cut in the feedback path, 20..1000 Hz (5 Hz at the bottom)
        LfoWave,     ///< from triangle (0 %) to a rounded curve (100 %)
        LfoPhase,    ///< offset of the right sweep, -180..+180 deg
        Mix,         ///< dry/wet
        NumParameters
    };

    static constexpr float lineSeconds = 0.04f;

    Flanger(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Flanger() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Holds the value to 0..1 (0 for one not finite) before it is stored: depth and
        pre-delay beyond would reach past the delay line. Rate's descriptor follows Sync. */
    void setParameter(std::int64_t index, float value) override;

    /** 'Q7zz' (no data): the feedback factor's target is limited to ±3 (a patch shortening tails). */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;

    /** The LFO phase, (-1, 1], two units per cycle. */
    float lfoPhase() const noexcept { return phase; }

    /** Targets of the gains and of the feedback factor F. */
    float targetDry() const noexcept { return dry.target; }
    float targetWet() const noexcept { return wet.target; }
    float targetFeedback() const noexcept { return feedback.target; }

    /** Coefficient of the one-pole low cut in the feedback path. */
    float lowCutCoefficient() const noexcept { return lowCut; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void applyGains(float m) noexcept;
    float mixValue() noexcept;
    double beatsPerSample() const noexcept;
    double songBeats() const noexcept;
    void advanceWhileResting(std::int64_t numSamples) noexcept;
    void startTriggerBlock(std::int64_t numSamples) noexcept;
    float syncedIncrement() const noexcept;
    template <bool Smoothing>
    void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples,
                  float blockIncrement) noexcept;

    DelayLineBuffer line;
    std::int32_t frames = 0;     ///< A; the array holds 2A + 4 floats, left and right interleaved
    std::int32_t writeIndex = 2; ///< even, runs downward by 2

    float phase = 0.0f;
    float increment = 0.0f;
    float unitsPerBeat = 0.0f; ///< twice the synced cycles per beat

    BlockSmoothedValue wet;
    BlockSmoothedValue dry;
    BlockSmoothedValue depth;    ///< samples
    BlockSmoothedValue preDelay; ///< samples
    BlockSmoothedValue shape;    ///< 0 triangle .. 2 rounded
    BlockSmoothedValue feedback; ///< F
    BlockSmoothedValue phaseOffset;

    float outLeft = 0.0f;
    float outRight = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
    float lowCut = 0.0f;

    bool trigger = false;
    bool triggered = false;
    float triggerEnvelope = 0.0f;
    bool changed = false;
};

} // namespace Fenn::Q7M
