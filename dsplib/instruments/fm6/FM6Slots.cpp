// The effect slots of FM6: building a slot's effect, the forwarded rows that show the
// effect's parameters, and the slot's listening to its effect.
#include "dsplib/instruments/fm6/FM6.h"

#include <algorithm>

#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
#include "dsplib/effects/delay/TapeDelay.h"
#include "dsplib/effects/drive/AmpSimulator.h"
#include "dsplib/effects/drive/Decimator.h"
#include "dsplib/effects/drive/Distortion.h"
#include "dsplib/effects/drive/Enhancer.h"
#include "dsplib/effects/drive/FuzzWah.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/dynamics/Expander.h"
#include "dsplib/effects/dynamics/Maximizer.h"
#include "dsplib/effects/dynamics/TubeDrive.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/eq/ThreeBandEQ.h"
#include "dsplib/effects/filter/HighpassFilter.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/modulation/Ensemble.h"
#include "dsplib/effects/modulation/Flanger.h"
#include "dsplib/effects/modulation/MultiChorus.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/VintageFlanger.h"
#include "dsplib/effects/modulation/VintagePhaser.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/reverb/NonLinearReverb.h"
#include "dsplib/effects/reverb/SpringReverb.h"
#include "dsplib/effects/reverb/StereoReverbSimplified.h"
#include "dsplib/effects/vocal/TalkBox.h"

namespace Fenn::Q7M::FM6 {

namespace {

using Par = FM6Parameters;

/** The effect parameter each type links to its slot's "Mod" parameter (-1 none). */
constexpr std::int64_t linkedParameters[FM6::numEffectTypes] = {
    -1, 1, 1, 1, 0, 8, 12, 7, 0, 8, 3, 2, 1, 3, 1, 0, 0, 9, 0, 2, 15, 3, 0, 1, 2, 3, 5, 8,
};

/**
    The effect of a slot type.
*/
kxDSP* createSlotEffect(std::int32_t type, kxDSP_Parent* parent, kxStreamInfo* info)
{
    // Type 0 and anything outside 1..27 give nullptr, which rebuildSlot treats as an empty slot.
    // The case numbers must keep step with linkedParameters, which is indexed by the same type:
    // case 5, the Delay, links its parameter 8.
    switch (type)
    {
    case 1: return new Chorus(parent, info);
    case 2: return new MultiChorus(parent, info);
    case 3: return new Ensemble(parent, info);
    case 4: return new VintageTremolo(parent, info);
    case 5: return new Delay(parent, info);
    case 6: return new TapeDelay(parent, info, false);
    case 7: return new MultiTapDelay(parent, info, true);
    case 8: return new HighpassFilter(parent, info);
    case 9: return new ParametricEQ(parent, info);
    case 10: return new ThreeBandEQ(parent, info);
    case 11: return new Phaser(parent, info);
    case 12: return new VintagePhaser(parent, info);
    case 13: return new Flanger(parent, info);
    case 14: return new VintageFlanger(parent, info, false);
    case 15: return new AmpSimulator(parent, info);
    case 16: return new TalkBox(parent, info);
    case 17: return new FuzzWah(parent, info);
    case 18: return new TubeDrive(parent, info);
    case 19: return new Distortion(parent, info);
    case 20: return new Decimator(parent, info);
    case 21: return new Compressor(parent, info);
    case 22: return new Maximizer(parent, info);
    case 23: return new Expander(parent, info);
    case 24: return new Enhancer(parent, info);
    case 25: return new StereoReverbSimplified(parent, info);
    case 26: return new SpringReverb(parent, info);
    case 27: return new NonLinearReverb(parent, info);
    default: return nullptr;
    }
}

} // namespace

// Rewrites every row of slot s: the leading rows mirror the effect's descriptors and values, the
// rest become empty rows at 0. A null effect gives a count of 0 and so empties them all.
void FM6::clearSlotRows(std::int32_t s, kxDSP* effect)
{
    kxParameterInfo* table = parameters.table();
    const std::int64_t available = effect ? effect->getNumParameters(0) : 0;
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(available, Par::rowsPerEffect));
    for (std::int32_t i = 0; i < Par::rowsPerEffect; ++i)
    {
        const std::int32_t row = Par::effectRow(s, i);
        const kxParameterInfo* info = i < count ? effect->getParameterInfo(i) : nullptr;
        if (info != nullptr)
        {
            table[row] = *info;
            // The copy comes from the effect's own list, so index and group are replaced with the
            // row's place in the FM6 table.
            table[row].index = row;
            table[row].group = 48 + s;
            kxDSP::setParameter(row, effect->getParameter(i));
        }
        else
        {
            table[row] = Par::emptyEffectRow(row, 48 + s);
            kxDSP::setParameter(row, 0.0f);
        }
    }
    // Stored after the rows are filled, because dspEvent accepts an effect's events as soon as
    // their index lies below this count.
    slots[s].parameterCount.store(count);
}

