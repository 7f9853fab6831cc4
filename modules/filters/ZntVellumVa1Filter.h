#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntVellumFilter.h"
#include "modules/filters/kernels/VellumVa1Kernel.h"

namespace Znt::Filter {

// "@VLMFVA1", "Vellum VA1 Filter": the gentlest filter of the family, one
// zero-delay-feedback pole: a 6 dB low-pass or high-pass, an all-pass (a phase shift
// for phasing effects) or the analog-matched low-pass that keeps its slope up to Nyquist.
class ZntVellumVa1Filter : public ModuleRow<ZntVellumVa1Filter, ZntVellumFilterOf<VellumVa1Kernel>, "@VLMFVA1">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note value × 127 of the default tuning scale
        Output = 6, // tap: "LPF1", "HPF1", "APF1", "ANM_LPF1"
        NumParameters = 7
    };

    ZntVellumVa1Filter(InstrumentContext* instrument, const std::string& name);
};

} // namespace Znt::Filter

extern template class Znt::Filter::ZntVellumFilter::Voice<Znt::Filter::VellumVa1Kernel>;
