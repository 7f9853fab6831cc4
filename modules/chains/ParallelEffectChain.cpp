/*
 * Hosts effects and modulators inside one effect and passes life cycle calls, control ticks, MIDI,
 * levels and state on to them. allModulators owns the modulators, while voiceModulators and
 * globalModulators list the same objects again, split by processing level. Children come in
 * through addEffect(), addModulator() or loadChildren(), receive their context from adopt() and
 * leave through onModuleRemoved(), which is driven by the event hub. Adding or removing a child
 * rebuilds the voices from the topmost ancestor down, because every chain voice reserves room for
 * its child voices.
 */
#include "modules/chains/ParallelEffectChain.h"
#include "framework/json/JsonMembers.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/voices/VoiceManager.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <cmath>

namespace Znt {

using Tamber::Json::member;

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ParallelEffectChain::ParallelEffectChainSettings>&
ParallelEffectChain::ParallelEffectChainSettings::fields()
{
    using S = ParallelEffectChainSettings;
    // Built on the first call and shared by all chains; each entry ties a key to a member and its
    // default.
    static const SettingsFields<S> table{
        field("presetsFolder", &S::presetsFolder, ""),
        field("preserveDryWetStatus", &S::preserveDryWetStatus, false),
        field("silentMutesOutput", &S::silentMutesOutput, false),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 0.0f),
    };
    return table;
}

// Module -----------------------------------------------------------------------------------------------------------

ParallelEffectChain::ParallelEffectChain(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), effects(instrument, this), voiceModulators(instrument, this),
      globalModulators(instrument, this), allModulators(instrument, this)
{
    setSettings(std::make_unique<ParallelEffectChainSettings>());
    // Each modulator is also listed in an alias rack, and controlBlockTick() walks those, so the
    // owning rack is marked to be skipped; ticking it too would advance a modulator twice per
    // block.
    allModulators.skipControlTick = true;
}

// Copies the pointers, empties the list and announces the change before it destroys anything, so
// the rack never lists a module that is already gone. With destroyModules false only the list is
// emptied, which is what the alias racks need because they own nothing.
template <class T>
void ParallelEffectChain::emptyRack(Tamber::InternalPluginRack<T>& rack, bool destroyModules)
{
    std::vector<T*> previous;
    rack.forEach([&previous](T* module) { previous.push_back(module); });
    rack.modifyPlugins([](typename Tamber::InternalPluginRack<T>::List& list) { list.clear(); });
    rack.pluginsChanged();
    if (destroyModules)
        for (T* module : previous)
            module->destroy();
}

ParallelEffectChain::~ParallelEffectChain()
{
    // The chain's voices hold voices of the children: they go first.
    delete exchangeVoiceManager(nullptr);
    // The two alias racks are emptied before allModulators destroys the modulators, so neither is
    // left holding pointers to destroyed objects.
    emptyRack(effects, true);
    emptyRack(globalModulators, false);
    emptyRack(voiceModulators, false);
    emptyRack(allModulators, true);
}

std::string ParallelEffectChain::getParameterName(int index)
{
    switch (index)
    {
    case Mode: return "Mode";
    case Feedback1: return "Feedback1";
    case Feedback1Mix: return "Feedback1 Mix";
    case Feedback2: return "Feedback2";
    case Feedback2Mix: return "Feedback2 Mix";
    case FxMix: return "FX Mix";
    case SilentOut: return "Silent Out";
    default: return ZntEffect::getParameterName(index);
    }
}

float ParallelEffectChain::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Mode:
    case Feedback1:
    case Feedback1Mix:
    case Feedback2:
    case SilentOut: return 0.0f;
    case Feedback2Mix: return 1.0f;
    case FxMix: return 0.5f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

bool ParallelEffectChain::isParameterBipolar(int index)
{
    // A range test on the enum: it holds only while the feedback parameters and FxMix stay
    // contiguous, with Feedback1 first and FxMix last.
    return index >= Feedback1 && index <= FxMix;
}

std::string ParallelEffectChain::getParameterDisplay(int index, float value)
{
    if (index == Mode)
    {
        static const char* const names[] = {"Parallel", "Feedback (//)", "Feedback (==)", "Serial"};
        // Rounds the 0..1 value to the nearest of four positions: 0.5 gives 1.5 + 0.5 = 2,
        // "Feedback (==)". A value such as 1.2 gives 4 and yields an empty string instead of
        // reading past the table.
        const int routing = static_cast<int>(value * 3.0f + 0.5f);
        return routing >= 0 && routing <= 3 ? names[routing] : std::string();
    }
    return ZntEffect::getParameterDisplay(index, value);
}

