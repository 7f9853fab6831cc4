/*
 * Implements the shared behaviour of a sound module: it keeps the parameter values, passes notes,
 * audio blocks and control ticks to the voices, and runs the life cycle and the optional nested
 * feedback effect. Notes and audio reach the voices through the current voice manager, which a
 * Reader gives access to; where there is none, the call does nothing or returns null. Each control
 * tick delivers tempo and pending parameter changes first, then modulates, then ticks the feedback
 * effect. Rebuilding voices swaps in a new manager and deletes the old one, so a module outside
 * voice level needs its global voice started again afterwards. Most settings given to a module are
 * handed on to its feedback effect too.
 */
#include "engine/modules/base/ZntPlugin.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "framework/display/ValueTexts.h"
#include "framework/events/LocalEvents.h"
#include "framework/queues/GlobalEventsQueue.h"
#include "platform/UiThread.h"

#include <atomic>
#include <cmath>

namespace Znt {

namespace {

// These four stand in when the module has no project. The default voice pool then holds 64 * 4 =
// 256 voices.
constexpr int defaultControlBlockSize = 128;
constexpr std::int64_t defaultMaxPolyphony = 64;
constexpr std::int64_t defaultMaxLinuxPolyphony = 16;
constexpr std::int64_t defaultPolyphonyScaling = 4;

// Modulated values are written by the newest voice on the audio thread and read by
// the editor and scripts; each is one relaxed 32-bit access.
float loadValue(const float& value) noexcept
{
    // std::atomic_ref needs a non-const object here, hence the cast; the load itself writes
    // nothing.
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_relaxed);
}

void storeValue(float& slot, float value) noexcept
{
    std::atomic_ref<float>(slot).store(value, std::memory_order_relaxed);
}

Tamber::LocalEvents* hubOf(InstrumentContext* instrument)
{
    // A module may be built without an instrument. The constructor calls this before the base
    // exists, so it works from the argument and not from a member.
    return instrument != nullptr ? instrument->getModuleEvents() : nullptr;
}

Tamber::InternalPluginRegistry* registryOf(InstrumentContext* instrument)
{
    return instrument != nullptr ? instrument->getModuleRegistry() : nullptr;
}

} // namespace

// Bypass modulation ------------------------------------------------------------------------

ZntPlugin::ZntBypassModulationProcessor::ZntBypassModulationProcessor(ZntPlugin* owner)
    : Tamber::ModulationTarget(1), module(owner)
{
}

void ZntPlugin::ZntBypassModulationProcessor::setModulation(int index, float value)
{
    // The target was built with one slot, so index 0 is the only one that means anything.
    if (index != 0)
        return;
    Tamber::ModulationTarget::setModulation(index, value);
    // The value is an "on" level, the reverse of the flag: 0.5 and below bypasses the module, 0.51
    // lets it play.
    const bool bypass = value <= 0.5f;
    // Modulation arrives over and over, so the voices are told only when the state really flips.
    if (module->isBypassed() != bypass)
        module->setBypassed(bypass);
}

float ZntPlugin::ZntBypassModulationProcessor::getParameterValue(int index)
{
    return module->getParameter(index);
}

bool ZntPlugin::ZntBypassModulationProcessor::isParameterBipolar(int)
{
    return false;
}

// Construction ------------------------------------------------------------------------------

ZntPlugin::ZntPlugin(InstrumentContext* owner, const std::string& name)
    : Tamber::InternalSynth(hubOf(owner), registryOf(owner), name), instrument(owner),
      project(owner != nullptr ? owner->getProject() : nullptr),
      bypassModulation(std::make_unique<ZntBypassModulationProcessor>(this))
{
}

ZntPlugin::~ZntPlugin()
{
    // The voices may still call back into the module while they finish; they must
    // go while the module is whole.
    delete exchangeVoiceManager(nullptr);
    // The processor holds a plain pointer to this module, so it goes before the module's own
    // members do.
    bypassModulation.reset();
    ownTempoDivisions.reset();
    unsubscribeAll();
}

// Life cycle ----------------------------------------------------------------------------------

void ZntPlugin::beforeDestroy()
{
    if (instrument != nullptr)
        instrument->unregisterModule(this);
    // The uid is copied before destroy() because moduleRemoved needs it afterwards. The pointer is
    // cleared before the event fires, so a listener that looks at this module finds no feedback
    // effect any more.
    if (customFeedbackPlugin != nullptr)
    {
        ZntEffect* child = customFeedbackPlugin;
        const std::string childUid = child->getUID();
        child->destroy();
        customFeedbackPlugin = nullptr;
        if (ModuleEvents* hub = getModuleEvents())
            hub->moduleRemoved.fire(childUid);
    }
    Tamber::InternalSynth::beforeDestroy();
}

