/*
 * Ties a layer's modules, voices and settings together. Effects and modulators are listed twice,
 * in a view of all of them and in the rack of their processing level, while oscillators and MIDI
 * players have one rack each and the hidden oscillator module has only a pointer. Adding and
 * removing must keep view and level rack in step, make the layer's voices let go of a module's
 * voices before it is destroyed, and then refresh the CPU cost. Notes go through a Reader to the
 * current voice manager, which is rebuilt when a rack outgrows the child room its voices reserved.
 */
#include "engine/instrument/layer/ZntLayer.h"

#include "engine/instrument/ZntInstrument.h"
#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/LayerVoice.h"
#include "engine/instrument/layer/LayerVoiceManager.h"
#include "engine/instrument/layer/ZntLayerModulationProcessor.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/display/ValueTexts.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace Znt {

namespace {

const ZntPluginInfo layerInfo{"@Layer", "Layer", "", 0, 0, 0.1f};

int zoneOf(std::int64_t maxZones, float value) noexcept
{
    // Spreads 0 to 1 over the zones 0 to maxZones − 1, rounding to the nearest. With 64 zones, 0.5
    // gives 31.5 + 0.5 = 32, and 0.005 gives 0.815, which truncates to zone 0.
    return static_cast<int>(static_cast<float>(maxZones - 1) * value + 0.5f);
}

} // namespace

// Construction ----------------------------------------------------------------------------------------------

ZntLayer::ZntLayer(ZntInstrument* instrument, const std::string& uid)
    : ZntPlugin(instrument, uid), owner(instrument), oscillators(instrument, this), allEffects(instrument, this),
      allModulators(instrument, this), preLevelEffects(instrument, this), postLevelEffects(instrument, this),
      voiceEffects(instrument, this), voiceModulators(instrument, this), globalModulators(instrument, this),
      midiPlayers(instrument, this)
{
    // The views list modules of the level racks: they are never ticked as racks.
    allEffects.skipControlTick = true;
    allModulators.skipControlTick = true;
    setProcessingLevel(0);
    // The settings come before the hidden module, which takes its ranges from them, and the module
    // comes before updateCpuCost, which reads its cost.
    setSettings(std::make_unique<LayerSettings>());
    modulationProcessor = std::make_unique<ZntLayerModulationProcessor>(*this);
    createGlobalOscParameters(picojson::value());
    setInstanceName("Layer");
    updateCpuCost();
}

ZntLayer::~ZntLayer()
{
    // A layer deleted without destroy still takes its modules with it.
    destroyGlobalOscParameters(nullptr);
    // Does no harm after beforeDestroy: the hidden pointer is null and the racks are empty by
    // then.
    removeAllPlugins(false);
    // The voices go while the racks they read still exist.
    delete exchangeVoiceManager(nullptr);
}

ZntLayer::LayerSettings& ZntLayer::getLayerSettings() const noexcept
{
    // The unchecked cast relies on the constructor having installed a LayerSettings object; it
    // must not be called before that.
    return static_cast<LayerSettings&>(*getSettings());
}

ZntLayer::ZntLayerModulationProcessor& ZntLayer::getModulationProcessor() noexcept
{
    return *modulationProcessor;
}

// Life cycle -------------------------------------------------------------------------------------------------

void ZntLayer::beforeDestroy()
{
    destroyGlobalOscParameters(nullptr);
    removeAllPlugins(false);
    ZntPlugin::beforeDestroy();
}

void ZntLayer::start()
{
    lastMonoPitch = 0.0f;
    heldNotes = 0;
    noteOnCount = 0;
    releaseResidual = ReleaseResidual{};
    ZntPlugin::start();
    const LayerSettings& settings = getLayerSettings();
    vuMeter.setDbRange(settings.dbMin, settings.dbMax);
    vuMeter.setDbMode(settings.dbMode);
    // Copies the layer's own parameter values into the modulation processor, because level and pan
    // are read from there. resetLevelGains at the end of start builds on these values.
    for (int i = 0; i < NumLayerParameters; ++i)
        modulationProcessor->setModulation(i, getParameter(i));
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->start();
    oscillators.startPlugins();
    voiceEffects.startPlugins();
    preLevelEffects.startPlugins();
    postLevelEffects.startPlugins();
    voiceModulators.startPlugins();
    globalModulators.startPlugins();
    midiPlayers.startPlugins();
    resetLevelGains();
}

void ZntLayer::stop()
{
    // Stopping goes through the two views, which list the effects and modulators of all levels, so
    // the level racks need no calls of their own.
    allModulators.stopPlugins();
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->stop();
    oscillators.stopPlugins();
    allEffects.stopPlugins();
    midiPlayers.stopPlugins();
    ZntPlugin::stop();
}

