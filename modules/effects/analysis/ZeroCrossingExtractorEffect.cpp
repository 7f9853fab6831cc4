/*
 * Publishes a gate of 0 or 1 from the sign of one input sample per render call. The settings
 * choose the channel, the constructor registers the single output, and the voice writes to it on
 * every call.
 */
#include "modules/effects/analysis/ZeroCrossingExtractorEffect.h"

#include "engine/modules/context/InstrumentContext.h"

#include <cassert>

namespace Znt {

const SettingsFields<ZeroCrossingExtractorEffect::ZeroCrossingExtractorSettings>&
ZeroCrossingExtractorEffect::ZeroCrossingExtractorSettings::fields()
{
    using S = ZeroCrossingExtractorSettings;
    // Accepts the values from LeftSource to BothSources; 0, the left channel, is the default.
    static const SettingsFields<S> table{
        field("sourceSelection", &S::sourceSelection, 0, oneOf(LeftSource, BothSources, "source")),
    };
    return table;
}

ZeroCrossingExtractorEffect::ZeroCrossingExtractorEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    addOutput("ZeroCrossings", 0.0f);
    setSettings(std::make_unique<ZeroCrossingExtractorSettings>());
}

ZeroCrossingExtractorEffect::~ZeroCrossingExtractorEffect() = default;

Tamber::IVoiceManager* ZeroCrossingExtractorEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

bool ZeroCrossingExtractorEffect::Voice::render(float** inputs, float**, int, int) noexcept
{
    assert(inputs != nullptr && inputs[0] != nullptr && inputs[1] != nullptr);
    float x = 0.0f;
    switch (static_cast<std::int32_t>(owner->extractorSettings().sourceSelection))
    {
    case LeftSource: x = inputs[0][0]; break;
    case RightSource: x = inputs[1][0]; break;
    // The sum can differ in sign from either channel: 0.3 left and -0.5 right give -0.2, so the
    // gate closes although the left sample is positive.
    case BothSources: x = inputs[0][0] + inputs[1][0]; break;
    default: break;
    }
    // Zero, negative values and NaN all close the gate.
    owner->setControlOutputValue(GateOutput, x > 0.0f ? 1.0f : 0.0f);
    // The outputs are left untouched; only the control value carries the result.
    return true;
}

} // namespace Znt