void ZntPlugin::start()
{
    // The two flags are read from the plugin info once and kept as members. The idle subscription
    // made here lasts until stop() or the destructor calls unsubscribeAll().
    Tamber::InternalSynth::start();
    const ZntPluginInfo& info = getPluginInfo();
    receivesLayerMidi = info.hasFlag(ZntPluginInfo::ReceivesMidi);
    followsTransport = info.hasFlag(ZntPluginInfo::WantsTransport);
    if (info.hasFlag(ZntPluginInfo::WantsIdle) && events != nullptr)
        subscribe(events->idle, [this]() { onIdle(); });
}

void ZntPlugin::stop()
{
    // Events are cut off first, so that no idle call arrives while the editor and the voices are
    // taken down. With the manager exchanged for null, later notes and render calls find nothing
    // to act on.
    unsubscribeAll();
    closeEditorView();
    delete exchangeVoiceManager(nullptr);
    Tamber::InternalSynth::stop();
}

void ZntPlugin::suspend()
{
    // Modulation of the bypass ends before the voices are reset. The feedback effect is suspended
    // last, once the Reader's block has closed.
    bypassModulation->endModulations();
    {
        Reader manager(this);
        if (manager)
        {
            // The manager is suspended before the pool is walked. getTop() bounds the walk, and
            // empty pool places are skipped.
            manager->suspend();
            // The idle voices too: a voice may carry state to its next note on purpose.
            for (std::size_t i = 0, n = manager->getPool().getTop(); i < n; ++i)
                if (Tamber::IVoice* voice = manager->getPoolVoice(i))
                    static_cast<ZntVoice*>(voice)->resetToFresh();
        }
    }
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->suspend();
}

void ZntPlugin::resume()
{
    {
        Reader manager(this);
        if (manager)
            manager->resume();
    }
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->resume();
}

void ZntPlugin::transportStarted()
{
    if (clearOnTransportStart())
        resetAllVoices();
}

void ZntPlugin::transportStopped()
{
    if (clearOnTransportStop())
        resetAllVoices();
}

void ZntPlugin::setSampleRate(float)
{
    // The rate itself is not handed on: each voice applies all its parameters again instead.
    forEachVoiceUnguarded([](ZntVoice& voice) { voice.applyAllParameters(); });
}

void ZntPlugin::setBlockSize(int frames)
{
    forEachVoiceUnguarded([frames](ZntVoice& voice) { voice.setBlockSize(frames); });
}

int ZntPlugin::getControlBlockSize()
{
    // This and getInverseControlBlockSize() must answer from the same source, or their product is
    // no longer 1. Without a project they give 128 and 1/128 = 0.0078125.
    return project != nullptr ? project->getControlBlockSize() : defaultControlBlockSize;
}

float ZntPlugin::getInverseControlBlockSize()
{
    return project != nullptr ? project->getInverseControlBlockSize() : 1.0f / defaultControlBlockSize;
}

std::string ZntPlugin::getPath()
{
    return getPluginInfo().id;
}

std::string ZntPlugin::getPluginName()
{
    return getPluginInfo().name;
}

// Parameters ----------------------------------------------------------------------------------------

int ZntPlugin::getNumParameters()
{
    return NumCommonParameters;
}

void ZntPlugin::setNumParameters(int count)
{
    // The base takes the new count first, since getParameter() is read below to fill the slots. A
    // negative count leaves no slots at all.
    Tamber::InternalSynth::setNumParameters(count);
    const std::size_t size = count > 0 ? static_cast<std::size_t>(count) : 0;
    modulatedValues.resize(size);
    for (std::size_t i = 0; i < size; ++i)
        storeValue(modulatedValues[i], getParameter(static_cast<int>(i)));
    // Voices are rebuilt for the new count only if a manager exists already, so calling this early
    // does not create one.
    if (peekVoiceManager() != nullptr)
        recreateVoiceManager();
}

std::string ZntPlugin::getParameterName(int index)
{
    switch (index)
    {
    case Bypass: return "Bypass";
    case TempoSync: return "Tempo sync";
    case Contextual: return "Contextual";
    default: return {};
    }
}

float ZntPlugin::getParameterDefaultValue(int index)
{
    switch (index)
    {
    // Bypass counts as "on when 1", so a new module plays by default.
    case Bypass: return 1.0f;
    case TempoSync:
    case Contextual: return 0.0f;
    default: return Tamber::InternalSynth::getParameterDefaultValue(index);
    }
}