void ZntLayer::suspend()
{
    ZntPlugin::suspend();
    // Level and pan back to the layer's own, the level stage standing on them, as after a start.
    modulationProcessor->endModulations();
    resetLevelGains();
    oscillators.suspendPlugins();
    voiceEffects.suspendPlugins();
    preLevelEffects.suspendPlugins();
    postLevelEffects.suspendPlugins();
    voiceModulators.suspendPlugins();
    globalModulators.suspendPlugins();
    midiPlayers.suspendPlugins();
    // The base call ends the layer's own voices only; the override would go through the modules of
    // the racks as well.
    ZntPlugin::stopAllVoices(false);
}

void ZntLayer::resume()
{
    ZntPlugin::resume();
    oscillators.resumePlugins();
    voiceEffects.resumePlugins();
    preLevelEffects.resumePlugins();
    postLevelEffects.resumePlugins();
    voiceModulators.resumePlugins();
    globalModulators.resumePlugins();
    midiPlayers.resumePlugins();
}

void ZntLayer::resetAllVoices() noexcept
{
    ZntPlugin::resetAllVoices();
    // Level and pan back to the layer's own, the level stage standing on them, as after a start.
    modulationProcessor->endModulations();
    resetLevelGains();
    // The last samples of voices that fast stealing cut before the reset.
    releaseResidual = ReleaseResidual{};
    oscillators.forEach([](ZntOsc* module) { module->resetAllVoices(); });
    allEffects.forEach([](ZntEffect* module) { module->resetAllVoices(); });
    allModulators.forEach([](ZntModulator* module) { module->resetAllVoices(); });
    midiPlayers.forEach([](ZntMidiPlayer* module) { module->resetAllVoices(); });
}

void ZntLayer::setSampleRate(float rate)
{
    // Held notes, the residual and the level stage are cleared first, since they were built up at
    // the old rate.
    heldNotes = 0;
    noteOnCount = 0;
    releaseResidual = ReleaseResidual{};
    resetLevelGains();
    ZntPlugin::setSampleRate(rate);
    // The steal and release steps are per sample.
    notifyVoicesSettingsChanged();
}

void ZntLayer::notifyValue(unsigned value)
{
    oscillators.forEach([value](ZntOsc* module) { module->notifyValue(value); });
}

std::string ZntLayer::getPath()
{
    return "@ZntLayer";
}

std::string ZntLayer::getPluginName()
{
    return "ZntLayer";
}

const ZntPluginInfo& ZntLayer::getPluginInfo()
{
    return layerInfo;
}

// Parameters ---------------------------------------------------------------------------------------------------

std::string ZntLayer::getParameterName(int index)
{
    switch (index)
    {
    case Bypass:
    case TempoSync: return ZntPlugin::getParameterName(index);
    case Fadein: return "Fadein";
    case Level: return "Level";
    case Pan: return "Pan";
    case Solo: return "Solo";
    case ExclusiveZone: return "Exclusive Zone";
    // Indices between "Solo" and "Exclusive Zone" exist but have no function, so they get a
    // placeholder name; other unknown indices get an empty one.
    default: return index > Solo && index < ExclusiveZone ? "Unused" : std::string();
    }
}

float ZntLayer::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Bypass:
    case TempoSync:
    case Fadein: return ZntPlugin::getParameterDefaultValue(index);
    case Level: return 1.0f;
    case Pan:
    case PolyphonyParameter: return 0.5f;
    default: return 0.0f;
    }
}

bool ZntLayer::isParameterBipolar(int index)
{
    return index == Pan;
}

std::string ZntLayer::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    // The same cubic curve as the voice's fade-in ramp: 0.5 shows as 12.5 ms and 1 as 100 ms.
    case Fadein: return Tamber::formatTime(value * value * value * 0.1f);
    case Pan: return Tamber::formatBalance(value);
    case ExclusiveZone:
    {
        const int zone = zoneOf(getLayerSettings().maxExclusiveZones, value);
        return zone == 0 ? std::string("None") : fmt::format("{}", zone);
    }
    // Unlike other modules, "Bypass" and "Tempo sync" show as percentages.
    default: return Tamber::InternalPlugin::getParameterDisplay(index, value);
    }
}

void ZntLayer::setParameter(int index, float value)
{
    if (index == Solo)
    {
        // The comparison with the stored value has to come before the new one is stored. The
        // instrument then hears only of real changes: moving from 0.6 to 0.9 is still "on" and
        // tells it nothing. Exactly 0.5 counts as off.
        const bool wanted = value > 0.5f;
        const bool stored = parameterValues.size() > Solo && getParameter(Solo) > 0.5f;
        if (stored != wanted && owner != nullptr)
            owner->setLayerSolo(this, wanted, value);
    }
    ZntPlugin::setParameter(index, value);
    parametersChanged.store(true, std::memory_order_relaxed);
}

bool ZntLayer::isSolo()
{
    return parameterValues.size() > Solo && getParameter(Solo) > 0.5f;
}

