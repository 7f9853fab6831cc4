/*
 * Holds a modulator's links to parameters of other modules and keeps them valid while modules are
 * renamed, removed, rebuilt or loaded. The link list is the lasting record; connections between
 * voices are made from it, here for targets with a single voice and by the macro voice at note
 * start for polyphonic ones. Bulk removal and re-creation go as requests through the module events
 * hub, whose listener is expected to call back into this class before the request returns. Loading
 * a state only stores its links, and cachePresetParameters makes them later, when their targets
 * can be looked up.
 */
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/json/JsonMembers.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/effects/ZntEffect.h"
#include "framework/display/ValueTexts.h"
#include "framework/modulation/ModulationLink.h"
#include "platform/UiThread.h"

#include <algorithm>
#include <set>

namespace Znt {

namespace {

using Tamber::Json::member;
using Tamber::Json::readBool;
using Tamber::Json::readInteger;

// A module without an instrument has no pool, and its voices are then built with null.
Tamber::ModulationLinkPool* linkPoolOf(ZntModulator* module)
{
    InstrumentContext* instrument = module->getInstrument();
    return instrument != nullptr ? &instrument->getLinkPool() : nullptr;
}

// Copies the properties a recreated link takes over from its saved record.
void copyLinkProperties(Tamber::ModulationLinksModel& links, std::size_t index, const Tamber::ModulationLinkModel& from)
{
    links.setLinkAmount(index, from.getAmount());
    links.setLinkPolarity(index, from.getPolarity());
    links.setLinkEnabled(index, from.isEnabled());
    links.setLinkOneShot(index, from.isOneShot());
    links.setLinkRangeMax(index, from.getRangeMax());
    links.setLinkRangeMin(index, from.getRangeMin());
    links.setLinkFlagX(index, from.getFlagX());
    links.setLinkCurve(index, from.getCurve());
    links.setLinkCurveAmount(index, from.getCurveAmount());
}

} // namespace

// Voices -------------------------------------------------------------------------------------------

ZntModulator::ModulatorVoice::ModulatorVoice(ZntModulator* module)
    : ZntPlugin::ZntVoice(module), Tamber::ModulationSource(linkPoolOf(module)), modulator(module)
{
    setActive(true);
}

void ZntModulator::ModulatorVoice::start()
{
    // The bypass may have changed since the voice last played, so the source is switched on or off
    // anew at each start.
    setActive(!modulator->isBypassed());
    ZntPlugin::ZntVoice::start();
}

void ZntModulator::ModulatorVoice::finish()
{
    // The qualified name picks the connections this voice feeds as a source; the voice base has a
    // function of the same name for those it receives. They go while the voice is still running.
    Tamber::ModulationSource::removeAllConnections();
    ZntPlugin::ZntVoice::finish();
}

void ZntModulator::ModulatorVoice::setBypassed(bool bypassed)
{
    ZntPlugin::ZntVoice::setBypassed(bypassed);
    setActive(!bypassed);
}

void ZntModulator::ModulatorVoice::applyModulations()
{
    // The base pass comes first, so Freeze is read as that pass leaves it. A voice with fewer than
    // five values counts as not frozen, and so does a Freeze of exactly 0.5. While frozen, the
    // source is not notified.
    ZntPlugin::ZntVoice::applyModulations();
    const bool frozen = getNumValues() >= 5 && getWorkingValue(Freeze) > 0.5f;
    if (!frozen)
        notifySource();
}

float ZntModulator::ModulatorVoice::getOutputLevel()
{
    // A bypassed modulator shows its resting level: the middle of the 0 to 1 range when bipolar,
    // the bottom otherwise.
    if (modulator->isBypassed())
        return modulator->isBipolar() ? 0.5f : 0.0f;
    return getWorkingValue(ModAmount);
}

int ZntModulator::ModulatorVoice::getOutputKind()
{
    return static_cast<int>(modulator->bipolar);
}

// Module --------------------------------------------------------------------------------------------

ZntModulator::ZntModulator(InstrumentContext* instrument, const std::string& name) : ZntPlugin(instrument, name) {}

ZntModulator::~ZntModulator() = default;

void ZntModulator::start()
{
    ZntPlugin::start();
    // Without a hub the module subscribes to nothing, and its links do not follow changes in other
    // modules.
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    subscribe(hub->uidChanged,
              [this](const std::string& oldUid, const std::string& newUid) { renameLinkTargets(oldUid, newUid); });
    // Listeners hear of the removal only if this module had a link to the removed one.
    subscribe(hub->moduleRemoved, [this](const std::string& uid) {
        if (links.removeLinksToTarget(uid) > 0)
            postLinksChanged();
    });
    subscribe(hub->effectChanged, [this](ZntEffect* effect) { onEffectChanged(effect); });
    subscribe(hub->modulatorChanged, [this](ZntModulator* modulator) { onModulatorChanged(modulator); });
    subscribe(hub->linksQueried,
              [this](const std::string& target, int parameter, std::vector<Tamber::ModulationLinkModel>* found) {
                  if (found == nullptr)
                      return;
                  // Parameter -1 asks for links to any parameter of the target. The results are
                  // appended to the list given, after what other modulators may have put there,
                  // and are copies, so editing them leaves the links alone.
                  for (std::size_t i = 0; i < links.size(); ++i)
                  {
                      const Tamber::ModulationLinkModel& link = *links.getLink(i);
                      if (link.getTargetUid() != target || (parameter != -1 && link.getTargetParameter() != parameter))
                          continue;
                      Tamber::ModulationLinkModel copy;
                      copy.setEnabled(link.isEnabled());
                      copy.setPolarity(link.getPolarity());
                      copy.setAmount(link.getAmount());
                      copy.setRangeMin(link.getRangeMin());
                      copy.setRangeMax(link.getRangeMax());
                      copy.setOneShot(link.isOneShot());
                      copy.setTargetUid(link.getTargetUid());
                      copy.setTargetParameter(link.getTargetParameter());
                      copy.setSourceOutput(link.getSourceOutput());
                      found->push_back(copy);
                  }
              });
}

void ZntModulator::stop()
{
    ZntPlugin::stop();
}

std::string ZntModulator::getParameterName(int index)
{
    switch (index)
    {
    case ModAmount: return "Mod amount";
    case Freeze: return "Freeze";
    case 5:
    case 6: return "unused";
    default: return ZntPlugin::getParameterName(index);
    }
}

float ZntModulator::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case ModAmount: return 1.0f;
    case Freeze:
    case 5:
    case 6: return 0.0f;
    default: return ZntPlugin::getParameterDefaultValue(index);
    }
}

