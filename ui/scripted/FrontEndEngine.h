#pragma once

#include "framework/timer/MainTimer.h"
#include "ui/settings/DeviceSettingsEngine.h"
#include "ui/scripted/CustomPluginUIHost.h"

#include <cstdint>
#include <string>

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {
class VuMeterProvider;
class ISampleDataProviderInterface;
} // namespace Tamber

namespace Znt {

class FileSystem;
class PluginEvents;
class ZntProject;

// What the engine's front-end root, its listener and its editors need of the engine:
// its project, script context and script runner, hub, main timer, parameter values
// and the host's can-do answers, and (for a standalone host of the platform) what the
// device settings panel asks of it. The engine implements it; the scripted editor
// knows the engine only through it, so the editor's library sits below the engine
// shell.
//
// Threads: the UI thread only.
class FrontEndEngine : public Tamber::CustomPluginUIHost, public DeviceSettingsEngine
{
public:
    /** The loaded project; null before the engine loads. */
    virtual ZntProject* getFrontEndProject() = 0;
    /** The engine's script context; null when there is none. */
    virtual duk_context* getFrontEndContext() = 0;
    /** Runs a global script text; a failure shows one "Script Error" alert. */
    virtual void runFrontEndScript(const std::string& text) = 0;
    /** Runs every ".js" file under folder of a file system (errors reported per file). */
    virtual void runFrontEndScripts(const FileSystem& fileSystem, const std::string& folder) = 0;
    /** The engine's event hub (parameter display and preset events). */
    virtual PluginEvents* getFrontEndEvents() = 0;
    /** The timer items schedule their calls on. */
    virtual Tamber::MainTimer& getFrontEndTimer() = 0;
    /** A user change of a parameter: stored, applied and, when automatable, told to the host. */
    virtual void setFrontEndParameter(int32_t index, float value) = 0;
    /** The parameter's default for resets. */
    virtual float getFrontEndParameterDefault(int32_t index) = 0;
    /** Starts the host's edit gesture of a parameter for the editor (the scripts heard of it already). */
    virtual void beginFrontEndGesture(int32_t index) = 0;
    /** Ends it. */
    virtual void endFrontEndGesture(int32_t index) = 0;
    /** The host's answer to a can-do text, non-zero for yes. */
    virtual intptr_t askHostCanDo(const std::string& text) = 0;
    /** The plug-in's level meter of its inputs (input true) or of its outputs; always there. */
    virtual Tamber::VuMeterProvider* getFrontEndVuMeter(bool input) = 0;
    /** The level meter of the engine module name, when it measures levels; null otherwise. */
    virtual Tamber::VuMeterProvider* findFrontEndModuleVuMeter(const std::string& name) = 0;
    /** The curves of the module of that name; null when no module bears it or it offers none. */
    virtual Tamber::ISampleDataProviderInterface* findModuleCurveSource(const std::string& name)
    {
        (void)name;
        return nullptr;
    }
    /** The curves of the engine's instrument; null when it offers none (or there is none yet). */
    virtual Tamber::ISampleDataProviderInterface* getInstrumentCurveSource() { return nullptr; }
};

} // namespace Znt
