#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

class Q7StreamManager;

/**
    Adds the live audio input of the enclosing patch (the channels its stream manager
    gives for the current layout) to the signal, at a level, through a DC blocker near
    20 Hz, and meters the input's block peak for the host's display.

    Threads: process on the audio thread; the meter key is read by the display code
    without locks. Outside a patch there is no live input: the signal passes unchanged.
*/
class AudioInput : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Level = 0, ///< -100..+12 dB of the live input
        NumParameters
    };

    /** getData: the input meter, one float 0..1. */
    static constexpr std::uint32_t keyMeter = 2;
    /** Live channels one input takes. */
    static constexpr std::int32_t maxChannels = 8;

    AudioInput(kxDSP_Parent* parent, kxStreamInfo* info);
    ~AudioInput() override;

    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;

    float targetGain() const noexcept { return target; }

private:
    Q7StreamManager* streamManager = nullptr; ///< the enclosing patch's, not owned
    float target = 0.0f;
    float current = 0.0f;
    float blockerCoefficient = 0.0f; ///< 125 / fs
    float blockerState[maxChannels] = {};
    float blockPeak = 0.0f; ///< of the last block; -1 once a meter read took it
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