bool ZntModulator::isParameterBipolar(int index)
{
    // Besides the display, this sets the default of new links: addLink makes one that targets the
    // amount of a bipolar modulator bipolar.
    return index == ModAmount && bipolar != 0;
}

std::string ZntModulator::getParameterDisplay(int index, float value)
{
    if (index == Freeze)
        return Tamber::formatOnOff(value);
    return ZntPlugin::getParameterDisplay(index, value);
}

void ZntModulator::getState(picojson::value& out)
{
    ZntPlugin::getState(out);
    // The members below can only be added to an object; get on a value of another kind would fail.
    if (!out.is<picojson::object>())
        return;
    auto& object = out.get<picojson::object>();
    picojson::value saved;
    links.getState(saved);
    object["links"] = std::move(saved);
    object["o"] = picojson::value(static_cast<std::int64_t>(o));
    object["bp"] = picojson::value(static_cast<std::int64_t>(bipolar));
    // The member is left out when there are no names. setState clears the names first, so a
    // missing member reads back as none.
    if (!customOutputNames.empty())
    {
        picojson::array names;
        for (const std::string& name : customOutputNames)
            names.emplace_back(name);
        object["customOutputs"] = picojson::value(std::move(names));
    }
}

bool ZntModulator::setState(picojson::value& in)
{
    const LoadingStateScope loading(*this);

    // The old links, names and waiting links go before anything is read, so a member missing from
    // the new state leaves them empty rather than as they were.
    removeAllLinks();
    customOutputNames.clear();
    pendingLinks.reset();
    // The instrument learns the number of links here, well before the links themselves are made.
    if (const picojson::value* saved = member(in, "links"); saved != nullptr && saved->is<picojson::array>() &&
                                                            !saved->get<picojson::array>().empty() &&
                                                            instrument != nullptr)
        instrument->addModulationLinkCount(saved->get<picojson::array>().size());

    const bool accepted = ZntPlugin::setState(in);
    if (!accepted)
        return false;

    // The targets may not be loaded yet, so the links are only set aside. The copy is needed
    // because the state belongs to the caller and may be gone by the time cachePresetParameters
    // runs.
    if (const picojson::value* saved = member(in, "links");
        saved != nullptr && saved->is<picojson::array>() && !saved->get<picojson::array>().empty())
        pendingLinks = std::make_unique<picojson::value>(*saved);
    // A missing "o" keeps the present value, whereas a missing "bp" below resets it to 0.
    if (std::int64_t saved = 0; readInteger(in, "o", saved))
        o = static_cast<std::int32_t>(saved);
    // "bp" is a switch or a number.
    bool bipolarSwitch = false;
    // A switch that is on gives 1 and one that is off gives 0. A number is taken as it stands, so
    // 3 stays 3.
    std::int64_t bipolarNumber = 0;
    if (readBool(in, "bp", bipolarSwitch))
        bipolar = bipolarSwitch ? 1u : 0u;
    else
        bipolar = readInteger(in, "bp", bipolarNumber) ? static_cast<std::uint32_t>(bipolarNumber) : 0u;
    // The one state reader that does not use the shared string reader: an output
    // name of another kind keeps its JSON text (a number stays "3") instead of
    // being dropped, so the names that follow keep their outputs.
    if (const picojson::value* saved = member(in, "customOutputs"); saved != nullptr && saved->is<picojson::array>())
        for (const picojson::value& name : saved->get<picojson::array>())
            customOutputNames.push_back(name.is<std::string>() ? name.get<std::string>() : name.to_str());
    return accepted;
}

