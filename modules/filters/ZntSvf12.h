#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntSvf.h"
#include "modules/filters/svf/CytomicMixSVF.h"

namespace Znt::Filter {

// "@SVF", "2-pole SVF multi": the state-variable filter with one two-pole core, 12 dB per octave.
class ZntSvf12 : public ModuleRow<ZntSvf12, ZntSvf, "@SVF">
{
public:
    /** The core of this module's voices and of its response. */
    using Core = Tamber::Dsp::CytomicMixSVF<float>;

    using ModuleRow::ModuleRow;

    /** Voices of the settings' accuracy; null (no voices) for an "accuracy" outside 0..4. */
    Tamber::IVoiceManager* createVoiceManager() override;
    /** The response of a fresh core at the stored values, whatever the voices run. */
    void computeImpulseResponse(std::vector<float>& buffer) override;
};

} // namespace Znt::Filter