void ZntLayer::setSolo(bool on)
{
    // Calls the base class to store the value, because this class's setParameter would go through
    // the solo check a second time.
    if (isSolo() != on && owner != nullptr)
        owner->setLayerSolo(this, on, on ? 1.0f : 0.0f);
    ZntPlugin::setParameter(Solo, on ? 1.0f : 0.0f);
    parametersChanged.store(true, std::memory_order_relaxed);
}

void ZntLayer::parameterChanged(int index, float value)
{
    ZntPlugin::parameterChanged(index, value);
    LayerSettings& settings = getLayerSettings();
    // The parameter moves the zone only when the settings ask for it; otherwise the stored zone
    // stands and the parameter has no effect on it.
    if (index == ExclusiveZone && settings.useParameterForExclusiveZone)
        settings.exclusiveZone = static_cast<unsigned>(zoneOf(settings.maxExclusiveZones, value));
    if (index == TrueLegatoParameter && settings.useParametersForPolyAndTrueLegato)
    {
        settings.trueLegato = value > 0.5f;
        // The settings are already written at this point, so without a manager nothing is lost:
        // the next one reads them when it is built.
        Reader manager(this);
        if (auto* layerManager = static_cast<LayerVoiceManager*>(manager.get()))
        {
            layerManager->setMonoBehavior(settings.monoBehavior);
            layerManager->setLegato(settings.trueLegato);
        }
    }
    if (index == PolyphonyParameter && settings.useParametersForPolyAndTrueLegato)
    {
        // Maps 0 to 1 onto 1 to the maximum, so a parameter can never reach 0 voices. With a
        // maximum of 32, a value of 0.5 gives 31 × 0.5 + 0.5 = 16, plus 1, so 17 voices.
        settings.polyphony = static_cast<int>(static_cast<float>(getMaxPolyphony() - 1) * value + 0.5f) + 1;
        settings.polyphonyLinux = static_cast<int>(static_cast<float>(getMaxLinuxPolyphony() - 1) * value + 0.5f) + 1;
        // The polyphony event belongs to the UI thread.
        if (events != nullptr)
            events->postToUiThread([](void* self, void*) { static_cast<ZntLayer*>(self)->updatePolyphony(); }, this,
                                   nullptr);
    }
    // While a parameter is being modulated, the processor holds the modulated value, and a plain
    // change must not overwrite it.
    if (index >= 0 && index < NumLayerParameters && !modulationProcessor->wasModulated(index))
        modulationProcessor->setModulation(index, value);
}

// Voices -----------------------------------------------------------------------------------------------------------

Tamber::IVoiceManager* ZntLayer::createVoiceManager()
{
    // The fullest of the three racks sets the room for each kind of child, with a floor of 8, so
    // that small racks can grow without a rebuild.
    const std::size_t room = std::max(
        {LayerVoiceManager::minimumChildRoom, oscillators.size(), voiceEffects.size(), voiceModulators.size()});
    // Remembered so that ensureVoiceRoom can tell when the racks have outgrown the voices built
    // here.
    reservedChildVoices = room;
    return new LayerVoiceManager(*this, 2, static_cast<std::size_t>(getVoicePoolSize()), room);
}

void ZntLayer::recreateVoiceManager()
{
    // The old voices hand their children back to other modules' managers: the audio
    // thread must not be starting children of those managers meanwhile.
    const ScopedProcessingSuspension suspended(getInstrument());
    ZntPlugin::recreateVoiceManager();
}

void ZntLayer::ensureVoiceRoom()
{
    // Without a manager there is nothing to enlarge; createVoiceManager measures the racks when it
    // runs.
    if (peekVoiceManager() == nullptr)
        return;
    const std::size_t needed = std::max({oscillators.size(), voiceEffects.size(), voiceModulators.size()});
    // With 8 places reserved, a ninth oscillator leads to a rebuild, while a fifth one does not.
    // Room is never given back when modules are removed.
    if (needed > reservedChildVoices)
        recreateVoiceManager();
}

// Visits the sounding voices and the held-back ones, which are kept in a list of their own. Both
// can hold child voices, so leaving out the second group would leave pointers to a removed
// module's voices behind. The Reader keeps the manager in use for the whole walk.
template <class F>
void ZntLayer::forEachLayerVoice(F&& f)
{
    Reader manager(this);
    auto* layerManager = static_cast<LayerVoiceManager*>(manager.get());
    if (layerManager == nullptr)
        return;
    for (unsigned i = 0, n = layerManager->getNumActiveVoices(); i < n; ++i)
        if (auto* voice = static_cast<LayerVoice*>(layerManager->getActiveVoice(i)))
            f(*voice);
    for (LayerVoice* voice : layerManager->getHeldBackVoices())
        f(*voice);
}