float ZntModulator::getCpuCostPerVoice()
{
    return ZntPlugin::getCpuCostPerVoice() * getInverseControlBlockSize();
}

// The copy's links are made through recreateLinks, so they get their own records and connections.
// If the base returns null or a module of another kind, that result goes back without links.
ZntPlugin* ZntModulator::duplicate()
{
    ZntPlugin* copy = ZntPlugin::duplicate();
    if (auto* modulator = dynamic_cast<ZntModulator*>(copy))
    {
        // A copy of the list, so that nothing the creation requests set off can change it during
        // the walk.
        const Tamber::ModulationLinksModel saved = links;
        modulator->recreateLinks(saved);
    }
    return copy;
}

// Links outlive the voices: they are set aside, removed while the old voices still exist, and made
// again for the new ones.
void ZntModulator::rebuildVoices(bool notify, bool restart)
{
    // During loading setState has already emptied the list and the saved links wait in
    // pendingLinks, so there is nothing to carry over.
    if (loadingState)
    {
        ZntPlugin::rebuildVoices(notify, restart);
        return;
    }
    // The detour through the saved form gives a list of its own, which the removal of the links
    // further down does not empty.
    picojson::value state;
    links.getState(state);
    Tamber::ModulationLinksModel kept;
    kept.setState(state);

    if (processingLevel == 0)
    {
        // A voice of this modulator lives under one layer voice: it cannot reach a
        // module's bypass, another layer, or a module that plays one global voice.
        std::set<std::string> unreachable;
        // The uids are collected first and removed afterwards, because removing inside the loop
        // would shift the indices. Removal goes by target, so a link to a module's bypass takes
        // the other links to that module with it.
        for (std::size_t i = 0; i < kept.size(); ++i)
        {
            const std::string& uid = kept.getLinkUid(i);
            ZntPlugin* target = findModuleByUid(uid);
            const bool ownLayer = layer != nullptr && uid == layer->getLayerModule().getUID();
            const bool otherLayer = layer != nullptr && target != nullptr && target->getLayer() != layer;
            // A target that cannot be found is not counted as unreachable; recreateLinks passes
            // over it.
            const bool globalTarget = target != nullptr && target->getProcessingLevel() != 0;
            if (ownLayer || kept.getLinkTargetParameter(i) == Bypass || otherLayer || globalTarget)
                unreachable.insert(uid);
        }
        for (const std::string& uid : unreachable)
            kept.removeLinksToTarget(uid);
    }

    // This order matters. Removing first unlinks the connections from the voices about to be
    // replaced, and re-creating last lets connectGlobally find the new ones.
    removeAllLinks();
    ZntPlugin::rebuildVoices(notify, restart);
    recreateLinks(kept);
}