void ParallelEffectChain::beforeDestroy()
{
    effects.forEach([](ZntEffect* module) { module->beforeDestroy(); });
    voiceModulators.forEach([](ZntModulator* module) { module->beforeDestroy(); });
    globalModulators.forEach([](ZntModulator* module) { module->beforeDestroy(); });
    ZntEffect::beforeDestroy();
}

void ParallelEffectChain::start()
{
    // The clamp keeps a negative block size from turning into a huge unsigned length.
    blockBuffers.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 0)));
    effects.forEach([](ZntEffect* module) { module->start(); });
    voiceModulators.forEach([](ZntModulator* module) { module->start(); });
    globalModulators.forEach([](ZntModulator* module) { module->start(); });
    ZntEffect::start();
    // Without a hub the chain still starts, but it hears of no removals or level changes.
    if (ModuleEvents* hub = getModuleEvents())
    {
        subscribe(hub->moduleRemoved, [this](const std::string& uid) { onModuleRemoved(uid); });
        subscribe(hub->modulatorProcessingLevelChanged,
                  [this](ZntModulator* modulator) { onModulatorLevelChanged(modulator); });
    }
}

// Runs in the reverse order of start(): the chain's own part first, then the modulators, then the
// effects.
void ParallelEffectChain::stop()
{
    ZntEffect::stop();
    allModulators.forEach([](ZntModulator* module) { module->stop(); });
    effects.forEach([](ZntEffect* module) { module->stop(); });
}

void ParallelEffectChain::suspend()
{
    ZntEffect::suspend();
    allModulators.forEach([](ZntModulator* module) { module->suspend(); });
    effects.forEach([](ZntEffect* module) { module->suspend(); });
}

void ParallelEffectChain::resume()
{
    ZntEffect::resume();
    allModulators.forEach([](ZntModulator* module) { module->resume(); });
    effects.forEach([](ZntEffect* module) { module->resume(); });
}

void ParallelEffectChain::resetAllVoices() noexcept
{
    ZntEffect::resetAllVoices();
    allModulators.forEach([](ZntModulator* module) { module->resetAllVoices(); });
    effects.forEach([](ZntEffect* module) { module->resetAllVoices(); });
}

void ParallelEffectChain::controlBlockTick()
{
    auto tick = [](auto& rack) {
        if (!rack.skipControlTick)
            rack.forEach([](ZntPlugin* module) { module->controlBlockTick(); });
    };
    // Modulators tick ahead of the effects, and the chain's own tick comes last.
    tick(voiceModulators);
    tick(globalModulators);
    tick(effects);
    ZntEffect::controlBlockTick();
}

void ParallelEffectChain::stopAllVoices(bool deferred)
{
    ZntEffect::stopAllVoices(deferred);
    allModulators.forEach([deferred](ZntModulator* module) { module->stopAllVoices(deferred); });
    effects.forEach([deferred](ZntEffect* module) { module->stopAllVoices(deferred); });
}

void ParallelEffectChain::setLayer(LayerContext* owner)
{
    ZntEffect::setLayer(owner);
    allModulators.forEach([owner](ZntModulator* module) { module->setLayer(owner); });
    effects.forEach([owner](ZntEffect* module) { module->setLayer(owner); });
}

void ParallelEffectChain::setInstrument(InstrumentContext* owner)
{
    allModulators.forEach([owner](ZntModulator* module) { module->setInstrument(owner); });
    effects.forEach([owner](ZntEffect* module) { module->setInstrument(owner); });
    ZntEffect::setInstrument(owner);
}

// A global chain (level not 0) forces its modulators to level 1, since it has no per-note voices
// for them to follow. At level 0 each modulator is handed its own current level again, so a global
// modulator stays global inside a per-voice chain. Effects simply take the chain's level.
void ParallelEffectChain::setProcessingLevel(std::uint8_t level)
{
    effects.forEach([level](ZntEffect* module) { module->setProcessingLevel(level); });
    allModulators.forEach([level](ZntModulator* module) {
        module->setProcessingLevel(level != 0 ? std::uint8_t{1} : module->getProcessingLevel());
    });
    ZntEffect::setProcessingLevel(level);
}

