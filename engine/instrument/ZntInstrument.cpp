#include "engine/instrument/ZntInstrument.h"

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/project/description/PluginDescription.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "platform/UiThread.h"

#include <algorithm>
#include <utility>

namespace Znt {

namespace {

std::size_t linkPoolSize(ProjectContext* project)
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const std::int64_t size = description != nullptr
                                  ? description->getInteger("modulationLinksPoolSize", ZntInstrument::defaultLinkPoolSize)
                                  : ZntInstrument::defaultLinkPoolSize;
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

} // namespace

ZntInstrument::ZntInstrument(PluginEvents* hub, ProjectContext* projectContext, const std::string& name)
    : Tamber::InternalPlugin(hub, &(PluginsRegistryHolder::registry), name), pluginEvents(hub), project(projectContext),
      busList(new BusList()), linkPool(linkPoolSize(projectContext))
{
    PluginsRegistryHolder::registry.setNameMaker([](const std::string& taken) { return taken + "_"; });
}

ZntInstrument::~ZntInstrument()
{
    delete busList.exchange(nullptr);
    // Buses still listed are their racks' to destroy; a walk cannot be running on an
    // instrument that is being destroyed.
}

void ZntInstrument::start()
{
    Tamber::InternalPlugin::start();
    renderBuffers.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0)));
}

int ZntInstrument::getControlBlockSize()
{
    return project != nullptr ? project->getControlBlockSize() : 128;
}

float ZntInstrument::getInverseControlBlockSize()
{
    return project != nullptr ? project->getInverseControlBlockSize() : 1.0f / 128.0f;
}

std::string ZntInstrument::getPath()
{
    return "@ZntInstrument";
}

std::string ZntInstrument::getPluginName()
{
    return ".ZntInstrument";
}

ZntPlugin* ZntInstrument::addOscillator(const std::string&, const std::string&)
{
    return nullptr;
}

ZntPlugin* ZntInstrument::findModule(const std::string& id, const std::string& name)
{
    Tamber::InternalPlugin* object = PluginsRegistryHolder::registry.get(name, nullptr);
    auto* module = dynamic_cast<ZntPlugin*>(object);
    if (module == nullptr || (!id.empty() && module->getPath() != id))
        return nullptr;
    return module;
}

template <class Edit>
void ZntInstrument::editBusList(Edit&& edit)
{
    if (settingState)
    {
        edit(*busList.load());
        return;
    }
    auto* next = new BusList(*busList.load());
    edit(*next);
    BusList* previous = busList.exchange(next);
    while (busListReaders.load() != 0)
        Platform::cpuPause();
    delete previous;
}

void ZntInstrument::registerModule(ZntPlugin* module)
{
    if (module == nullptr || !module->getPluginInfo().hasFlag(ZntPluginInfo::IsEffectsBus))
        return;
    editBusList([module](BusList& list) { list.push_back(module); });
}

void ZntInstrument::unregisterModule(ZntPlugin* module)
{
    if (project != nullptr)
        project->forgetModule(module);
    editBusList([module](BusList& list) { list.erase(std::remove(list.begin(), list.end(), module), list.end()); });
}

void ZntInstrument::notifyChangedAsync(bool force)
{
    if (pluginEvents == nullptr)
        return;
    if (Tamber::GlobalEventsQueue* queue = pluginEvents->getGlobalEventsQueue())
    {
        queue->postEvent(pluginEvents->instrumentUpdated, this, force);
        return;
    }
    // Before the instance's queues exist only the UI thread itself can be told.
    if (Platform::UiThread::isCurrent())
        pluginEvents->instrumentUpdated.fire(this);
}

ZntPlugin* ZntInstrument::duplicateModule(ZntPlugin*)
{
    // Copies are placed in the instrument's racks, which instruments that hold
    // modules provide; an instrument without racks cannot place one.
    return nullptr;
}

} // namespace Znt
