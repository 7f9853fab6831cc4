#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dsplib/effects/beat/GroovedEffect.h"

namespace Fenn::Q7M {

/**
    Cuts the live input into steps locked to the song position (eighths, sixteenths or
    triplets, shifted by the host's groove) and, step by step, by chance or on demand,
    repeats the previous step, plays an earlier step out of order, gates the step short
    with alternating pan, scratches it with a speed ramp or an octave jump, or freezes
    it into a pitch-swept stutter. A 16-step pattern of weights, exchanged as data,
    scales each step's chances. The output is built from two slice voices that read a
    4-second history of the input.

    Threads: process on the audio thread; idle, getData and setData may come from the
    user-interface thread while it runs: the step pattern and the groove reach the audio
    thread through atomics, the displayed step leaves it the same way. A process call
    longer than the stream's block size runs in pieces of that size.
*/
class BeatCutter : public GroovedEffect
{
public:
    /** Parameters, in the order hosts see them; Steps is hidden. */
    enum Parameter : std::int32_t
    {
        Speed = 0,   ///< step length: "1/8 note", "1/16 note", "1/8 triplet", "1/16 triplet"
        Repeat,      ///< chance that a step repeats the one before
        RepeatNow,   ///< button: repeat on the next odd step
        Reorder,     ///< chance that a step plays an earlier one
        ReorderNow,  ///< button
        Gate,        ///< chance that a step is gated short, swinging the pan
        GateNow,     ///< button
        GateTime,    ///< share of the step a gated step sounds (99.5 % and up: no gating)
        AutoPan,     ///< how far gated steps swing to the sides
        Scratch,     ///< chance of a scratch
        ScratchNow,  ///< button
        ScratchType, ///< "1".."6" speed ramps, "Random", "Oct Up", "Oct Down"
        Freeze,      ///< chance of a stutter
        FreezeNow,   ///< button
        Rate,        ///< stutter period, 68..2 ms
        RandomRate,  ///< random spread of that period
        Sweep,       ///< stutter pitch sweep over the step, -12..+12 semitones
        RandomSweep, ///< random spread of the sweep
        Steps,       ///< hidden: the step pattern travels as data under this key
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 18;
    /** Data keys. */
    static constexpr std::uint32_t patternKey = 18; ///< 16 weight bytes, 240 = weight 1
    static constexpr std::uint32_t stepKey = 20;    ///< the displayed step, a 32-bit integer
    static constexpr int patternSteps = 16;
    static constexpr float historySeconds = 4.0f;

    BeatCutter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~BeatCutter() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    /** 0x40: the groove follows the bar length; 0x4 and 0x8: the next step is due now. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The step the next decision is for (0 .. steps - 1). */
    std::int32_t currentStep() const noexcept { return step; }
    /** The song position of the next step, in beats. */
    double nextStepTime() const noexcept { return nextStep; }
    /** How many steps back the last step played: 1 a repeat, 0 the live input. */
    std::int32_t lastStepsBack() const noexcept { return stepsBack; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** What a step does. */
    enum class Kind
    {
        Plain,
        Stutter,
        Scratch,
        OctaveUp,
        OctaveDown,
    };

    /** One voice replaying a slice of the history. */
    struct Slice
    {
        bool active = false;
        double remaining = 0.0; ///< samples until it starts to fade out
        float fade = 0.0f;
        float fadeStep = 0.0f;
        std::int32_t start = 0; ///< history index of the slice's first frame (even)
        std::int32_t read = 0;
        float fraction = 0.0f;
        float speed = 1.0f;
        float slope = 0.0f;
        bool stutter = false;
        std::int32_t periodCountdown = 0;
        float periodFactor = 1.0f;
        float multiplier = 1.0f;
        float gainLeft = 0.0f;
        float gainRight = 0.0f;
        float highPass[2] = {};
        float highPassCoefficient = 0.0f;
    };

    void processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                      double position) noexcept;
    void silentPiece(std::int32_t n) noexcept;
    void writeHistory(const float* left, const float* right, std::int32_t n) noexcept;
    void decideStep(double now, std::int32_t writePosition) noexcept;
    void startSlice(Slice& s, double length, std::int32_t framesBack, Kind kind, float pan,
                    std::int32_t writePosition) noexcept;
    void render(Slice& s, float* left, float* right, std::int32_t n) noexcept;
    float historyAt(std::int32_t index) const noexcept { return history[static_cast<std::size_t>(index)]; }
    std::int32_t wrapHistory(std::int64_t index) const noexcept;
    double reference() const noexcept;
    std::uint8_t weightByte(std::int32_t stepIndex) const noexcept;

    std::unique_ptr<float[]> history; ///< right at even, left at odd indices, then a guard frame
    std::int32_t historyLength = 0;   ///< L floats before the guard frame
    std::int32_t writeIndex = 0;      ///< even: the newest frame
    std::int32_t blockCapacity = 0;

    std::int32_t stepsPerPattern = 16;
    double stepLength = 0.25; ///< beats
    double nextStep = -1.0;
    std::int32_t step = 0;
    std::atomic<std::int32_t> displayedStep{0};
    std::int32_t displayedForHost = 0; ///< what getData hands out
    std::int32_t stepStarts[8] = {};
    std::int32_t stepStartIndex = 0;
    std::int32_t stepStartCount = 0;
    std::int32_t repeatCounter = 0;
    std::int32_t stepsBack = 0;
    double advanceSteps = 1.0;
    float pan = 0.5f;
    std::int32_t voiceInUse = 0;
    std::int32_t msCount = 44;
    float msReciprocal = 1.0f / 44.0f;
    Slice voices[2];

    // Parameters as the steps use them.
    std::int32_t speedItem = 1;
    float repeatChance = 0.0f;
    bool repeatNow = false;
    float reorderChance = 0.0f;
    bool reorderNow = false;
    float gateChance = 0.0f;
    bool gateNow = false;
    float gateTime = 0.33f;
    float autoPan = 0.125f;
    float scratchChance = 0.0f;
    bool scratchNow = false;
    std::int32_t scratchType = 6;
    float freezeChance = 0.0f;
    bool freezeNow = false;
    float rateSamples = 0.0f;
    float randomRate = 0.0f;
    float sweep = 0.0f;
    float randomSweep = 0.0f;

    std::array<std::atomic<std::uint8_t>, patternSteps> weights; ///< what the steps read
    std::uint8_t patternForHost[patternSteps];                   ///< what getData hands out
};

} // namespace Fenn::Q7M