void ParallelEffectChain::rebuildVoices(bool notify, bool restart)
{
    // The base class and the children are rebuilt with restart false, so that nothing starts until
    // the whole subtree is rebuilt and room is reserved. Only then does the outermost call start
    // the global voices, and startGlobalVoice() reaches the children itself.
    ZntEffect::rebuildVoices(notify, false);
    effects.forEach([notify](ZntEffect* module) { module->rebuildVoices(notify, false); });
    allModulators.forEach([notify](ZntModulator* module) { module->rebuildVoices(notify, false); });
    // Room for one child voice per module in every voice, busy or idle, so that
    // starting children never allocates; done while none of them plays yet.
    const std::size_t effectCount = effects.size();
    // Only per-voice modulators are counted; global ones are started by startGlobalVoice() and not
    // once per chain voice.
    const std::size_t modulatorCount = voiceModulators.size();
    forEachVoice(
        [=](ZntVoice& voice) { static_cast<Voice&>(voice).reserveChildVoices(0, effectCount, modulatorCount); });
    if (restart)
        startGlobalVoice();
}

void ParallelEffectChain::startGlobalVoice()
{
    globalModulators.forEach([](ZntModulator* module) { module->startGlobalVoice(); });
    // Effects at level 0 are passed over here, as they have no global voice to start.
    effects.forEach([](ZntEffect* module) {
        if (module->getProcessingLevel() != 0)
            module->startGlobalVoice();
    });
    ZntEffect::startGlobalVoice();
}

bool ParallelEffectChain::clearOnTransportStart()
{
    bool any = false;
    // The call stands left of the || on purpose: with any first, short-circuiting would skip the
    // remaining effects as soon as one had returned true.
    effects.forEach([&any](ZntEffect* module) { any = module->clearOnTransportStart() || any; });
    return any;
}

bool ParallelEffectChain::clearOnTransportStop()
{
    bool any = false;
    effects.forEach([&any](ZntEffect* module) { any = module->clearOnTransportStop() || any; });
    return any;
}

void ParallelEffectChain::setSealed(bool state)
{
    ZntEffect::setSealed(state);
    effects.forEach([state](ZntEffect* module) { module->setSealed(state); });
    voiceModulators.forEach([state](ZntModulator* module) { module->setSealed(state); });
    globalModulators.forEach([state](ZntModulator* module) { module->setSealed(state); });
}

void ParallelEffectChain::cachePresetParameters(int pass)
{
    // One effect with the flag is enough to raise it for the whole chain. The flags are only ever
    // raised here, so a pass over effects without them leaves earlier values standing.
    effects.forEach([this](ZntEffect* module) {
        const ZntPluginInfo& info = module->getPluginInfo();
        receivesLayerMidi = receivesLayerMidi || info.hasFlag(ZntPluginInfo::ReceivesMidi);
        followsTransport = followsTransport || info.hasFlag(ZntPluginInfo::WantsTransport);
    });
    effects.forEach([pass](ZntEffect* module) { module->cachePresetParameters(pass); });
    voiceModulators.forEach([pass](ZntModulator* module) { module->cachePresetParameters(pass); });
    globalModulators.forEach([pass](ZntModulator* module) { module->cachePresetParameters(pass); });
    ZntEffect::cachePresetParameters(pass);
}

void ParallelEffectChain::processMidiMessage(const std::uint8_t* message)
{
    // Walks the owning rack, so per-voice and global modulators are both reached, each once.
    allModulators.forEach([message](ZntModulator* module) {
        if (module->receivesMidi())
            module->processMidiMessage(message);
    });
    effects.forEach([message](ZntEffect* module) {
        if (module->receivesMidi())
            module->processMidiMessage(message);
    });
    ZntEffect::processMidiMessage(message);
}

// Children ---------------------------------------------------------------------------------------------------------

void ParallelEffectChain::adopt(ZntPlugin* child)
{
    // This overwrites the level the child was made with; addModulator() saves that level
    // beforehand for this reason.
    child->setProcessingLevel(processingLevel);
    child->setParentModule(this);
    child->setLayer(layer);
    child->setInstrument(instrument);
}

// Chains can be nested, and the voices of an outer chain hold those of the inner one, so a rebuild
// has to begin at the outermost module. Without a parent the chain itself is returned.
ZntPlugin* ParallelEffectChain::topMostAncestor()
{
    ZntPlugin* top = this;
    while (top->getParentModule() != nullptr)
        top = top->getParentModule();
    return top;
}

ZntPlugin* ParallelEffectChain::addEffect(const std::string& id, const std::string& name)
{
    ZntEffect* effect = effects.addPlugin(id, name);
    // An id the rack can't create leaves the chain untouched, with no voices stopped.
    if (effect == nullptr)
        return nullptr;
    adopt(effect);
    // Voices are stopped before the rebuild because the reserve in rebuildVoices() counts on no
    // child voice playing.
    stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
    return effect;
}

