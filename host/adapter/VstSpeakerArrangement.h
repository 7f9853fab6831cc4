#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce {

// A VST2 speaker arrangement built from a channel layout, with room for at least
// eight speakers as the ABI expects. Only the arrangement type and each speaker's
// type are filled; everything else is zero.
class VstSpeakerArrangementHolder
{
public:
    /** The arrangement of a layout: mono, stereo, empty for a disabled layout, else user-defined. */
    explicit VstSpeakerArrangementHolder(const AudioChannelSet& layout);

    VstSpeakerArrangement* get() noexcept { return reinterpret_cast<VstSpeakerArrangement*>(storage.get()); }

    /** The layout of a VST2 arrangement type; a type without a known layout gives discrete channels, or a disabled
     * layout without channels. */
    static AudioChannelSet layoutOf(int32_t arrangementType, int numChannels);

    /** The layout an arrangement record describes; disabled for null. */
    static AudioChannelSet layoutOf(const VstSpeakerArrangement* arrangement);

private:
    HeapBlock<char, true> storage;
};

} // namespace juce
