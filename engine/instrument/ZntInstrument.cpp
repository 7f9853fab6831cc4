/*
 * Runs the instrument as a container: racks hold its layers, effects, modulators, MIDI players and
 * utilities, and one registry finds modules by uid. Life-cycle calls go out from here to the
 * racks, and notifyChangedAsync tells the hub's listeners of changes. Removal goes through the hub
 * as well: removeAndDestroyModule fires moduleRemoved, the primary instrument's subscription
 * answers with removeModule, and only then is the module destroyed. The bus list and the solo
 * pointer have concurrent readers, so a writer normally swaps the pointer and spins until the
 * reader count is 0 before it touches the old object.
 */
#include "engine/instrument/ZntInstrument.h"

#include "engine/instrument/PanelUpdateWarning.h"
#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/base/ModuleDisplay.h"
#include "engine/modules/base/StateComparison.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/description/PluginDescription.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/config/Configuration.h"
#include "framework/json/JsonMembers.h"
#include "framework/display/ValueTexts.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Znt {

namespace {

std::size_t linkPoolSize(ProjectContext* project)
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    const std::int64_t size =
        description != nullptr ? description->getInteger("modulationLinksPoolSize", ZntInstrument::defaultLinkPoolSize)
                               : ZntInstrument::defaultLinkPoolSize;
    // A size of 0 or less gives an empty pool; without the test, -1 would turn into a huge
    // unsigned count.
    return size > 0 ? static_cast<std::size_t>(size) : 0;
}

// The pan law of the instrument: the quarter sine, 1 at the centre.
float panGain(float x) noexcept
{
    // Worked out on the first call only. The sine is about 0.707 at 0.5, so the factor is about
    // 1.414, and a side gains about 3 dB when the pan is fully over to it.
    static const float centre = 1.0f / ModuleDisplay::quarterSine(0.5f);
    return ModuleDisplay::quarterSine(x) * centre;
}

int transposeSemitones(float value) noexcept
{
    // Maps 0..1 to -12..+12 semitones. Adding 0.5 before the cast rounds to the nearest step: 0.5
    // gives int(12.5) - 12 = 0, 0.75 gives int(18.5) - 12 = 6 and 1 gives 12. The shift by 12
    // comes after the cast, so truncation works on positive numbers across the whole range.
    return static_cast<int>(value * 24.0f + 0.5f) - 12;
}

} // namespace

// Layer stack ----------------------------------------------------------------------------------------------

ZntInstrument::LayerStack::LayerStack(ZntInstrument& owner)
    : Tamber::InternalPluginRack<ZntLayer>(owner.pluginEvents), instrument(owner)
{
}

ZntLayer* ZntInstrument::LayerStack::createPlugin(const std::string&, const std::string& name)
{
    // The layer is started and tied to the instrument before the rack gets it. addLayer takes the
    // same steps, but also rebuilds the voices and adds the layer to the rack itself.
    auto* layer = new ZntLayer(&instrument, name);
    layer->start();
    layer->setInstrument(&instrument);
    return layer;
}

void ZntInstrument::LayerStack::entryLeftOut(const std::string& what)
{
    instrument.reportUnusableMember(what);
}

void ZntInstrument::LayerStack::entryTaken(ZntLayer* layer, const picojson::value& state)
{
    layer->reportItsUidGone(state);
}

// Construction -------------------------------------------------------------------------------------------------

ZntInstrument::ZntInstrument(PluginEvents* hub, ProjectContext* projectContext, const std::string& name)
    : Tamber::InternalPlugin(hub, &(PluginsRegistryHolder::registry), name), pluginEvents(hub), project(projectContext),
      busList(new BusList()), layers(*this), effects(this, nullptr), modulators(this, nullptr),
      midiPlayers(this, nullptr), utilities(this, nullptr), linkPool(linkPoolSize(projectContext))
{
    // Answers a taken name with an underscore added, so "A" gives "A_".
    PluginsRegistryHolder::registry.setNameMaker([](const std::string& taken) { return taken + "_"; });
}