int ZntPlugin::getParameterType(int index)
{
    // Type 1 marks the two parameters that getParameterDisplay() shows as on or off. Contextual
    // keeps type 0.
    return index == Bypass || index == TempoSync ? 1 : 0;
}

int ZntPlugin::getParameterStyle(int index)
{
    // The numbers of types and styles do not match: type 0 has style 0, type 1 has style 2, and
    // every other type has style 1.
    switch (getParameterType(index))
    {
    case 0: return 0;
    case 1: return 2;
    default: return 1;
    }
}

void ZntPlugin::setParameter(int index, float value)
{
    // The base keeps the set value, while the slot below is what getModulatedParameter() reports.
    // Writing both makes a change visible at once, even before a voice has taken it.
    Tamber::InternalSynth::setParameter(index, value);
    if (index >= 0 && static_cast<std::size_t>(index) < modulatedValues.size())
        storeValue(modulatedValues[static_cast<std::size_t>(index)], value);
    if (layer != nullptr)
        layer->markParametersChanged();
}

void ZntPlugin::adjustParameterValue(int index, float& value)
{
    if (index != Bypass)
        return;
    // Bypass is snapped to a switch before it is kept: 0.3 becomes 0 and bypasses, 0.7 becomes 1
    // and plays. The value is changed in place, so the caller sees the snapped one. Other
    // parameters pass through untouched.
    value = value <= 0.5f ? 0.0f : 1.0f;
    const bool bypass = value == 0.0f;
    if (bypass != isBypassed())
        setBypassed(bypass);
}

void ZntPlugin::parameterChanged(int index, float value)
{
    // One Reader is held for the whole method, so the manager and the newest voice found below
    // belong together.
    Reader manager(this);
    if (index == TempoSync)
    {
        const bool on = value > 0.5f;
        // Voices are told about tempo sync only on a real change, and tempoSyncChanged() runs
        // after they have switched.
        if (on != tempoSync)
        {
            tempoSync = on;
            forEachActiveVoice([on](ZntVoice& voice) { voice.setTempoSync(on); });
            tempoSyncChanged();
        }
    }

    // With no voice playing, nobody else would write the slot for display, so the set value goes
    // there directly.
    if (!manager || manager->getNumActiveVoices() == 0)
    {
        setModulatedValue(index, value);
        return;
    }
    // Several voices may hold different values of one parameter, but there is one slot to display.
    // Only the newest voice writes it, so the display follows a single voice.
    const Tamber::IVoice* newest = manager->getLastActiveVoice();
    for (unsigned i = 0, n = manager->getNumActiveVoices(); i < n; ++i)
    {
        auto* voice = static_cast<ZntVoice*>(manager->getActiveVoice(i));
        // A voice that has this parameter under modulation is left alone here, so the new set
        // value does not overwrite its modulated one.
        if (voice == nullptr || voice->wasModulated(index))
            continue;
        float previous = 0.0f;
        // The exchange also hands back the value the voice had, which setParameter() needs. When
        // it reports false, neither the voice nor the display slot is touched.
        if (!voice->replaceWorkingValue(index, value, previous))
            continue;
        voice->setParameter(index, value, previous);
        if (voice == newest)
            setModulatedValue(index, value);
    }
}

std::string ZntPlugin::getParameterDisplay(int index, float value)
{
    if (index == Bypass || index == TempoSync)
        return Tamber::formatOnOff(value);
    return Tamber::InternalSynth::getParameterDisplay(index, value);
}

float ZntPlugin::getModulatedParameter(int index) const
{
    // Bypass is answered from the flag and not from its slot, because modulation can flip the flag
    // without writing the slot. The result is inverted: 0 means bypassed. An index outside the
    // slots gives 0.
    if (index == Bypass)
        return isBypassed() ? 0.0f : 1.0f;
    if (index < 0 || static_cast<std::size_t>(index) >= modulatedValues.size())
        return 0.0f;
    return loadValue(modulatedValues[static_cast<std::size_t>(index)]);
}

void ZntPlugin::setModulatedValue(int index, float value) noexcept
{
    if (index >= 0 && static_cast<std::size_t>(index) < modulatedValues.size())
        storeValue(modulatedValues[static_cast<std::size_t>(index)], value);
}

void ZntPlugin::parametersChangedForDisplay(std::uint64_t, std::uint64_t) {}

// Audio ---------------------------------------------------------------------------------------------------

