#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/filters/ZntVellumFilter.h"
#include "modules/filters/kernels/VellumSvfKernel.h"

namespace Znt::Filter {

// "@VLMFSVF", "Vellum SVF Filter": the two-pole state-variable filter, a 12 dB
// low-pass, high-pass, band-pass or notch from one resonant loop whose integrators
// saturate, softly (cubic) or in the rounder SEM manner (tanh).
class ZntVellumSVFFilter : public ModuleRow<ZntVellumSVFFilter, ZntVellumFilterOf<VellumSvfKernel>, "@VLMFSVF">
{
public:
    // The filter's own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5, // note value × 127 of the default tuning scale
        Rez = 6,    // resonance, Q 1 to 10: self-oscillation near the top
        Sem = 7,    // switch: tanh saturation (the SEM-style voicing) in place of the cubic clip
        Output = 8, // tap: "LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2"
        NumParameters = 9
    };

    ZntVellumSVFFilter(InstrumentContext* instrument, const std::string& name);
};

} // namespace Znt::Filter

extern template class Znt::Filter::ZntVellumFilter::Voice<Znt::Filter::VellumSvfKernel>;
