#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "modules/effects/shared/CurveEffect.h"

#include <string>
#include <vector>

namespace Znt {

// "@NLLimiter": a stereo cubic soft clipper without oversampling. Each sample,
// scaled by a pre-gain, passes the shared cubic clip x - (4/27) x^3, which reaches
// full scale with zero slope at 1.5 and holds it beyond; then a post-gain and the
// "Dry/Wet" mix. No delay, no smoothing, no settings. The module draws its curve as
// the current pre-gain shapes it.
class NonLinearLimiterEffect : public ModuleKit<NonLinearLimiterEffect, CurveEffect, "@NLLimiter">
{
public:
    // The limiter's own parameters, after those of every effect.
    enum Parameter
    {
        PreGain = 5,  // 2^((2v - 1) x 2): -12 to +12 dB into the curve
        PostGain = 6, // the same range after it
        NumParameters = 7
    };

    // One voice: the two gains.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(NonLinearLimiterEffect* module) : ZntPlugin::ZntVoice(module) {}

        int getNumChannels() override { return 2; }
        /** Both channels through the cubic clip, mixed with the dry input. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** The two gains. */
        void setParameter(int index, float value, float previous) override;

    private:
        float preGain = 1.0f;
        float postGain = 1.0f;
    };

    NonLinearLimiterEffect(InstrumentContext* instrument, const std::string& name);
    ~NonLinearLimiterEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The gains in dB. */
    std::string getParameterDisplay(int index, float value) override;

    // The curve display: the output before the post-gain for inputs 0 to 1.5, drawn from 0 up.

    /** Point i: the clip of g x with x from 0 in float steps of 1.5 / n, g the stored pre-gain. */
    void drawCurve(std::vector<float>& points) override;
    /** "PreGain" alone shapes it. */
    bool shapesCurve(int index) override { return index == PreGain; }
    int getCurveValueKind() override { return Tamber::SampleProvider::ZeroToOne; }
};

} // namespace Znt
