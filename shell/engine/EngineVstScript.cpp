// The engine's script context: the owner's globals, the engine's classes and the
// global "plugin", the engine's own script face, and what its members need of the
// engine (module search, script file systems, code run in every instance).

#include "shell/engine/EngineVst.h"

#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/script/ModuleScriptApi.h"
#include "engine/project/filesystem/FileSystem.h"
#include "shell/script/PluginScriptApi.h"
#include "framework/display/ISampleDataProviderInterface.h"
#include "ui/items/CustomItemScriptApi.h"
#include "ui/items/ZntItemScriptApi.h"
#include "framework/singletons/VstInstancesTracker.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Znt {

namespace fs = std::filesystem;

namespace {

// True when path is root or lies below it (both absolute and without symbolic links).
bool liesWithin(const fs::path& path, const fs::path& root)
{
    auto inner = path.begin();
    for (auto outer = root.begin(); outer != root.end(); ++outer, ++inner)
    {
        // A trailing separator leaves an empty last element on the root.
        if (outer->empty() && std::next(outer) == root.end())
            return true;
        if (inner == path.end() || *inner != *outer)
            return false;
    }
    return true;
}

// The path with every symbolic link of its existing part resolved; empty when that fails.
fs::path resolved(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(path, error);
    return error ? fs::path() : result;
}

// Two engines run the same product when their descriptions name the same one.
bool sameProduct(const Tamber::PluginDescription* a, const Tamber::PluginDescription* b)
{
    return a != nullptr && b != nullptr && a->getName() == b->getName() && a->getVstId() == b->getVstId();
}

// An engine's own evaluation of code through its hub; the text stays the code when
// nothing answers.
std::string evaluateThrough(EngineVst& engine, const std::string& code)
{
    std::string text = code;
    if (PluginEvents* hub = engine.getPluginEvents(); hub != nullptr && hub->evaluateScript.enabled)
        hub->evaluateScript.fire(text);
    return text;
}

} // namespace

void EngineVst::createContext()
{
    DukglueContextOwner::createContext();
    if (getContext() != nullptr)
        registerScriptApi();
    // Every new context starts without parameter notifications.
    wantParametersNotifications = false;
}

void EngineVst::destroyContext()
{
    if (project != nullptr)
        project->forgetScriptContext();
    DukglueContextOwner::destroyContext();
    // Only the scripts of the old context could reach these.
    scriptFileSystems.clear();
}

void EngineVst::registerScriptApi()
{
    using namespace Platform::Script;
    duk_context* ctx = getContext();
    setBaseClass<DukglueContextOwner, EngineVst>(ctx);
    if (project != nullptr)
        project->registerScriptApi(ctx);
    ZntInstrument::registerScriptClass(ctx);
    ModuleScriptApi::registerScriptClass(ctx);
    PluginScriptApi::registerFileSystemClass(ctx);
    ZntModulator::registerScriptClass(ctx);
    ZntLayer::registerScriptClass(ctx);
    PluginScriptApi::registerPluginMembers(ctx);
    setGlobal(ctx, "plugin", this);
    setBaseClass<ZntPlugin, ZntEffect>(ctx);
    setBaseClass<ZntPlugin, ZntModulator>(ctx);
    setBaseClass<ZntPlugin, ZntOsc>(ctx);
    setBaseClass<ZntPlugin, ZntMidiPlayer>(ctx);
    PluginFactory::getInstance()->registerScriptClasses(ctx);
    // The editor's classes come after the engine's own globals.
    Tamber::registerCustomItemScriptClasses(ctx);
    registerZntItemScriptClasses(ctx);
}

intptr_t EngineVst::askHostCanDo(const std::string& text)
{
    std::string request = text;
    return canHostDo(request.data());
}

intptr_t EngineVst::askHostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg)
{
    return hostVendorSpecific(lArg1, lArg2, ptrArg, floatArg);
}

void EngineVst::applyHostTempo(float tempo)
{
    setHostTempo(tempo);
}

Tamber::ISampleDataProviderInterface* EngineVst::findModuleCurveSource(const std::string& name)
{
    return dynamic_cast<Tamber::ISampleDataProviderInterface*>(getModule(name));
}

