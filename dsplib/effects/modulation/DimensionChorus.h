#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A spatial chorus in the manner of the classic dimension units: the high-passed mono
    sum feeds one short line read by two taps that a triangle LFO sweeps in opposite
    directions; taps and sum are subtracted from the dry channels, and a cross-blend
    between the taps sets the stereo width.

    In mono mode the effect works in place on the owner's buffers: it takes its input
    from the left output channel (the input arrays are not read) and writes both.
*/
class DimensionChorus : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last one is hidden. */
    enum Parameter : std::int32_t
    {
        Speed = 0, ///< 0.1..1 Hz: sweeps from one extreme to the other per second
        Depth,     ///< sweep depth, 1..4.5 ms
        Intensity, ///< centre delay, 5..10 ms
        Spread,    ///< stereo spread: 0 both taps on both sides, 50 % one tap per side
        Mix,       ///< how much wet signal is subtracted from the dry
        MonoMode,  ///< mono input from the left output buffer (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 5;
    static constexpr float lineSeconds = 0.0165f;

    DimensionChorus(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DimensionChorus() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The LFO: its value (-1..1) and its signed step per sample. */
    float lfoValue() const noexcept { return lfo; }
    float lfoSlope() const noexcept { return slope; }

private:
    void applyParameter(std::int64_t index, float value) override;

    template <bool Mono>
    void run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t numSamples) noexcept;

    float tapAt(float position) const noexcept;

    DelayLineBuffer line;
    std::int32_t lineLength = 0; ///< N; the array holds N + 1 (a guard copy of the first)
    std::int32_t writeIndex = 0; ///< runs upward

    float lfo = 0.0f;
    float slope = 0.0f;

    float highPassCoefficient = 0.0f;
    float highPass = 0.0f;
    float previousInput = 0.0f;

    BlockSmoothedValue centre; ///< C, samples
    BlockSmoothedValue depth;  ///< D, samples
    BlockSmoothedValue spread; ///< S, samples
    BlockSmoothedValue mix;    ///< M
    BlockSmoothedValue cross;  ///< X

    bool mono = false;
    bool changed = false;
};

} // namespace Fenn::Q7M