void ZntPlugin::renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept
{
    // Without a manager the output buffers are left as they are; nothing is cleared here.
    Reader manager(this);
    if (manager)
        manager->processReplacing(inputs, outputs, offset, frames);
}

void ZntPlugin::renderAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept
{
    Reader manager(this);
    if (manager)
        manager->processAccumulating(inputs, outputs, offset, frames);
}

void ZntPlugin::controlBlockTick()
{
    ++controlTicks;
    // The tempo goes out each tick, before parameter changes and modulation, so that both work
    // with voices that know the current tempo.
    if (tempoSync && hasHostTempo())
    {
        const float tempo = getTempo();
        forEachActiveVoice([tempo](ZntVoice& voice) { voice.setTempo(tempo); });
    }

    // Pending changes must reach the voices before the modulation pass, or the pass would start
    // from the values of an earlier tick.
    dispatchParameterChanges();
    // A voice that plays under a parent (a layer or chain voice) gets its pass from
    // the parent's: a second one here would run its LFO, envelope or glide twice as fast.
    const bool passIsEmpty =
        voicesPassOnlyLinks.load(std::memory_order_relaxed) && !voicesNeedPass.load(std::memory_order_relaxed);
    // The pass is skipped only when the voices have nothing but links to pass on and nothing has
    // asked for it. Giving the module a feedback effect sets voicesNeedPass, which brings the pass
    // back.
    if (!isBypassed() && !passIsEmpty)
        forEachActiveVoice([](ZntVoice& voice) {
            if (!voice.isModulatedByParent())
                voice.applyModulationsOncePerTick();
        });

    // This stands outside the bypass test on purpose: if it stopped while the module is bypassed,
    // modulation could switch the module off but never on again.
    if (bypassModulation->firstConnection() != nullptr)
        bypassModulation->applyModulations();

    // The feedback effect has no other tick in this class, so it is ticked even while this module
    // is bypassed.
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->controlBlockTick();
}

void ZntPlugin::renderBypassed(float** outputs, int offset, int frames) noexcept
{
    forEachActiveVoice([=](ZntVoice& voice) { voice.renderBypassed(outputs, offset, frames); });
}

void ZntPlugin::prepareBusBlock(float**, float**, int, int) {}

// MIDI face ------------------------------------------------------------------------------------------------

void ZntPlugin::noteOn(int channel, int note, int velocity)
{
    // Notes from this MIDI face have no parent voice, hence the null; startVoice() is the way in
    // for voices that play under another one.
    Reader manager(this);
    if (manager)
        manager->noteOn(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                        static_cast<std::uint8_t>(channel), nullptr);
}

void ZntPlugin::noteOff(int channel, int note, int velocity)
{
    Reader manager(this);
    if (manager)
        manager->noteOff(static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity),
                         static_cast<std::uint8_t>(channel));
}

void ZntPlugin::allNotesOff(int channel)
{
    Reader manager(this);
    // The cast is to a signed type, unlike the one for notes, so a negative channel such as -1
    // arrives as given.
    if (manager)
        manager->allNotesOff(static_cast<std::int8_t>(channel));
}

void ZntPlugin::pitchBend(int channel, float value)
{
    Reader manager(this);
    if (manager)
        manager->pitchBend(static_cast<std::int8_t>(channel), value);
}

void ZntPlugin::sustain(int channel, bool down)
{
    setSustain(channel, down);
}

void ZntPlugin::setSustain(int channel, bool down)
{
    Reader manager(this);
    if (manager)
        manager->setSustain(channel, down);
}

void ZntPlugin::stopAllVoices(bool deferred)
{
    Reader manager(this);
    if (manager)
        manager->stopAllVoices(deferred);
}

// Voice provider -------------------------------------------------------------------------------------------

Tamber::IVoice* ZntPlugin::popFreeVoice()
{
    Reader manager(this);
    return manager ? manager->getPool().take() : nullptr;
}

Tamber::IVoice* ZntPlugin::startVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel,
                                      Tamber::IVoice* parentVoice)
{
    Reader manager(this);
    return manager ? manager->noteOn(note, velocity, channel, parentVoice) : nullptr;
}

void ZntPlugin::stopVoice(Tamber::IVoice* voice)
{
    if (voice == nullptr)
        return;
    // The release is asked for by the voice's note and channel, with velocity 0; the voice pointer
    // itself is not passed on.
    Reader manager(this);
    if (manager)
        manager->noteOff(voice->note, 0, voice->channel);
}

// Container face -----------------------------------------------------------------------------------------------

