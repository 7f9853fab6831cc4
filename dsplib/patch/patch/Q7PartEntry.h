#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxDSP_Parent.h"

namespace Fenn::Q7M {

class kxDSP;
class Q7Assignment;

/** Codes that address a part's two pseudo-parameters wherever a parameter index is expected. */
constexpr std::int32_t kxPartMuteCode = static_cast<std::int32_t>(kxFourCC("mute"));
constexpr std::int32_t kxPartSoloCode = static_cast<std::int32_t>(kxFourCC("solo"));

/**
    One parameter slot of a part: the base value last set from outside, before
    assignments, and the chain of relative assignments that offset it.
*/
struct Q7PartParameterSlot
{
    std::atomic<float> value{0.0f};
    std::atomic<Q7Assignment*> assignments{nullptr};
};

/**
    One part of a patch: a DSP made by type name through the registry, its name, its
    processing state and one slot per main parameter, then the Mute and Solo slots.

    Threads: built and filled on the editing thread before the patch publishes it;
    afterwards the audio thread reads the flags and owns state and fade, and the
    editing thread may set the flags and, between blocks, the state.
*/
struct Q7PartEntry
{
    /** Processing states of a part (the patch's crossfade). */
    enum State : std::int32_t
    {
        Active = 0,
        Crossfading = 1,
        Bypassed = 2,
        Reset = 3,
    };

    Q7PartEntry() noexcept = default;
    /** Releases the DSP; the assignment chains of the slots belong to the patch. */
    ~Q7PartEntry();

    Q7PartEntry(const Q7PartEntry&) = delete;
    Q7PartEntry& operator=(const Q7PartEntry&) = delete;

    /** numMainParameters := the DSP's main count; one slot per main parameter holding
        its current value, then Mute (1 when muted) and Solo (1 when soloed). */
    void allocateSlots();

    /** Slot of a main index or of the codes 'mute' and 'solo'; absent otherwise. */
    Q7PartParameterSlot* slotFor(std::int32_t parameter) noexcept;

    kxDSP* dsp = nullptr;           ///< owned; released through kxDSP::release
    const char* typeName = nullptr; ///< the registry's name text (not owned)
    std::unique_ptr<char[]> name;   ///< the part's name, absent when it has none
    std::atomic<std::int32_t> state{Reset};
    float fade = 0.0f; ///< crossfade position 0..1, the audio thread's
    std::unique_ptr<Q7PartParameterSlot[]> slots;
    std::int32_t numMainParameters = 0;
    std::int32_t kind = 0; ///< registry kind: 1 MIDI processor, 2 instrument, 3 MIDI effect, 4 effect
    /** Set by the editing thread when the part leaves the list: the audio thread then
        gives back its voices at the adoption that drops it. */
    std::atomic<bool> leaving{false};
    std::atomic<bool> mute{false};
    std::atomic<bool> solo{false};
    bool wantsMidi = false;
    bool producesMidi = false;
    /** The patch's number for this part, never reused while the patch lives. */
    std::uint32_t serial = 0;
    /** Part lists of the patch holding this entry; counted on the editing thread only. */
    std::int32_t listCount = 0;
};

/**
    One element of a patch's part list: the part entry and how many of the following
    elements are its children. An owning element destroys its entry; the patch's
    published lists share entries and count them instead (Q7PartEntry::listCount).
*/
struct Q7PartListEntry
{
    Q7PartListEntry() noexcept = default;
    /** Copies entry and children; owned stays as it was. */
    Q7PartListEntry(const Q7PartListEntry& other) noexcept : entry(other.entry), children(other.children) {}
    Q7PartListEntry& operator=(const Q7PartListEntry& other) noexcept
    {
        entry = other.entry;
        children = other.children;
        return *this;
    }
    ~Q7PartListEntry();

    Q7PartEntry* entry = nullptr;
    bool owned = true;
    std::int32_t children = 0;
};

} // namespace Fenn::Q7M
