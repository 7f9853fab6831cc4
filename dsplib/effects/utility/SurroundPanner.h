#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"
#include "dsplib/effects/utility/SurroundRing.h"

namespace Fenn::Q7M {

/**
    What the two 5.1 panners share: a matrix of gains from their panned inputs to the
    five main speakers, recomputed every interval of about 1.45 ms and glided linearly
    in between; an LFE send of the front pair; a rotation of the whole image by a fixed
    amount plus an automatic turn, free-running or locked to the song position; and
    the silence tail, after which the gains rest and snap to their targets on resume.

    Buffers hold six channels, L, R, Ls, Rs, C, LFE, in and out (in place is fine).
    Threads: audio thread; parameter changes are plain stores taken at the next update.
*/
class SurroundPanner : public DispatchedEffect
{
public:
    /** Inputs the matrix can pan: L, R, Ls, Rs, C (buffer channels 0..4). */
    static constexpr std::int32_t maxInputs = 5;
    /** Main output channels of the matrix: buffer channels 0..4. */
    static constexpr std::int32_t numOutputs = 5;
    static constexpr std::int32_t lfeChannel = 5;

    /** Where the shared parameters sit in a panner's table. */
    struct Layout
    {
        std::int32_t numInputs;  ///< matrix inputs: 2 (the front pair) or 5
        bool addsSurroundInputs; ///< C, Ls and Rs inputs also pass straight to their outputs
        std::int32_t rearOrder;
        std::int32_t lfeLevel;
        std::int32_t rotate;
        std::int32_t autoRotate;
        std::int32_t sync;
        std::int32_t rate;
        std::int32_t numParameters;
    };

    /** Re-applies every parameter and sets the gains at once, without a glide. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** A synced rotation follows the new tempo. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** True for Rate, whose type Sync switches between hertz and a tempo division. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The gain in use from matrix input to buffer channel (0..4). */
    float currentGain(std::int32_t input, std::int32_t channel) const noexcept { return current[input][channel]; }
    float currentLfeGain() const noexcept { return lfeCurrent; }
    /** Samples between two recomputations of the gains. */
    std::int32_t getInterval() const noexcept { return interval; }
    /** The automatic rotation's phase, -1..1. */
    float getPhase() const noexcept { return phase; }

    // Types both panners' tables share.
    static const kxParameterType& percentType();
    static const kxParameterType& biPercentType();
    static const kxParameterType& rearOrderType();
    static const kxParameterType& lfeLevelType();
    static const kxParameterType& autoType();
    static const kxParameterType& onOffType();
    /** The free Rate: 0.01..10 Hz, 1 Hz in the middle. */
    static const kxParameterType& freeRateType();

protected:
    /** Matrix targets: per input, a gain for each main buffer channel. */
    using Matrix = float[maxInputs][numOutputs];

    SurroundPanner(kxDSP_Parent* parent, kxStreamInfo* info, const Layout& layout, const kxParameterInfo* table);

    /** The panner's own targets for its inputs at rotation turns (the LFE is shared). */
    virtual void computeTargets(Matrix& targets, float rotation) const noexcept = 0;

    /** Takes the shared parameters; answers whether index was one (the panner's
        applyParameter asks it first). */
    bool applySharedParameter(std::int64_t index, float value);

    /** Total rotation in turns: the fixed amount plus the automatic turn. */
    float rotation() const noexcept;

    bool rearSwapped = false; ///< RearOrder "RL": the rear pair exchanged

private:
    /** New targets; reset sets them at once, otherwise they are reached over the next interval. */
    void updateGains(bool reset) noexcept;
    void advancePhase(float amount) noexcept;
    void applyRate();

    Layout layout;
    SwitchedDescriptor rateDescriptor;
    bool sync = false;
    float f2 = 0.0f; ///< 2 × the division's cycles per beat
    std::int32_t countdown = 1;
    std::int32_t interval = 64;
    float phaseIncrement = 0.0f; ///< per update
    float phase = 1.0f;
    float rotate = 0.0f;        ///< fixed rotation, percent of a turn
    float autoDirection = 0.0f; ///< 0 off, -0.5 left, +0.5 right
    float lfeTarget = 0.0f;
    bool resume = false;
    Matrix current = {};
    Matrix increment = {};
    float lfeCurrent = 0.0f;
    float lfeIncrement = 0.0f;
};

} // namespace Fenn::Q7M
