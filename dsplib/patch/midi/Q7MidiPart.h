#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

class Q7Patch;
struct Q7PartListEntry;

/**
    Base of the library's MIDI processors: parts of a patch that generate or transform
    MIDI for the parts after them. The patch makes such a part the parent of the
    entries that follow it; the part renders those children itself, so it can cut a
    block at the samples where it sends events, and forwards MIDI to them.

    Threads: process and midiEvent run on the patch's audio thread; the patch hands
    over the part's list entry ("Q7pc") on that thread when it adopts a part list.
*/
class Q7MidiPart : public kxDSP
{
public:
    /** setData key with which the patch hands over the part's own list entry. */
    static constexpr std::uint32_t keyListEntry = kxFourCC("Q7pc");

    /** The parent must be a patch (or answer "Q7pp" like one). */
    Q7MidiPart(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Q7MidiPart() override;

    /** Takes "Q7pc"; every other key is refused. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Renders the direct children, in list order, over the outputs in place; nothing
        before the patch handed over the entry. The inputs are not used. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Forwards a record to the direct children that take MIDI: an unmuted one gets it
        unless another instrument is soloed, a muted MIDI processor passes it on to its
        own children. False before the entry was handed over. */
    bool midiEvent(const void* event) override;

    const Q7PartListEntry* getListEntry() const noexcept { return entry; }

protected:
    Q7Patch* patch = nullptr;                 ///< the patch the part lives in
    const Q7PartListEntry* entry = nullptr;   ///< the part's own element of the patch's current list
    const std::uint8_t* soloActive = nullptr; ///< the patch's flag: an instrument is soloed
};

} // namespace Fenn::Q7M
