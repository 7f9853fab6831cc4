/*
 * Turns a normalised speed into a rate or its text, with separate paths for tempo sync and free
 * running.
 */
#include "modules/modulators/shared/LfoRate.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "engine/modules/base/ZntPlugin.h"

#include <fmt/format.h>

namespace Znt::LfoRate {

float forValue(const ZntPlugin& module, float minFreq, float maxFreq, float v)
{
    if (module.isTempoSync())
        return module.tempoSyncRateFromNormalized(v);
    // The fourth power gives low rates most of the travel: 0.5 reaches only 1/16 of the span.
    return minFreq + (maxFreq - minFreq) * v * v * v * v;
}

std::string speedText(ZntPlugin& module, int multiplierIndex, float v, float rateHz)
{
    if (module.getParameter(ZntPlugin::TempoSync) > 0.5f)
        return module.tempoSyncDivisionLabel(v);
    return fmt::format("{:.2f} Hz", rateHz * ModuleDisplay::rateMultiplierFactor(module.getParameter(multiplierIndex)));
}

} // namespace Znt::LfoRate
