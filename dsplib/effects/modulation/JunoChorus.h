#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/effects/modulation/JunoChorusCore.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A bucket-brigade style chorus with the classic two buttons: "Chorus I", "Chorus II"
    and both at once select fixed rates, depths and delay ranges; optional hiss. The
    mono sum of the input runs through a JunoChorusCore into left and right.

    With both buttons off the effect is a pass-through: processing in place it leaves
    the buffers as the caller placed them once the mix has faded.
*/
class JunoChorus : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode1Param = 0,  ///< Chorus I
        Mode2Param,      ///< Chorus II
        NoiseOnOffParam, ///< the hiss of the bucket-brigade lines
        DryWetMixParam,  ///< dry/wet
        NumParameters
    };

    static constexpr float hissLevel = 0.0005f;

    JunoChorus(kxDSP_Parent* parent, kxStreamInfo* info);
    ~JunoChorus() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    const JunoChorusCore& chorusCore() const noexcept { return core; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void processChunk(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                      bool inputSilent) noexcept;

    JunoChorusCore core;
    std::unique_ptr<float[]> noise;
    std::int32_t noiseLength = 0;
    float hiss = 0.0f;
};

} // namespace Fenn::Q7M
