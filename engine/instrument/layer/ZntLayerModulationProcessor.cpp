/*
 * Passes each modulated value to the base target first and the layer second, then derives the
 * layer's bypass from it; plain parameter values are read back from the layer.
 */
#include "engine/instrument/layer/ZntLayerModulationProcessor.h"

namespace Znt {

ZntLayer::ZntLayerModulationProcessor::ZntLayerModulationProcessor(ZntLayer& owner)
    : Tamber::ModulationTarget(NumLayerParameters), layer(owner)
{
}

void ZntLayer::ZntLayerModulationProcessor::setModulation(int index, float value)
{
    Tamber::ModulationTarget::setModulation(index, value);
    layer.setModulatedValue(index, value);
    if (index != Bypass)
        return;
    // Inverted: 0.5 or less bypasses, 0.51 keeps the layer on.
    const bool bypass = value <= 0.5f;
    if (bypass != layer.isBypassed())
        layer.setBypassed(bypass);
}

float ZntLayer::ZntLayerModulationProcessor::getParameterValue(int index)
{
    return index >= 0 && index < layer.getNumParameters() ? layer.getParameter(index) : 0.0f;
}

bool ZntLayer::ZntLayerModulationProcessor::isParameterBipolar(int index)
{
    return index == Pan;
}

} // namespace Znt
