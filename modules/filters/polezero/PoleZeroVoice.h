#pragma once

#include "dspblocks/simd/VSimd.h"
#include "engine/modules/base/ZntPlugin.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"
#include "modules/filters/shared/FilterVoice.h"

#include <cassert>

namespace Znt {

/** Left and right channel in lanes 0 and 1 of one register. */
using StereoLanes = VSimd<float, 2>;

// The stereo voice of the two-pole and two-zero filters: a pair set by Cutoff and
// parameter 6, and per channel the two delays of Section's difference equation
// (Section::process (x, d1, d2, pair) → y), or the section's own block loop where it
// has one (Section::run). Changes apply from the next sample, without smoothing. Audio
// thread, like every voice.
template <class Section>
class PoleZeroVoice : public Filter::FilterVoice<>
{
public:
    explicit PoleZeroVoice(PoleZeroFilter* module) : FilterVoice<>(module), filter(module) {}

    /** Filters the block and mixes with the dry input by the block's "Dry/Wet". */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
        const float mix = getWorkingValue(ZntEffect::DryWet);
        const float* inLeft = inputs[0] + offset;
        const float* inRight = inputs[1] + offset;
        float* outLeft = outputs[0] + offset;
        float* outRight = outputs[1] + offset;
        const PolePair p = pair;
        // Both channels as the two lanes of one register: lane by lane the same arithmetic.
        StereoLanes d1(delay1L, delay1R), d2(delay2L, delay2R);
        if constexpr (requires { Section::run(inLeft, inRight, outLeft, outRight, frames, d1, d2, p, mix); })
        {
            // A section with a block loop of its own runs it.
            Section::run(inLeft, inRight, outLeft, outRight, frames, d1, d2, p, mix);
            d1.store(delay1L, delay1R);
            d2.store(delay2L, delay2R);
            return true;
        }
        const StereoLanes wet(mix);
        // Opposite offsets on the two channels keep the delays out of denormals in silence.
        const StereoLanes offsets(1e-24f, -1e-24f);
        for (int i = 0; i < frames; ++i)
        {
            // Both inputs are read before an output is written: they may be the same memory.
            const StereoLanes dry(inLeft[i], inRight[i]);
            const StereoLanes y = Section::process(dry + offsets, d1, d2, p);
            (dry + (y - dry) * wet).store(outLeft[i], outRight[i]);
        }
        d1.store(delay1L, delay1R);
        d2.store(delay2L, delay2R);
        return true;
    }

    /** Cutoff moves the angle, parameter 6 the radius. */
    void setParameter(int index, float value, float previous) override
    {
        ZntPlugin::ZntVoice::setParameter(index, value, previous);
        if (index == PoleZeroFilter::Cutoff)
            pair.setFrequency(filter->normalisedFrequency(value));
        else if (index == PoleZeroFilter::Radius)
            pair.setRadius(filter->radiusFor(value));
    }

    /** Silence in the delays. */
    void clearState() override { delay1L = delay1R = delay2L = delay2R = 0.0f; }

    const PolePair& getPair() const noexcept { return pair; }

private:
    PoleZeroFilter* filter;
    float delay1L = 0.0f, delay1R = 0.0f;
    float delay2L = 0.0f, delay2R = 0.0f;
    PolePair pair;
};

} // namespace Znt
