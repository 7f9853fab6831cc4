/*
 * Evaluates a transfer curve through evenly spaced levels, once per control tick for each voice
 * and on demand for the parameter display. Both uses share interpolateLevels and differ only in
 * where the levels come from: a voice passes its working values, the display the module's
 * parameters. The settings choose the number of levels and how they are joined, and are read again
 * at each evaluation.
 */
#include "modules/modulators/ZntCurveInterpolator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace Znt {

const SettingsFields<ZntCurveInterpolator::ZntCurveInterpolatorSettings>&
ZntCurveInterpolator::ZntCurveInterpolatorSettings::fields()
{
    using S = ZntCurveInterpolatorSettings;
    static const SettingsFields<S> table{
        field("interpolationMode", &S::interpolationMode, 0),
        field("npts", &S::npts, 16),
        field("dt", &S::dt, false),
    };
    return table;
}

ZntCurveInterpolator::ZntCurveInterpolator(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<ZntCurveInterpolatorSettings>());
}

ZntCurveInterpolator::~ZntCurveInterpolator() = default;

std::string ZntCurveInterpolator::getParameterName(int index)
{
    if (index == Input)
        return "Input";
    // Subtracting Input rather than Level1 makes the numbering start at 1: index 8 gives "Level1".
    if (index >= Level1 && index < NumParameters)
        return fmt::format("Level{}", index - Input);
    if (index >= NumParameters)
        return {};
    return ZntModulator::getParameterName(index);
}

float ZntCurveInterpolator::getParameterDefaultValue(int index)
{
    // The levels start as a straight ramp: output = input.
    if (index >= Level1 && index < NumParameters)
        return static_cast<float>(index - Level1) / 15.0f;
    if (index >= NumModulatorParameters)
        return 0.0f;
    return ZntModulator::getParameterDefaultValue(index);
}

std::string ZntCurveInterpolator::getParameterDisplay(int index, float value)
{
    // An empty text from describeLinkTargets falls through to the ordinary display.
    if (index == Input && interpolatorSettings().dt)
    {
        std::string text = describeLinkTargets(0, interpolateModuleLevels(value));
        if (!text.empty())
            return text;
    }
    return ZntModulator::getParameterDisplay(index, value);
}

template <class Levels>
float ZntCurveInterpolator::interpolateLevels(Levels&& level, float x) const noexcept
{
    const ZntCurveInterpolatorSettings& settings = interpolatorSettings();
    // Only the levels that exist can be read: npts is held within 1..16 and the input
    // within 0..1 (NaN as 0), and the spline's neighbours stay among the levels in use.
    const int n = static_cast<int>(std::clamp<std::int64_t>(settings.npts, 1, NumLevels));
    const auto mode = static_cast<std::int32_t>(settings.interpolationMode);
    // With 5 levels and x = 0.6 the position is 2.4: segment g = 2, fraction f = 0.4.
    const float position = (x > 0.0f ? std::min(x, 1.0f) : 0.0f) * static_cast<float>(n - 1);
    // At x = 1 g is the last level and f is 0, so the result there is that level itself.
    const int g = std::min(static_cast<int>(position), n - 1);
    const float f = position - static_cast<float>(g);
    const auto lv = [&level, n](int k) { return level(std::clamp(k, 0, n - 1)); };
    const float p0 = lv(g);

    if (mode == 0)
    {
        const float p1 = g == n - 1 ? p0 : lv(g + 1);
        return p0 + f * (p1 - p0);
    }

    const bool repeat = mode == 1;
    // Past either end the missing neighbour is the end level again or continues the last slope:
    // levels 0.6 and 0.8 extrapolate to 1.0.
    const float p1 = g == n - 1 ? (repeat ? p0 : 2.0f * p0 - lv(g - 1)) : lv(g + 1);
    const float pm1 = g == 0 ? (repeat ? p0 : 2.0f * p0 - lv(1)) : lv(g - 1);
    const float p2 = g >= n - 2 ? (repeat ? p1 : 2.0f * p1 - p0) : lv(g + 2);
    // The cubic passes through p0 at f = 0 and p1 at f = 1. For the neighbours 0, 0, 1, 1 a is 3
    // and b is -2, which gives 0.5 at f = 0.5.
    const float a = 2.0f * pm1 - 5.0f * p0 + 4.0f * p1 - p2;
    const float b = 3.0f * (p0 - p1) + p2 - pm1;
    const float result = p0 + 0.5f * f * ((p1 - pm1) + f * (a + f * b));
    // The spline can overshoot its levels, which straight lines between them cannot, so only this
    // branch needs the clamp.
    return std::clamp(result, 0.0f, 1.0f);
}

float ZntCurveInterpolator::interpolateModuleLevels(float x)
{
    return interpolateLevels([this](int k) { return getParameter(Level1 + k); }, x);
}

void ZntCurveInterpolator::Voice::notifySource()
{
    value =
        interpolator->interpolateLevels([this](int k) { return getWorkingValue(Level1 + k); }, getWorkingValue(Input));
}

} // namespace Znt
