// Construction, loading, closing and destruction of the engine, and its hub handlers.

#include "shell/engine/EngineVst.h"

#include "engine/instrument/parameters/InstrumentParameterResolver.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/project/crypt/Crypt.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "framework/vu/VuMeterProviderInterface.h"
#include "modules/all/ModuleFamilies.h"
#include "modules/sampler/loader/SampleServices.h"
#include "platform/script/Script.h"

#include <algorithm>

namespace Znt {

// The project's requests, as hub events: a script's preset load and script text.
class EngineVst::ProjectRequests : public VstProjectHost
{
public:
    // The engine owns this adapter through projectRequests and hands the project a plain pointer
    // to it, so the reference kept here stays valid for as long as the adapter exists.
    explicit ProjectRequests(EngineVst& engine) : VstProjectHost(engine), engine(engine) {}

    void loadPreset(ZntExpansion* expansion, const std::string& path) override
    {
        // The request goes through the hub rather than straight to the engine; the handler in
        // subscribeToHub turns it into loadPreset with quickSlot false. With the event not
        // enabled, the request is dropped silently.
        PluginEvents* hub = engine.getPluginEvents();
        if (hub != nullptr && hub->loadPresetFrom.enabled)
            hub->loadPresetFrom.fire(expansion, path);
    }

    void evaluateScript(const std::string& text) override
    {
        PluginEvents* hub = engine.getPluginEvents();
        // The event takes a mutable string, which the engine's handler overwrites with the
        // script's result. The copy absorbs that write, so the result is discarded and the
        // caller's text stays untouched.
        std::string copy = text;
        if (hub != nullptr && hub->evaluateScript.enabled)
            hub->evaluateScript.fire(copy);
    }

private:
    EngineVst& engine;
};

namespace {

// The services lower layers leave for the engine to install: sample loading in the
// background and the module check of the content's panel versions. Process-wide.
void installLowerLayerServices()
{
    // Reached from the constructor of each engine that has a named description, so several
    // instances in one process repeat these calls.
    SampleServices::install();
    ProjectModuleServices::install();
}

} // namespace

// The hub is created while the VstPlugin base is built, which is why the pointer is fetched back
// afterwards with getEvents; the cast holds because the object passed in was a PluginEvents.
// Members are initialized after the bases, so projectRequests already finds a complete face.
EngineVst::EngineVst(audioMasterCallback host, Tamber::PluginDescription* description,
                     Tamber::ParametersDescription* parameters)
    : DukglueContextOwner(), Tamber::VstPlugin(host, new PluginEvents(nullptr), description, parameters, nullptr),
      HostProgressNotifier(Tamber::VstPlugin::getEvents()),
      pluginEvents(static_cast<PluginEvents*>(Tamber::VstPlugin::getEvents())),
      projectRequests(std::make_unique<ProjectRequests>(*this))
{
    // Sized once from the description: a host write racing the load never meets a
    // vector being resized.
    values.assign(static_cast<std::size_t>(std::max(parameters != nullptr ? parameters->getNumParameters() : 0, 0)),
                  0.0f);
    // A host reads the defaults it is told of until a state or a preset says otherwise.
    for (std::size_t i = 0; i < values.size(); ++i)
        ZntProject::ParametersDefinition::storeValue(values, i, getParameterDefaultValue(static_cast<int>(i)));
    GlobalCrypt::getInstance();
    // Without a named product the engine keeps its hub and its values but has no handlers or
    // module families. The open method tests the same condition, so such an instance never loads
    // through it.
    if (description == nullptr || description->getName().empty())
        return;
    installLowerLayerServices();
    registerModuleFamilies(*PluginFactory::getInstance());
    subscribeToHub();
}

EngineVst::~EngineVst()
{
    // The handlers capture this, so they go before anything they could reach is taken apart.
    hubSubscriptions.unsubscribeAll();
    displayFunctions.clear();
    vuDisplayFunctions.clear();
    // Scripts must not outlive what they reach.
    destroyContext();
    if (Tamber::InternalPlugin* plugin = getEngine())
    {
        // Detached first, so that getInstrument already answers null while the instrument is being
        // destroyed.
        setEngine(nullptr);
        plugin->destroy();
    }
    resolver.reset();
    // The instrument was given this context, and the context was built on the project, hence the
    // order: instrument, context, project.
    projectContext.reset();
    project.reset();
}

void EngineVst::subscribeToHub()
{
    PluginEvents& hub = *pluginEvents;
    hubSubscriptions.subscribe(hub.quickSlotLoad, [this](const std::string& slot) { loadPreset(slot, nullptr, true); });
    hubSubscriptions.subscribe(hub.padLearned, [this](const std::string& pad) {
        // The method is the script's choice; its absence or its failure is not an error.
        if (duk_context* ctx = getContext())
            Platform::Script::callMethod<void>(ctx, this, "whenPadLearned", pad);
    });
    // The asker receives a borrowed pointer, null before a load; it does not survive the next
    // successful replacement of the project.
    hubSubscriptions.subscribe(hub.queryProject, [this](ZntProject*& out) { out = project.get(); });
    hubSubscriptions.subscribe(hub.loadPresetFrom, [this](ZntExpansion* expansion, const std::string& name) {
        loadPreset(name, expansion, false);
    });
    hubSubscriptions.subscribe(hub.randomize,
                               [this](const std::string& group, float amount) { randomizePreset(group, amount); });
    hubSubscriptions.subscribe(hub.evaluateScript, [this](std::string& text) { evaluateScript(text); });
    hubSubscriptions.subscribe(hub.presetChanged, [this] { whenPresetChanged(); });
}

// Lifecycle ----------------------------------------------------------------------------------------------------------

ZntInstrument* EngineVst::getInstrument() const noexcept
{
    return dynamic_cast<ZntInstrument*>(getEngine());
}

ZntPlugin* EngineVst::getModule(const std::string& name) const
{
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr)
        return nullptr;
    // The cast also gives null for a registered object that is not a ZntPlugin.
    return dynamic_cast<ZntPlugin*>(instrument->getModuleRegistry()->get(name, nullptr));
}

