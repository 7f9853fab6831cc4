#pragma once

#include "engine/instrument/layer/ZntLayer.h"
#include "framework/modulation/ModulationTarget.h"

namespace Znt {

// The modulation target of a layer's sixteen parameters: it holds the effective
// (modulated) value of each, which the layer's processing reads (level and pan),
// and switches the layer's bypass when "Bypass" is modulated.
//
// Threads: values arrive from the layer's parameter changes and from the
// modulation pass, both on the audio thread's control tick.
class ZntLayer::ZntLayerModulationProcessor : public Tamber::ModulationTarget
{
public:
    explicit ZntLayerModulationProcessor(ZntLayer& owner);

    /** Stores the value, mirrors it in the layer's modulated copy; index 0 switches the bypass. */
    void setModulation(int index, float value) override;
    /** The layer's stored, unmodulated value (0 outside). */
    float getParameterValue(int index) override;
    /** Only "Pan" is bipolar. */
    bool isParameterBipolar(int index) override;

private:
    ZntLayer& layer;
};

} // namespace Znt
