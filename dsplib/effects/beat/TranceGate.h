#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsplib/effects/beat/GroovedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    Chops the input into steps locked to the song position and plays each step through
    an envelope (attack, hold, release) whose level, pan, hold and filter come from a
    step pattern. Each step can pass a filter of its own (low-pass, band-pass, high-pass
    or a six-stage phaser) whose cutoff follows the pattern, an envelope follower on
    the input and a stepped LFO; the previous step keeps sounding through its own copy
    of the filter and fades out across the new one. 32 patterns (a factory set, editable
    by the host as 161-byte records), swing, and the host's groove.

    Threads: process on the audio thread; idle, getData and setData may come from the
    user-interface thread while it runs. The host edits the records (also in place,
    through the pointers getData hands out, then announced with key 49); every change is
    copied to the audio thread's own table byte by byte through atomics, and counters
    and the current step travel back the same way.
*/
class TranceGate : public GroovedEffect
{
public:
    /** Parameters, in the order hosts see them; Pattern1..Pattern32 are hidden. */
    enum Parameter : std::int32_t
    {
        Pattern = 0, ///< one of the 32 patterns
        Rate,        ///< step length, "1/2 dotted" .. "1/32 triplet"
        Swing,       ///< 50..66.7 %: even steps shorter, odd steps longer
        Attack,      ///< how fast each step's level rises
        Gate,        ///< "Hold": shifts every step's hold shorter or longer
        Release,     ///< how fast a step's level falls after its hold
        FilterMode,  ///< "Off", "LP", "BP", "HP", "Phaser"
        Cutoff,      ///< shifts every step's cutoff
        Reso,        ///< shifts every step's damping
        EnvMod,      ///< the input level's pull on the cutoff
        LfoMod,      ///< the stepped LFO's pull on the cutoff
        LfoSteps,    ///< LFO period in steps, or "Random"
        Mix,
        Pattern1, ///< Pattern1 .. Pattern32 carry the records as data (keys 13 .. 44)
        NumParameters = Pattern1 + 32
    };

    static constexpr std::int32_t numMainParameters = 13;
    static constexpr std::int32_t numPatterns = 32;
    static constexpr std::int32_t maxSteps = 32;
    /** A record: the step count, then hold, cutoff, damping, level and pan of 32 steps. */
    static constexpr std::size_t recordBytes = 161;
    /** 0.5 of every step field: the value that changes nothing. */
    static constexpr std::uint8_t neutral = 75;

    /** Data keys besides the records (13 .. 44, and 50 .. 81 for in-place editing). */
    static constexpr std::uint32_t firstRecordKey = 13;
    static constexpr std::uint32_t currentStepKey = 46;
    static constexpr std::uint32_t changeCounterKey = 47;
    static constexpr std::uint32_t stepCountKey = 48;
    static constexpr std::uint32_t editedKey = 49;
    static constexpr std::uint32_t firstEditableRecordKey = 50;

    TranceGate(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TranceGate() override;

    /** Restores the 32 factory records and clears every edited flag. */
    void loadFactoryPatterns() noexcept;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    /** Pattern: the pattern-name menu once the factory set is loaded. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The step the current step's values came from. */
    std::int32_t currentStep() const noexcept { return stepShown.load(std::memory_order_relaxed); }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** One step's sound: its envelope level, pan and filter, and the filter states. */
    struct StepSound
    {
        float level = 0.0f;
        float pan = 0.0f;
        float coefficient = 0.0f; ///< state-variable filter g
        float damping = 0.0f;     ///< state-variable filter M
        float band[2] = {};
        float low[2] = {};
        float allpass = 0.0f; ///< phaser coefficient a
        float feedback = 0.0f;
        float blend = 0.0f;
        float chain[2][7] = {}; ///< per channel: chain input and six stage outputs of the last sample
    };

    void startStep(std::int64_t sampleInBlock) noexcept;
    bool advancePhase(std::int64_t sampleInBlock, float& attackValue) noexcept;
    float stateVariable(StepSound& s, int channel, float x, float previousInput) const noexcept;
    static float phaser(StepSound& s, int channel, float x) noexcept;
    void publish(std::int32_t record) noexcept;
    void publishAll() noexcept;
    void resetRecord(std::int32_t record) noexcept;
    std::uint8_t liveByte(std::int32_t record, std::size_t index) const noexcept;
    void raiseCounter() noexcept { changeCounter.fetch_add(1, std::memory_order_relaxed); }

    // The host's side of the records: what getData hands out and setData writes.
    std::uint8_t records[numPatterns][recordBytes] = {};
    bool edited[numPatterns] = {};
    bool factoryLoaded = false;
    // The audio thread's copy.
    std::array<std::array<std::atomic<std::uint8_t>, recordBytes>, numPatterns> live;
    std::atomic<std::int32_t> patternIndex{0};
    std::atomic<std::int32_t> changeCounter{1};
    std::atomic<std::int32_t> stepShown{0};
    std::int32_t answer = 0; ///< the integer getData hands out

    // Parameters as the steps use them.
    double stepsPerBeat = 4.0;
    float swing = 0.0f;
    float attackSpeed = 1.0f;
    float holdShift = 0.0f;
    float releaseFactor = 1.0f;
    std::int32_t mode = 1;
    float cutoffShift = 0.0f;
    float resoShift = 0.0f;
    float envelopeAmount = 0.0f;
    float lfoAmount = 0.0f;
    std::int32_t lfoPeriod = 0;
    float mixTarget = 1.0f;
    float mix = 1.0f;

    // Step state.
    float phase = 1.0f;
    float phaseIncrement = 1.0f;
    float attackRamp = 1.0f;
    float hold = 0.5f;
    StepSound current;
    StepSound previous;
    float previousInput[2] = {};
    float energy = 1e-8f;
    float logRateConstant = 0.0f; ///< ln(628.31854 / sample rate)

    SwitchedDescriptor patternDescriptor;
};

} // namespace Fenn::Q7M
