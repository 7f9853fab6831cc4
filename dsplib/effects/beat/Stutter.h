#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/kit/SyncedParameterEffect.h"

namespace Fenn::Q7M {

/**
    Repeats slices of the input in a rhythmic grid: time is cut into intervals (a note
    length locked to the tempo, or milliseconds), each interval into steps; the first
    step of an interval plays live and the following steps repeat it, each repeat panned
    to the other side, optionally pitched further up or down, and gated shorter. Freeze
    holds the last interval and keeps repeating it with a decay.

    Two ring pairs of 1.1 s hold the input: the capture rings always, the freeze rings
    unless frozen. A current and a previous voice crossfade at every step. The rings
    are taken in setStreamInfo; process allocates nothing.
*/
class Stutter : public SyncedParameterEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        IntervalLength = 0, ///< a note length ("1/64" .. "1/4") with Sync, else 10..1000 ms
        Sync,               ///< the interval follows the tempo
        NumSteps,           ///< steps per interval, 2..64
        Width,              ///< how far the repeats swing between the sides
        Length,             ///< share of a step a repeat sounds before its gate closes
        Sweep,              ///< pitch change per repeat, up to +-5 semitones
        Freeze,             ///< hold the last interval and repeat it
        Decay,              ///< time a frozen interval takes to fall by 40 dB, 0.05..100 s
        FreezeVol,          ///< level of the frozen repeats, -12..+6 dB
        Mix,                ///< dry/wet
        NumParameters
    };

    /** Seconds of input each ring holds. */
    static constexpr float ringSeconds = 1.1f;

    Stutter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Stutter() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The interval length in samples, as last re-timed. */
    float intervalSamples() const noexcept { return interval; }
    /** The step length in samples. */
    float stepSamples() const noexcept { return step; }
    /** Whether the current interval replays the freeze rings. */
    bool isFrozen() const noexcept { return frozen; }
    /** The current voice's pitch rate: its read moves 1 + rate samples per sample. */
    float currentPitchRate() const noexcept { return current.pitch; }
    /** The current voice's gain from the freeze decay. */
    float currentFreezeGain() const noexcept { return current.freezeGain; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Voice
    {
        float offset = 0.0f; ///< samples behind the ring's write index
        float pitch = 0.0f;  ///< o: the read moves 1 + o samples per sample
        bool frozen = false; ///< reads the freeze rings
        float gate = 1.0f;
        float fade = 1.0f;
        float fadeRate = 0.0f;
        bool ended = false;
        float freezeGain = 1.0f;
        float freezeVolume = 1.0f;
        float panLeft = 1.0f;
        float panRight = 1.0f;
    };

    void retime(std::int32_t sampleInBlock) noexcept;
    void startInterval(std::int32_t sampleInBlock) noexcept;
    void startStep() noexcept;
    void stopWhenReversed(Voice& v) noexcept;
    void guardAgainstOvertaking(Voice& v) noexcept;
    /** The voice's frame from its ring, whose newest sample is at captureAt or freezeAt. */
    [[gnu::always_inline]] inline void read(const Voice& v, std::int32_t captureAt, std::int32_t freezeAt, float& left,
                                            float& right) const noexcept;
    static void swapPans(Voice& v) noexcept;

    std::unique_ptr<float[]> capture[2]; ///< N samples plus two guard samples
    std::unique_ptr<float[]> freezeRing[2];
    std::int32_t length = 0;       ///< N
    std::int32_t captureWrite = 0; ///< newest sample, counting down
    std::int32_t freezeWrite = 0;

    float interval = 1000.0f; ///< e, samples
    float step = 250.0f;      ///< e / steps
    float samplesToInterval = 0.0f;
    float samplesLeftInStep = 0.0f;
    std::int32_t repeatCount = 0;
    double intervalBeats = 0.25;
    float intervalMs = 257.5f;
    std::int32_t steps = 5;
    double samplesPerBeat = 0.0;
    bool retimePending = true;

    Voice current;
    Voice previous;
    float crossfade = 1.0f; ///< x: previous 0 .. current 1
    float crossfadeRate = 0.0f;

    float gatePoint = 0.0f;
    float fadeLength = 1.0f;
    float stepCrossfadeRate = 1.0f;
    float gateCloseRate = 1.0f;
    float sweepIncrement = 0.0f;
    float width = 0.0f;
    float lengthShare = 0.0f; ///< 0.99 - 0.99 Length
    float decaySeconds = 7.0f;
    float decayPerRepeat = 1.0f;
    float freezeVolumeFactor = 1.0f;
    bool frozen = false;
    bool freezeRequest = false;

    float lowState[2][2] = {}; ///< two one-pole low-pass stages per channel
    float lowCoefficient = 0.0f;
    float wetTarget = 0.5f;
    float wetGain = 0.5f;
    float dryTarget = 0.0f;
    float dryGain = 0.0f;
};

} // namespace Fenn::Q7M
