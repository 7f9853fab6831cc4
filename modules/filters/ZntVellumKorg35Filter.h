#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntVellumFilter.h"
#include "modules/filters/kernels/VellumKorg35Kernel.h"

namespace Znt::Filter {

// "@VLMFKorg35", "Vellum Korg35 Filter": the two-pole filter of the MS-20, a
// low-pass and a high-pass section whose resonance comes from a third stage in the loop.
class ZntVellumKorg35Filter
    : public ModuleRow<ZntVellumKorg35Filter, ZntVellumFilterOf<VellumKorg35Kernel>, "@VLMFKorg35">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note value × 127 of the default tuning scale
        Rez = 6,    // resonance, Q 1 to 10
        Output = 7, // tap: "LPF2", "HPF2", "ANM_LPF2"
        NumParameters = 8
    };

    ZntVellumKorg35Filter(InstrumentContext* instrument, const std::string& name);
};

} // namespace Znt::Filter

extern template class Znt::Filter::ZntVellumFilter::Voice<Znt::Filter::VellumKorg35Kernel>;
