#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <string>

namespace Znt {

// "@Pan": the stereo balance. One "Pan" position gives a left and a right gain by a
// constant-power (sine) or a linear law, at the centre either scaled by the
// project's compensation or normalised to unity. Each side glides to its own gain;
// "Dry/Wet" is folded into both (0 passes the signal at unity).
class PanEffect : public ModuleKit<PanEffect, ZntEffect, "@Pan">
{
public:
    // The module's own parameter, after those of every effect.
    enum Parameter
    {
        Pan = 5, // 0 full left, 0.5 centre, 1 full right
        NumParameters = 6
    };

    // "pluginSettings" of the pan.
    class PanEffectSettings : public TableSettings<PanEffectSettings>
    {
    public:
        PanEffectSettings() { reset(); }
        static const SettingsFields<PanEffectSettings>& fields();

        /** Both gains exactly 1 at the centre. */
        bool unityCenterGain;
        /** Linear law instead of the sine law. */
        bool linearFade;
        /** Time of the gain glides in ms; 0 jumps. */
        float dezipperTime;
    };

    // One pan voice: a glided gain per side.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(PanEffect* module) : StereoVoice(module), engine(module) {}

        /** Each side times its gain, gliding while it moves. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Pan" computes the law's gains; "Pan" and "Dry/Wet" set the targets. */
        void setParameter(int index, float value, float previous) override;
        /** A new glide time; both sides jump onto their targets. */
        void settingsChanged() override { reset(); }
        /** A new glide time; both sides jump onto their targets. */
        void reset() override;

        const Dezipper& getLeft() const noexcept { return left; }
        const Dezipper& getRight() const noexcept { return right; }

    private:
        PanEffect* engine;
        Dezipper left;
        Dezipper right;
        float leftPanGain = 1.0f;
        float rightPanGain = 1.0f;
    };

    PanEffect(InstrumentContext* instrument, const std::string& name);
    ~PanEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override { return index == Pan; }
    /** "Pan" as "L", "C", "R" or "75:25". */
    std::string getParameterDisplay(int index, float value) override;

    /** The law's gains for a position, by the settings. */
    void panGainsFor(float position, float& leftGain, float& rightGain) const noexcept;
    /** 1 without unity centre gain; 2 with it on the linear law; 1 / the sine law's centre gain on the sine law. */
    float getCenterCompensation() const noexcept;
    /** 1 / sin(pi / 4) as the quarter sine gives it (1.4136045). */
    static float sineCenterCompensation() noexcept;

    float getDezipperTime() const noexcept { return panSettings().dezipperTime; }
    bool isUnityCenterGain() const noexcept { return panSettings().unityCenterGain; }
    bool isLinearFade() const noexcept { return panSettings().linearFade; }
    const PanEffectSettings& panSettings() const noexcept
    {
        return static_cast<const PanEffectSettings&>(*getSettings());
    }
};

} // namespace Znt