Tamber::VuMeterProvider* EngineVst::findFrontEndModuleVuMeter(const std::string& name)
{
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr || instrument->getModuleRegistry() == nullptr)
        return nullptr;
    auto* source = dynamic_cast<Tamber::VuMeterProviderInterface*>(instrument->getModuleRegistry()->get(name, nullptr));
    return source != nullptr ? source->getVuMeterProvider() : nullptr;
}

std::string EngineVst::getDataFolder()
{
    std::string folder = Tamber::VstPlugin::getDataFolder();
    // An empty folder stays empty; adding the slash to it would name the file system's root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void EngineVst::open()
{
    if (getEngine() != nullptr || getPluginDescription() == nullptr || getPluginDescription()->getName().empty())
        return;
    loadEngine();
}

void EngineVst::loadEngine()
{
    GlobalCrypt::getInstance();
    const auto rate = static_cast<float>(updateSampleRate());
    const int32_t size = updateBlockSize();
    // Both are applied even when unchanged.
    sampleRate = 0.0f;
    setSampleRate(rate);
    blockSize = 0;
    setBlockSize(size);

    // Must come before setEngine, since loadProject does nothing once an engine is set, and before
    // the instrument, which takes the context created there.
    loadProject(getProjectPath());
    setAlertTitle(getPluginDescription()->getName());

    auto* instrument = new Instrument(pluginEvents, projectContext.get(), instrumentName);
    instrument->setEngine(this);
    instrument->setSampleRate(sampleRate * getOversamplingFactor());
    // The oversampling setting is an exponent here: with a value of 2, a block of 512 becomes 512
    // * 4 = 2048 samples.
    instrument->setBlockSize(blockSize * (1 << getOversampling()));
    instrument->start();
    if (!isSuspended())
        instrument->resume();
    // Made before the instrument is published by setEngine: setEngineParameter returns early
    // without a resolver, so a write arriving in between would not reach the modules.
    resolver = std::make_unique<InstrumentParameterResolver>(*instrument);
    setEngine(instrument);

    instrument->makePrimary(true);
    instrument->loadTuningScale();
    if (wantsInitialTemplate())
        instrument->loadInitialTemplate();
}

void EngineVst::loadProject(const std::string& path)
{
    // The instrument and every module keep the project they were built with; it
    // cannot be replaced under them.
    if (getEngine() != nullptr)
        return;
    std::unique_ptr<ZntProject> previous = std::move(project);
    std::unique_ptr<ZntProjectContext> previousContext = std::move(projectContext);
    // The project member has already been moved from, so destroyContext can no longer reach the
    // old project; it has to be told here, while the context still exists.
    if (previous != nullptr)
        previous->forgetScriptContext();
    destroyContext();

    project = std::make_unique<ZntProject>(pluginEvents, projectRequests.get());
    projectContext = std::make_unique<ZntProjectContext>(*project);
    project->loadProject(path);
    // Reset before the scripts run, so a script can switch it off for this project and an earlier
    // project's choice does not carry over.
    scriptBeginEdit = true;
    if (const Tamber::PluginDescription* description = getPluginDescription())
    {
        setInputLevelScaling(description->getInputLevelScaling());
        setOutputLevelScaling(description->getOutputLevelScaling());
    }

    // Needed before initParameters, whose callback writes into the context, and before the
    // scripts. A parameter "gain" at index 3, for example, becomes the global gain with the value
    // 3, which the scripts below can use.
    createContext();
    project->initParameters([this](const std::string& id, int index) {
        // Scripts name parameters by their identifiers.
        if (duk_context* ctx = getContext(); ctx != nullptr && !id.empty())
            Platform::Script::setGlobal(ctx, id.c_str(), index);
    });
    for (const auto& expansion : project->getExpansions())
        if (expansion != nullptr && expansion->getFileSystem() != nullptr)
            runAllScriptsInFolder(*expansion->getFileSystem(), "scripts/", false, 0);

    // A negative count is raised to 0 first, because converting it to size_t would give an
    // enormous size.
    const auto count = static_cast<std::size_t>(std::max(project->getParametersDefinition().getNumParameters(), 0));
    if (count != values.size())
        values.resize(count, 0.0f);
    // The old context refers to the old project, so it is released first.
    previousContext.reset();
    previous.reset();
}

// The instrument is stopped but not deleted; it stays set until the destructor, so a later open
// finds it and loads nothing.
void EngineVst::close()
{
    destroyContext();
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr)
        return;
    if (instrument->isPrimary())
        instrument->makePrimary(false);
    if (instrument->isStarted())
        instrument->stop();
}

// The pointer leads into the current project and must not be kept across loadProject.
ZntProject::ParametersDefinition* EngineVst::definitions() const noexcept
{
    return project != nullptr ? &project->getParametersDefinition() : nullptr;
}

// Hub handlers -------------------------------------------------------------------------------------------------------

void EngineVst::evaluateScript(std::string& text)
{
    // Catching everything keeps a script's exception from travelling through the hub into whoever
    // fired the event.
    try
    {
        text = runScript(text);
    }
    catch (...)
    {
        // The text stays as it was.
    }
}

} // namespace Znt
