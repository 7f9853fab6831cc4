#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <cstdint>
#include <string>

namespace Znt {

// "lInterp", "Interpolator": passes its "Input" through a transfer curve drawn by
// up to 16 level parameters spread evenly over the input range, joined by straight
// lines or a Catmull-Rom spline, once per control block.
class ZntCurveInterpolator : public ModuleKit<ZntCurveInterpolator, ZntModulator, "lInterp">
{
public:
    enum Parameter
    {
        Input = 7,  // the value to transform, 0..1
        Level1 = 8, // the curve at input 0; "Level16" (23) at input 1
        NumLevels = 16,
        NumParameters = 24
    };

    // "pluginSettings": how the levels are joined, how many are used, and whether
    // "Input" shows what its output does to the linked targets.
    class ZntCurveInterpolatorSettings : public TableSettings<ZntCurveInterpolatorSettings>
    {
    public:
        ZntCurveInterpolatorSettings() { reset(); }
        static const SettingsFields<ZntCurveInterpolatorSettings>& fields();

        /** 0 linear; 1 cubic with repeated end points; any other cubic with extrapolated end points. */
        std::int64_t interpolationMode;
        /** Levels in use from Level1 (1 to 16). */
        std::int64_t npts;
        bool dt;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntCurveInterpolator* module) : ModulatorVoice(module), interpolator(module) {}

        /** One control tick: the curve at the voice's (modulated) "Input" and levels. */
        void notifySource() override;
        float getOutputValue(unsigned) override { return value; }

    private:
        ZntCurveInterpolator* interpolator;
        float value = 0.0f;
    };

    ZntCurveInterpolator(InstrumentContext* instrument, const std::string& name);
    ~ZntCurveInterpolator() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** With "dt": "Input" shows its link target's value at the curve's output. */
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}

    /** The transfer curve at x over the module's own levels (what the display shows). */
    float interpolateModuleLevels(float x);

    const ZntCurveInterpolatorSettings& interpolatorSettings() const noexcept
    {
        return static_cast<const ZntCurveInterpolatorSettings&>(*getSettings());
    }

private:
    /** The transfer curve at x over the levels that level(k) gives (k = 0 is Level1). */
    template <class Levels>
    float interpolateLevels(Levels&& level, float x) const noexcept;
};

} // namespace Znt
