/*
 * Keeps one list each of modulator, oscillator and effect voices on behalf of a parent voice.
 * Starting a note fills the lists in that order, then wires the modulators' links, then applies
 * modulations; the wiring looks targets up in the lists, so it needs them complete. Rendering sums
 * the oscillators and sends the mix through the effects, dropping oscillators that have ended. The
 * lists hold plain pointers to voices that the modules' own managers hand out, so a child leaves
 * by being taken off its list and given back, not deleted.
 */
#include "engine/modules/macro/MacroVoiceBase.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/LayerContext.h"
#include "engine/modules/macro/ModulatorRacksProvider.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "framework/modulation/ModulationLink.h"
#include "framework/modulation/ModulationSource.h"
#include "framework/plugin/IBlockSizeBuffers.h"

#include <algorithm>

namespace Znt {

namespace {

// Up to 8 children of a kind fit without allocation; a ninth would make push_back grow the list
// during a note start unless reserveChildVoices asked for more room before.
constexpr std::size_t defaultChildCapacity = 8;

// The newest active voice of a module, taken under its reader count.
ZntPlugin::ZntVoice* newestVoiceOf(ZntPlugin* module)
{
    // The reader tests false when the module has no voice manager, and the caller then gets null.
    ZntPlugin::Reader manager(module);
    return manager ? static_cast<ZntPlugin::ZntVoice*>(manager->getLastActiveVoice()) : nullptr;
}

// A module without a parent module that is bypassed gets no voice for the note; a
// bypassed module that belongs to another (a feedback effect, a chain's child) still does.
bool skipsNote(ZntPlugin* module)
{
    return module->isBypassed() && module->getParentModule() == nullptr;
}

void clear(float* channel, int frames)
{
    std::fill_n(channel, frames, 0.0f);
}

// Whether source already applies record to target.
bool isConnected(const Tamber::ModulationSource& source, const Tamber::ModulationTarget& target,
                 const Tamber::ModulationLinkModel* record) noexcept
{
    // Both the target and the record must match by address, so two links of one modulator to the
    // same target count as different connections.
    for (const Tamber::ModulationLink* link = source.firstConnection(); link != nullptr; link = link->nextInSource)
        if (link->target == &target && link->record.get() == record)
            return true;
    return false;
}

} // namespace

MacroVoiceBase::MacroVoiceBase()
{
    reserveChildVoices(defaultChildCapacity, defaultChildCapacity, defaultChildCapacity);
}

MacroVoiceBase::~MacroVoiceBase() = default;

// Reserving never shrinks a list, so a call with smaller numbers than an earlier one changes
// nothing.
void MacroVoiceBase::reserveChildVoices(std::size_t oscillators, std::size_t effects, std::size_t modulators)
{
    oscillatorVoices.reserve(oscillators);
    effectVoices.reserve(effects);
    modulatorVoices.reserve(modulators);
}

void MacroVoiceBase::startChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity,
                                      Tamber::IVoice* parentVoice)
{
    // Modulators and effects: a globally running module contributes its single
    // voice, which then reports to the parent that started last.
    auto startShared = [&](ZntPlugin* module, std::vector<ZntPlugin::ZntVoice*>& list) {
        if (skipsNote(module))
            return;
        auto* voice = static_cast<ZntPlugin::ZntVoice*>(module->startVoice(note, velocity, channel, parentVoice));
        // A per-note module (level 0) that yields no voice contributes no child. At any other
        // level the voice that is already running is listed instead, so several parents can list
        // the same voice.
        if (voice == nullptr && module->getProcessingLevel() != 0)
            voice = newestVoiceOf(module);
        if (voice == nullptr)
            return;
        list.push_back(voice);
        voice->observer = parentVoice;
        if (parentVoice != nullptr)
            parentVoice->observedVoiceStarted(voice);
    };

    // Clearing only forgets the pointers and keeps the capacity. Voices of an earlier note have to
    // be given back through endChildVoices before this runs.
    modulatorVoices.clear();
    if (ModulatorsStack* rack = getModulatorRack())
        rack->forEach([&](ZntModulator* module) { startShared(module, modulatorVoices); });

    oscillatorVoices.clear();
    if (OscsStack* rack = getOscillatorRack())
        rack->forEach([&](ZntOsc* module) {
            if (skipsNote(module))
                return;
            // Oscillators do without the fallback to a running global voice. A null voice is not
            // listed, which is why the walks over the lists can use their entries without a test.
            auto* voice = static_cast<ZntPlugin::ZntVoice*>(module->startVoice(note, velocity, channel, parentVoice));
            if (voice != nullptr)
                oscillatorVoices.push_back(voice);
        });

    effectVoices.clear();
    if (EffectsStack* rack = getEffectRack())
        rack->forEach([&](ZntEffect* module) { startShared(module, effectVoices); });

    // All three lists are filled by now, so a link from a modulator to an effect finds its target.
    // The regular pass then runs over every child before the first initial pass begins, modulators
    // ahead of the voices they drive.
    connectChildModulations();
    forEachChild([](ZntPlugin::ZntVoice& voice) { voice.applyModulationsOncePerTick(); });
    forEachChild([](ZntPlugin::ZntVoice& voice) { voice.applyInitialModulations(); });
}

