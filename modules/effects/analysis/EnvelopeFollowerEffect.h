#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <cstdint>
#include <string>

namespace Znt {

// "@ENVFL": follows the amplitude of the left channel, the right one or both (the
// mean of their magnitudes) with its own attack and release times after an input
// pre-gain, and publishes the envelope as its control output "Env". The audio passes
// unchanged: the voice never writes the channels (racks render effects in place).
class EnvelopeFollowerEffect : public ModuleKit<EnvelopeFollowerEffect, ZntEffect, "@ENVFL">, public ZntQmodSource
{
public:
    // The follower's own parameters, after those of every effect.
    enum Parameter
    {
        Attack = 5,  // time while the input rises above the envelope: "minAttack".."maxAttack" ms
        Release = 6, // time while it falls or holds: "minRelease".."maxRelease" ms
        PreGain = 7, // input gain before the follower: 0 .. "maxGain" dB
        NumParameters = 8
    };

    // The published control output.
    enum Output
    {
        EnvelopeOutput = 0 // "Env": the envelope, clamped to 0..1
    };

    // Which input the follower listens to ("sourceSelection").
    enum Source
    {
        LeftSource = 0,
        RightSource = 1,
        BothSources = 2 // the mean of the two magnitudes; any other value follows nothing
    };

    // "pluginSettings": the source and the physical ranges of the three parameters.
    class EnvelopeFollowerSettings : public TableSettings<EnvelopeFollowerSettings>
    {
    public:
        EnvelopeFollowerSettings() { reset(); }
        static const SettingsFields<EnvelopeFollowerSettings>& fields();

        std::int64_t sourceSelection;
        float minAttack, maxAttack;
        float minRelease, maxRelease;
        /** Pre-gain in dB at Pre-Gain 1. */
        float maxGain;
    };

    // One follower: a one-pole envelope with separate rising and falling coefficients.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(EnvelopeFollowerEffect* module) : StereoVoice(module), follower(module) {}

        /** Follows the selected input over the frames and publishes the envelope; writes no audio. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Attack, release and pre-gain from their ranges at the module's rate. */
        void setParameter(int index, float value, float previous) override;
        /** The envelope back at 0, and 0 published. */
        void reset() override;

        float getAttackCoefficient() const noexcept { return coefficients[1]; }
        float getReleaseCoefficient() const noexcept { return coefficients[0]; }
        float getPreGain() const noexcept { return preGain; }

    private:
        EnvelopeFollowerEffect* follower;
        // [0] while the input falls or holds (release), [1] while it rises (attack):
        // picked by the comparison itself, without a branch.
        float coefficients[2] = {0.9844964f, 0.9844964f};
        float envelope = 0.0f;
        float preGain = 1.0f;
    };

    EnvelopeFollowerEffect(InstrumentContext* instrument, const std::string& name);
    ~EnvelopeFollowerEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Attack and release in ms, pre-gain in dB; (0, 100) for the others. */
    std::pair<float, float> getParameterRange(int index) override;
    std::string getParameterDisplay(int index, float value) override;

    // Mappings of normalised values, through the settings as they are now.
    float attackMs(float x) const noexcept;
    float releaseMs(float x) const noexcept;
    float preGainDb(float x) const noexcept;

    const EnvelopeFollowerSettings& followerSettings() const noexcept
    {
        return static_cast<const EnvelopeFollowerSettings&>(*getSettings());
    }
};

} // namespace Znt