ZntInstrument::~ZntInstrument()
{
    // The racks are emptied while the bus list still exists, because unregisterModule dereferences
    // it. Only then is the pointer set to null, and the delete waits for readers that are already
    // inside.
    clear(false);
    BusList* last = busList.exchange(nullptr);
    while (busListReaders.load() != 0)
        Platform::cpuPause();
    delete last;
}

// Life cycle ---------------------------------------------------------------------------------------------------

void ZntInstrument::beforeDestroy()
{
    clear(false);
    Tamber::InternalPlugin::beforeDestroy();
}

void ZntInstrument::readLayerPolicies()
{
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    // Without a project or a description each flag takes the fallback beside its key: solo is
    // exclusive, bypassed and idle layers are not rendered, and the two flags about their
    // modulators stay off.
    auto flag = [description](const char* key, bool fallback) {
        return description != nullptr ? description->getBool(key, fallback) : fallback;
    };
    exclusiveLayerSolo = flag("exclusiveLayerSolo", true);
    dontProcessModsOnBypassedLayers = flag("dontProcessModsOnBypassedLayers", false);
    dontProcessModsOnIdleLayers = flag("dontProcessModsOnIdleLayers", false);
    dontRenderBypassedLayers = flag("dontRenderBypassedLayers", true);
    dontRenderIdleLayers = flag("dontRenderIdleLayers", true);
}

void ZntInstrument::start()
{
    residualLeft = 0.0f;
    residualRight = 0.0f;
    lastOutputLeft = 0.0f;
    lastOutputRight = 0.0f;
    if (ZntProject* loaded = getZntProject())
        currentPresetExpansion = loaded->getMainExpansion();
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    // Without a description the instrument counts as a synth, which leaves the wet parameter
    // unused.
    synth = description != nullptr ? description->isSynth() : true;
    dryWetIsMixLevel = description != nullptr && description->getBool("dryWetIsMixLevel", false);
    copyInputsToOutputsBeforeProcessing =
        description != nullptr && description->getBool("copyInputsToOutputsBeforeProcessing", false);
    readLayerPolicies();

    Tamber::InternalPlugin::start();
    layers.startPlugins();
    effects.startPlugins();
    modulators.startPlugins();
    midiPlayers.startPlugins();
    utilities.startPlugins();

    // Keeps a negative block size from turning into a huge unsigned one.
    const auto blockSize = static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0));
    renderBuffers.setBlockSize(blockSize);
    layerMixBuffer.setBlockSize(blockSize);

    startOutputStageAtItsValues();
}

void ZntInstrument::stop()
{
    // A repeated stop, or one before start, must not reach the racks.
    if (!isStarted())
        return;
    Tamber::InternalPlugin::stop();
    modulators.stopPlugins();
    layers.stopPlugins();
    effects.stopPlugins();
    midiPlayers.stopPlugins();
    utilities.stopPlugins();
}

void ZntInstrument::suspend()
{
    // Notes are released first, while the modules are not yet suspended. The buffers are cleared
    // last, so that no audio from before the suspension stays in them.
    allNotesOff(0);
    layers.suspendPlugins();
    effects.suspendPlugins();
    modulators.suspendPlugins();
    midiPlayers.suspendPlugins();
    utilities.suspendPlugins();
    for (int channel = 0; channel < renderBuffers.getNumChannels(); ++channel)
        renderBuffers.clearChannel(channel);
}

void ZntInstrument::resume()
{
    layers.resumePlugins();
    effects.resumePlugins();
    modulators.resumePlugins();
    midiPlayers.resumePlugins();
    utilities.resumePlugins();
}

void ZntInstrument::setSampleRate(float rate)
{
    if (rate == sampleRate && !std::isnan(rate) && !std::isnan(sampleRate))
        return;
    sampleRate = rate;
    // Goes through the registry rather than the racks, so that modules inside layers are reached
    // too. The instrument has an entry of its own there and skips it.
    for (const auto& [name, object] : PluginsRegistryHolder::registry.entries())
        if (object != this)
            object->setSampleRate(rate);
}

void ZntInstrument::setBlockSize(int frames)
{
    // Without the test against this, the instrument's own entry would call this method again
    // without end.
    for (const auto& [name, object] : PluginsRegistryHolder::registry.entries())
        if (object != this)
            object->setBlockSize(frames);
}