ZntPlugin* ParallelEffectChain::addModulator(const std::string& id, const std::string& name)
{
    ZntModulator* modulator = allModulators.addPlugin(id, name);
    if (modulator == nullptr)
        return nullptr;
    // The modulator already belongs to allModulators; this adds the alias that matches its level.
    if (modulator->getProcessingLevel() != 0)
        globalModulators.addPlugin(modulator, true);
    else
        voiceModulators.addPlugin(modulator, true);
    // Taken before adopt(), which writes the chain's level into the modulator. In a chain at level
    // 0, a modulator made with level 1 drops to 0 in adopt() and is then set back to 1.
    const std::uint8_t level = modulator->getProcessingLevel();
    adopt(modulator);
    // A modulator keeps the level it was made with unless the chain runs globally.
    modulator->setProcessingLevel(processingLevel != 0 ? std::uint8_t{1} : level);
    stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
    return modulator;
}

// Makes a new module of the same type and loads the child's saved state into it. A null child, or
// one that is neither modulator nor effect, gives null.
ZntPlugin* ParallelEffectChain::duplicateChildModule(ZntPlugin* child)
{
    if (child == nullptr)
        return nullptr;
    picojson::value state{picojson::object{}};
    child->getState(state);
    const std::string key = child->getPluginInfo().id;
    ZntPlugin* copy = nullptr;
    if (dynamic_cast<ZntModulator*>(child) != nullptr)
        copy = addModulator(key, "");
    else if (dynamic_cast<ZntEffect*>(child) != nullptr)
        copy = addEffect(key, "");
    if (copy == nullptr)
        return nullptr;
    // The uids in the state are renewed before it is applied; otherwise the copy would share the
    // child's uid, by which modules are found and detached.
    copy->updateUids(state);
    copy->setState(state);
    return copy;
}

// Effects are searched before modulators, and the first match wins when names repeat. forEach()
// runs on to the end, so the null test on found is what keeps a later match from replacing it.
ZntPlugin* ParallelEffectChain::getModuleByName(const std::string& name)
{
    ZntPlugin* found = nullptr;
    effects.forEach([&](ZntEffect* module) {
        if (found == nullptr && module->getInstanceName() == name)
            found = module;
    });
    if (found == nullptr)
        allModulators.forEach([&](ZntModulator* module) {
            if (found == nullptr && module->getInstanceName() == name)
                found = module;
        });
    return found;
}

void ParallelEffectChain::requestChildrenRemoval()
{
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    // The uids are gathered first because a handler may come back through onModuleRemoved() and
    // detach modules, which would change a rack in the middle of its own walk.
    std::vector<std::string> uids;
    effects.forEach([&uids](ZntEffect* module) { uids.push_back(module->getUID()); });
    allModulators.forEach([&uids](ZntModulator* module) { uids.push_back(module->getUID()); });
    for (const std::string& uid : uids)
        hub->removeModuleRequested.fire(uid);
}

void ParallelEffectChain::onModuleRemoved(const std::string& uid)
{
    // When the chain itself is the module removed, it asks for the removal of its children and
    // leaves its racks to the events that follow.
    if (uid == getUID())
    {
        requestChildrenRemoval();
        return;
    }
    // The event also reaches chains that don't hold the module. A uid unknown to both owning racks
    // ends in the null return below, without a rebuild.
    ZntPlugin* detached = effects.detachPlugin(uid);
    if (detached == nullptr)
    {
        detached = allModulators.detachPlugin(uid);
        if (detached != nullptr)
        {
            // The alias racks must let go too, or they would go on ticking a modulator the chain
            // no longer owns. Only one lists it, so both are simply tried.
            globalModulators.detachPlugin(uid);
            voiceModulators.detachPlugin(uid);
        }
    }
    if (detached == nullptr)
        return;
    detached->stopAllVoices(false);
    topMostAncestor()->rebuildVoices(true, true);
}

// Moves a modulator between the alias racks after its level has changed; ownership in
// allModulators is not touched. Going from level 0 to 1, it is taken out of voiceModulators and
// put into globalModulators.
void ParallelEffectChain::onModulatorLevelChanged(ZntModulator* modulator)
{
    if (modulator == nullptr)
        return;
    const bool global = modulator->getProcessingLevel() != 0;
    ModulatorsStack& giving = global ? voiceModulators : globalModulators;
    ModulatorsStack& receiving = global ? globalModulators : voiceModulators;
    ZntModulator* moved = giving.detachPlugin(modulator->getUID());
    // Null means the modulator belongs to another chain or is already filed correctly, so a
    // repeated event does nothing.
    if (moved == nullptr)
        return;
    moved->closeEditorView();
    receiving.addPlugin(moved, true);
}

