#include "modules/filters/ZntVellumKorg35Filter.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt::Filter {

namespace {

const char* const korg35Taps[] = {"LPF2", "HPF2", "ANM_LPF2"};

} // namespace

ZntVellumKorg35Filter::ZntVellumKorg35Filter(InstrumentContext* instrument, const std::string& name)
    : ZntVellumFilterOf<VellumKorg35Kernel>(instrument, name, Layout{NumParameters, Rez, -1, "", false, Output, korg35Taps})
{
}

const ZntPluginInfo& ZntVellumKorg35Filter::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@VLMFKorg35");
    return info;
}

} // namespace Znt::Filter
