/*
 * Folds the incoming links of a module's voice into one modulated value per parameter. A pass
 * first gathers a multiplier and an offset per parameter over all links, then writes the results,
 * then restores parameters that the previous pass modulated and this one did not. The bit set
 * modulated_ carries that knowledge from pass to pass.
 */
#include "framework/modulation/ModulationTarget.h"

#include "framework/modulation/ModulationSource.h"

#include <utility>

namespace Tamber {

namespace {

constexpr int tableSize = ModulationLink::maxParameters;

// Index 70 is bit 6 of word 1; the two words hold indices 0 to 127.
bool hasBit(const std::uint64_t set[2], int index) noexcept
{
    return (set[index / 64] >> (index % 64)) & 1u;
}

void setBit(std::uint64_t set[2], int index) noexcept
{
    set[index / 64] |= std::uint64_t{1} << (index % 64);
}

// Values above 1 go to 1 and below 0 to 0; a NaN passes unchanged.
float clampUnit(float value) noexcept
{
    if (value > 1.0f)
        return 1.0f;
    if (value < 0.0f)
        return 0.0f;
    return value;
}

} // namespace

ModulationTarget::ModulationTarget(std::size_t numParameters) : values_(numParameters, 0.0f) {}

ModulationTarget::~ModulationTarget()
{
    // The derived part is gone: the links leave without restoring any value.
    while (connections_ != nullptr)
    {
        ModulationLink* link = connections_;
        // The pool is fetched before detach, so that finding it does not depend on what detach
        // leaves in the link.
        ModulationLinkPool* pool = link->source != nullptr ? link->source->getLinkPool() : nullptr;
        link->detach(false);
        if (pool != nullptr)
            pool->giveBack(link);
    }
}

void ModulationTarget::addConnection(ModulationLink* link)
{
    if (link == nullptr || link->target != this)
        return;
    // A link must not be added twice: at the head it would become its own successor, and the walk
    // over the list would never end.
    link->nextInTarget = connections_;
    connections_ = link;
}

void ModulationTarget::removeAllConnections()
{
    while (connections_ != nullptr)
        ModulationLink::unlink(connections_);
}

void ModulationTarget::applyModulations()
{
    if (connections_ == nullptr)
        return;

    // Left uninitialised on purpose: an entry is set when its parameter is first met in the pass,
    // and only entries listed in touched are read afterwards.
    float multipliers[tableSize];
    float offsets[tableSize];
    int touched[tableSize];
    int numTouched = 0;
    std::uint64_t thisPass[2] = {0, 0};

    for (ModulationLink* link = connections_; link != nullptr; link = link->nextInTarget)
    {
        ModulationLinkModel& record = *link->record;
        if (!record.isEnabled() || !link->source->isActive())
            continue;
        const std::int64_t parameter = record.getTargetParameter();
        // The record's parameter may have been edited since set-up.
        if (parameter < 0 || parameter >= tableSize)
            continue;
        const int p = static_cast<int>(parameter);
        const bool seen = hasBit(thisPass, p);
        if (!seen)
        {
            multipliers[p] = 1.0f;
            offsets[p] = 0.0f;
        }
        const float x = link->source->getOutputValue(static_cast<unsigned>(record.getSourceOutput()));
        link->accumulate(multipliers[p], offsets[p], x);
        // Spent after it has been folded in, so a one-shot link counts in this pass and is skipped
        // from the next one on.
        if (record.isOneShot())
            record.spend();
        if (!seen)
        {
            setBit(thisPass, p);
            touched[numTouched++] = p;
        }
    }

    // After the swap modulated_ holds this pass's set and thisPass the earlier one.
    std::swap(thisPass, modulated_);
    const std::uint64_t* previous = thisPass;

    for (int i = 0; i < numTouched; ++i)
    {
        const int p = touched[i];
        // The own value is the base each time, so passes do not build up. With 0.5, multiplier 0.5
        // and offset 0.4 the result is 0.65; with offset 0.9 it is 1.15, stored as 1.
        setModulation(p, clampUnit(getParameterValue(p) * multipliers[p] + offsets[p]));
    }

    returnToOwnValues(previous);
}

void ModulationTarget::endModulations()
{
    for (ModulationLink* link = connections_; link != nullptr; link = link->nextInTarget)
        link->record->rearm();
    // The set is copied and cleared first, since returnToOwnValues restores just what is missing
    // from modulated_.
    const std::uint64_t previous[2] = {modulated_[0], modulated_[1]};
    modulated_[0] = 0;
    modulated_[1] = 0;
    returnToOwnValues(previous);
}

void ModulationTarget::returnToOwnValues(const std::uint64_t previous[2])
{
    // Equal sets leave nothing to restore, which spares the usual pass the scan. With 3 and 7
    // before and 7 now, only 3 is restored.
    if (previous[0] == modulated_[0] && previous[1] == modulated_[1])
        return;
    for (int i = 0; i < tableSize; ++i)
        if (hasBit(previous, i) && !hasBit(modulated_, i))
            setModulation(i, clampUnit(getParameterValue(i)));
}

void ModulationTarget::setModulation(int index, float value)
{
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size())
        values_[static_cast<std::size_t>(index)] = value;
}

float ModulationTarget::getModulation(int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < values_.size())
        return values_[static_cast<std::size_t>(index)];
    return 0.0f;
}

bool ModulationTarget::wasModulated(int index) const noexcept
{
    return index >= 0 && index < tableSize && hasBit(modulated_, index);
}

} // namespace Tamber