void ZntModulator::notifyChanged()
{
    if (ModuleEvents* hub = getModuleEvents())
        hub->modulatorChanged.fire(this);
}

void ZntModulator::cachePresetParameters(int pass)
{
    ZntPlugin::cachePresetParameters(pass);
    // Only pass 1 makes the links, and only once after a load: the waiting list is given up below,
    // so another pass 1 finds nothing to do.
    if (pass != 1 || pendingLinks == nullptr)
        return;
    // The list is thinned from its end, so removing an entry moves only those already checked.
    Tamber::ModulationLinksModel saved;
    saved.setState(*pendingLinks);
    pendingLinks.reset();
    // A saved link that names a parameter, an output, a polarity or a curve that is not
    // there cannot act: it is not made, as one whose target is not there (the state
    // comparison names both).
    for (std::size_t i = saved.size(); i-- > 0;)
        if (ZntPlugin* target = findModuleByUid(saved.getLinkUid(i));
            target != nullptr && !canAct(*saved.getLink(i), *target))
            saved.removeLink(i);
    recreateLinks(saved);
}

void ZntModulator::changeProcessingLevel(std::uint8_t level)
{
    // The level is set before the rebuild because rebuildVoices decides by it which links can
    // stay. Listeners are told last, when voices and links match the new level.
    setProcessingLevel(level);
    rebuildVoices(true, true);
    if (ModuleEvents* hub = getModuleEvents())
        hub->modulatorProcessingLevelChanged.fire(this);
}

// Outputs ---------------------------------------------------------------------------------------------

std::string ZntModulator::getModulationOutputName(int)
{
    return {};
}

float ZntModulator::getIdleOutputValue(int)
{
    return 0.0f;
}

// Reads the first active voice. With no voice manager or no playing voice, the idle value stands
// in, which is 0 unless a modulator overrides it.
float ZntModulator::getModulatorOutput(int index)
{
    Reader manager(this);
    if (manager)
        if (auto* voice = dynamic_cast<ModulatorVoice*>(manager->getActiveVoice(0)))
            return voice->getOutputValue(static_cast<unsigned>(index));
    return getIdleOutputValue(index);
}

std::string ZntModulator::getOutputNameAt(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= customOutputNames.size())
        return {};
    return customOutputNames[static_cast<std::size_t>(index)];
}

std::string ZntModulator::getOutputName(int output)
{
    // An empty custom name counts as not set, so the modulator's own name for that output is used.
    if (hasCustomOutputNames() && output >= 0 && static_cast<std::size_t>(output) < customOutputNames.size() &&
        !customOutputNames[static_cast<std::size_t>(output)].empty())
        return customOutputNames[static_cast<std::size_t>(output)];
    return getModulationOutputName(output);
}

// Describes the first enabled link of the output whose target exists and which the first active
// voice has connected. Links that fail one of these tests are passed over; if none is left, the
// text is empty.
std::string ZntModulator::describeLinkTargets(int output, float value)
{
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (!links.isLinkEnabled(i) || links.getLinkSourceOutput(i) != output)
            continue;
        ZntPlugin* target = findModuleByUid(links.getLinkUid(i));
        if (target == nullptr)
            continue;
        const int parameter = static_cast<int>(links.getLinkTargetParameter(i));
        Reader manager(this);
        auto* voice = manager ? dynamic_cast<ModulatorVoice*>(manager->getActiveVoice(0)) : nullptr;
        const Tamber::ModulationLink* connection =
            voice != nullptr ? voice->findConnection(links.getLinkId(i)) : nullptr;
        if (connection == nullptr)
            continue;
        // The neutral start, which accumulate changes to this link's share. A parameter at 0.9
        // with multiplier 1 and offset 0.25 comes to 1.15 and is shown as 1.0.
        float multiplier = 1.0f;
        float offset = 0.0f;
        connection->accumulate(multiplier, offset, value);
        const float shown = std::clamp(target->getParameter(parameter) * multiplier + offset, 0.0f, 1.0f);
        return target->getParameterDisplay(parameter, shown);
    }
    return {};
}

