#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "modules/effects/shared/CurveEffect.h"
#include "dspblocks/smoothing/Dezipper.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Compressor": the engine's stereo compressor. Both channels feed one linked
// detector (the mean square of their sum of squares over a short window) whose
// level in dB an attack/release envelope follows; a gain computer with threshold,
// ratio, soft knee and a floor ("Range") turns the envelope into a gain change in
// dB, applied to both channels with a make-up gain that follows threshold and
// ratio. It compresses downwards (levels above the threshold are lowered) or
// upwards (levels below it are raised).
//
// Besides audio it publishes two control outputs, the detector's "RMS" and the
// deepest gain change of the last block ("Gain Reduction"), which modulation links
// can take as their source, and it offers its static transfer curve to the
// editor's curve displays.
//
// Every physical range (times, threshold, ratios, range, knee, make-up, curve axes)
// lives in the settings; the parameters are normalised values mapped through them,
// reading the settings each time.
class CompressorEffect : public ModuleKit<CompressorEffect, CurveEffect, "@Compressor">, public ZntQmodSource
{
public:
    // The compressor's own parameters, after those of every effect.
    enum Parameter
    {
        Attack = 5,     // envelope time while the level rises: "minAttack".."maxAttack" ms
        Release = 6,    // envelope time while the level falls: "minRelease".."maxRelease" ms
        Window = 7,     // length of the mean-square window: "minWindow".."maxWindow" ms
        Threshold = 8,  // 0 dB at 0 down to "minThreshold" at 1
        Ratio = 9,      // linear in the inverse ratio, 1:1 at 0 to 4:1 at 1 by default
        Autogain = 10,  // share of the make-up gain that follows threshold and ratio
        Range = 11,     // the deepest reduction: "minRange".."maxRange" dB
        Upwards = 12,   // above 0.5 levels below the threshold are raised instead
        KneeWidth = 13, // soft knee width up to "maxKneeDb"; below 0.05 dB a hard knee
        NumParameters = 14
    };

    // The published control outputs, in registration order.
    enum Output
    {
        RmsOutput = 0,          // "RMS": the detector's level × "rmsQmodScale"
        GainReductionOutput = 1 // "Gain Reduction": the deepest gain change mapped from "minRange".."maxRange"
    };

    // "pluginSettings" of the compressor.
    class ZntCompressorSettings : public TableSettings<ZntCompressorSettings>
    {
    public:
        ZntCompressorSettings() { reset(); }
        static const SettingsFields<ZntCompressorSettings>& fields();

        /**
         * The keys present. A state without "legacyRatio" comes from before the switch
         * and reads as legacy; a ratio below 1:1 keeps its default.
         */
        bool setState(picojson::value& in) override;
        using TableSettings<ZntCompressorSettings>::setState;
        void reset() override;

        /** Reverses the Ratio mapping and the make-up factor: 4:1 at 0, 1:1 at 1. */
        bool legacyRatio;
        float minAttack, maxAttack;
        float minRelease, maxRelease;
        float minWindow, maxWindow;
        /** Threshold at Threshold 1 (0 dB at 0). */
        float minThreshold;
        /** Constant dB term of the make-up gain. */
        float gainScale;
        /** Glide times in ms of the make-up gain and of the ratio; 0 jumps. */
        float autogainDezipper;
        float ratioDezipper;
        float minRatio, maxRatio;
        /** 1 / minRatio and 1 / maxRatio (derived, not saved). */
        float invMinRatio = 1.0f;
        float invMaxRatio = 0.25f;
        /** Make-up factor at the highest and at the lowest ratio. */
        float minMakeupGain, maxMakeupGain;
        /** Floor of the gain change at Range 0 and 1; also the span of "Gain Reduction". */
        float minRange, maxRange;
        float maxKneeDb;
        /** Factor of the "RMS" output. */
        float rmsQmodScale;
        /** Both axes of the transfer curve, in dB. */
        float uiLowRange, uiHighRange;

    private:
        void updateInverseRatios() noexcept;
    };

    // One compressor voice: detector, gain computer and the two glides.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(CompressorEffect* module) : StereoVoice(module), engine(module) {}

        /** Compresses both channels by the linked detector, then publishes the two outputs. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Maps a parameter onto the detector, the gain computer or the make-up gain. */
        void setParameter(int index, float value, float previous) override;
        /** A new make-up target and glide times; both glides jump onto their targets. */
        void settingsChanged() override;
        /** The detector afresh (envelope at 0 dB, no mean square), new glide times, both glides on their targets. */
        void reset() override;