void ZntLayer::stopAllVoices(bool deferred)
{
    // The voices of the modules are stopped first, through their own managers, and the layer's
    // voices last.
    voiceModulators.forEach([deferred](ZntModulator* module) { module->stopAllVoices(deferred); });
    globalModulators.forEach([deferred](ZntModulator* module) { module->stopAllVoices(deferred); });
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->stopAllVoices(deferred);
    oscillators.forEach([deferred](ZntOsc* module) { module->stopAllVoices(deferred); });
    voiceEffects.forEach([deferred](ZntEffect* module) { module->stopAllVoices(deferred); });
    preLevelEffects.forEach([deferred](ZntEffect* module) { module->stopAllVoices(deferred); });
    postLevelEffects.forEach([deferred](ZntEffect* module) { module->stopAllVoices(deferred); });
    midiPlayers.forEach([deferred](ZntMidiPlayer* module) { module->stopAllVoices(deferred); });
    ZntPlugin::stopAllVoices(deferred);
}

void ZntLayer::noteOn(int channel, int note, int velocity)
{
    Reader manager(this);
    if (!manager)
        return;
    // Sounding voices of the same note fade out before the new one starts, so the new voice is not
    // caught by the loop. The channel is not compared, and a voice already fading is left alone so
    // that its fade does not start over.
    if (getLayerSettings().stealRepeatedVoices)
        for (unsigned i = 0, n = manager->getNumActiveVoices(); i < n; ++i)
        {
            auto* voice = static_cast<LayerVoice*>(manager->getActiveVoice(i));
            if (voice != nullptr && voice->note == note && !voice->isFadingOut())
                voice->startFadeOut(voice->defaultFadeStep);
        }
    manager->noteOn(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                    static_cast<std::uint8_t>(channel), nullptr);
}

void ZntLayer::fadeOutAllVoices()
{
    Reader manager(this);
    if (auto* layerManager = static_cast<LayerVoiceManager*>(manager.get()))
        layerManager->fadeOutActiveVoices();
}

void ZntLayer::stopAllVoicesNow()
{
    Reader manager(this);
    // Reaches the layer's own manager only; voices that modules hold for other reasons are not
    // addressed, unlike in stopAllVoices.
    if (manager)
        manager->stopAllVoices(false);
}

void ZntLayer::addReleaseResidual(float left, float right, float step) noexcept
{
    // What is left of the earlier residual is folded into the new one, so a second cut does not
    // drop the first. With 0.4 left at gain 0.5 and a new sample of 0.1, the sum is 0.3. The gain
    // then starts again at 1, and the latest step applies to the whole sum.
    releaseResidual.left = releaseResidual.left * releaseResidual.gain + left;
    releaseResidual.right = releaseResidual.right * releaseResidual.gain + right;
    releaseResidual.gain = 1.0f;
    releaseResidual.step = -step;
}

// Polyphony, mono and zones ----------------------------------------------------------------------------------------

int ZntLayer::getPolyphony() const noexcept
{
    return static_cast<int>(getLayerSettings().polyphony);
}

void ZntLayer::updatePolyphony()
{
    setPolyphony(static_cast<int>(getLayerSettings().polyphony));
}

void ZntLayer::setPolyphony(int voices)
{
    {
        // The inner scope releases the manager before the event fires, so subscribers do not run
        // while it is being held. A negative count is raised to 0 before the unsigned cast.
        Reader manager(this);
        if (auto* layerManager = static_cast<LayerVoiceManager*>(manager.get()))
            layerManager->setPolyphony(static_cast<std::uint64_t>(std::max(voices, 0)), true);
    }
    // Fires whether or not a manager exists, since the layer's polyphony has changed in either
    // case.
    if (owner != nullptr)
        if (PluginEvents* hub = owner->getPluginEvents())
            hub->layerPolyphonyChanged.fire(this);
}

void ZntLayer::setMonoAndLegato(bool mono, bool legato)
{
    // The settings are stored first and then passed on, so the choice survives a later rebuild of
    // the manager and also holds when there is none yet.
    LayerSettings& settings = getLayerSettings();
    settings.monoBehavior = mono;
    settings.trueLegato = legato;
    Reader manager(this);
    if (auto* layerManager = static_cast<LayerVoiceManager*>(manager.get()))
    {
        layerManager->setMonoBehavior(mono);
        layerManager->setLegato(legato);
    }
}

bool ZntLayer::isMono() const noexcept
{
    return getLayerSettings().monoBehavior;
}

bool ZntLayer::isTrueLegato() const noexcept
{
    return getLayerSettings().trueLegato;
}

int ZntLayer::getExclusiveZone() const noexcept
{
    return static_cast<int>(getLayerSettings().exclusiveZone);
}

void ZntLayer::setExclusiveZone(unsigned zone) noexcept
{
    getLayerSettings().exclusiveZone = zone;
}

std::int64_t ZntLayer::getMaxExclusiveZones() const noexcept
{
    return getLayerSettings().maxExclusiveZones;
}

bool ZntLayer::usesParameterForExclusiveZone() const noexcept
{
    return getLayerSettings().useParameterForExclusiveZone;
}