void ZntModulator::renameLinkTargets(const std::string& oldName, const std::string& newName)
{
    // Only the uid changes. The serial number in the link's token stays, and with it the way the
    // macro voice finds the target.
    for (std::size_t i = 0; i < links.size(); ++i)
        if (links.getLinkUid(i) == oldName)
            links.setLinkUid(i, newName);
}

void ZntModulator::onEffectChanged(ZntEffect* effect)
{
    onLinkedModuleChanged(effect);
}

void ZntModulator::onModulatorChanged(ZntModulator* modulator)
{
    onLinkedModuleChanged(modulator);
}

void ZntModulator::onLinkedModuleChanged(ZntPlugin* module)
{
    if (module == nullptr || !links.containsUid(module->getUID()))
        return;
    // A per-note modulator cannot reach a module that has become global, the same rule
    // rebuildVoices applies.
    if (processingLevel == 0 && module->getProcessingLevel() != 0)
    {
        links.removeLinksToTarget(module->getUID());
        postLinksChanged();
        return;
    }
    // The module may have new voices, so the links are made again. recreateLinks empties the list
    // first and therefore needs a separate copy to read from.
    picojson::value state;
    links.getState(state);
    Tamber::ModulationLinksModel saved;
    saved.setState(state);
    recreateLinks(saved);
}

// Links ------------------------------------------------------------------------------------------------

void ZntModulator::postLinksChanged()
{
    if (!linksChanged.hasSubscribers())
        return;
    // The count is taken now, so a posted message reports the number at the time of the change,
    // not at delivery.
    const int count = static_cast<int>(links.size());
    // Without an event queue the subscribers are called directly, whatever the thread.
    if (Platform::UiThread::isCurrent() || events == nullptr)
    {
        linksChanged.fire(count);
        return;
    }
    // The callback captures nothing, so the count travels inside the pointer argument and is cast
    // back on arrival.
    events->postToUiThread(
        [](void* self, void* argument) {
            static_cast<ZntModulator*>(self)->linksChanged.fire(
                static_cast<int>(reinterpret_cast<std::intptr_t>(argument)));
        },
        this, reinterpret_cast<void*>(static_cast<std::intptr_t>(count)));
}

// Takes the first voice of the pool whether or not it is playing, so a link can be connected
// before the modulator sounds.
ZntModulator::ModulatorVoice* ZntModulator::firstPoolVoice() const
{
    Tamber::IVoiceManager* manager = peekVoiceManager();
    return manager != nullptr ? dynamic_cast<ModulatorVoice*>(manager->getPoolVoice(0)) : nullptr;
}

void ZntModulator::addModulationLink(ZntPlugin* target, int targetParameter, int sourceOutput)
{
    if (target == nullptr)
        return;
    addLink(target, targetParameter, sourceOutput, nullptr);
}

void ZntModulator::addModulationLinkFromModel(Tamber::ModulationLinkModel* link)
{
    if (link == nullptr)
        return;
    ZntPlugin* target = findModuleByUid(link->getTargetUid());
    if (target == nullptr)
        return;
    addLink(target, static_cast<int>(link->getTargetParameter()), static_cast<int>(link->getSourceOutput()), link);
}

// Fills in the whole record before connecting, as the connection is made from it. A model supplies
// the link's properties; without one only the polarity is chosen here.
void ZntModulator::addLink(ZntPlugin* target, int targetParameter, int sourceOutput,
                           const Tamber::ModulationLinkModel* model)
{
    const std::size_t index = links.addLink();
    links.setLinkUid(index, target->getUID());
    // The uid identifies the target in saved states, the serial number when a voice is looked up
    // at note start.
    links.setLinkTargetToken(index, static_cast<std::intptr_t>(target->getSerialNumber()));
    links.setLinkTargetParameter(index, targetParameter);
    links.setLinkSourceOutput(index, sourceOutput);
    // Marks the link as one scriptRemoveLink may remove. A model's own flag replaces this value
    // further down.
    links.setLinkFlagX(index, true);
    if (model == nullptr)
    {
        links.setLinkPolarity(index, target->isParameterBipolar(targetParameter) ? Tamber::ModulationLinkModel::Bipolar
                                                                                 : Tamber::ModulationLinkModel::Scaled);
    }
    else
    {
        copyLinkProperties(links, index, *model);
    }
    postLinksChanged();
    connectGlobally(target, targetParameter, index);
}

