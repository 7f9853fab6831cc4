#include "modules/filters/ZntVellumSVFFilter.h"

#include "engine/modules/registry/ModuleTable.h"

namespace Znt::Filter {

namespace {

const char* const taps[] = {"LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2"};

} // namespace

ZntVellumSVFFilter::ZntVellumSVFFilter(InstrumentContext* instrument, const std::string& name)
    : ZntVellumFilterOf<VellumSvfKernel>(instrument, name, Layout{NumParameters, Rez, Sem, "SEM", true, Output, taps})
{
}

const ZntPluginInfo& ZntVellumSVFFilter::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@VLMFSVF");
    return info;
}

} // namespace Znt::Filter
