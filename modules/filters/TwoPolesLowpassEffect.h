#pragma once

#include "dspblocks/shaping/WaveShapes.h"
#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"
#include "modules/filters/polezero/PoleZeroVoice.h"

#include <string>
#include <vector>

namespace Znt {

// "@2PLP", "2-Poles LP": a resonant two-pole low-pass, the pole pair at the Cutoff
// angle and a radius that rises towards the unit circle as parameter 6 goes up
// (r = (2 − w)·w), with input gain 1 − r². Every output sample goes through the
// cubic soft clip, which warms loud peaks and keeps the undamped recursion bounded.
class TwoPolesLowpassEffect : public PoleZeroFilter
{
public:
    // One sample of the recursion 2r cos θ · y1 − r² · y2 + (1 − r²) · x, clipped;
    // the delays hold the last two outputs.
    struct Section
    {
        static float process(float x, float& y1, float& y2, const PolePair& p) noexcept
        {
            const float y = Tamber::Dsp::cubicClip(p.coeff1 * y1 + x - (x + y2) * p.coeff2);
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    using Voice = PoleZeroVoice<Section>;

    TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name);

    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The recursion's response at the module's stored values, for signals below the clip. */
    void computeImpulseResponse(std::vector<float>& buffer) override { sectionResponse<Section>(buffer); }
    /** (2 − w)·w: 0 at 0, 0.75 at 0.5, 1 at 1. */
    float radiusFor(float value) const noexcept override { return (2.0f - value) * value; }
};

} // namespace Znt