bool ZntLayer::dontMixIntoOutput() const noexcept
{
    return getLayerSettings().dontMixIntoOutput;
}

bool ZntLayer::portamentoRestoredVoices() const noexcept
{
    return getLayerSettings().portamentoRestoredVoices;
}

bool ZntLayer::portamentoIsLegato() const noexcept
{
    return getLayerSettings().portamentoIsLegato;
}

bool ZntLayer::isPortamentoLegato()
{
    return portamentoIsLegato();
}

bool ZntLayer::isPortamentoRestoringVoices()
{
    return portamentoRestoredVoices();
}

float ZntLayer::getChannelPitchBend(int channel)
{
    // An unknown channel reads as no bend instead of reaching past the array.
    return channel >= 0 && channel < numBendChannels ? bends[channel].current : 0.0f;
}

float ZntLayer::getTotalCpuCost()
{
    // Assumes the worst case, with the full polyphony sounding: 16 voices at 0.5 each and a global
    // cost of 2 give 10.
    return static_cast<float>(getLayerSettings().polyphony) * voiceCpuCost + globalCpuCost;
}

float ZntLayer::getLevel() const noexcept
{
    // The processor is created in the body of the constructor, so a call that comes before that
    // gets 0.
    return modulationProcessor != nullptr && modulationProcessor->getNumValues() > Level
               ? modulationProcessor->getModulation(Level)
               : 0.0f;
}

void ZntLayer::getPanGains(float& left, float& right) const noexcept
{
    // The centre stands in until the processor exists.
    float pan = 0.5f;
    if (modulationProcessor != nullptr)
        pan = modulationProcessor->getNumValues() > Pan ? modulationProcessor->getModulation(Pan) : 0.0f;
    computePanGains(pan, left, right);
}

void ZntLayer::applySettings()
{
    LayerSettings& settings = getLayerSettings();
    vuMeter.setDbRange(settings.dbMin, settings.dbMax);
    vuMeter.setDbMode(settings.dbMode);

    if (settings.useParametersForPolyAndTrueLegato)
    {
        // The parameters mirror the settings; no change bits, so nothing reacts to them.
        auto mirror = [this](int index, float value) {
            adjustParameterValue(index, value);
            if (static_cast<std::size_t>(index) < parameterValues.size())
                std::atomic_ref<float>(parameterValues[static_cast<std::size_t>(index)])
                    .store(value, std::memory_order_relaxed);
        };
        mirror(TrueLegatoParameter, settings.trueLegato ? 1.0f : 0.0f);
        // The inverse of the mapping in parameterChanged: 16 voices of at most 32 give 15/31,
        // which maps back to 16. A maximum of 1 would divide by zero and so reads as 0.
        const std::int64_t maximum = getMaxPolyphony();
        mirror(PolyphonyParameter,
               maximum == 1 ? 0.0f : static_cast<float>(settings.polyphony - 1) / static_cast<float>(maximum - 1));
        startDisplayRefresh();
    }

    // Comes after the mirroring, when the polyphony parameter already agrees with the setting.
    updatePolyphony();
    {
        Reader manager(this);
        if (auto* layerManager = static_cast<LayerVoiceManager*>(manager.get()))
        {
            layerManager->setMonoBehavior(settings.monoBehavior);
            layerManager->setLegato(settings.trueLegato);
        }
    }
    resetLevelGains();
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->setRanges(settings.globalTransposeRange, settings.globalPitchShiftRange);
    // The voices keep a steal step computed from the fade time, and they pick up the new time only
    // through this call.
    notifyVoicesSettingsChanged();
}

// Modules -----------------------------------------------------------------------------------------------------------

EffectsStack& ZntLayer::getEffectsRackForLevel(std::uint8_t level) noexcept
{
    // Level 0 runs once per voice, level 1 on the layer's sum before its level stage, and higher
    // values after it.
    switch (level)
    {
    case 0: return voiceEffects;
    case 1: return preLevelEffects;
    default: return postLevelEffects;
    }
}

void ZntLayer::placeModule(ZntPlugin* module, std::uint8_t level, bool notify)
{
    // The layer and the level are set before the module's voices are rebuilt. The room check is
    // last, when the rack has its new size.
    module->setLayer(this);
    module->setProcessingLevel(level);
    module->rebuildVoices(notify, notify);
    updateCpuCost();
    ensureVoiceRoom();
}

void ZntLayer::releaseModuleVoices(ZntPlugin* module)
{
    // Must run while the module still exists, because the voices compare their children's modules
    // with it and hand those children back.
    forEachLayerVoice([module](LayerVoice& voice) { voice.releaseChildVoicesOf(module); });
}