int ZntInstrument::getControlBlockSize()
{
    // The fallback pairs with the 1/128 in getInverseControlBlockSize; the two must change
    // together.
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

// Parameters ---------------------------------------------------------------------------------------------------

std::string ZntInstrument::getParameterName(int index)
{
    switch (index)
    {
    case LevelParameter: return "Level";
    case PanParameter: return "Pan";
    case TransposeParameter: return "Transpose";
    // Indexes 3 to 5 have a name and a default of 0, but parameterChanged does nothing with them
    // beyond the display refresh.
    case 3:
    case 4:
    case 5: return "Unused";
    case WetParameter: return synth ? "Unused" : "Wet";
    default: return {};
    }
}

float ZntInstrument::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case LevelParameter:
    case PanParameter:
    case TransposeParameter: return 0.5f;
    case 3:
    case 4:
    case 5: return 0.0f;
    case WetParameter: return 1.0f;
    default: return Tamber::InternalPlugin::getParameterDefaultValue(index);
    }
}

bool ZntInstrument::isParameterBipolar(int index)
{
    return index == PanParameter || index == TransposeParameter;
}

std::string ZntInstrument::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case LevelParameter:
    {
        // The same product as in parameterChanged, so that the text matches the gain in use. Below
        // 0.001, which is -60 dB, it reads -oo, and this also keeps 0 away from the logarithm.
        // With an output gain of 1 the default of 0.5 shows about -6 dB.
        const float gain = value * (project != nullptr ? project->getInstrumentOutputGain() : 1.0f);
        return gain < 0.001f ? std::string("-oo") : Tamber::formatDecibels(20.0f * std::log10(gain));
    }
    case PanParameter: return Tamber::formatBalance(value);
    case TransposeParameter: return fmt::format("{}", transposeSemitones(value));
    default: return Tamber::InternalPlugin::getParameterDisplay(index, value);
    }
}

void ZntInstrument::parameterChanged(int index, float value)
{
    requestDisplayRefresh();
    switch (index)
    {
    case LevelParameter: levelGain = value * (project != nullptr ? project->getInstrumentOutputGain() : 1.0f); break;
    case PanParameter:
        // The two sides mirror each other: 0.5 gives 1 on both, while 0 gives the left its largest
        // gain and the right none.
        leftPanGain = panGain(1.0f - value);
        rightPanGain = panGain(value);
        break;
    case TransposeParameter: transpose = static_cast<float>(transposeSemitones(value)); break;
    case WetParameter:
        // A synth names this parameter "Unused", so its value is dropped.
        if (!synth)
            dryWet.setTarget(value);
        break;
    default: break;
    }
}

void ZntInstrument::requestDisplayRefresh()
{
    // A parameter may change on another thread, and the refresh is then posted to the UI thread.
    // The lambda captures nothing and gets the instrument through its first argument. Off the UI
    // thread and without a hub, no refresh is requested.
    if (Platform::UiThread::isCurrent())
    {
        startDisplayRefresh();
        return;
    }
    if (events != nullptr)
        events->postToUiThread([](void* self, void*) { static_cast<ZntInstrument*>(self)->startDisplayRefresh(); },
                               this, nullptr);
}

void ZntInstrument::keyPressed(int, int, int) noexcept
{
    // The two counts part on release: heldKeyCount falls again, pressCount does not.
    ++heldKeyCount;
    ++pressCount;
}

void ZntInstrument::keyReleased(int, int, int) noexcept
{
    // A release that follows allKeysReleased, or that had no press, must not take the count below
    // 0.
    if (heldKeyCount > 0)
        --heldKeyCount;
}

void ZntInstrument::allKeysReleased(int) noexcept
{
    heldKeyCount = 0;
}

// Container face -------------------------------------------------------------------------------------------------

ZntPlugin* ZntInstrument::addOscillator(const std::string&, const std::string&)
{
    return nullptr;
}