// Makes the connection at once if there is a single fixed destination: the module's bypass target,
// or the one voice of a module whose pool holds exactly one.
void ZntModulator::connectGlobally(ZntPlugin* target, int targetParameter, std::size_t index)
{
    Tamber::ModulationTarget* destination = nullptr;
    if (targetParameter == Bypass)
        destination = target->getBypassModulationProcessor(Bypass);

    // Connections that voices walk change: the audio thread is held off.
    const ScopedProcessingSuspension hold(instrument);
    VoiceManagerHolder::Reader targetManager(target);
    if (destination == nullptr)
    {
        // Polyphonic targets get their connections from the macro voice when their voices start.
        if (!targetManager || targetManager->getPool().getCapacity() != 1)
            return;
        // The single voice may not be playing; then nothing is connected now, and the link only
        // stands in the list.
        destination = static_cast<ZntVoice*>(targetManager->getActiveVoice(0));
    }
    if (destination == nullptr)
        return;
    ModulatorVoice* source = firstPoolVoice();
    if (source == nullptr)
        return;
    Tamber::ModulationLink::create(*source, *destination, links, index);
}

void ZntModulator::removeModulationLink(int index)
{
    if (!validLinkIndex(index))
        return;
    const auto position = static_cast<std::size_t>(index);
    {
        const ScopedProcessingSuspension hold(instrument);
        // Connections know their link by its id, which, unlike the index, does not shift when
        // other links are removed. Each active voice may hold its own connection, so all of them
        // are visited while processing is held off.
        const std::int64_t linkId = links.getLinkId(position);
        forEachActiveVoice([linkId](ZntVoice& voice) {
            if (auto* source = dynamic_cast<ModulatorVoice*>(&voice))
                Tamber::ModulationLink::unlink(source->findConnection(linkId));
        });
    }
    // Fired while the link is still in the list, so a listener can read it by this index.
    if (ModuleEvents* hub = getModuleEvents())
        hub->linkRemoved.fire(this, index);
    links.removeLink(position);
    postLinksChanged();
}

void ZntModulator::removeAllLinks()
{
    ModuleEvents* hub = getModuleEvents();
    // Works from the last link down, so three links go as indices 2, 1 and 0 and the others keep
    // their places.
    while (links.size() > 0)
    {
        const std::size_t before = links.size();
        if (hub != nullptr)
            hub->linkRemovalRequested.fire(this, static_cast<int>(before - 1));
        // Nobody answered the request (no instrument listening): removing the link
        // here keeps the loop from spinning for ever.
        if (links.size() >= before)
            removeModulationLink(static_cast<int>(before - 1));
    }
}

void ZntModulator::recreateLinks(const Tamber::ModulationLinksModel& saved)
{
    // Without a hub no link could be made again, so the present links are left untouched.
    ModuleEvents* hub = getModuleEvents();
    if (hub == nullptr)
        return;
    // The list passed in must not be this module's own, which is empty after this call.
    removeAllLinks();
    for (std::size_t i = 0; i < saved.size(); ++i)
    {
        ZntPlugin* target = findModuleByUid(saved.getLinkUid(i));
        if (target == nullptr)
            continue;
        const std::size_t before = links.size();
        hub->linkCreationRequested.fire(this, target, static_cast<int>(saved.getLinkTargetParameter(i)),
                                        static_cast<int>(saved.getLinkSourceOutput(i)));
        // A request that was not answered adds no link. Going on would write the saved properties
        // over the link made before it.
        if (links.size() <= before)
            continue;
        // A new link is appended, so the last index is the one just made. It came with default
        // properties, which the saved ones now replace.
        copyLinkProperties(links, links.size() - 1, *saved.getLink(i));
    }
}

// This and the setters below ignore an index that names no link.
void ZntModulator::enableLink(int index, bool on)
{
    if (validLinkIndex(index))
        links.setLinkEnabled(static_cast<std::size_t>(index), on);
}

void ZntModulator::setLinkAmount(int index, float value)
{
    if (validLinkIndex(index))
        links.setLinkAmount(static_cast<std::size_t>(index), value);
}