ZntPlugin* ZntLayer::addOscillator(const std::string& id, const std::string& name)
{
    // A module is replaced only when its name is already taken. An empty name can have no
    // namesake, so no instrument is passed to the suspension.
    const ScopedProcessingSuspension suspended(name.empty() ? nullptr : getInstrument());
    if (!name.empty())
        if (ZntPlugin* namesake = oscillators.find(name))
            releaseModuleVoices(namesake);
    ZntOsc* module = oscillators.addPlugin(id, name);
    if (module == nullptr)
        return nullptr;
    module->setLayer(this);
    module->setProcessingLevel(0);
    module->rebuildVoices(false, false);
    updateCpuCost();
    ensureVoiceRoom();
    return module;
}

ZntPlugin* ZntLayer::addEffect(const std::string& id, const std::string& name)
{
    // A namesake leaves its level rack first: the view replaces and destroys it, and
    // no rack of the layer may still list it then.
    const ScopedProcessingSuspension suspended(name.empty() ? nullptr : getInstrument());
    if (!name.empty())
        if (ZntEffect* namesake = allEffects.find(name))
        {
            releaseModuleVoices(namesake);
            // An effect sits in one level rack at a time, so the search stops at the first rack
            // that gave it up.
            for (EffectsStack* rack : {&preLevelEffects, &postLevelEffects, &voiceEffects})
                if (rack->detachPlugin(name) != nullptr)
                    break;
        }
    ZntEffect* module = allEffects.addPlugin(id, name);
    if (module == nullptr)
        return nullptr;
    EffectsStack& target = getEffectsRackForLevel(module->getProcessingLevel());
    module->setLayer(this);
    module->setProcessingLevel(module->getDefaultProcessingLevel());
    target.modifyPlugins([module](EffectsStack::List& list) { list.push_back(module); });
    target.pluginsChanged();
    module->rebuildVoices(true, true);
    updateCpuCost();
    ensureVoiceRoom();
    return module;
}

ZntPlugin* ZntLayer::addModulator(const std::string& id, const std::string& name)
{
    // This call only makes the module. It is listed by hand, in the view first and then in the
    // rack of its level, so the level has to be set before the rack is chosen.
    ZntModulator* module = globalModulators.createPlugin(id, name);
    if (module == nullptr)
        return nullptr;
    allModulators.modifyPlugins([module](ModulatorsStack::List& list) { list.push_back(module); });
    allModulators.pluginsChanged();
    module->setLayer(this);
    module->setProcessingLevel(module->getDefaultProcessingLevel());
    ModulatorsStack& target = module->getProcessingLevel() != 0 ? globalModulators : voiceModulators;
    target.modifyPlugins([module](ModulatorsStack::List& list) { list.push_back(module); });
    target.pluginsChanged();
    module->rebuildVoices(true, true);
    // The first suitable modulator becomes the layer's envelope; later ones do not displace it.
    if (module->isLayerEnvelopeCandidate() && getLayerEnvelope() == nullptr)
        setLayerEnvelope(module);
    updateCpuCost();
    ensureVoiceRoom();
    return module;
}

ZntPlugin* ZntLayer::addMidiPlayer(const std::string& id, const std::string& name)
{
    const ScopedProcessingSuspension suspended(name.empty() ? nullptr : getInstrument());
    ZntMidiPlayer* module = midiPlayers.addPlugin(id, name);
    if (module == nullptr)
        return nullptr;
    // addPlugin has already listed the module in the only rack for its kind, so only the layer,
    // level, voices and costs remain to be set.
    placeModule(module, module->getDefaultProcessingLevel(), true);
    return module;
}

ZntPlugin* ZntLayer::addUtility(const std::string&, const std::string&)
{
    return nullptr;
}

ZntPlugin* ZntLayer::findModule(const std::string& id, const std::string& name)
{
    // The name is compared with the uid and the id with the path. An empty id accepts a module of
    // any type.
    auto matches = [&](ZntPlugin* module) {
        return module != nullptr && module->getUID() == name && (id.empty() || module->getPath() == id);
    };
    // The hidden module is in no rack, so the searches below could not find it.
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters(); matches(hidden))
        return hidden;
    ZntPlugin* found = nullptr;
    auto search = [&](auto& rack) {
        if (found == nullptr)
            rack.forEach([&](ZntPlugin* module) {
                if (found == nullptr && matches(module))
                    found = module;
            });
    };
    search(oscillators);
    search(allEffects);
    search(allModulators);
    search(midiPlayers);
    return found;
}

void ZntLayer::setLayerEnvelope(ZntModulator* envelope)
{
    // The release order makes sure that a thread which acquires the pointer sees the modulator
    // fully set up.
    layerEnvelope.store(envelope, std::memory_order_release);
    if (owner == nullptr)
        return;
    if (PluginEvents* hub = owner->getPluginEvents(); hub != nullptr && hub->layerEnvelopeChanged.hasSubscribers())
        hub->layerEnvelopeChanged.fire(this, envelope);
}