void ZntInstrument::placeModule(ZntPlugin* module, bool announce)
{
    // Level, layer and instrument are set before the voices are rebuilt, so that the rebuild finds
    // the module in its final place.
    module->setProcessingLevel(1);
    module->setLayer(nullptr);
    module->setInstrument(this);
    // Effects and modulators announce their new voices, so that links to them reconnect.
    module->rebuildVoices(announce, true);
    notifyChangedAsync(false);
}

template <class Rack>
ZntPlugin* ZntInstrument::addToRack(Rack& rack, const std::string& id, const std::string& name, bool announce)
{
    // A null from the rack is passed on to the caller, with nothing placed and no change
    // announced.
    ZntPlugin* module = rack.addPlugin(id, name);
    if (module != nullptr)
        placeModule(module, announce);
    return module;
}

ZntPlugin* ZntInstrument::addEffect(const std::string& id, const std::string& name)
{
    return addToRack(effects, id, name, true);
}

ZntPlugin* ZntInstrument::addModulator(const std::string& id, const std::string& name)
{
    return addToRack(modulators, id, name, true);
}

ZntPlugin* ZntInstrument::addMidiPlayer(const std::string& id, const std::string& name)
{
    return addToRack(midiPlayers, id, name, false);
}

ZntPlugin* ZntInstrument::addUtility(const std::string& id, const std::string& name)
{
    return addToRack(utilities, id, name, false);
}

ZntPlugin* ZntInstrument::findModule(const std::string& id, const std::string& name)
{
    // The name is the registry key. The id only checks the kind of what was found, and an empty id
    // accepts any module. The cast also turns away registry entries that are not ZntPlugin
    // modules.
    Tamber::InternalPlugin* object = PluginsRegistryHolder::registry.get(name, nullptr);
    auto* module = dynamic_cast<ZntPlugin*>(object);
    if (module == nullptr || (!id.empty() && module->getPath() != id))
        return nullptr;
    return module;
}

// Registration -----------------------------------------------------------------------------------------------------

template <class Edit>
void ZntInstrument::editBusList(Edit&& edit)
{
    // While a state is being set the list is edited in place, with no copy and no wait, which
    // requires that nothing iterates it meanwhile.
    if (settingState)
    {
        edit(*busList.load());
        return;
    }
    // Readers see either the old list or the new one, never one half edited. They must raise
    // busListReaders before loading the pointer, or the old list could be deleted under them.
    // Edits must not run side by side: each starts from its own copy, so the later swap would lose
    // the earlier edit.
    auto* next = new BusList(*busList.load());
    edit(*next);
    BusList* previous = busList.exchange(next);
    while (busListReaders.load() != 0)
        Platform::cpuPause();
    delete previous;
}

void ZntInstrument::registerModule(ZntPlugin* module)
{
    // Only effects buses enter the list. unregisterModule makes no such test, since erasing a
    // module that is not listed leaves the contents as they were.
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
    // With a queue the event is posted along with force; the direct fire below ignores force.
    // Without a queue, a call from another thread tells nobody.
    if (Tamber::GlobalEventsQueue* queue = pluginEvents->getGlobalEventsQueue())
    {
        queue->postEvent(pluginEvents->instrumentUpdated, this, force);
        return;
    }
    // Before the instance's queues exist only the UI thread itself can be told.
    if (Platform::UiThread::isCurrent())
        pluginEvents->instrumentUpdated.fire(this);
}

// What a state left out -----------------------------------------------------------------------------------

void ZntInstrument::reportWhatItCouldNotTake(const picojson::value& document)
{
    if (!document.is<picojson::object>())
        return;
    // What the instrument itself would save serves as the list of known members: a key is reported
    // when it is neither written there nor claimed by readsDocumentMember. This has to run after
    // the load, since the racks are compared as they stand now.
    picojson::value written{picojson::object{}};
    writeSettings(written, false);
    const picojson::object& own = written.get<picojson::object>();
    for (const auto& [key, value] : document.get<picojson::object>())
        if (own.count(key) == 0 && !readsDocumentMember(key))
            reportUnusableMember("\"" + key + "\" (a member it does not have)");
    // A rack of another kind was named before the load; each module answers for its entry.
    StateComparison comparison(*this);
    for (const char* rack : {"mods", "midiPlayers", "utilities", "fxs", "layers"})
        if (const picojson::value* given = Tamber::Json::member(document, rack))
            if (const auto found = own.find(rack); found != own.end())
                comparison.compareModuleList(*given, found->second, {});
    // An older state's FX buses became modules among the effects: each module of theirs answers for its entry.
    if (const picojson::value* buses = Tamber::Json::member(document, "fxBuses");
        buses != nullptr && buses->is<picojson::array>())
        for (std::size_t i = 0; i < buses->get<picojson::array>().size(); ++i)
            comparison.compareModulesOf(buses->get<picojson::array>()[i],
                                        "entry " + std::to_string(i + 1) + " of \"fxBuses\"");
}