ZntPlugin* ZntPlugin::addOscillator(const std::string&, const std::string&)
{
    // A plain module is no container: these calls answer null, except addEffect(), which fills the
    // one place for a feedback effect.
    return nullptr;
}

ZntPlugin* ZntPlugin::addEffect(const std::string& id, const std::string&)
{
    return createCustomFeedbackPlugin(id);
}

ZntPlugin* ZntPlugin::addModulator(const std::string&, const std::string&)
{
    return nullptr;
}

ZntPlugin* ZntPlugin::addMidiPlayer(const std::string&, const std::string&)
{
    return nullptr;
}

ZntPlugin* ZntPlugin::addUtility(const std::string&, const std::string&)
{
    return nullptr;
}

ZntPlugin* ZntPlugin::findModule(const std::string&, const std::string&)
{
    return nullptr;
}

// Bypass, voices and levels -----------------------------------------------------------------------------------------

void ZntPlugin::setBypassed(bool state)
{
    // The flag is stored before the voices are told, because propagateBypass() reads it back.
    bypassed.store(state, std::memory_order_relaxed);
    propagateBypass();
}

void ZntPlugin::propagateBypass()
{
    const bool state = isBypassed();
    forEachActiveVoice([state](ZntVoice& voice) { voice.setBypassed(state); });
}

void ZntPlugin::recreateVoiceManager()
{
    // The new manager is complete before it is swapped in, and the old one is deleted only after
    // the swap, so there is no time without a manager. Notes playing in the old one are not
    // carried over.
    Tamber::IVoiceManager* fresh = createVoiceManager();
    delete exchangeVoiceManager(fresh);
}

void ZntPlugin::setLayer(LayerContext* owner)
{
    layer = owner;
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->setLayer(owner);
    // The instrument comes from the layer's module. Taking the layer away with null leaves the
    // instrument as it was.
    if (owner != nullptr)
        setInstrument(owner->getLayerModule().getInstrument());
}

void ZntPlugin::setInstrument(InstrumentContext* owner)
{
    instrument = owner;
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->setInstrument(owner);
    // Registration comes before the name is resolved, since resolving it may change the uid.
    if (owner != nullptr)
        owner->registerModule(this);
    resolveContainerName();
}

void ZntPlugin::resolveContainerName()
{
    static constexpr std::string_view marker = "[$]";
    // The marker takes three characters, so at least one more must follow it. In a container with
    // uid "A", the name "[$]Env" gives the uid "AEnv".
    if (instanceName.size() < 4 || instanceName.compare(0, marker.size(), marker) != 0)
        return;
    // The parent module wins over the layer, so a nested module is named after its nearest
    // container.
    ZntPlugin* container = parentModule != nullptr ? parentModule
                           : layer != nullptr      ? &layer->getLayerModule()
                                                   : nullptr;
    if (container == nullptr)
        return;
    setUid(container->getUID() + instanceName.substr(marker.size()));
}

bool ZntPlugin::isProcessingLevelSupported(std::uint8_t level)
{
    const ZntPluginInfo& info = getPluginInfo();
    // Level 0 is the voice level and has a flag of its own; levels 1 and 2 share one, and any
    // higher level is refused.
    if (level == 0)
        return info.hasFlag(ZntPluginInfo::SupportsVoiceLevel);
    if (level == 1 || level == 2)
        return info.hasFlag(ZntPluginInfo::SupportsGlobalLevels);
    return false;
}

bool ZntPlugin::rendersWhenBypassed()
{
    return getPluginInfo().hasFlag(ZntPluginInfo::RendersWhenBypassed);
}

float ZntPlugin::getGlobalCpuCost()
{
    // Outside the voice level the module runs as one global voice, so the cost of one voice is the
    // whole cost.
    return processingLevel != 0 ? getCpuCostPerVoice() : 0.0f;
}

float ZntPlugin::getCpuCostPerVoice()
{
    const float own = getPluginInfo().cpuCost;
    // The sum runs down the chain: an effect that holds a feedback effect adds that one's cost in
    // the same way.
    return customFeedbackPlugin != nullptr ? own + customFeedbackPlugin->getCpuCostPerVoice() : own;
}

float ZntPlugin::getTotalCpuCost()
{
    // One of the two parts is always 0. At level 0 with a cost of 0.5 and a polyphony of 8 the
    // total is 0 + 0.5 * 8 = 4; at level 1 it is 0.5.
    float cost = getGlobalCpuCost();
    if (layer != nullptr && processingLevel == 0)
        cost += getCpuCostPerVoice() * static_cast<float>(layer->getPolyphony());
    return cost;
}