        /** The detector and gain computer for one stereo sample: the gain change in dB. */
        float computeGainDb(float left, float right) noexcept;
        /**
         * One sample of the ratio glide, the detector and the make-up glide: the linear
         * gain to apply (gain change × make-up); the change in dB goes to decibels.
         */
        float nextGain(float left, float right, float& decibels) noexcept;
        /** After a block: the glides settle and the two outputs are published (lowest: the deepest change). */
        void finishBlock(float lowest) noexcept;
        /**
         * The linear gains nextGain gives for the frames of a block, the first `stored` of
         * them into gains (whatever the offset), the outputs left alone; returns the
         * deepest change in dB, at most `lowest`.
         */
        float renderGains(float** inputs, int offset, int frames, float* gains, int stored, float lowest) noexcept;

        float getAttackCoefficient() const noexcept { return attackCoefficient; }
        float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
        float getWindowCoefficient() const noexcept { return windowCoefficient; }
        float getEnvelope() const noexcept { return envelope; }
        float getRms() const noexcept { return rms; }
        const Dezipper& getMakeup() const noexcept { return makeup; }
        const Dezipper& getRatio() const noexcept { return ratio; }
        /** Sets the detector's state directly (a steady envelope for the gain computer). */
        void setEnvelope(float decibels) noexcept { envelope = decibels; }

    private:
        void updateMakeupTarget() noexcept;
        void updateSmoothingCoefficients() noexcept;
        /** Frames of one pass of the block form. */
        static constexpr int stretch = 32;
        /**
         * A block with both glides settled, as nextGain gives it frame by frame; returns the
         * new lowest. With a gain sink the first `stored` gains go there and the outputs
         * are left alone.
         */
        float renderSettled(float** inputs, float** outputs, int offset, int frames, float mix, float lowest,
                            float* gainSink = nullptr, int stored = 0) noexcept;

        CompressorEffect* engine;
        // The detector and gain computer.
        float attackCoefficient = 0.997735f;
        float releaseCoefficient = 0.9997733f;
        float envelope = 0.0f;
        float windowCoefficient = 0.99546486f;
        float meanSquare = 1e-25f;
        float threshold = 0.0f;
        float inverseRatio = 1.0f;
        float rms = 0.0f;
        float knee = 0.0f;
        float inverseKnee = 1.0f;
        float floor = -20.0f;
        bool downwards = true;
        // The make-up gain.
        float thresholdCopy = 0.0f;
        float makeupFactor = 1.0f;
        Dezipper makeup;
        Dezipper ratio;
    };

    CompressorEffect(InstrumentContext* instrument, const std::string& name);
    ~CompressorEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Times, threshold, range and knee in their physical units; (0, 100) for the others. */
    std::pair<float, float> getParameterRange(int index) override;
    /** A typed physical value back to its normalised value (a ratio typed as x:1). */
    float toNormalizedValue(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;

    /** Threshold, ratio, range, direction and knee shape the transfer curve. */
    bool shapesCurve(int index) override;
    /** Every point of the transfer curve (getCurvePoint). */
    void drawCurve(std::vector<float>& points) override;
    /** Levels: 0..1. */
    int getCurveValueKind() override { return Tamber::SampleProvider::ZeroToOne; }
    /** The module's display name, whatever the index. */
    std::string getWaveformName(int index) override;

    // Mappings of normalised values, through the settings as they are now.
    float attackMs(float x) const noexcept;
    float releaseMs(float x) const noexcept;
    float windowMs(float x) const noexcept;
    float thresholdDb(float x) const noexcept;
    /** t: 1 - x, or x with the legacy ratio. */
    float ratioPosition(float x) const noexcept;
    float inverseRatio(float x) const noexcept;
    float makeupFactor(float x) const noexcept;
    float floorDb(float x) const noexcept;
    /** The knee width in dB; 0 below 0.05 dB. */
    float kneeDb(float x) const noexcept;

    /**
     * Point i of n of the static transfer curve (output over input, both axes
     * "uiLowRange".."uiHighRange" dB, mapped onto 0..1) at the module's current values.
     */
    float getCurvePoint(int i, int n) const;
    /** Raised whenever a parameter that shapes the curve changes; curve displays redraw on a change. */
    std::int32_t getCurveRevision() const noexcept { return getDataVersion(); }

    const ZntCompressorSettings& compressorSettings() const noexcept
    {
        return static_cast<const ZntCompressorSettings&>(*getSettings());
    }

private:
    // The module's unmodulated value (the curve reads it on the UI thread).
    float valueOf(int index) const noexcept { return const_cast<CompressorEffect*>(this)->getParameter(index); }
};

} // namespace Znt