void ZntModulator::setLinkCurveParameter(int index, float value)
{
    if (validLinkIndex(index))
        links.setLinkCurveAmount(static_cast<std::size_t>(index), value);
}

void ZntModulator::setLinkCurve(int index, int curve)
{
    if (validLinkIndex(index))
        links.setLinkCurve(static_cast<std::size_t>(index), static_cast<std::uint32_t>(curve));
}

void ZntModulator::setLinkMode(int index, int polarity)
{
    if (validLinkIndex(index))
        links.setLinkPolarity(static_cast<std::size_t>(index), static_cast<std::uint32_t>(polarity));
}

void ZntModulator::setLinkMin(int index, float value)
{
    if (validLinkIndex(index))
        links.setLinkRangeMin(static_cast<std::size_t>(index), value);
}

void ZntModulator::setLinkMax(int index, float value)
{
    if (validLinkIndex(index))
        links.setLinkRangeMax(static_cast<std::size_t>(index), value);
}

// Sets both ends and then reports the change once; setLinkMin and setLinkMax on their own report
// nothing to the hub.
void ZntModulator::setLinkRange(int index, float minimum, float maximum)
{
    if (!validLinkIndex(index))
        return;
    setLinkMin(index, minimum);
    setLinkMax(index, maximum);
    if (ModuleEvents* hub = getModuleEvents())
        hub->linkRangeChanged.fire(this, index);
}

// Returns -1 if the target or the hub is missing, otherwise the number of links after the request:
// the first link made gives 1. An unanswered request returns the count as it was.
int ZntModulator::scriptCreateLink(int output, const std::string& targetName, int parameter)
{
    ZntPlugin* target = findModuleByUid(targetName);
    ModuleEvents* hub = getModuleEvents();
    if (target == nullptr || hub == nullptr)
        return -1;
    hub->linkCreationRequested.fire(this, target, parameter, output);
    return static_cast<int>(links.size());
}

void ZntModulator::scriptRemoveLink(int index)
{
    // Links without the flag are not open to scripts. For the others this only sends the request;
    // the removal is up to whoever answers it.
    if (!validLinkIndex(index) || !links.getLinkFlagX(static_cast<std::size_t>(index)))
        return;
    if (ModuleEvents* hub = getModuleEvents())
        hub->linkRemovalRequested.fire(this, index);
}

void ZntModulator::listStateMembers(StateMembers& members)
{
    // The ranges include their upper end, hence the - 1: a modulator with two outputs accepts 0
    // and 1 for "s".
    ZntPlugin::listStateMembers(members);
    // Older states name a link's target "d" and its polarity by the switch "b"; a link
    // without its target parameter, amount, polarity, range top or switch is no link
    // the engine wrote. An output name of another kind is taken as its JSON text. What a
    // link names (its target's parameter, an output of this module, a polarity and a
    // curve) must be there.
    members.read("bp", SwitchKind)
        .read("customOutputs", ListKind)
        .holds("customOutputs", AnyKind)
        .readInPlaceOf("d", "uid", TextKind, "links")
        .readInPlaceOf("b", "t", SwitchKind, "links")
        .namesParameter("p", "uid", "links")
        .namesOneOf("s", 0, getNumModulationOutputs() - 1, "output of the module \"" + getUID() + "\"", "links")
        .namesOneOf("t", 0, Tamber::ModulationLinkModel::NumPolarities - 1, "polarity", "links")
        .namesOneOf("ls", 0, Tamber::ModulationLinkModel::NumCurves - 1, "curve", "links");
    for (const char* key : {"p", "k", "t", "M", "e"})
        members.require(key, "links");
}

// Checks everything a link refers to by number. For a target with 5 parameters, 0 to 4 pass while
// 5 and -1 fail. The values are compared at full width, before addLink's callers narrow them to
// int.
bool ZntModulator::canAct(const Tamber::ModulationLinkModel& link, ZntPlugin& target)
{
    const std::int64_t parameter = link.getTargetParameter();
    const std::int64_t output = link.getSourceOutput();
    return parameter >= 0 && parameter < target.getNumParameters() && output >= 0 &&
           output < getNumModulationOutputs() && link.getPolarity() < Tamber::ModulationLinkModel::NumPolarities &&
           link.getCurve() < Tamber::ModulationLinkModel::NumCurves;
}

} // namespace Znt