bool ZntPlugin::acceptsCustomFeedbackPlugin(const std::string&)
{
    return getPluginInfo().hasFlag(ZntPluginInfo::AcceptsFeedbackPlugin);
}

ZntPlugin* ZntPlugin::duplicate()
{
    // The nearest container makes the copy, asked for in this order: parent module, layer,
    // instrument. A module that has none of them cannot be duplicated.
    if (parentModule != nullptr)
        return parentModule->duplicateChildModule(this);
    if (layer != nullptr)
        return layer->getLayerModule().duplicateChildModule(this);
    if (instrument != nullptr)
        return instrument->duplicateModule(this);
    return nullptr;
}

ZntPlugin* ZntPlugin::duplicateChildModule(ZntPlugin*)
{
    return nullptr;
}

void ZntPlugin::setProcessingLevel(std::uint8_t level)
{
    // This only records the level, here and in the feedback effect. The voices do not change until
    // rebuildVoices() is called.
    processingLevel = level;
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->setProcessingLevel(level);
}

void ZntPlugin::rebuildVoices(bool notify, bool restart)
{
    // The module's own voices are replaced before those of its feedback effect, and the global
    // voice starts last, when both managers are new.
    recreateVoiceManager();
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->rebuildVoices(notify, restart);
    // A nested module starts no global voice of its own: its voices are started under those of its
    // parent.
    if (restart && processingLevel != 0 && parentModule == nullptr)
        startGlobalVoice();
    if (notify)
        notifyChanged();
}

std::uint8_t ZntPlugin::getDefaultProcessingLevel()
{
    return isProcessingLevelSupported(1) ? 1 : 0;
}

void ZntPlugin::setSealed(bool state)
{
    sealed = state;
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->setSealed(state);
}

void ZntPlugin::changeProcessingLevel(std::uint8_t level)
{
    if (!isProcessingLevelSupported(level) || level == processingLevel)
        return;
    // The level is set before the rebuild, because rebuildVoices() reads it to decide on a global
    // voice. Going from 0 to 1 therefore ends with one voice running.
    setProcessingLevel(level);
    rebuildVoices(true, true);
    if (instrument != nullptr)
        instrument->notifyChangedAsync(true);
}

void ZntPlugin::startGlobalVoice()
{
    if (processingLevel == 0)
        return;
    Reader manager(this);
    // A module keeps at most one global voice from here, so calling this twice does no harm.
    if (!manager || manager->getNumActiveVoices() != 0)
        return;
    // Note 255 lies above the MIDI range of 0 to 127, so no played key shares its number. The
    // modulations are applied at once, so the voice does not wait for the next tick to get them.
    if (Tamber::IVoice* voice = manager->noteOn(255, 127, 0, nullptr))
        static_cast<ZntVoice*>(voice)->applyInitialModulations();
}

Tamber::ModulationTarget* ZntPlugin::getBypassModulationProcessor(int parameterIndex)
{
    return parameterIndex == Bypass ? bypassModulation.get() : nullptr;
}

void ZntPlugin::cachePresetParameters(int pass)
{
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->cachePresetParameters(pass);
    // Only pass 0 rebuilds the voices; each pass then puts the set values back into the display
    // slots.
    if (pass == 0)
        rebuildVoices(false, true);
    for (std::size_t i = 0; i < modulatedValues.size(); ++i)
        storeValue(modulatedValues[i], getParameter(static_cast<int>(i)));
}

void ZntPlugin::removeChildPlugin(ZntPlugin* child)
{
    // A module that is not the current feedback effect is ignored, for instance one that has been
    // replaced already. The child is only forgotten here, not destroyed.
    if (child == nullptr || child != customFeedbackPlugin)
        return;
    customFeedbackPlugin = nullptr;
    if (instrument != nullptr)
        instrument->notifyChangedAsync(true);
}

bool ZntPlugin::isInClonedLayer()
{
    return layer != nullptr && layer->getLayerModule().isInClonedLayer();
}

void ZntPlugin::resetVoicesAfterProgramChange()
{
    forEachVoiceUnguarded([](ZntVoice& voice) { voice.resetAfterProgramChange(); });
}

int ZntPlugin::getVoicePoolSize() const
{
    const std::int64_t polyphony = project != nullptr ? project->getMaxPolyphony() : defaultMaxPolyphony;
    const std::int64_t scaling =
        project != nullptr ? project->getVoiceManagerPolyphonyScaling() : defaultPolyphonyScaling;
    // The product is made in 64 bits and narrowed afterwards. A result of 0 or less becomes 1, so
    // the pool never has a size of zero.
    const std::int64_t size = polyphony * scaling;
    return size > 0 ? static_cast<int>(size) : 1;
}

