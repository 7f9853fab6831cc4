#pragma once

#include "modules/filters/polezero/PolePair.h"
#include "modules/filters/polezero/PoleZeroFilter.h"

#include <string>
#include <vector>

namespace Znt {

// "@2ZHP", "2-Zeroes HP": a zero pair at the Cutoff angle and radius w (parameter 6),
// a three-tap filter 1, −2r cos θ, r² that carves a notch-like dip at the angle and
// so thins out everything below it. No recursion: it cannot ring or run away.
class TwoZeroesHighpassEffect : public PoleZeroFilter
{
public:
    // One stereo voice.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(TwoZeroesHighpassEffect* module) : ZntPlugin::ZntVoice(module), effect(module) {}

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

        const PolePair& getZeroes() const noexcept { return zeroes; }

    private:
        TwoZeroesHighpassEffect* effect;
        float delay1L = 0.0f, delay1R = 0.0f;  // previous inputs (with their offsets)
        float delay2L = 0.0f, delay2R = 0.0f;  // the inputs before those
        PolePair zeroes;
    };

    TwoZeroesHighpassEffect(InstrumentContext* instrument, const std::string& name);

    const ZntPluginInfo& getPluginInfo() override;
    Tamber::IVoiceManager* createVoiceManager() override;
    /** 1, −2r cos θ, r², then zeros, at the module's stored values. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
    /** The radius is the value itself. */
    float radiusFor(float value) const noexcept override { return value; }
};

} // namespace Znt
