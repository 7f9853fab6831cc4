#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A stereo limiter that keeps the output within full scale without added delay: each
    block is scanned backwards first, so the gain is already down when a peak arrives,
    and it releases towards a level just under full scale. A signal that stays below
    0.99 passes bit for bit.

    Threads: as every library effect.
*/
class SafetyLimiter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Attack = 0, ///< 10 us .. 1 s: how far ahead in the block a peak is prepared for (bottom: none)
        Release,    ///< 1 ms .. 10 s
        NumParameters
    };

    SafetyLimiter(kxDSP_Parent* parent, kxStreamInfo* info);
    ~SafetyLimiter() override;

    /** Sizes the scan buffer to the block size (allocating only when it changed), clears
        the envelope and re-applies the parameters. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** A call longer than the block size is processed in pieces of the block size. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    void processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n) noexcept;

    std::unique_ptr<float[]> scan; ///< one envelope value per frame of the block
    std::int32_t scanLength = 0;
    float attackFactor = 0.0f; ///< a: how a peak's shadow decays backwards in time
    float releaseCoefficient = 0.0f;
    float envelope = 0.0f; ///< d
};

} // namespace Fenn::Q7M
