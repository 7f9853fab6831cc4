#pragma once

#include "engine/project/loading/ProjectHost.h"

namespace Tamber {
class VstPlugin;
}

namespace Znt {

// The project host of an engine instance behind a VST face: the project reads the
// description, the configuration and data-folder paths of the face, and its VU pace
// goes to the process-wide VU meters updater. The engine shell derives from it to
// turn the expansions' preset and script requests into its hub events. UI thread.
class VstProjectHost : public ProjectHost
{
public:
    /** Answers for plugin, which must outlive this host. */
    explicit VstProjectHost(Tamber::VstPlugin& plugin) : face(plugin) {}

    Tamber::PluginDescription* getPluginDescription() override;
    std::string getDataFilePath(const std::string& name) override;
    Tamber::Configuration* getConfiguration() override;
    void setVuMetersFireTime(unsigned milliseconds) override;

private:
    Tamber::VstPlugin& face;
};

} // namespace Znt
