/*
 * Describes the diode filter to the shared base through a Layout: BassComp fills the toggle slot
 * as a continuous value, and the tap names stand in the order Output selects them.
 */
#include "modules/filters/ZntVellumDiodeFilter.h"

namespace Znt::Filter {

namespace {

const char* const taps[] = {"LPF1", "LPF2", "LPF3", "LPF4", "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4"};

} // namespace

ZntVellumDiodeFilter::ZntVellumDiodeFilter(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, Layout{NumParameters, Rez, BassComp, "Bass Comp", false, Output, taps})
{
}

} // namespace Znt::Filter