void ParallelEffectChain::fileModulators()
{
    // The split is collected first, so that each alias list is then replaced in a single step,
    // dropping whatever it held before.
    std::vector<ZntModulator*> perVoice;
    std::vector<ZntModulator*> global;
    allModulators.forEach([&](ZntModulator* module) {
        adopt(module);
        (module->getProcessingLevel() != 0 ? global : perVoice).push_back(module);
    });
    // Both lists only alias modules that allModulators owns: nothing is destroyed here.
    voiceModulators.modifyPlugins(
        [&perVoice](ModulatorsStack::List& list) { list.assign(perVoice.begin(), perVoice.end()); });
    voiceModulators.pluginsChanged();
    globalModulators.modifyPlugins(
        [&global](ModulatorsStack::List& list) { list.assign(global.begin(), global.end()); });
    globalModulators.pluginsChanged();
}

// State
// ----------------------------------------------------------------------------------------------------------------

void ParallelEffectChain::writeState(picojson::value& out, bool omitSelf)
{
    ZntEffect::writeState(out, omitSelf);
    if (!out.is<picojson::object>())
        return;
    auto& object = out.get<picojson::object>();
    picojson::value fxs;
    effects.getState(fxs);
    object["fxs"] = std::move(fxs);
    picojson::value mods;
    // Saved from the owning rack as one list; the split by level is not stored but worked out
    // again by fileModulators() on loading.
    allModulators.getState(mods);
    object["mods"] = std::move(mods);
}

// A full state is applied as it stands, uids included. Otherwise the value is treated as a preset:
// its uids are rewritten, the dry/wet value can be kept, and the whole module tree is restarted.
bool ParallelEffectChain::readState(picojson::value& in, bool fullState)
{
    const LoadingStateScope loading(*this);

    if (fullState)
        return loadChildren(in, true);

    // Works on a copy so that the caller's value keeps its uids. For a chain with uid "a", the
    // text passed along is "a_", which ties the new uids to this chain.
    picojson::value copy = in;
    updateUids(copy, getUID() + "_");
    // Both values are read before loading, since the base class reads the preset's own state over
    // them.
    const float dryWet = getParameter(DryWet);
    const bool preserve = chainSettings().preserveDryWetStatus;
    const bool ok = loadChildren(copy, false);
    if (preserve)
    {
        setParameter(DryWet, dryWet);
        // Set again so that the choice outlasts a preset whose settings have it off.
        chainSettings().preserveDryWetStatus = true;
    }
    ZntPlugin* top = topMostAncestor();
    // The restart covers the outermost module, not just this chain, and pass 0 of the caching
    // finishes for the whole tree before pass 1 begins.
    top->stop();
    top->start();
    top->cachePresetParameters(0);
    top->cachePresetParameters(1);
    return ok;
}

bool ParallelEffectChain::loadChildren(picojson::value& state, bool asModuleState)
{
    const LoadingStateScope loading(*this);

    requestChildrenRemoval();

    // A missing member becomes a JSON null, so the rack's setState() is called either way.
    picojson::value fxs = member(state, "fxs") != nullptr ? *member(state, "fxs") : picojson::value();
    const bool fxOk = effects.setState(fxs);
    effects.forEach([this](ZntEffect* module) { adopt(module); });

    picojson::value mods = member(state, "mods") != nullptr ? *member(state, "mods") : picojson::value();
    const bool modsOk = allModulators.setState(mods);
    // Has to follow the loading of allModulators, because the alias racks are filled from its new
    // contents.
    fileModulators();

    const bool baseOk = ZntEffect::readState(state, asModuleState);
    if (!asModuleState)
    {
        // A loaded preset switches the bypass at once, without a fade.
        finishBypassRamp();
        // A ramp target of 0.0 means bypassed. The flag is read from the target after the ramp is
        // finished, and then passed on.
        bypassed.store(getBypassRampTarget() == 0.0f, std::memory_order_relaxed);
        propagateBypass();
    }
    // The three results are combined only here, so a failed effect rack doesn't keep the
    // modulators or the chain's own state from loading.
    return fxOk && modsOk && baseOk;
}

bool ParallelEffectChain::registerScriptClass(duk_context* ctx)
{
    using namespace Platform::Script;
    // The && chain stops at the first failure: a null context returns false before any script
    // call, and the method is registered only once the base class is set.
    return ctx != nullptr && setBaseClass<ZntEffect, ParallelEffectChain>(ctx) &&
           registerMethod<ParallelEffectChain>(
               ctx, "getModuleByName",
               [](ParallelEffectChain& chain, const std::string& name) { return chain.getModuleByName(name); });
}

} // namespace Znt
