/*
 * Describes the state-variable filter to the shared base: five tap names in the order Output
 * selects them, and Sem as a toggle shown as ON or OFF.
 */
#include "modules/filters/ZntVellumSVFFilter.h"

namespace Znt::Filter {

namespace {

const char* const taps[] = {"LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2"};

} // namespace

ZntVellumSVFFilter::ZntVellumSVFFilter(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, Layout{NumParameters, Rez, Sem, "SEM", true, Output, taps})
{
}

} // namespace Znt::Filter