// The children stay listed after the note-off. An oscillator leaves when its render reports the
// end, a modulator when the parent ends.
void MacroVoiceBase::releaseChildVoices(std::uint8_t channel, std::uint8_t note, std::uint8_t velocity)
{
    for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
        voice->noteOff(channel, note, velocity);
    for (ZntPlugin::ZntVoice* voice : modulatorVoices)
        voice->noteOff(channel, note, velocity);
}

void MacroVoiceBase::letGo(ZntPlugin::ZntVoice* voice)
{
    voice->observer = nullptr;
    // A global module's single voice is shared by every note and plays on.
    if (voice->getModule()->getProcessingLevel() == 0)
        voice->release();
}

void MacroVoiceBase::endChildVoices()
{
    // This walks the lists, so it has to come before they are emptied below.
    removeChildConnections();
    auto releaseAll = [](std::vector<ZntPlugin::ZntVoice*>& list) {
        // Taken out of the list first: releasing tells this parent, which must not
        // edit the list being walked.
        while (!list.empty())
        {
            ZntPlugin::ZntVoice* voice = list.back();
            list.pop_back();
            letGo(voice);
        }
    };
    releaseAll(oscillatorVoices);
    releaseAll(effectVoices);
    releaseAll(modulatorVoices);
}

void MacroVoiceBase::releaseChildVoicesOf(const ZntPlugin* module)
{
    for (auto* list : {&oscillatorVoices, &effectVoices, &modulatorVoices})
    {
        // Removal moves the later entries down, so the index advances only past voices that stay.
        // With [A, M, M, B] and M leaving, index 1 is erased twice, then B is found at index 1 and
        // kept.
        std::size_t i = 0;
        while (i < list->size())
        {
            ZntPlugin::ZntVoice* voice = (*list)[i];
            if (voice->getModule() != module)
            {
                ++i;
                continue;
            }
            // Erasing in place keeps the remaining order, which matters for effects because they
            // render in list order.
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            voice->removeAllConnections();
            letGo(voice);
        }
    }
}

void MacroVoiceBase::removeChildConnections()
{
    for (ZntPlugin::ZntVoice* voice : modulatorVoices)
        voice->removeAllConnections();
    for (ZntPlugin::ZntVoice* voice : oscillatorVoices)
        voice->removeAllConnections();
    for (ZntPlugin::ZntVoice* voice : effectVoices)
        voice->removeAllConnections();
}

// Runs again at each note start. The global modulators therefore meet targets they are already
// linked to, which connectModulatorVoice has to recognise.
void MacroVoiceBase::connectChildModulations()
{
    for (ZntPlugin::ZntVoice* voice : modulatorVoices)
        connectModulatorVoice(voice);

    LayerContext* layer = getLayer();
    if (layer == nullptr)
        return;
    auto connectGlobalRack = [this](ModulatorRacksProvider* provider) {
        ModulatorsStack* rack = provider != nullptr ? provider->getGlobalModulatorRack() : nullptr;
        if (rack != nullptr)
            rack->forEach([this](ZntModulator* module) { connectModulatorVoiceOf(module); });
    };
    // The casts give null for a layer or an instrument that provides no global rack, and
    // connectGlobalRack skips those.
    connectGlobalRack(dynamic_cast<ModulatorRacksProvider*>(layer));
    connectGlobalRack(dynamic_cast<ModulatorRacksProvider*>(layer->getLayerModule().getInstrument()));
}

// Asked only after no child matched. This version knows just the parent itself; a derived class
// may search further.
ZntPlugin::ZntVoice* MacroVoiceBase::findVoiceOutside(std::int64_t moduleId)
{
    ZntPlugin::ZntVoice* self = getSelfVoice();
    return self != nullptr && self->getModule()->getSerialNumber() == moduleId ? self : nullptr;
}

void MacroVoiceBase::applyChildModulations()
{
    forEachChild([](ZntPlugin::ZntVoice& voice) { voice.applyModulationsOncePerTick(); });
}

