/*
 * Measures the short-term RMS level of the input and publishes it as a control value from 0 to 1.
 * The window parameter is mapped to milliseconds and then to a smoothing coefficient, which render
 * uses to average the squared samples recursively, with no buffer of past input. The mean square
 * carries over between calls, and the root is taken only once per call, at the end.
 */
#include "modules/effects/analysis/RmsEstimationEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/display/ValueTexts.h"
#include "modules/effects/shared/DetectorCoefficient.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

const SettingsFields<RmsEstimationEffect::RmsEstimationSettings>& RmsEstimationEffect::RmsEstimationSettings::fields()
{
    using S = RmsEstimationSettings;
    static const SettingsFields<S> table{
        field("sourceSelection", &S::sourceSelection, 0, oneOf(LeftSource, BothSources, "source")),
        field("minWindow", &S::minWindow, 1.0f),
        field("maxWindow", &S::maxWindow, 10.0f),
    };
    return table;
}

RmsEstimationEffect::RmsEstimationEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    addOutput("RMS", 0.0f);
    // windowMs and render read this object through estimationSettings, so it has to exist before
    // either is called.
    setSettings(std::make_unique<RmsEstimationSettings>());
}

RmsEstimationEffect::~RmsEstimationEffect() = default;

std::string RmsEstimationEffect::getParameterName(int index)
{
    return index == Window ? "Window" : ZntEffect::getParameterName(index);
}

float RmsEstimationEffect::getParameterDefaultValue(int index)
{
    return index >= Window ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

std::string RmsEstimationEffect::getParameterDisplay(int index, float value)
{
    if (index == Window)
        return Tamber::formatTime(windowMs(value) * 0.001f);
    return ZntEffect::getParameterDisplay(index, value);
}

float RmsEstimationEffect::windowMs(float x) const noexcept
{
    const auto& s = estimationSettings();
    // With the default limits 1 and 10, x = 0.5 gives 5.5 ms.
    return s.minWindow + (s.maxWindow - s.minWindow) * x;
}

// Voice ------------------------------------------------------------------------------------------------

bool RmsEstimationEffect::Voice::render(float** inputs, float**, int offset, int frames) noexcept
{
    assert(inputs != nullptr);
    const auto source = static_cast<std::int32_t>(estimator->estimationSettings().sourceSelection);
    if (frames <= 0 || source < LeftSource || source > BothSources)
    {
        // The mean square is not touched on this path, so a later valid call continues from it.
        estimator->setControlOutputValue(RmsOutput, 0.0f);
        return true;
    }
    const float c = coefficient;
    float m = meanSquare;
    // Past the check above, a source other than both is 0 or 1 and therefore serves directly as
    // the channel index.
    if (source == BothSources)
    {
        const float* left = inputs[0] + offset;
        const float* right = inputs[1] + offset;
        for (int i = 0; i < frames; ++i)
        {
            // The squares are added, not averaged: a full-scale sine has a mean square of 0.5, so
            // one on each channel sums to 1 and reads as 1. The small offset makes the mean settle
            // near 1e-25 in silence instead of decaying into denormals.
            const float q = static_cast<float>(static_cast<double>(right[i] * right[i] + left[i] * left[i]) + 1e-25);
            m = (m - q) * c + q;
        }
    }
    else
    {
        // One channel counts twice: a full-scale sine on it reads as on both.
        const float* in = inputs[source] + offset;
        for (int i = 0; i < frames; ++i)
        {
            const float square = in[i] * in[i];
            const float q = square + square + 1e-25f;
            // The old mean keeps the share c and the new square gets the rest: m = 0, q = 1 and c
            // = 0.9 give 0.1.
            m = (m - q) * c + q;
        }
    }
    // A non-finite input would hold the mean for the voice's life; it starts afresh instead.
    meanSquare = std::isfinite(m) ? m : 1e-25f;
    // Signals with more power than a full-scale sine exceed 1 before the limit: a constant 1 on
    // one channel gives q = 2 and a root of about 1.41, published as 1.
    estimator->setControlOutputValue(RmsOutput, std::min(1.0f, std::sqrt(m)));
    return true;
}

void RmsEstimationEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    // The coefficient depends on the window limits and sample rate at the time of this call, and
    // render uses it unchanged until the next one.
    if (index == Window)
        coefficient = detectorTimeCoefficient(estimator->windowMs(value), estimator->getSampleRate());
}

} // namespace Znt
