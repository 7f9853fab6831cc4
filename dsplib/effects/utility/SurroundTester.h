#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    Walks a test tone through the output channels, one second each: 250 Hz on channel
    0, 500 Hz on channel 1 and so on to 2000 Hz on channel 7, then a silent second, and
    again. The tone is added to what the output holds; channels the stream does not
    have are skipped (their second stays silent).
*/
class SurroundTester : public Q7Effect
{
public:
    /** Steps of the walk: eight tones and one silent step. */
    static constexpr std::int32_t numSteps = 9;

    SurroundTester(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SurroundTester() override;

    /** Restarts the walk at channel 0. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    std::int32_t currentStep() const noexcept { return step; }

private:
    std::int64_t counter = 0;
    std::int64_t stepLength = 0; ///< one second
    std::int32_t step = 0;
    float phase = 0.0f;
    float increment = 0.0f;
};

} // namespace Fenn::Q7M
