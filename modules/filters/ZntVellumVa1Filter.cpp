#include "modules/filters/ZntVellumVa1Filter.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt::Filter {

namespace {

const char* const va1Taps[] = {"LPF1", "HPF1", "APF1", "ANM_LPF1"};

} // namespace

ZntVellumVa1Filter::ZntVellumVa1Filter(InstrumentContext* instrument, const std::string& name)
    : ZntVellumFilterOf<VellumVa1Kernel>(instrument, name, Layout{NumParameters, -1, -1, "", false, Output, va1Taps})
{
}

const ZntPluginInfo& ZntVellumVa1Filter::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@VLMFVA1");
    return info;
}

} // namespace Znt::Filter