Tamber::ISampleDataProviderInterface* EngineVst::getInstrumentCurveSource()
{
    return dynamic_cast<Tamber::ISampleDataProviderInterface*>(getInstrument());
}

std::vector<std::string> EngineVst::findModules(const std::string& pattern) const
{
    std::vector<std::string> names;
    ZntInstrument* instrument = getInstrument();
    if (instrument == nullptr || pattern.empty() || instrument->getRegistry() == nullptr)
        return names;
    const bool bySuffix = pattern.front() == '*';
    const std::string suffix = bySuffix ? pattern.substr(1) : pattern;
    // The registry is ordered by name.
    for (const auto& entry : instrument->getRegistry()->entries())
    {
        const std::string& name = entry.first;
        if (bySuffix
                ? (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                : name == pattern)
            names.push_back(name);
    }
    return names;
}

FileSystem* EngineVst::createFilesystem(const std::string& path)
{
    if (path.empty())
        throw std::invalid_argument("createFilesystem: the path is empty");
    const fs::path given(path);
    for (const fs::path& part : given)
        if (part == "..")
            throw std::invalid_argument("createFilesystem: '" + path + "' may not contain '..'");

    std::vector<fs::path> roots;
    for (const std::string& folder :
         {getDataFolder(), project != nullptr ? project->getUserFolderPath() : std::string()})
        if (!folder.empty())
            if (fs::path root = resolved(folder); !root.empty())
                roots.push_back(root);
    if (roots.empty())
        throw std::invalid_argument("createFilesystem: there is no data folder");

    // A relative path names a place in the data folder.
    const fs::path target = resolved(given.is_absolute() ? given : roots.front() / given);
    const bool reachable = !target.empty() && std::any_of(roots.begin(), roots.end(), [&target](const fs::path& root) {
        return liesWithin(target, root);
    });
    if (!reachable)
        throw std::invalid_argument("createFilesystem: '" + path +
                                    "' lies outside the data folder and the user-content folder");

    std::error_code error;
    if (!fs::is_regular_file(target, error) && !fs::is_directory(target, error))
    {
        fs::create_directory(target, error);
        if (error)
            throw std::runtime_error("createFilesystem: cannot create the folder '" + path + "'");
    }
    std::unique_ptr<FileSystem> files = FileSystem::open(target.string(), true);
    if (files == nullptr)
        throw std::runtime_error("createFilesystem: cannot open '" + path + "'");
    scriptFileSystems.push_back(std::move(files));
    return scriptFileSystems.back().get();
}

void EngineVst::destroyFilesystem(FileSystem* files)
{
    const auto made = std::find_if(scriptFileSystems.begin(), scriptFileSystems.end(),
                                   [files](const std::unique_ptr<FileSystem>& kept) { return kept.get() == files; });
    // A file system of the project or an expansion belongs to its owner.
    if (files == nullptr || made == scriptFileSystems.end())
        return;
    if (duk_context* ctx = getContext())
        Platform::Script::invalidate(ctx, files);
    scriptFileSystems.erase(made);
}

std::vector<std::string> EngineVst::runOnAllInstances(const std::string& code, int mode)
{
    std::vector<std::string> results;
    if (mode == 1)
        results.push_back(evaluateThrough(*this, code));
    if (auto* tracker = Tamber::VstInstancesTracker::getInstanceIfExists())
    {
        // Copied first: code run in another engine may open or close engines.
        std::vector<Tamber::VstPlugin*> instances;
        for (const auto& entry : tracker->entries())
            instances.push_back(entry.second);
        for (Tamber::VstPlugin* instance : instances)
        {
            auto* other = dynamic_cast<EngineVst*>(instance);
            if (other == nullptr || other == this || other->isDestroying() ||
                !sameProduct(other->getPluginDescription(), getPluginDescription()))
                continue;
            results.push_back(evaluateThrough(*other, code));
        }
    }
    if (mode == 2)
        results.push_back(evaluateThrough(*this, code));
    return results;
}

} // namespace Znt
