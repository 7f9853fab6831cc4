/*
 * Translates between JUCE channel layouts and VST2 speaker arrangements, in both directions. The
 * way back loses detail: a six-channel surround layout goes out as user-defined and returns as six
 * discrete channels.
 */
#include "host/adapter/VstSpeakerArrangement.h"

#include <algorithm>

namespace juce {

namespace {

int32_t speakerTypeOf(AudioChannelSet::ChannelType channel) noexcept
{
    switch (channel)
    {
    case AudioChannelSet::left: return kSpeakerL;
    case AudioChannelSet::right: return kSpeakerR;
    // Centre, surround and discrete channels all end up here as the mono speaker type.
    default: return kSpeakerM;
    }
}

int32_t arrangementTypeOf(const AudioChannelSet& layout) noexcept
{
    if (layout.isDisabled())
        return kSpeakerArrEmpty;
    if (layout == AudioChannelSet::mono())
        return kSpeakerArrMono;
    if (layout == AudioChannelSet::stereo())
        return kSpeakerArrStereo;
    // The comparisons need the exact set, so two discrete channels are user-defined and not
    // stereo.
    return kSpeakerArrUserDefined;
}

} // namespace

VstSpeakerArrangementHolder::VstSpeakerArrangementHolder(const AudioChannelSet& layout)
{
    const int numChannels = layout.size();
    // Stereo still gets eight records, twelve channels get twelve, and a disabled layout gets
    // eight zeroed ones with a channel count of 0.
    const size_t speakers = static_cast<size_t>(std::max(8, numChannels));
    storage.allocate(offsetof(VstSpeakerArrangement, speakers) + speakers * sizeof(VstSpeakerProperties), true);

    VstSpeakerArrangement* arrangement = get();
    arrangement->type = arrangementTypeOf(layout);
    arrangement->numChannels = numChannels;
    // The record's speaker array runs on past its declared eight entries.
    VstSpeakerProperties* speakerRecords = &arrangement->speakers[0];
    // A lone channel is the mono speaker whatever the layout calls it.
    for (int i = 0; i < numChannels; ++i)
        speakerRecords[i].type = numChannels == 1 ? kSpeakerM : speakerTypeOf(layout.getTypeOfChannel(i));
}

AudioChannelSet VstSpeakerArrangementHolder::layoutOf(int32_t arrangementType, int numChannels)
{
    switch (arrangementType)
    {
    case kSpeakerArrMono: return AudioChannelSet::mono();
    case kSpeakerArrStereo: return AudioChannelSet::stereo();
    case kSpeakerArrEmpty: return AudioChannelSet::disabled();
    // The channel count matters only here; the types above fix their own. An unknown type with
    // count 0 therefore gives a disabled layout, which callers can test for.
    default: return numChannels > 0 ? AudioChannelSet::discreteChannels(numChannels) : AudioChannelSet::disabled();
    }
}

AudioChannelSet VstSpeakerArrangementHolder::layoutOf(const VstSpeakerArrangement* arrangement)
{
    return arrangement != nullptr ? layoutOf(arrangement->type, arrangement->numChannels) : AudioChannelSet::disabled();
}

} // namespace juce
