#pragma once

#include <cstdint>
#include <string>

namespace Tamber {
class Configuration;
class PluginDescription;
} // namespace Tamber

namespace Znt {

class ZntExpansion;

// What the project asks of the engine instance that loads it, and its only way to
// the instance: the description, the configuration and data-folder paths, the pace
// of the VU meters, and the expansions' preset and script requests. Behind a VST
// face, Znt::VstProjectHost answers all but the requests, and the engine shell
// builds on it to turn those into its hub events; tests give a small one with a
// description of their own. Every operation is called on the UI thread.
class ProjectHost
{
public:
    virtual ~ProjectHost() = default;

    /** The instance's plug-in description; null when there is none. */
    virtual Tamber::PluginDescription* getPluginDescription() = 0;

    /** The path of a file of the data folder: the description's data folder + "/" + name. */
    virtual std::string getDataFilePath(const std::string& name);

    /** The "config.json" of the description's data folder; null without a description. */
    virtual Tamber::Configuration* getConfiguration();

    /** The loaded product asks for its VU meters to repaint every milliseconds ("vuMetersFps"). */
    virtual void setVuMetersFireTime(unsigned milliseconds);

    /** A script asked to load a preset of an expansion (the hub's load-preset event). */
    virtual void loadPreset(ZntExpansion* expansion, const std::string& path);

    /** A script asked to evaluate script text (the hub's evaluate-script event). */
    virtual void evaluateScript(const std::string& text);
};

} // namespace Znt
