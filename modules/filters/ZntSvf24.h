#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntSvf.h"
#include "modules/filters/svf/CytomicMixSVF.h"

namespace Znt::Filter {

// "@SVF2", "4-pole SVF multi": two equal two-pole stages in series, 24 dB per octave, the
// resonant peak twice as high in dB.
class ZntSvf24 : public ModuleRow<ZntSvf24, ZntSvf, "@SVF2">
{
public:
    /** The core of this module's voices and of its response. */
    using Core = Tamber::Dsp::CytomicMixSVF24<float, Tamber::Dsp::CytomicMixSVF<float>>;

    using ModuleRow::ModuleRow;

    /** Voices of the settings' accuracy; null (no voices) for an "accuracy" outside 0..4. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response of a fresh core at the stored values, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
};

} // namespace Znt::Filter
