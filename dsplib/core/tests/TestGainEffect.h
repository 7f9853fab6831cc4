/*
 * A small concrete effect that gives the core's tests something observable to create, configure
 * and run. Parameter changes and the 'gain' key both end in setParameter, which derives a signed
 * target gain from the stored values; process then moves the current gain towards that target
 * sample by sample and records the block's peak. A new stream info or a silent block makes the
 * gain jump to its target instead. The state is public so that tests can read it directly.
 */
#pragma once

#include <cstring>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypes.h"

namespace DspTest {

/**
    A trivial library effect for the core's tests: a smoothed gain with a polarity
    switch, the silence tail of Q7Effect and two keys of data ('gain' sets the gain
    from a float, 'peak' answers the last block's output peak).
*/
class TestGainEffect : public Fenn::Q7M::Q7Effect
{
public:
    enum Parameter
    {
        kGain,   ///< output gain, 0..2
        kInvert, ///< polarity
        kTrim,   ///< hidden: a further parameter hosts keep from users
        // Sizes the descriptor array and is passed as the total count, so a new parameter goes
        // above it.
        kNumParameters
    };

    static inline const Fenn::Q7M::kxParameterTypeFloat gainType{"%.2f", "x", 0.0f, 2.0f};
    static inline const Fenn::Q7M::kxParameterTypeOnOff switchType{};
    static inline const Fenn::Q7M::kxParameterTypePercent trimType{};

    // The position in this array is the parameter's index, so the rows must follow the enum.
    // Gain's default of 0.5 on a range of 0 to 2 means a gain of 1.
    static inline const Fenn::Q7M::kxParameterInfo parameters[kNumParameters] = {
        {"Gain", "Gain", &gainType, "Output level", kGain, 0, 0.5f, 0},
        {"Invert", "Invert", &switchType, nullptr, kInvert, 0, 0.0f, 0},
        {"Trim", "Trim", &trimType, nullptr, kTrim, 0, 1.0f, 3},
    };

    static constexpr std::uint32_t kKeyGain = Fenn::Q7M::kxFourCC("gain");
    static constexpr std::uint32_t kKeyPeak = Fenn::Q7M::kxFourCC("peak");

    TestGainEffect(Fenn::Q7M::kxDSP_Parent* parent, Fenn::Q7M::kxStreamInfo* info) : Q7Effect(parent, info)
    {
        // Two main parameters out of three in all, which keeps Trim apart. This call must come
        // first, because it fills the values that the next line reads.
        initParameters(parameters, 2, kNumParameters);
        target = gainType.normalisedToValue(values[kGain]);
    }

    bool setStreamInfo(Fenn::Q7M::kxStreamInfo* info) override
    {
        // The base may keep its previous info, but the state is reset in either case, so the next
        // block starts at the target gain without a ramp.
        Q7Effect::setStreamInfo(info);
        resetState();
        return true;
    }

    void setParameter(std::int64_t index, float value) override
    {
        // The base stores the value first, since the target is computed from the stored values.
        // Gain 0.75 with Invert at 1 gives 1.5 * -1 = -1.5; Trim leaves the target alone.
        Q7Effect::setParameter(index, value);
        if (index == kGain || index == kInvert)
            target = gainType.normalisedToValue(values[kGain]) * (values[kInvert] > 0.5f ? -1.0f : 1.0f);
    }

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        // On false the outputs are left unwritten, and the reset spares the next audible block a
        // ramp from an old gain.
        if (!updateSilenceTail(flags, numSamples))
        {
            resetState();
            ++skippedBlocks;
            return;
        }
        ++processedBlocks;
        const int channels = streamInfo ? streamInfo->numOutputs : 2;
        float level = current;
        float blockPeak = 0.0f;
        for (int c = 0; c < channels; ++c)
        {
            // Each channel starts again from the gain of the block's start, so all channels get
            // the same ramp.
            level = current;
            for (std::int64_t i = offset; i < offset + numSamples; ++i)
            {
                // Covers a fixed fraction of the remaining distance. From 0 to 1 with a step of
                // 0.25 the gain runs 0.25, 0.4375 and so on.
                level += (target - level) * smoothingStep;
                outputs[c][i] = inputs[c][i] * level;
                blockPeak = std::max(blockPeak, std::fabs(outputs[c][i]));
            }
        }
        // Stored only after the channel loop, since the loop rereads current for each channel.
        current = level;
        peak = blockPeak;
    }

    bool setData(std::uint32_t key, const void* data, std::size_t size) override
    {
        // Another key, a size other than one float or an absent pointer goes to the base class, so
        // the copy below always has four valid bytes to read on platforms with a 4-byte float.
        if (key != kKeyGain || size != sizeof(float) || !data)
            return Q7Effect::setData(key, data, size);
        // Copied byte by byte because the caller's pointer need not be aligned for a float.
        float gain = 0.0f;
        std::memcpy(&gain, data, sizeof gain);
        // The key carries a plain gain: 1.5 becomes 0.75. Going through setParameter keeps the
        // stored value and the target in step.
        setParameter(kGain, gainType.valueToNormalised(gain));
        return true;
    }

    void* getData(std::uint32_t key, std::size_t* size) override
    {
        if (key != kKeyPeak)
            return Q7Effect::getData(key, size);
        if (size)
            *size = sizeof peak;
        // Points at the live member, so the answer changes with the next block and ends with the
        // effect.
        return &peak;
    }

    void resetState()
    {
        current = target;
        peak = 0.0f;
    }

    float target = 1.0f;
    float current = 1.0f;
    float peak = 0.0f;
    int processedBlocks = 0;
    int skippedBlocks = 0;
};

} // namespace DspTest
