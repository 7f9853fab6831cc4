#pragma once

#include "dspblocks/shaping/WaveShapes.h"
#include "engine/modules/base/ModuleKit.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"
#include "modules/filters/polezero/PoleZeroVoice.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Znt {

// "@2PLP", "2-Poles LP": a resonant two-pole low-pass, the pole pair at the Cutoff
// angle and a radius that rises towards the unit circle as parameter 6 goes up
// (r = (2 − w)·w), with input gain 1 − r². Every output sample goes through the
// cubic soft clip, which warms loud peaks and keeps the undamped recursion bounded.
class TwoPolesLowpassEffect : public ModuleKit<TwoPolesLowpassEffect, PoleZeroFilter, "@2PLP">
{
public:
    // One sample of the recursion 2r cos θ · y1 − r² · y2 + (1 − r²) · x, clipped;
    // the delays hold the last two outputs.
    struct Section
    {
        /** V is float, or the lanes of both channels. */
        template <class V>
        static V process(V x, V& y1, V& y2, const PolePair& p) noexcept
        {
            // The newest delay last, so that the recursion waits for it in one step.
            const V y = clip((x - (x + y2) * V(p.coeff2)) + V(p.coeff1) * y1);
            y2 = y1;
            y1 = y;
            return y;
        }

        /** The cubic soft clip x − (4/27)·x³, held at ±1 beyond ±1.5, without a branch. */
        template <class V>
        static V clip(V x) noexcept
        {
            using std::max;
            using std::min;
            const V c = min(max(x, V(-1.5f)), V(1.5f));
            return c - (V(0.14814815f) * c) * (c * c);
        }
    };
    using Voice = PoleZeroVoice<Section>;

    TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name);

    /** The recursion's response at the module's stored values, for signals below the clip. */
    void computeImpulseResponse(std::vector<float>& buffer) override { sectionResponse<Section>(buffer); }
    /** (2 − w)·w: 0 at 0, 0.75 at 0.5, 1 at 1. */
    float radiusFor(float value) const noexcept override { return (2.0f - value) * value; }
};

} // namespace Znt
