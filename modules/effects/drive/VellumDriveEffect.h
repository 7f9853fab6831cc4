#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/StereoVoice.h"
#include "dspblocks/resampling/OversampleCombiner.h"
#include "dspblocks/resampling/OversampleNone.h"
#include "dspblocks/simd/VSimd.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/effects/shared/CurveEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@VLDRV": a stereo saturator. Each sample is multiplied by the drive gain g and
// passed through a rational approximation of tanh, then scaled by a level
// compensation that lowers the peak as the drive rises, and mixed with the dry
// input by "Dry/Wet". Below g = 1.05 the audio is left untouched. The shaping runs
// at 1, 2, 4 or 8 times the rate through the shared oversampling policies, chosen
// by the setting "oversample" when the voices are built; each rate is a voice
// class of its own. The wet signal lags by 0, 3, 4.5 or 5.25 samples; the dry share
// is not delayed and the module reports no latency.
class VellumDriveEffect : public ModuleRow<VellumDriveEffect, CurveEffect, "@VLDRV">
{
public:
    // The drive's own parameter, after those of every effect.
    enum Parameter
    {
        Drive = 5, // g = 9v + 1: 1 (untouched) to 10
        NumParameters = 6
    };

    /** Rates of "oversample": 0 none, 1 2x, 2 4x, 3 8x. */
    static constexpr std::int64_t MaxOversample = 3;

    // "pluginSettings" of the drive.
    class VellumDriveSettings : public TableSettings<VellumDriveSettings>
    {
    public:
        VellumDriveSettings() { reset(); }
        static const SettingsFields<VellumDriveSettings>& fields();

        /** The rate the voices are built for, as stored (the module keeps its use within 0..3). */
        std::int64_t oversample;
    };

    using Lanes = VSimd<float, 2>;
    using Rate1 = Tamber::OversampleNone<Lanes>;
    using Rate2 = Tamber::Oversample2X<Lanes, Tamber::Dsp::Decimator5<Lanes>>;
    using Rate4 = Tamber::Oversample4X<Lanes>;
    using Rate8 = Tamber::Oversample8X<Lanes>;

    // One voice at the rate of its policy: the policy's state and nothing else; drive
    // and mix are read from the voice's values every block.
    template <class Policy>
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(VellumDriveEffect* module) : StereoVoice(module) {}

        /** Both channels through the shaper at the policy's rate; nothing is written below g = 1.05. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Zero interpolation and decimator history. */
        void reset() override { policy.reset(); }

    private:
        Policy policy;
    };

    VellumDriveEffect(InstrumentContext* instrument, const std::string& name);
    ~VellumDriveEffect() override;

    /** Voices of the stored rate; a rate outside 0..3 is taken as the nearest of them. */
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;

    // The display: the transfer curve from -1 to 1.

    /** Point i: the shaped x, x from -1 in float steps of 2 / n; the straight line below g = 1.05. */
    void drawCurve(std::vector<float>& points) override;
    /** "Drive" alone shapes it. */
    bool shapesCurve(int index) override { return index == Drive; }

    const VellumDriveSettings& driveSettings() const noexcept
    {
        return static_cast<const VellumDriveSettings&>(*getSettings());
    }
    /** The rate the voices are built for: the stored "oversample" kept within 0..3. */
    int getOversample() const noexcept;

    /** Drive gain of a value. */
    static float gainFor(float value) noexcept { return 9.0f * value + 1.0f; }
    /** Whether a gain shapes at all (compared in double precision). */
    static bool shapes(float gain) noexcept { return !(static_cast<double>(gain) < 1.05); }
    /** The level compensation P(g): the shaped output of a full-scale input. */
    static float compensation(float gain) noexcept;

    /** The tanh approximation u (u^4 + 70 u^2 + 600) / (u^6 / 24 + 11 u^4 + 270 u^2 + 600), lane by lane. */
    template <class V>
    static V saturate(V u) noexcept
    {
        const V u2 = u * u;
        const V numerator = u * ((u2 + V(70.0f)) * u2 + V(600.0f));
        const V denominator = ((u2 * V(0.041666668f) + V(11.0f)) * u2 + V(270.0f)) * u2 + V(600.0f);
        return numerator / denominator;
    }
};

} // namespace Znt