std::int64_t ZntPlugin::getMaxPolyphony() const
{
    return project != nullptr ? project->getMaxPolyphony() : defaultMaxPolyphony;
}

std::int64_t ZntPlugin::getMaxLinuxPolyphony() const
{
    return project != nullptr ? project->getMaxLinuxPolyphony() : defaultMaxLinuxPolyphony;
}

void ZntPlugin::resetAllVoices() noexcept
{
    bypassModulation->endModulations();
    forEachVoice([](ZntVoice& voice) { voice.resetToFresh(); });
    // The feedback effect's voices are the voices' children, in a manager of their own.
    if (customFeedbackPlugin != nullptr)
        customFeedbackPlugin->resetAllVoices();
}

void ZntPlugin::applyValuesToVoices()
{
    // Changes still waiting are delivered first, so that the voices apply the latest values.
    dispatchParameterChanges();
    forEachVoiceUnguarded([](ZntVoice& voice) { voice.applyAllParameters(); });
}

void ZntPlugin::notifyVoicesSettingsChanged()
{
    forEachVoiceUnguarded([](ZntVoice& voice) { voice.settingsChanged(); });
}

void ZntPlugin::fadeOutAllVoices(int samples)
{
    // Zero means stop now, and it must be caught here because the step below divides by the count.
    if (samples == 0)
    {
        stopAllVoices(false);
        return;
    }
    // The step is the share of the level lost per sample: 100 samples give 0.01.
    const float step = 1.0f / static_cast<float>(samples);
    forEachActiveVoice([step](ZntVoice& voice) {
        // A voice already on its way out keeps the step it started with, so a second call does not
        // stretch or restart its fade.
        if (!voice.isFadingOut())
            voice.startFadeOut(step);
    });
}

// Custom feedback effect ----------------------------------------------------------------------------------------------

void ZntPlugin::rewireChildVoices(ZntEffect* effect)
{
    forEachActiveVoice([effect](ZntVoice& voice) {
        // A voice that is fading out keeps the child it has, rather than starting a fresh one for
        // its last moments.
        if (voice.isFadingOut())
            return;
        // A voice has room for one child, so the old one is released before the pointer is
        // overwritten. With a null effect the voices are only unlinked.
        voice.releaseChildVoice();
        if (effect != nullptr)
            voice.childVoice =
                static_cast<ZntVoice*>(effect->startVoice(voice.note, voice.velocity, voice.channel, &voice));
    });
}

void ZntPlugin::setCustomFeedbackPlugin(ZntEffect* effect)
{
    // Setting the same effect again must stop here, since the code below would destroy the effect
    // it had just installed.
    if (effect == customFeedbackPlugin)
        return;
    if (effect != nullptr)
    {
        // The order of the setup matters. The layer and instrument are known before start(), the
        // parent is set before rebuildVoices() so that the effect starts no global voice, and the
        // level is set before the voices are built for it.
        voicesNeedPass.store(true, std::memory_order_relaxed);
        effect->setLayer(layer);
        effect->setInstrument(instrument);
        effect->parentModule = this;
        effect->start();
        effect->setProcessingLevel(processingLevel);
        effect->rebuildVoices(true, true);
    }

    // The old effect is destroyed last, when customFeedbackPlugin already names the new one. A
    // removeChildPlugin() call for the old effect then finds no match and cannot clear the new
    // pointer.
    ZntEffect* previous = customFeedbackPlugin;
    customFeedbackPlugin = effect;
    rewireChildVoices(effect);

    if (previous != nullptr)
    {
        // The new effect is in place by now, so an exception from destroying the old one is
        // swallowed and does not reach the caller.
        try
        {
            previous->destroy();
        }
        catch (...)
        {
        }
    }
}

void ZntPlugin::attachFeedbackVoices(ZntEffect* effect)
{
    // Unlike setCustomFeedbackPlugin(), this only connects the voices: the effect must be set up
    // already, and the one it replaces is not destroyed.
    if (effect != nullptr)
        voicesNeedPass.store(true, std::memory_order_relaxed);
    customFeedbackPlugin = effect;
    rewireChildVoices(effect);
}

void ZntPlugin::restartChildVoice(ZntVoice* voice)
{
    if (voice == nullptr)
        return;
    // The child is released even when there is no feedback effect, so this also serves to unlink a
    // single voice.
    voice->releaseChildVoice();
    if (customFeedbackPlugin != nullptr)
        voice->childVoice = static_cast<ZntVoice*>(
            customFeedbackPlugin->startVoice(voice->note, voice->velocity, voice->channel, voice));
}

