/*
 * Renders and feeds the parts that hang below a MIDI part in the patch's flat part list. The patch
 * first hands over the list entry by setData; until then process writes nothing and midiEvent
 * answers false. Both walk the direct children, and the patch's solo flag is read afresh for each
 * MIDI event.
 */
#include "dsplib/patch/midi/Q7MidiPart.h"

#include <cassert>
#include <cstring>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

Q7MidiPart::Q7MidiPart(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    patch = Q7Patch::getPatch(parent_);
    if (patch)
    {
        std::size_t size = 0;
        soloActive = static_cast<const std::uint8_t*>(patch->getData(Q7Patch::KeySoloActive, &size));
    }
}

Q7MidiPart::~Q7MidiPart() = default;

bool Q7MidiPart::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != keyListEntry || data == nullptr || size != sizeof(Q7PartListEntry))
        return false;
    // The pointer is kept and the list is not copied, so the list must outlive its use here.
    entry = static_cast<const Q7PartListEntry*>(data);
    return true;
}

void Q7MidiPart::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    assert(numSamples >= 0 && offset >= 0);
    if (entry == nullptr || patch == nullptr)
        return;
    // Direct children only: each child's own children follow it and are its to render.
    for (std::int32_t j = 1; j <= entry->children; j += entry[j].children + 1)
        patch->processPart(outputs, numSamples, flags, offset, &entry[j]);
}

bool Q7MidiPart::midiEvent(const void* event)
{
    if (entry == nullptr || patch == nullptr || event == nullptr)
        return false;
    const bool anySoloed = soloActive != nullptr && *soloActive != 0;
    // Steps over whole subtrees: if entry[1] has two entries below it, j goes from 1 to 4.
    for (std::int32_t j = 1; j <= entry->children; j += entry[j].children + 1)
    {
        const Q7PartEntry* child = entry[j].entry;
        if (child == nullptr || child->dsp == nullptr || !child->wantsMidi)
            continue;
        if (!child->mute.load(std::memory_order_relaxed))
        {
            if (!anySoloed || child->solo.load(std::memory_order_relaxed) || child->kind == 0)
                child->dsp->midiEvent(event);
        }
        else if (child->kind == Q7Registry::MidiProcessor)
        {
            // The muted processor itself is bypassed, yet its children still receive the record,
            // even while another part is soloed.
            Q7MidiRecord record;
            std::memcpy(&record, event, sizeof record);
            patch->forwardToChildren(&entry[j], record);
        }
    }
    return true;
}

} // namespace Fenn::Q7M
