#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Side-chain pumping without a key: on every tempo division (a bar down to a 1/32
    triplet) of the host's song position the volume ducks with an attack, hold and
    shaped release. Publishes a change counter (key 8) and the time since the last
    trigger (key 9 or 'cPos') for an envelope display.

    With its input flagged silent it keeps the library's silence tail: once that has run
    out it writes nothing and reports its output silent, its envelope and trigger clock
    running on so that it stays on the grid.

    Threads: as every library effect; the display keys may be read while process runs.
*/
class Pumper : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Depth = 0,    ///< 0..100 %: how far the volume ducks
        AttackTime,   ///< 0..100 %: the duck's fall, 1 .. 101 ms
        HoldTime,     ///< 0..100 %: how long it stays down, 0.5 ms .. 0.5 s
        ReleaseTime,  ///< 0..100 %: the rise back, 10 ms .. 1 s
        ReleaseShape, ///< 0..100 %: 0 rises evenly in dB, higher values come back sooner
        Shift,        ///< -100..+100 ms: the trigger before or after the division
        Speed,        ///< Bar .. 1/32T: the division that triggers
        NumParameters
    };

    /** States of the envelope. */
    enum Stage : std::int64_t
    {
        Attacking = 0,
        Holding,
        Releasing,
        Idle
    };

    /** Key of the change counter in getData; key 9 and 'cPos' give the time since the trigger. */
    static constexpr std::uint32_t changeCounterKey = 8;
    static constexpr std::uint32_t triggerTimeKey = 9;

    Pumper(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Takes rate and tempo from the stream and re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** A new tempo; stop or start of the transport (flags 2 or 4), or a position jump
        (value: beats) of more than 0.01, resynchronise so that the next division triggers. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Key 8: the change counter (low 32 bits); key 9 or 'cPos': seconds since the last trigger. */
    void* getData(std::uint32_t key, std::size_t* size) override;

    Stage stage() const noexcept { return static_cast<Stage>(run.state); }
    float currentGain() const noexcept { return run.gain; }

private:
    /** Depth to ReleaseShape also count as a change for the envelope display. */
    void applyParameter(std::int64_t index, float value) override;

    /** What the envelope changes frame by frame, copied into registers while a block runs. */
    struct Run
    {
        std::int64_t state = Idle;
        float phase = 1.0f;
        float floorInUse = 0.04f;
        float gain = 1.0f; ///< g
        float range = 1.0f;
        float envelope = 1.0f;    ///< e
        float releaseFrom = 0.0f; ///< release points, interpolated every 20 frames
        float releaseTo = 0.0f;
        std::int32_t releaseFrame = 0;
        std::int32_t samplesSinceTrigger = 10000000;
    };

    /** Samples from frame i of this block to the next trigger (at least 1). */
    std::int64_t samplesToNextTrigger(std::int64_t frame) const noexcept;
    /** Restarts the clock when the stream's song position moved; folds the frames run
        into beats when its tempo changed. */
    void followStream() noexcept;
    /** The clock starts again at the stream's song position. */
    void restartClock() noexcept;
    void trigger(Run& r) noexcept;
    /** One frame of the envelope; answers the gain. */
    [[gnu::always_inline]] inline float step(Run& r) const noexcept;
    /** Up to `frames` frames of the release between two of its points (releaseFrame not
        0), as step gives them; stops before a frame that would end the release. Answers
        the frames run. */
    std::int64_t releaseRun(Run& r, const float* inL, const float* inR, float* outL, float* outR, std::int64_t frames,
                            bool write) const noexcept;
    void updateTempo() noexcept;

    Run run;
    float increments[4] = {};  ///< per-sample phase steps of the four stages
    float floorTarget = 0.04f; ///< from Depth
    float releasePower = 1.0f;
    double triggersPerBeat = 1.0;
    float offsetMs = 0.0f;
    /** Samples a new pumper runs before it first looks for a trigger (a beat at 120 BPM and 44.1 kHz). */
    static constexpr std::int64_t firstTriggerCheck = 22050;
    std::int64_t samplesToTrigger = firstTriggerCheck;
    float rate = 44100.0f;
    double samplesPerBeat = 22050.0;
    double beatsPerSecond = 2.0;
    // The grid's clock. A host that moves the song position every block restarts it at
    // every block; one that never moves it (the engine's bridge) leaves the pumper to
    // count its own frames, so that the divisions do not restart at each block's first
    // frame, which would move them with the block size.
    double clockPosition = 0.0;       ///< the song position the clock started at
    double clockBeats = 0.0;          ///< beats run since then at earlier tempos
    double clockBeatsPerSample = 0.0; ///< the tempo of the frames counted
    std::int64_t clockFrames = 0;     ///< frames run since then at that tempo
    std::int64_t changeCounter = 0;
    std::int32_t changeCounterAnswer = 0;
    float timeSinceTrigger = 0.0f;
};

} // namespace Fenn::Q7M
