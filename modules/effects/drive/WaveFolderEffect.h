#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "dspblocks/resampling/OversampleCombiner.h"
#include "dspblocks/simd/VSimd.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/effects/shared/CurveEffect.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <cmath>
#include <string>
#include <vector>

namespace Znt {

// "@WaveFolder": multiplies the input by a drive that grows with "Scale" and folds
// it through a triangle of period 4 (the identity between -1 and 1, reflected at
// every odd integer), optionally rounded into a sine-like curve ("Smooth"),
// optionally at eight times the rate (setting "oversample", the shared 8x policy).
// The folded signal is scaled by a compensation gain that follows "Scale" and mixed
// with the dry input by "Dry/Wet"; "Scale" and "Dry/Wet" glide per voice. The
// module shows one period of a sine-like test wave folded by the stored values.
class WaveFolderEffect : public ModuleKit<WaveFolderEffect, CurveEffect, "@WaveFolder">
{
public:
    // The folder's own parameters, after those of every effect.
    enum Parameter
    {
        Scale = 5,  // drive 1 + Scale x "maxFrequency" into the fold; the gain moves towards G
        Smooth = 6, // above 0.5 the triangle is rounded into a sine-like curve
        NumParameters = 7
    };

    // "pluginSettings" of the wave folder.
    class WaveFolderSettings : public TableSettings<WaveFolderSettings>
    {
    public:
        WaveFolderSettings() { reset(); }
        static const SettingsFields<WaveFolderSettings>& fields();

        /** The keys present, then G from the compensation. */
        bool setState(picojson::value& in) override;
        using TableSettings<WaveFolderSettings>::setState;
        /** The defaults, G = 1. */
        void reset() override;

        /** Drive added at full Scale. */
        float maxFrequency;
        /** Glide times of "Dry/Wet" and "Scale" in ms; 0 jumps. */
        float dryWetDezipperTime;
        float scaleDezipperTime;
        /** Gain of the folded signal at full Scale, in dB; below -96 dB silence. */
        float dynamicGainCompensationDB;
        /** Fold at eight times the rate. */
        bool oversample;
        /** G: the compensation as a linear gain (derived, not saved). */
        float compensationGain = 1.0f;
    };

    using Lanes = VSimd<float, 2>;
    using Oversampler = Tamber::Oversample8X<Lanes>;

    // One voice: the two glides and the 8x oversampler of both channels.
    class Voice : public StereoVoice<ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>>
    {
    public:
        explicit Voice(WaveFolderEffect* module) : StereoVoice(module), folder(module) {}

        /** Both channels folded (directly or at 8x), mixed with the dry input; the glides settle after the block. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Dry/Wet" (the base) and "Scale" set their glide targets. */
        void setParameter(int index, float value, float previous) override;
        /** New glide times from the settings; both glides jump onto their targets. */
        void settingsChanged() override;
        /** Zero oversampler history, then as settingsChanged. */
        void reset() override;

        const Dezipper& getScale() const noexcept { return scale; }

    private:
        template <bool Smoothed, bool Oversampled>
        void renderFrames(float** inputs, float** outputs, int offset, int frames) noexcept;

        WaveFolderEffect* folder;
        Dezipper scale;
        Oversampler oversampler;
    };

    WaveFolderEffect(InstrumentContext* instrument, const std::string& name);
    ~WaveFolderEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Smooth" as "OFF" or "ON"; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;
    /** The base behaviour; new settings may move the curve ("maxFrequency"), so its version rises. */
    bool readState(picojson::value& in, bool fullState) override;

    // The display: one period of the cubic sine-like wave, folded.

    /** Point i of n: the fold of W(4i / n) x (1 + Scale x maxFrequency), rounded when "Smooth" is on. */
    void drawCurve(std::vector<float>& points) override;
    /** "Scale" and "Smooth" shape it. */
    bool shapesCurve(int index) override { return index == Scale || index == Smooth; }

    const WaveFolderSettings& folderSettings() const noexcept
    {
        return static_cast<const WaveFolderSettings&>(*getSettings());
    }

    /** The triangle of period 4: y between -1 and 1, 2 - y between 1 and 3, odd. */
    static float triangleFold(float y) noexcept
    {
        // u minus its nearest integer, halves away from zero (std::round's value): the
        // fraction beside the truncation is exact, and trunc is one SSE4.1 instruction
        // where round is a library call.
        const float u = y * 0.25f + 0.25f;
        const float whole = std::trunc(u);
        const float fraction = u - whole;
        const float nearest = std::fabs(fraction) >= 0.5f ? whole + std::copysign(1.0f, u) : whole;
        return (std::fabs(u - nearest) - 0.25f) * 4.0f;
    }
    /** 1.5 v - 0.5 v^3: -1..1 onto itself with zero slope at the ends. */
    static float smoothShape(float v) noexcept { return (v * v - 3.0f) * v * -0.5f; }
};

} // namespace Znt