// Prepares the new effect completely, swaps it in, waits for the audio side to leave the old one,
// then fills the rows and deletes the old one. Deleting before the wait would free an object still
// in use.
void FM6::rebuildSlot(std::int32_t s)
{
    Fm6Effect& slot = slots[s];
    const std::int32_t type = slot.requestedType.load();
    kxDSP* effect = type >= 1 && type < numEffectTypes ? createSlotEffect(type, parent, streamInfo) : nullptr;
    if (effect != nullptr)
    {
        effect->setStreamInfo(streamInfo);
        effect->resetToDefaults();
        // Attached after resetToDefaults, so changes made by the reset cannot reach dspEvent while
        // parameterCount still belongs to the old effect.
        effect->setListener(&slot);
    }
    // Until the rows are read, the audio side neither forwards to nor moves a parameter
    // of either effect: the new one is only processed.
    slot.parameterCount.store(0);
    slot.linkedIndex.store(-1);
    kxDSP* old = slot.effect.exchange(effect);
    // The audio side may still be inside the old effect (a forwarded parameter, the tempo
    // or a block): wait for it also while a state loads.
    waitUntilIdle(slot.busy);
    slot.currentType = type;
    clearSlotRows(s, effect);
    // The type is a valid index here, since effect is non-null only for types 1 to numEffectTypes
    // - 1.
    const std::int64_t linked = effect ? linkedParameters[type] : -1;
    if (effect != nullptr && linked != -1)
    {
        const float v = effect->getParameter(linked);
        slot.modValue.store(v);
        // The slot's Mod row takes over the effect's own starting value, so the control and the
        // effect agree from the beginning.
        kxDSP::setParameter(Par::EffectMod1 + s, v);
    }
    // Comes after modValue on purpose: with the release order, a reader that acquires this index
    // also sees the value stored above. -1 leaves Mod unlinked.
    slot.linkedIndex.store(linked, std::memory_order_release);
    if (listener)
        for (std::int32_t i = 0; i < Par::rowsPerEffect; ++i)
            listener->dspEvent(this, kxEventDescriptorChanged, Par::effectRow(s, i), nullptr, 0, 0.0f);
    if (old != nullptr)
    {
        // Detached first, so nothing that happens during destruction can call back into the slot.
        old->setListener(nullptr);
        delete old;
    }
}

// Passes a descriptor change of the effect on to the listener of FM6, translated: the effect's
// parameter becomes this slot's forwarded row, and FM6 becomes the sender. Other kinds of event
// are ignored.
void FM6::Fm6Effect::dspEvent(kxDSP* sender, std::int32_t kind, std::int64_t index, void*, std::size_t, float)
{
    if (kind != kxEventDescriptorChanged || owner == nullptr || owner->listener == nullptr || sender == nullptr)
        return;
    // While rebuildSlot holds the count at 0 every index fails here, so events during a swap are
    // dropped. Otherwise the count, capped at rowsPerEffect, keeps the row inside the slot's
    // range.
    if (index < 0 || index >= parameterCount.load())
        return;
    const auto b = static_cast<std::int32_t>(index);
    const std::int32_t row = Par::effectRow(slotIndex, b);
    if (const kxParameterInfo* info = sender->getParameterInfo(b))
    {
        kxParameterInfo& target = owner->parameters.table()[row];
        target = *info;
        target.index = row;
        target.group = 48 + slotIndex;
    }
    owner->kxDSP::setParameter(row, sender->getParameter(b));
    owner->listener->dspEvent(owner, kxEventDescriptorChanged, row, nullptr, 0, 0.0f);
}

} // namespace Fenn::Q7M::FM6