// Layers and copies ------------------------------------------------------------------------------------------------

ZntLayer* ZntInstrument::addLayer(const std::string& uid)
{
    // The layer gets its voices before it joins the rack, so it is complete when it appears among
    // the others. No change is announced here; duplicateModule does that for its copy.
    auto* layer = new ZntLayer(this, uid);
    layer->start();
    layer->setInstrument(this);
    layer->rebuildVoices(false, false);
    layers.addPlugin(layer, true);
    return layer;
}

ZntPlugin* ZntInstrument::duplicateModule(ZntPlugin* module)
{
    if (module == nullptr)
        return nullptr;
    const std::string id = module->getPluginInfo().id;
    // An oscillator has no place here: addOscillator makes none.
    ZntPlugin* copy = dynamic_cast<ZntLayer*>(module) != nullptr ? addLayer() : addModuleOfKindOf(*module, id);
    if (copy == nullptr)
        return nullptr;

    // The copy already stands in its rack and takes over the source's settings through a saved
    // state. updateUids must come before readState: the registry finds modules by uid, so the copy
    // must not answer to those of the source.
    picojson::value state{picojson::object{}};
    module->getState(state);
    copy->updateUids(state);
    {
        // The inner block ends the suspension as soon as the state is read, before the change is
        // announced.
        const ScopedProcessingSuspension suspended(this);
        copy->readState(state, false);
    }
    if (module->isSealed())
        copy->setSealed(false);
    notifyChangedAsync(true);
    return copy;
}

// Clearing and removal -----------------------------------------------------------------------------------------------

void ZntInstrument::clear(bool notify)
{
    // Processing stays suspended until the racks are empty and the solo state is reset. Voices are
    // stopped in all five racks before the first module goes, because modules can refer to one
    // another across racks, as a modulator does to the targets of its links.
    suspendProcessing();
    modulators.forEach([](ZntModulator* module) { module->stopAllVoices(false); });
    layers.forEach([](ZntLayer* layer) { layer->stopAllVoices(false); });
    effects.forEach([](ZntEffect* module) { module->stopAllVoices(false); });
    midiPlayers.forEach([](ZntMidiPlayer* module) { module->stopAllVoices(false); });
    utilities.forEach([](ZntUtility* module) { module->stopAllVoices(false); });

    utilities.removeAllPlugins(true);
    modulators.removeAllPlugins(true);
    layers.removeAllPlugins(true);
    effects.removeAllPlugins(true);
    midiPlayers.removeAllPlugins(true);

    // A removed layer must not stay behind as the solo layer, or the next setLayerSolo would call
    // setSolo on it.
    exchangeSoloLayer(nullptr);
    soloedCount.store(0, std::memory_order_release);
    resumeProcessing();
    if (notify)
        notifyChangedAsync(false);
}