void MacroVoiceBase::renderChildVoices(int frames, Tamber::IBlockSizeBuffers& context)
{
    // Frames beyond the block size are not rendered, so no channel is written past its end. The
    // context has to offer four channels: 0 and 1 carry the mix, 2 and 3 a single oscillator on
    // its way through its own child.
    const int n = std::min(frames, static_cast<int>(context.getBlockSize()));
    if (n <= 0)
        return;
    float* outputs[2] = {context.getChannel(0), context.getChannel(1)};
    float* scratch[2] = {context.getChannel(2), context.getChannel(3)};
    clear(outputs[0], n);
    clear(outputs[1], n);
    context.setZeroLength(0, 0);
    context.setZeroLength(1, 0);

    std::size_t i = 0;
    while (i < oscillatorVoices.size())
    {
        ZntPlugin::ZntVoice* voice = oscillatorVoices[i];
        auto* oscVoice = dynamic_cast<ZntOsc::OscVoice*>(voice);
        // A voice that skips rendering has not ended: it keeps its place, and a pending pitch
        // change waits until it renders again.
        if (oscVoice != nullptr && oscVoice->shouldSkipRendering())
        {
            ++i;
            continue;
        }
        // The frequency is recomputed ahead of the render, so the new pitch is heard from this
        // block on; clearing the flag limits the work to once per change.
        if (oscVoice != nullptr && oscVoice->pitchChanged)
        {
            oscVoice->pitchChanged = false;
            oscVoice->updateNoteFrequency(oscVoice->getKeytrackedNote(static_cast<float>(oscVoice->note)));
        }
        bool playing = true;
        ZntPlugin::ZntVoice* child = voice->getChildVoice();
        if (child == nullptr || child->getModule()->isBypassed())
        {
            // The outputs were cleared once before the loop, so an oscillator rendering straight
            // into them has to add to what the earlier ones left.
            playing = voice->render(outputs, outputs, 0, n);
        }
        else
        {
            // The child processes its input in place. Working on scratch channels keeps it to this
            // one oscillator instead of everything mixed so far.
            clear(scratch[0], n);
            clear(scratch[1], n);
            context.setZeroLength(2, 0);
            context.setZeroLength(3, 0);
            // Only the oscillator decides whether the entry stays; the child's own result is not
            // looked at. The last block is still mixed in before the voice goes.
            playing = voice->render(scratch, scratch, 0, n);
            child->render(scratch, scratch, 0, n);
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < n; ++s)
                    outputs[c][s] += scratch[c][s];
        }
        // If B ends in [A, B, C], C moves to index 1, the list becomes [A, C], and C renders next
        // in the same block. The changed order does no harm to a sum.
        if (playing)
        {
            ++i;
            continue;
        }
        // The last entry takes the ended voice's place and is examined next.
        oscillatorVoices[i] = oscillatorVoices.back();
        oscillatorVoices.pop_back();
        voice->observer = nullptr;
        voice->release();
    }

    // Each effect works in place on the result of the one before it, and still runs when no
    // oscillator is left.
    for (ZntPlugin::ZntVoice* voice : effectVoices)
        voice->render(outputs, outputs, 0, n);
}

void MacroVoiceBase::connectModulatorVoice(ZntPlugin::ZntVoice* modulatorVoice)
{
    // A null voice, or one that is no modulation source, is passed over, so callers may hand in
    // the result of newestVoiceOf unchecked.
    auto* modulator = modulatorVoice != nullptr ? dynamic_cast<ZntModulator*>(modulatorVoice->getModule()) : nullptr;
    auto* source = dynamic_cast<Tamber::ModulationSource*>(modulatorVoice);
    if (modulator == nullptr || source == nullptr)
        return;
    const Tamber::ModulationLinksModel& links = modulator->getLinks();
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        // The token holds the target module's serial number, as ZntModulator::addLink stores it.
        // Children are searched before the parent, and a link whose module has no voice here is
        // skipped.
        const auto moduleId = static_cast<std::int64_t>(links.getLinkTargetToken(i));
        ZntPlugin::ZntVoice* targetVoice = findChildVoice(moduleId);
        if (targetVoice == nullptr)
            targetVoice = findVoiceOutside(moduleId);
        if (targetVoice == nullptr)
            continue;
        const int parameter = static_cast<int>(links.getLinkTargetParameter(i));
        // If the module offers a target of its own for this parameter, the link goes there;
        // otherwise it acts on the voice.
        Tamber::ModulationTarget* target = targetVoice->getModule()->getBypassModulationProcessor(parameter);
        if (target == nullptr)
            target = targetVoice;
        // A target every note shares (a module's own target, a global module's voice)
        // takes a global modulator's link once, not once per note that ever played.
        if (!isConnected(*source, *target, links.getLink(i).get()))
            Tamber::ModulationLink::create(*source, *target, links, i);
    }
}

void MacroVoiceBase::connectModulatorVoiceOf(ZntPlugin* module)
{
    connectModulatorVoice(newestVoiceOf(module));
}

// Each voice is asked rather than compared, so the answer may be another voice than the list
// entry. Modulators are searched first.
ZntPlugin::ZntVoice* MacroVoiceBase::findChildVoice(std::int64_t moduleId)
{
    for (auto* list : {&modulatorVoices, &oscillatorVoices, &effectVoices})
        for (ZntPlugin::ZntVoice* voice : *list)
            if (ZntPlugin::ZntVoice* found = voice->findVoiceOfModule(moduleId))
                return found;
    return nullptr;
}

// Only drops the pointer, without releasing the voice or touching its connections. A voice that is
// not listed changes nothing.
void MacroVoiceBase::forgetChildVoice(const Tamber::IVoice* voice) noexcept
{
    for (auto* list : {&modulatorVoices, &oscillatorVoices, &effectVoices})
        list->erase(std::remove(list->begin(), list->end(), voice), list->end());
}

} // namespace Znt
