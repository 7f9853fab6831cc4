#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <string>

namespace Znt {

// "@Gain": the level control of the effect racks. One "Gain" value sets the gain of
// both channels through a curve the settings shape (minimum, centre and maximum,
// interpolated in amplitude or in decibels), optionally inverted in polarity, and
// glides to each new gain so that changes do not click. "Dry/Wet" is folded into
// the same gain: 0 passes the signal at unity.
class GainEffect : public ModuleKit<GainEffect, ZntEffect, "@Gain">
{
public:
    // The gain's own parameter, after those of every effect.
    enum Parameter
    {
        Gain = 5, // 0: the minimum gain, 0.5: the centre, 1: the maximum
        NumParameters = 6
    };

    // "pluginSettings" of the gain.
    class GainEffectSettings : public TableSettings<GainEffectSettings>
    {
    public:
        GainEffectSettings() { reset(); }
        static const SettingsFields<GainEffectSettings>& fields();

        /** The keys present; without "centerGain" the centre lies halfway between minimum and maximum. */
        bool setState(picojson::value& in) override;
        using TableSettings<GainEffectSettings>::setState;
        void reset() override;

        /** Gain in dB at Gain 0, 1 and 0.5. */
        float minGain;
        float maxGain;
        float centerGain;
        /** The same three as linear gains (derived, not saved). */
        float minGainLinear = 0.0f;
        float maxGainLinear = 0.0f;
        float centerGainLinear = 0.0f;
        /** Interpolate in amplitude (true) or in decibels. */
        bool linear;
        /** Negate the gain (polarity inversion). */
        bool invert;
        /** Time of the gain glide in ms; 0 jumps. */
        float dryWetDezipperTime;

    private:
        void updateLinearGains() noexcept;
    };

    // One gain voice: both channels times one glided gain.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(GainEffect* module);

        /** Both channels times the gain, gliding while it moves. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Gain and Dry/Wet set a new target gain: (gain - 1) × wet + 1. */
        void setParameter(int index, float value, float previous) override;
        /** A new glide time. */
        void settingsChanged() override;
        /** A new glide time for the module's rate, then every parameter lands without a glide. */
        void applyAllParameters() override;
        /** The gain jumps onto its target. */
        void reset() override;

        const Dezipper& getGain() const noexcept { return gain; }

    private:
        void updateCoefficient() noexcept;

        GainEffect* engine;
        Dezipper gain;
    };

    GainEffect(InstrumentContext* instrument, const std::string& name);
    ~GainEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Gain" is bipolar when the curve is symmetric about 0 dB (minimum + maximum = 0). */
    bool isParameterBipolar(int index) override;
    /** "Gain" as the decibels of its absolute gain ("-oo" below -60 dB). */
    std::string getParameterDisplay(int index, float value) override;

    /** The linear gain of a normalised Gain value. */
    float gainForValue(float value) const noexcept;
    /** The glide time in ms. */
    float getDezipperTime() const noexcept { return gainSettings().dryWetDezipperTime; }
    const GainEffectSettings& gainSettings() const noexcept
    {
        return static_cast<const GainEffectSettings&>(*getSettings());
    }
};

} // namespace Znt
