#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"

#include <cassert>

namespace Znt {

// The stereo voice of the two-pole and two-zero filters: a pair set by Cutoff and
// parameter 6, and per channel the two delays of Section's difference equation
// (Section::process (x, d1, d2, pair) → y). Changes apply from the next sample,
// without smoothing. Audio thread, like every voice.
template <class Section>
class PoleZeroVoice : public ZntPlugin::ZntVoice
{
public:
    explicit PoleZeroVoice(PoleZeroFilter* module) : ZntPlugin::ZntVoice(module), filter(module) {}

    int getNumChannels() override { return 2; }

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
        float d1Left = delay1L, d2Left = delay2L, d1Right = delay1R, d2Right = delay2R;
        for (int i = 0; i < frames; ++i)
        {
            // Both inputs are read before an output is written: they may be the same memory.
            const float dryLeft = inLeft[i];
            const float dryRight = inRight[i];
            // Opposite offsets on the two channels keep the delays out of denormals in silence.
            const float yLeft = Section::process(dryLeft + 1e-24f, d1Left, d2Left, p);
            const float yRight = Section::process(dryRight - 1e-24f, d1Right, d2Right, p);
            outLeft[i] = dryLeft + (yLeft - dryLeft) * mix;
            outRight[i] = dryRight + (yRight - dryRight) * mix;
        }
        delay1L = d1Left;
        delay2L = d2Left;
        delay1R = d1Right;
        delay2R = d2Right;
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

    /** A filter keeps filtering after its key is released. */
    void noteOff(int, int, int) override {}

    /** Silence in the delays. */
    void clearState() override { delay1L = delay1R = delay2L = delay2R = 0.0f; }
    void reset() override { clearState(); }

    const PolePair& getPair() const noexcept { return pair; }

private:
    PoleZeroFilter* filter;
    float delay1L = 0.0f, delay1R = 0.0f;
    float delay2L = 0.0f, delay2R = 0.0f;
    PolePair pair;
};

} // namespace Znt
