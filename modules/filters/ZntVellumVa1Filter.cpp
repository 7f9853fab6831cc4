#include "modules/filters/ZntVellumVa1Filter.h"

namespace Znt::Filter {

namespace {

const char* const va1Taps[] = {"LPF1", "HPF1", "APF1", "ANM_LPF1"};

} // namespace

ZntVellumVa1Filter::ZntVellumVa1Filter(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, Layout{NumParameters, -1, -1, "", false, Output, va1Taps})
{
}

} // namespace Znt::Filter
