#pragma once

#include <cstdint>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A steady reference tone to tune by: a chosen note at a chosen concert pitch (400 to
    480 Hz for A), added to the output. Low notes are a soft cubic wave whose harmonics
    help the ear; from about 1 kHz up it turns into a sine of the same peak. Switching
    the tone on or off fades it over the base's smoothing time.
*/
class TuningReference : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Reference = 0, ///< the pitch of A, 400..480 Hz
        Note,          ///< the note played, 0..127
        Level,         ///< -100..0 dB
        On,            ///< the tone ("Tone")
        NumParameters
    };

    /** setData: switches the tone off (the patch's "MIDI disabled" message). */
    static constexpr std::uint32_t keyToneOff = kxFourCC("Q7zz");

    TuningReference(kxDSP_Parent* parent, kxStreamInfo* info);
    ~TuningReference() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Keeps the pitch for the new rate; the tone restarts from silence. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Adds the tone to output channels 0 and 1; the input is not copied. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The tone's frequency in hertz at the current settings. */
    float frequency() const noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;

    float phase = 0.0f;     ///< -1..1
    float increment = 0.0f; ///< phase per sample: 2 f / fs
    float targetAmplitude = 0.0f;
    float amplitude = 0.0f;
};

} // namespace Fenn::Q7M
