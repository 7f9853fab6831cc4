/*
 * Answers what modules ask of the loaded project by forwarding to the ZntProject it wraps, so that
 * they can work with the abstract ProjectContext alone. The plain getters add no logic or caching,
 * so a caller sees whatever the project holds at that moment. forgetModule does more: it clears a
 * departing module from the parameter definitions and from the script engine. projectOf leads back
 * from the interface to the project, and install connects the project's required-modules check to
 * the plug-in factory.
 */
#include "engine/modules/projectlink/ZntProjectContext.h"

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/expansions/RequiredModules.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "platform/script/Script.h"

namespace Znt {

int ZntProjectContext::getControlBlockSize() const noexcept
{
    return project.getControlBlockSize();
}

float ZntProjectContext::getInverseControlBlockSize() const noexcept
{
    return project.getInverseControlBlockSize();
}

std::int64_t ZntProjectContext::getMaxPolyphony() const noexcept
{
    return project.getMaxPolyphony();
}

std::int64_t ZntProjectContext::getMaxLinuxPolyphony() const noexcept
{
    return project.getMaxLinuxPolyphony();
}

std::int64_t ZntProjectContext::getVoiceManagerPolyphonyScaling() const noexcept
{
    return project.getVoiceManagerPolyphonyScaling();
}

float ZntProjectContext::getPanCenterGainCompensation() const noexcept
{
    return project.getPanCenterGainCompensation();
}

float ZntProjectContext::getLinearPanCenterGainCompensation() const noexcept
{
    return project.getLinearPanCenterGainCompensation();
}

const picojson::value& ZntProjectContext::getOverrideSetting(const std::string& key) const
{
    // The reference is handed through without a copy, so the caller looks at the value the project
    // supplied.
    return project.getOverrideSetting(key);
}

Tamber::PluginDescription* ZntProjectContext::getPluginDescription() const
{
    return project.getPluginDescription();
}

void ZntProjectContext::forgetModule(ZntPlugin* module)
{
    project.getParametersDefinition().forgetModule(module);
    // A script that kept the module's object gets "Invalid native object for 'this'"
    // instead of reaching freed memory. Utilities are not linked below the module class.
    if (duk_context* ctx = project.getScriptContext(); ctx != nullptr && module != nullptr)
    {
        Platform::Script::invalidate(ctx, module);
        // The cast recognises a utility only while the object is still whole; from a base class
        // destructor it would give null and this second link would stay. The module must therefore
        // be reported before its destruction reaches that point.
        if (auto* utility = dynamic_cast<ZntUtility*>(module))
            Platform::Script::invalidate(ctx, utility);
    }
}

bool ZntProjectContext::getFlipTempoSyncTimes() const noexcept
{
    return project.getFlipTempoSyncTimes();
}

bool ZntProjectContext::getFlipTempoSyncDelays() const noexcept
{
    return project.getFlipTempoSyncDelays();
}

const ProjectTempoSyncDivisionsManagers& ZntProjectContext::getTempoSyncDivisions() const noexcept
{
    return project.getTempoSyncDivisions();
}

float ZntProjectContext::getInstrumentOutputGain() const noexcept
{
    return project.getInstrumentOutputGain();
}

bool ZntProjectContext::getSavePresetsAsParameters() const noexcept
{
    return project.getSavePresetsAsParameters();
}

std::int64_t ZntProjectContext::getSilentDelayMsAfterPresetChanges() const noexcept
{
    return project.getSilentDelayMsAfterPresetChanges();
}

bool ZntProjectContext::getReloadInitialTemplateWhenReceivingPreset() const noexcept
{
    return project.getReloadInitialTemplateWhenReceivingPreset();
}

bool ZntProjectContext::getIgnoreSampleLoadsWhenLoadingTemplatePreset() const noexcept
{
    return project.getIgnoreSampleLoadsWhenLoadingTemplatePreset();
}

ZntProject* ZntProjectContext::projectOf(ProjectContext* context) noexcept
{
    // A null context and any other implementation of the interface both answer null, so callers
    // have to test the result.
    auto* wrapper = dynamic_cast<ZntProjectContext*>(context);
    return wrapper != nullptr ? &wrapper->project : nullptr;
}

namespace ProjectModuleServices {

void install() noexcept
{
    // The factory is looked up when a check runs, not here, so installing does not touch it.
    setRequiredModulesCheck(
        [](const picojson::value& required) { return PluginFactory::getInstance()->checkModuleVersions(required); });
}

} // namespace ProjectModuleServices

} // namespace Znt
