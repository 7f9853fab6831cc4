#pragma once

#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"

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
    // One stereo voice.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(TwoPolesLowpassEffect* module) : ZntPlugin::ZntVoice(module), effect(module) {}

        int getNumChannels() override { return 2; }
        /** Filters the block and mixes with the dry input by the block's "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff moves the angle, parameter 6 the radius, from the next sample. */
        void setParameter(int index, float value, float previous) override;
        /** A filter keeps filtering after its key is released. */
        void noteOff(int, int, int) override {}
        /** Silence in the delays. */
        void clearState() override;
        void reset() override { clearState(); }

        const PolePair& getPoles() const noexcept { return poles; }

    private:
        TwoPolesLowpassEffect* effect;
        float delay1L = 0.0f, delay1R = 0.0f;  // previous outputs
        float delay2L = 0.0f, delay2R = 0.0f;  // the outputs before those
        PolePair poles;
    };

    TwoPolesLowpassEffect(InstrumentContext* instrument, const std::string& name);

    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The recursion's response at the module's stored values, for signals below the clip. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    /** (2 − w)·w: 0 at 0, 0.75 at 0.5, 1 at 1. */
    float radiusFor(float value) const noexcept override { return (2.0f - value) * value; }
};

} // namespace Znt
