#pragma once

#include <cstdint>

#include "dsplib/effects/reverb/DattorroPlateEffect.h"

namespace Fenn::Q7M {

/**
    The Dattorro plate without octaves: the figure-of-eight tank of DattorroPlate with
    its eleven controls, and nothing fed back into the tank but the tank itself.
*/
class DattorroReverbSimplified : public DattorroPlateEffect
{
public:
    /** Its parameters are the plate's (DattorroPlate::Parameter), no more. */
    static constexpr std::int32_t NumParameters = DattorroPlate::NumPlateParameters;

    /** The eleven parameters at their defaults; a present info prepares the plate at once. */
    DattorroReverbSimplified(kxDSP_Parent* parent, kxStreamInfo* info);
    /** The plate's thirteen sample buffers are freed in reverse order of declaration,
        then the effect base. */
    ~DattorroReverbSimplified() override;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
};

} // namespace Fenn::Q7M