void ZntInstrument::removeModule(const std::string& uid)
{
    // Takes the module out of the rack that holds it without destroying it; removeAndDestroyModule
    // does that once the event has been fired. A uid that none of these racks holds, such as that
    // of a module inside a layer, changes and announces nothing.
    ZntLayer* layer = nullptr;
    layers.forEach([&](ZntLayer* candidate) {
        if (layer == nullptr && candidate->getUID() == uid)
            layer = candidate;
    });

    if (layer != nullptr)
    {
        if (layers.detachPlugin(uid) != nullptr)
        {
            // The audio thread must not render a layer that is about to go: the solo
            // pointer is cleared, and its readers awaited, before the layer is touched.
            if (soloLayer.load() == layer)
                exchangeSoloLayer(nullptr);
            // With two soloed layers the count goes from 2 to 1; the test for 0 keeps it from
            // going negative.
            if (layer->isSolo() && soloedCount.load() > 0)
                soloedCount.fetch_sub(1, std::memory_order_acq_rel);
        }
        layer->removeAllPlugins(true);
        layer->stopAllVoices(false);
    }
    else
    {
        ZntPlugin* detached = effects.detachPlugin(uid);
        if (detached == nullptr)
            detached = modulators.detachPlugin(uid);
        if (detached == nullptr)
            detached = midiPlayers.detachPlugin(uid);
        if (detached == nullptr)
            detached = utilities.detachPlugin(uid);
        if (detached == nullptr)
            return;
        detached->stopAllVoices(false);
    }
    notifyChangedAsync(false);
}

void ZntInstrument::removeAndDestroyModule(const std::string& uid)
{
    auto* module = dynamic_cast<ZntPlugin*>(PluginsRegistryHolder::registry.get(uid, nullptr));
    if (module == nullptr)
    {
        // A uid the registry does not know is still announced, so that listeners can drop what
        // they keep under it.
        pluginEvents->moduleRemoved.fire(uid);
        return;
    }
    // The module leaves its parent and its layer before the listeners hear of it. It is destroyed
    // last, because a listener may still look it up by uid while the event fires.
    if (ZntPlugin* parent = module->getParentModule())
        parent->removeChildPlugin(module);
    if (auto* layer = dynamic_cast<ZntLayer*>(module->getLayer()))
        layer->removeChildPlugin(module);
    // Among the listeners the instrument itself takes the module out of its racks.
    pluginEvents->moduleRemoved.fire(uid);
    module->destroy();
}

// Solo and zones
// --------------------------------------------------------------------------------------------------------

ZntLayer* ZntInstrument::exchangeSoloLayer(ZntLayer* layer) noexcept
{
    // Once the reader count has been seen at 0, no reader still holds the previous layer, provided
    // each raises soloLayerReaders before loading the pointer. A thread that is itself counted as
    // a reader must not call this, as it would wait for itself forever.
    ZntLayer* previous = soloLayer.exchange(layer);
    while (soloLayerReaders.load() != 0)
        Platform::cpuPause();
    return previous;
}

void ZntInstrument::setLayerSolo(ZntLayer* layer, bool on, float)
{
    if (!exclusiveLayerSolo)
    {
        // Several layers may be soloed here, so they are counted afresh. The given layer is judged
        // by on, not by its own flag, which need not have changed yet: with A soloed and B being
        // switched on, the count is 2.
        std::int32_t count = 0;
        layers.forEach([&](ZntLayer* candidate) {
            if (candidate == layer ? on : candidate->isSolo())
                ++count;
        });
        soloedCount.store(count, std::memory_order_release);
        return;
    }

    ZntLayer* current = soloLayer.load();
    if (on && current != layer)
    {
        // The pointer moves before the old layer is told. Should that layer's setSolo call back in
        // here, it is no longer the current one, and the pointer stays with the new layer.
        ZntLayer* previous = exchangeSoloLayer(layer);
        if (previous != nullptr)
            previous->setSolo(false);
    }
    else if (!on && current == layer)
    {
        exchangeSoloLayer(nullptr);
        layer->setSolo(false);
    }
    soloedCount.store(on ? 1 : 0, std::memory_order_release);
}

void ZntInstrument::chokeExclusiveZone(ZntLayer* layer)
{
    const int zone = layer->getExclusiveZone();
    // The given layer keeps its own voices. Zones are compared by value alone, and no value is
    // treated as special here.
    layers.forEach([&](ZntLayer* other) {
        if (other != layer && other->getExclusiveZone() == zone)
            other->fadeOutAllVoices();
    });
}

// Primary instrument
// ---------------------------------------------------------------------------------------------------