void ZntLayer::copyStateInto(ZntPlugin* source, ZntPlugin* copy)
{
    picojson::value state{picojson::object{}};
    source->getState(state);
    // The uids in the state are those of the source; they are rewritten before loading, or the
    // copy would take over the identities of the original.
    copy->updateUids(state);
    copy->setState(state);
    if (source->isSealed())
        copy->setSealed(false);
    updateCpuCost();
}

ZntPlugin* ZntLayer::duplicateChildModule(ZntPlugin* module)
{
    if (module == nullptr)
        return nullptr;
    const std::string id = module->getPluginInfo().id;
    // A utility has no place in a layer: addUtility makes none.
    ZntPlugin* copy = addModuleOfKindOf(*module, id);
    if (copy != nullptr)
        copyStateInto(module, copy);
    return copy;
}

void ZntLayer::rebuildVoices(bool notify, bool restart)
{
    ZntPlugin::rebuildVoices(notify, restart);
    // The hidden module has voices of its own but no rack to pass the rebuild on, so the layer
    // does it.
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->rebuildVoices(notify, restart);
}

void ZntLayer::setSealed(bool state)
{
    ZntPlugin::setSealed(state);
    midiPlayers.forEach([state](ZntMidiPlayer* module) { module->setSealed(state); });
    oscillators.forEach([state](ZntOsc* module) { module->setSealed(state); });
    preLevelEffects.forEach([state](ZntEffect* module) { module->setSealed(state); });
    postLevelEffects.forEach([state](ZntEffect* module) { module->setSealed(state); });
    voiceEffects.forEach([state](ZntEffect* module) { module->setSealed(state); });
    voiceModulators.forEach([](ZntModulator* module) { module->setSealed(false); });
    globalModulators.forEach([state](ZntModulator* module) { module->setSealed(state); });
}

Tamber::ModulationTarget* ZntLayer::getBypassModulationProcessor(int parameterIndex)
{
    // A negative index asks for the target of the bypass modulation; the layer's own parameters
    // share one processor.
    if (parameterIndex < 0)
        return bypassModulation.get();
    return modulationProcessor.get();
}

void ZntLayer::removeChildPlugin(ZntPlugin* module)
{
    if (module == nullptr)
        return;
    // The layer's voices let go of the module's voices before it may be destroyed.
    const ScopedProcessingSuspension suspended(getInstrument());
    // The voices drop their envelope pointer before the layer does, and both before the module
    // leaves its rack. Their level then has no envelope to follow.
    if (module == getLayerEnvelope())
    {
        forEachLayerVoice([](LayerVoice& voice) { voice.forgetEnvelopeVoice(); });
        layerEnvelope.store(nullptr, std::memory_order_release);
    }
    // Clears the pointer without destroying the module, and no rack needs changing since none
    // lists it.
    if (module == getGlobalOscParameters())
    {
        releaseModuleVoices(module);
        globalOscParameters.store(nullptr, std::memory_order_release);
        return;
    }

    // Takes the module out of the lists but does not delete it; that is left to the caller. The
    // view tells which kind it is, and then the level rack that also lists it has to give it up. A
    // module in none of the racks ends the call here.
    const std::string uid = module->getUID();
    if (allEffects.detachPlugin(uid) != nullptr)
    {
        if (preLevelEffects.detachPlugin(uid) == nullptr && postLevelEffects.detachPlugin(uid) == nullptr &&
            voiceEffects.detachPlugin(uid) == nullptr)
            return;
    }
    else if (allModulators.detachPlugin(uid) != nullptr)
    {
        if (voiceModulators.detachPlugin(uid) == nullptr)
            globalModulators.detachPlugin(uid);
    }
    else if (midiPlayers.detachPlugin(uid) == nullptr && oscillators.detachPlugin(uid) == nullptr)
    {
        return;
    }
    releaseModuleVoices(module);
    updateCpuCost();
}

void ZntLayer::destroyGlobalOscParameters(std::vector<std::string>* removedUids)
{
    // The exchange lets one caller take the pointer, so a repeated call finds null and returns
    // instead of destroying the module twice.
    LayerGlobalOscParameters* hidden = globalOscParameters.exchange(nullptr, std::memory_order_acq_rel);
    if (hidden == nullptr)
        return;
    releaseModuleVoices(hidden);
    // The uid is read before destroy, after which the module can no longer be asked.
    if (removedUids != nullptr)
        removedUids->push_back(hidden->getUID());
    hidden->destroy();
}

