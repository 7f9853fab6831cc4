/*
 * Describes the Korg35 filter to the shared base: three tap names in the order Output selects
 * them, and -1 for the toggle it lacks.
 */
#include "modules/filters/ZntVellumKorg35Filter.h"

namespace Znt::Filter {

namespace {

const char* const korg35Taps[] = {"LPF2", "HPF2", "ANM_LPF2"};

} // namespace

ZntVellumKorg35Filter::ZntVellumKorg35Filter(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, Layout{NumParameters, Rez, -1, "", false, Output, korg35Taps})
{
}

} // namespace Znt::Filter
