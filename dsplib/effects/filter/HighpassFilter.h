#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/filters/CascadeFilter.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A stereo resonant high-pass from 1 to 1000 Hz (or off), with input peak meters:
    one section of the cascade filter per channel. Cutoff and resonance glide at a
    control rate of about 1 kHz with a time constant of about 100 ms, so sweeps never
    zipper.
*/
class HighpassFilter : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Cutoff = 0, ///< 1..1000 Hz; the lowest thousandth of the range turns the filter off ("0")
        Resonance,  ///< 0..100 %
        NumParameters
    };

    /** The cutoff type: the exponential 1..1000 Hz text, "0" below a normalised 0.001. */
    class kxParameterTypeHPCutoff : public kxParameterTypeExp
    {
    public:
        kxParameterTypeHPCutoff();
        void valueToText(float value, char* text, std::size_t size) const override;
    };

    HighpassFilter(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, snaps the glides and clears the filter and peaks; an
        absent info keeps the stream. */
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** 'imtl', 'imtr': the left or right input peak, max(-100, dB) / 100 + 1, one float;
        each read halves the running peak. */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** The cutoff the filter glides to, as a fraction of the sample rate (0 = off). */
    float targetCutoff() const noexcept { return cutoffTarget; }
    float smoothedCutoffValue() const noexcept { return cutoffSmoothed; }
    std::int32_t controlPeriod() const noexcept { return period; }
    const CascadeFilter& cascade() const noexcept { return filter; }

private:
    void applyParameter(std::int64_t index, float value) override;

    void restartFilter() noexcept;
    void updateFilter() noexcept;

    CascadeFilter filter; ///< section 0 filters the left channel, section 1 the right
    float cutoffTarget = 0.0f;
    float resonanceTarget = 0.0f;
    float cutoffSmoothed = 0.0f;
    float resonanceSmoothed = 0.0f;
    std::int32_t countdown = 1;
    std::int32_t period = 44;
    float smoothingCoefficient = 0.01f;
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    float meterValue = 0.0f;
    float heldPeak = 0.0f;
};

} // namespace Fenn::Q7M