void ZntLayer::removeAllPlugins(bool notify)
{
    const ScopedProcessingSuspension suspended(getInstrument());
    std::vector<std::string> uids;
    // The uids are gathered while the modules still exist, because the events are sent after they
    // are gone.
    if (notify)
    {
        auto collect = [&uids](auto& rack) {
            rack.forEach([&uids](ZntPlugin* module) { uids.push_back(module->getUID()); });
        };
        collect(oscillators);
        collect(preLevelEffects);
        collect(postLevelEffects);
        collect(voiceEffects);
        collect(voiceModulators);
        collect(globalModulators);
        collect(midiPlayers);
    }

    // The envelope pointers go first, so that no voice refers to a modulator that is about to be
    // removed.
    forEachLayerVoice([](LayerVoice& voice) { voice.forgetEnvelopeVoice(); });
    layerEnvelope.store(nullptr, std::memory_order_release);
    // The voices end now: they hold child voices of the modules about to go.
    ZntPlugin::stopAllVoices(false);

    oscillators.removeAllPlugins(true);
    preLevelEffects.removeAllPlugins(true);
    postLevelEffects.removeAllPlugins(true);
    voiceEffects.removeAllPlugins(true);
    voiceModulators.removeAllPlugins(true);
    globalModulators.removeAllPlugins(true);
    midiPlayers.removeAllPlugins(true);
    // The views pass false because the effects and modulators they list have already gone with the
    // level racks above.
    allEffects.removeAllPlugins(false);
    allModulators.removeAllPlugins(false);
    modulationProcessor->removeAllConnections();
    destroyGlobalOscParameters(notify ? &uids : nullptr);

    if (!notify || owner == nullptr)
        return;
    PluginEvents* hub = owner->getPluginEvents();
    // With no subscriber the uids are simply dropped. Subscribers receive a uid and not a pointer,
    // as the module no longer exists.
    if (hub == nullptr || !hub->removeModuleRequested.hasSubscribers())
        return;
    for (const std::string& uid : uids)
        hub->removeModuleRequested.fire(uid);
}

void ZntLayer::reorderEffects(bool updateCost)
{
    // Sorts the view into three lists and keeps its order within each. A view of A at level 2, B
    // at 0, C at 1 and D at 0 gives B, D per voice, C before the level and A after it. The racks
    // are replaced whole, once the lists are complete.
    EffectsStack::List perVoice;
    EffectsStack::List preLevel;
    EffectsStack::List postLevel;
    allEffects.forEach([&](ZntEffect* module) {
        module->setLayer(this);
        switch (module->getProcessingLevel())
        {
        case 0: perVoice.push_back(module); break;
        case 1: preLevel.push_back(module); break;
        default: postLevel.push_back(module); break;
        }
    });
    voiceEffects.setPlugins(perVoice, false);
    preLevelEffects.setPlugins(preLevel, false);
    postLevelEffects.setPlugins(postLevel, false);
    if (updateCost)
    {
        updateCpuCost();
        ensureVoiceRoom();
    }
}

void ZntLayer::reorderModulators(bool updateCost)
{
    // Modulators know only two places: level 0 is per voice, and any other level is global. Their
    // order in the view is kept in both.
    ModulatorsStack::List perVoice;
    ModulatorsStack::List global;
    allModulators.forEach([&](ZntModulator* module) {
        module->setLayer(this);
        (module->getProcessingLevel() == 0 ? perVoice : global).push_back(module);
    });
    voiceModulators.setPlugins(perVoice, false);
    globalModulators.setPlugins(global, false);
    if (updateCost)
    {
        updateCpuCost();
        ensureVoiceRoom();
    }
}

ZntLayer::LayerGlobalOscParameters* ZntLayer::createGlobalOscParameters(const picojson::value& state)
{
    auto* hidden = new LayerGlobalOscParameters(getInstrument(), *this);
    // On a layer that has not started, the module waits for the layer's start, which starts it
    // along with the others.
    if (isStarted())
        hidden->start();
    if (state.is<picojson::object>())
    {
        picojson::value copy = state;
        hidden->setState(copy);
    }
    hidden->setLayer(this);
    hidden->setParentModule(this);
    // Stored last with release order, so a thread that finds the pointer meets a module with its
    // state, layer and parent already set.
    globalOscParameters.store(hidden, std::memory_order_release);
    return hidden;
}

// Adds up the two sums that getTotalCpuCost combines. Per-voice modules count in both; level
// effects and global modulators run once per layer, so only their global share counts. Two
// oscillators at 0.5 per voice and 0.1 global, with a post-level effect of 2, give 1.0 per voice
// and 2.2 global, plus the hidden module's share.
void ZntLayer::updateCpuCost()
{
    LayerGlobalOscParameters* hidden = getGlobalOscParameters();
    float global = hidden != nullptr ? hidden->getGlobalCpuCost() : 0.0f;
    float perVoice = 0.0f;
    auto both = [&](ZntPlugin* module) {
        perVoice += module->getCpuCostPerVoice();
        global += module->getGlobalCpuCost();
    };
    auto globalOnly = [&](ZntPlugin* module) { global += module->getGlobalCpuCost(); };
    midiPlayers.forEach(both);
    oscillators.forEach(both);
    voiceEffects.forEach(both);
    voiceModulators.forEach(both);
    preLevelEffects.forEach(globalOnly);
    postLevelEffects.forEach(globalOnly);
    globalModulators.forEach(globalOnly);
    globalCpuCost = global;
    voiceCpuCost = perVoice;
}

} // namespace Znt
