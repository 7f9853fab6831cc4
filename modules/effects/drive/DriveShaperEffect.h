#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "modules/effects/shared/CurveEffect.h"

#include <cmath>
#include <string>
#include <vector>

namespace Znt {

// "@DriveShaper": a stereo waveshaper of the rational form s(x) = d (x + c) /
// (d |x + c| + 1). "Drive" sets the steepness d, "Bias" the offset c that makes the
// curve asymmetric (even harmonics); the output is re-centred so that silence stays
// silent and scaled so that the larger excursion at +-1 in is exactly 1 out, then
// mixed with the dry input by "Dry/Wet". Memoryless; no settings. The module shows
// one cycle of a sine-like wave through the current curve.
class DriveShaperEffect : public ModuleKit<DriveShaperEffect, CurveEffect, "@DriveShaper">
{
public:
    // The shaper's own parameters, after those of every effect.
    enum Parameter
    {
        Drive = 5, // d = v^2 x 99 + 1: 1 (gentle) to 100 (nearly a hard clip)
        Bias = 6,  // c = 4 (v - 0.5)^3: -0.5 to 0.5, 0 at the centre (bipolar)
        NumParameters = 7
    };

    /** The curve of a drive and a bias: s(x), its value at 0 and the normaliser. */
    struct Curve
    {
        float drive = 1.0f;
        float bias = 0.0f;
        float offset = 0.0f;     // s(0)
        float normaliser = 0.0f; // 1 / max(|s(1) - s(0)|, |s(-1) - s(0)|)

        /** The curve of drive and bias with its offset and normaliser. */
        static Curve of(float drive, float bias) noexcept;
        /** d (x + c) / (d |x + c| + 1), on a float or on both lanes of a VSimd<float, 2> alike. */
        template <class V>
        V raw(V x) const noexcept
        {
            using std::abs;
            const V shifted = x + V(bias);
            return V(drive) * shifted / (V(drive) * abs(shifted) + V(1.0f));
        }
        /** (s(x) - s(0)) x normaliser: 0 at 0, the larger of |y(1)| and |y(-1)| exactly 1. */
        template <class V>
        V operator()(V x) const noexcept
        {
            return (raw(x) - V(offset)) * V(normaliser);
        }
    };

    // One voice: drive and bias, the offset and normaliser worked out once per change.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(DriveShaperEffect* module) : ZntPlugin::ZntVoice(module) {}

        int getNumChannels() override { return 2; }
        /** Both channels through the curve, mixed with the dry input: the block form, or the
            frame form where an output overlaps an input it is not. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Drive" and "Bias"; the normaliser is worked out again before the next block. */
        void setParameter(int index, float value, float previous) override;

        /** The offset and normaliser of a drive or bias changed since the last block. */
        void updateCurve() noexcept;
        /** The frame form, the reference of the block form: one frame, both channels in the
            lanes of one register (one division), mixed with the dry input by wet. */
        void shapeFrame(float& left, float& right, float wet) const noexcept;
        /** The block form: four frames of a channel in the lanes of one register, the curve
            held in registers; the same arithmetic, lane by lane, as the frame form. */
        void shapeBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int frames,
                        float wet) const noexcept;

        const Curve& getCurve() const noexcept { return curve; }

    private:
        Curve curve;
    };

    DriveShaperEffect(InstrumentContext* instrument, const std::string& name);
    ~DriveShaperEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Only "Bias" is bipolar. */
    bool isParameterBipolar(int index) override { return index == Bias; }

    // The display: one cycle of the cubic sine-like wave through the stored curve.

    /** Point j: the curve of the folded cubic wave at x, x from 0 in float steps of 4 / n. */
    void drawCurve(std::vector<float>& points) override;
    /** "Drive" and "Bias" shape it alike. */
    bool shapesCurve(int index) override { return index == Drive || index == Bias; }

    static float driveFor(float value) noexcept { return value * value * 99.0f + 1.0f; }
    static float biasFor(float value) noexcept
    {
        const float centred = value - 0.5f;
        return 4.0f * (centred * centred * centred);
    }
};

} // namespace Znt