ZntEffect* ZntPlugin::createCustomFeedbackPlugin(const std::string& key)
{
    if (!acceptsCustomFeedbackPlugin(key))
        return nullptr;
    ZntEffect* effect = Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(key, instrument, {});
    if (effect == nullptr)
        return nullptr;
    // The name is set before the effect is attached, because setInstrument() looks for the
    // container marker in it.
    effect->setInstanceName(effect->getPluginInfo().name);
    setCustomFeedbackPlugin(effect);
    return effect;
}

void ZntPlugin::restartVoices()
{
    // Processing stays suspended until this object goes out of scope, so it covers both the
    // rebuild and the new global voice.
    const ScopedProcessingSuspension suspended(instrument);
    // Nested voices are started under those of their parent, so the rebuild has to begin at the
    // outermost module and work inwards.
    ZntPlugin* top = this;
    while (top->parentModule != nullptr)
        top = top->parentModule;
    top->rebuildVoices(false, false);
    // The rebuild was told not to restart, so the global voice is started here; at level 0 this
    // does nothing.
    top->startGlobalVoice();
}

// Identity and services
// --------------------------------------------------------------------------------------------------

bool ZntPlugin::setUid(const std::string& newUid)
{
    // Keeping the same uid counts as success and fires no event. A uid that is already taken
    // returns false and changes nothing.
    if (newUid == uid)
        return true;
    if (registry != nullptr && registry->contains(newUid))
        return false;
    // The event goes out while uid still holds the old name, so listeners get both names.
    if (ModuleEvents* hub = getModuleEvents())
        hub->uidChanged.fire(uid, newUid);
    changeUID(newUid);
    return true;
}

ModuleEvents* ZntPlugin::getModuleEvents() const noexcept
{
    return instrument != nullptr ? instrument->getModuleEvents() : nullptr;
}

ZntPlugin* ZntPlugin::findModuleByUid(const std::string& uid) const
{
    Tamber::InternalPluginRegistry* registry = getRegistry();
    // An entry that is not a ZntPlugin gives null, just like an unknown uid; findRegistryEntry()
    // returns the entry without this cast.
    return registry != nullptr ? dynamic_cast<ZntPlugin*>(registry->get(uid, nullptr)) : nullptr;
}

std::optional<Tamber::InternalPlugin*> ZntPlugin::findRegistryEntry(const std::string& uid) const
{
    Tamber::InternalPluginRegistry* registry = getRegistry();
    return registry != nullptr ? registry->find(uid) : std::nullopt;
}

void ZntPlugin::followModuleName(std::string& name, std::function<void()> removed)
{
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    // The name is captured by reference and rewritten in place, so the string must live as long as
    // the subscription. If it holds "A" and A is renamed to B, it becomes "B", and the later
    // removal of B still matches below.
    subscribe(hub->uidChanged, [&name](const std::string& from, const std::string& to) {
        if (from == name)
            name = to;
    });
    subscribe(hub->moduleRemoved, [&name, removed = std::move(removed)](const std::string& uid) {
        // The callback may be empty; the name is then still followed, but a removal is not
        // reported.
        if (uid == name && removed)
            removed();
    });
}

Tamber::GlobalEventsQueue* ZntPlugin::getGlobalEventsQueue() const
{
    return events != nullptr ? events->getGlobalEventsQueue() : nullptr;
}

Tamber::MainTimer* ZntPlugin::getMainTimer() const
{
    return events != nullptr ? events->getMainTimer() : nullptr;
}

Tamber::IBlockSizeBuffers* ZntPlugin::getRenderBuffers() const
{
    return instrument != nullptr ? &instrument->getRenderBuffers() : nullptr;
}

float** ZntPlugin::getCurrentOutputBuffers() const
{
    return instrument != nullptr ? instrument->getCurrentOutputBuffers() : nullptr;
}

void ZntPlugin::requestRefreshOnUiThread()
{
    // On the UI thread the refresh runs before this returns; from another thread it is posted and
    // runs later. Without an event hub such a request is dropped.
    if (Platform::UiThread::isCurrent())
    {
        startDisplayRefresh();
        return;
    }
    if (events != nullptr)
        events->postToUiThread([](void* self, void*) { static_cast<ZntPlugin*>(self)->startDisplayRefresh(); }, this,
                               nullptr);
}

} // namespace Znt