void ZntInstrument::makePrimary(bool makeIt)
{
    if (pluginEvents == nullptr)
        return;
    if (makeIt)
    {
        // Subscribing comes before the event, so a listener that queries the instrument from
        // within it can already be answered by this one.
        subscribeAsPrimary();
        if (pluginEvents->primaryInstrumentChanged.enabled)
            pluginEvents->primaryInstrumentChanged.fire(this);
        primary = true;
        return;
    }
    unsubscribeAll();
    armCloseFade();
    primary = false;
}

void ZntInstrument::subscribeAsPrimary()
{
    // The handlers hold a plain pointer to this instrument, so they must be taken off the hub
    // before it goes; makePrimary(false) does so.
    PluginEvents& hub = *pluginEvents;
    subscribe(hub.queryInstrument, [this](ZntInstrument*& out) { out = this; });
    subscribe(hub.newerPanelVersion, [](const std::string& panel) { PanelUpdateWarning::request(panel); });
    subscribe(hub.setModuleParameter, [this](const std::string& uid, int index, float value) {
        if (auto* module = dynamic_cast<ZntPlugin*>(PluginsRegistryHolder::registry.get(uid, nullptr)))
            module->setParameter(index, value);
    });
    subscribe(hub.linkCreationRequested, [](ZntModulator* modulator, ZntPlugin* target, int parameter, int output) {
        if (modulator != nullptr)
            modulator->addModulationLink(target, parameter, output);
    });
    subscribe(hub.linkRemovalRequested, [](ZntModulator* modulator, int index) {
        if (modulator != nullptr)
            modulator->removeModulationLink(index);
    });
    subscribe(hub.linkRangeChanged, [](ZntModulator* modulator, int index) {
        if (modulator != nullptr)
            modulator->linkParameterChanged(index);
    });
    // These two work as a pair: a request runs removeAndDestroyModule, which fires moduleRemoved,
    // and that comes back as removeModule before the module is destroyed.
    subscribe(hub.removeModuleRequested, [this](const std::string& uid) { removeAndDestroyModule(uid); });
    subscribe(hub.moduleRemoved, [this](const std::string& uid) { removeModule(uid); });
    // A module placed directly on the instrument has a null layer, so nothing is reordered for it.
    subscribe(hub.effectChanged, [](ZntEffect* effect) {
        if (auto* layer = effect != nullptr ? dynamic_cast<ZntLayer*>(effect->getLayer()) : nullptr)
            layer->reorderEffects(true);
    });
    subscribe(hub.modulatorChanged, [](ZntModulator* modulator) {
        if (auto* layer = modulator != nullptr ? dynamic_cast<ZntLayer*>(modulator->getLayer()) : nullptr)
            layer->reorderModulators(true);
    });
    subscribe(hub.quickSlotSave, [this](const std::string& slot) { saveQuickSlot(slot); });
}

void ZntInstrument::saveQuickSlot(const std::string& slot)
{
    Tamber::Configuration* configuration = getConfiguration();
    if (configuration == nullptr)
        return;
    layers.forEach([](ZntLayer* layer) { layer->notifyValue(2); });
    // Each slot takes two keys: slot "A" keeps the program name under "A" and the state under
    // "A.state". Without a description the state is not compressed.
    configuration->setString(slot, getProgramName());
    const Tamber::PluginDescription* description = project != nullptr ? project->getPluginDescription() : nullptr;
    configuration->setString(slot + ".state", getStateString(description != nullptr && description->useCompression()));
}

void ZntInstrument::armCloseFade()
{
    // The factors 1000 and 0.001 cancel out, which leaves one second of frames: 48000 at 48 kHz,
    // with a step of -1/48000 from 1 down to 0. The reciprocal is worked out again only when the
    // length changes.
    const auto frames = static_cast<std::int32_t>(getSampleRate() * 1000.0f * 0.001f);
    if (frames != closeFadeLength)
    {
        closeFadeLength = frames;
        closeFadeReciprocal = frames != 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
    }
    closeFadeValue = 1.0f;
    closeFadeFramesLeft = frames;
    closeFadeTarget = 0.0f;
    closeFadeStep = -closeFadeReciprocal;
    // With no frames to fade over, the value goes straight to its target of 0 and the step is 0.
    if (frames == 0)
    {
        closeFadeValue = 0.0f;
        closeFadeStep = 0.0f;
    }
}

} // namespace Znt
