#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntVellumFilter.h"
#include "modules/filters/kernels/VellumDiodeKernel.h"

namespace Znt::Filter {

// "@VLMFDiode", "Vellum Diode Filter": the diode ladder of acid basslines, four
// stages that load each other, so the resonance squelches rather than rings.
class ZntVellumDiodeFilter : public ModuleRow<ZntVellumDiodeFilter, ZntVellumFilterOf<VellumDiodeKernel>, "@VLMFDiode">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,   // note value × 127 of the default tuning scale
        Rez = 6,      // resonance, Q 1 to 10
        BassComp = 7, // input gain that makes up the bass a high resonance takes away
        Output = 8,   // tap: "LPF1"-"LPF4", "ANM_LPF1"-"ANM_LPF4"
        NumParameters = 9
    };

    ZntVellumDiodeFilter(InstrumentContext* instrument, const std::string& name);
};

} // namespace Znt::Filter

extern template class Znt::Filter::ZntVellumFilter::Voice<Znt::Filter::VellumDiodeKernel>;
