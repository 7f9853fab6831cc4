#pragma once

#include "engine/modules/project/ProjectContext.h"

namespace Znt {

class ZntProject;

// The loaded project as the modules read it. The project lives a layer below the
// modules and cannot derive from their interface, so the engine wraps its project
// in one of these and hands it to the instrument; it answers every setting from the
// project and lets a module that goes leave the parameter definitions' caches.
class ZntProjectContext : public ProjectContext
{
public:
    explicit ZntProjectContext(ZntProject& project) noexcept : project(project) {}

    int getControlBlockSize() const noexcept override;
    float getInverseControlBlockSize() const noexcept override;
    std::int64_t getMaxPolyphony() const noexcept override;
    std::int64_t getMaxLinuxPolyphony() const noexcept override;
    std::int64_t getVoiceManagerPolyphonyScaling() const noexcept override;
    float getPanCenterGainCompensation() const noexcept override;
    float getLinearPanCenterGainCompensation() const noexcept override;
    const picojson::value& getOverrideSetting(const std::string& key) const override;
    Tamber::PluginDescription* getPluginDescription() const override;
    /** The host parameters stop pointing at the module (their caches are emptied of it). */
    void forgetModule(ZntPlugin* module) override;
    bool getFlipTempoSyncTimes() const noexcept override;
    bool getFlipTempoSyncDelays() const noexcept override;
    const ProjectTempoSyncDivisionsManagers& getTempoSyncDivisions() const noexcept override;
    float getInstrumentOutputGain() const noexcept override;
    bool getSavePresetsAsParameters() const noexcept override;
    std::int64_t getSilentDelayMsAfterPresetChanges() const noexcept override;
    bool getReloadInitialTemplateWhenReceivingPreset() const noexcept override;
    bool getIgnoreSampleLoadsWhenLoadingTemplatePreset() const noexcept override;

    ZntProject& getProject() const noexcept { return project; }

    /** The project behind a module's context; null when the context is not one of these. */
    static ZntProject* projectOf(ProjectContext* context) noexcept;

private:
    ZntProject& project;
};

// What the project layer asks of the module registry: which modules are installed
// in which versions (for "panelVersions.json"). The engine installs it at start-up.
namespace ProjectModuleServices {

/** Makes content requirements check against the module registry. */
void install() noexcept;

} // namespace ProjectModuleServices

} // namespace Znt
