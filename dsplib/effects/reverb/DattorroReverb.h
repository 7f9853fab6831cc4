#pragma once

#include <cstdint>

#include "dsplib/effects/reverb/DattorroPlateEffect.h"
#include "dsplib/effects/reverb/OctaveShifter.h"

namespace Fenn::Q7M {

/**
    The Dattorro plate with octaves: the figure-of-eight tank of DattorroPlate, whose
    reverb is also shifted an octave up and an octave down and fed back into the tank
    (a shimmer). Each pass through the tank climbs or falls another octave, so the
    tail blooms upwards or grows a sub-octave bed as the decay lets it. The feed passes
    a low-pass (Octave Tone) and a soft limit, and shrinks by 1 - decay² as the tank's
    own gain grows, which keeps the loop bounded and near unity gain whatever the levels
    and the decay; with both octave levels at 0 the reverb is the simplified one.
*/
class DattorroReverb : public DattorroPlateEffect
{
public:
    /** Its parameters: the plate's (DattorroPlate::Parameter), then the octaves. */
    enum Octave : std::int32_t
    {
        OctaveUp = DattorroPlate::NumPlateParameters, ///< level of the octave up fed into the tank
        OctaveDown,                                   ///< level of the octave down fed into the tank
        OctaveTone,                                   ///< 1 .. 16 kHz low-pass on that feed
        NumParameters
    };
    static_assert(NumParameters == DattorroPlate::NumParametersWithOctaves);

    /** The fourteen parameters at their defaults; a present info prepares the plate at once. */
    DattorroReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    /** Frees the octave line and the plate's buffers, then the effect base. */
    ~DattorroReverb() override;

    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    const OctaveShifter& getOctaves() const noexcept { return octaves; }

protected:
    void prepareExtras(float rate) override;
    void clearExtras() noexcept override;
    void setExtraParameter(std::int64_t index, float value) noexcept override;

private:
    OctaveShifter octaves;
    float upLevel = 0.0f;
    float downLevel = 0.0f;
    float toneCoefficient = 1.0f;
    float toneState = 0.0f;
};

} // namespace Fenn::Q7M
