#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntVellumFilter.h"
#include "modules/filters/kernels/VellumLadderKernel.h"

namespace Znt::Filter {

// "@VLMFTarrow", "Vellum Tarrow Filter": the four-pole transistor ladder, the
// classic 24 dB low-pass, with a tap after every pole; the analog-matched taps couple
// the stages so that the response keeps its analog shape up to Nyquist.
class ZntVellumTarrowFilter
    : public ModuleRow<ZntVellumTarrowFilter, ZntVellumFilterOf<VellumLadderKernel>, "@VLMFTarrow">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,   // note value × 127 of the default tuning scale
        Rez = 6,      // resonance, Q 1 to 10: self-oscillation near the top
        BassComp = 7, // input gain that makes up the bass a high resonance takes away
        Output = 8,   // tap: "LPF1"-"LPF4", "ANM_LPF1"-"ANM_LPF4"
        NumParameters = 9
    };

    ZntVellumTarrowFilter(InstrumentContext* instrument, const std::string& name);
};

} // namespace Znt::Filter

extern template class Znt::Filter::ZntVellumFilter::Voice<Znt::Filter::VellumLadderKernel>;
