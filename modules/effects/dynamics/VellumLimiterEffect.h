#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/filters/vellum/LinPeakDetector.h"

#include <string>

namespace Znt {

// "@VLLMT": a stereo feed-forward peak limiter. A peak detector follows the mono
// sum of the channels with an attack step and a release share per sample, a fixed
// one-pole softens it, and whenever the smoothed level is above the threshold both
// channels are scaled by threshold / level. A signal whose channels cancel (left =
// -right) is never limited. No look-ahead, no latency, no settings, no curve.
class VellumLimiterEffect : public ModuleKit<VellumLimiterEffect, ZntEffect, "@VLLMT">
{
public:
    // The limiter's own parameters, after those of every effect.
    enum Parameter
    {
        Attack = 5,    // (9v + 1) ms: how fast the detector climbs
        Release = 6,   // (95v + 5) ms: how fast it falls
        Threshold = 7, // (v - 1) x 24 dB: the level the smoothed peak is held at
        NumParameters = 8
    };

    // One voice: the detector and the linear threshold. The detector runs on from
    // block to block and from note to note; only a reset after non-finite input
    // clears it.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(VellumLimiterEffect* module) : StereoVoice(module) {}

        /** Both channels scaled by the detector's gain, mixed with the dry input. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Attack and release steps at the module's rate; the linear threshold. */
        void setParameter(int index, float value, float previous) override;
        /** Keeps the detector, unless NaN or infinite input has poisoned it. */
        void reset() override;

        const Vellum::LinPeakDetector<float>& getDetector() const noexcept { return detector; }
        float getThreshold() const noexcept { return threshold; }

    private:
        Vellum::LinPeakDetector<float> detector;
        float threshold = 0.8413f;
    };

    VellumLimiterEffect(InstrumentContext* instrument, const std::string& name);
    ~VellumLimiterEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Times in ms, the threshold in dB. */
    std::string getParameterDisplay(int index, float value) override;

    /** Attack time in seconds of a value. */
    static float attackSeconds(float value) noexcept { return (9.0f * value + 1.0f) * 0.001f; }
    /** Release time in seconds of a value. */
    static float releaseSeconds(float value) noexcept { return (95.0f * value + 5.0f) * 0.001f; }
    /** Threshold in dB of a value. */
    static float thresholdDb(float value) noexcept { return (value - 1.0f) * 24.0f; }
};

} // namespace Znt
