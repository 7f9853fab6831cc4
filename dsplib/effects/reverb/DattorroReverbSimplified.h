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
    /** Parameters, in the order hosts see them (the plate's; see DattorroPlate). */
    enum Parameter : std::int32_t
    {
        Mix = DattorroPlate::Mix,                       ///< dry/wet
        PreDelay = DattorroPlate::PreDelay,             ///< 0 .. 200 ms
        Bandwidth = DattorroPlate::Bandwidth,           ///< input low-pass, 100 % brightest
        InputDiffusion = DattorroPlate::InputDiffusion, ///< smear before the tank
        Decay = DattorroPlate::Decay,                   ///< how long the plate rings
        DecayDiffusion = DattorroPlate::DecayDiffusion, ///< density inside the tank
        Damping = DattorroPlate::Damping,               ///< treble loss per pass
        ModRate = DattorroPlate::ModRate,               ///< 0.05 .. 5 Hz tank modulation
        ModDepth = DattorroPlate::ModDepth,             ///< modulation excursion
        Width = DattorroPlate::Width,                   ///< stereo width of the reverb
        LowCut = DattorroPlate::LowCut,                 ///< 20 Hz .. 2 kHz before the plate
        NumParameters = DattorroPlate::NumPlateParameters
    };

    /** The eleven parameters at their defaults; a present info prepares the plate at once. */
    DattorroReverbSimplified(kxDSP_Parent* parent, kxStreamInfo* info);
    /** The plate's thirteen sample buffers are freed in reverse order of declaration,
        then the effect base. */
    ~DattorroReverbSimplified() override;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
};

} // namespace Fenn::Q7M
