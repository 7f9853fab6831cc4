/*
 * Binds the five-gain multi-tap delay to its parameter table, its tap presets and its time
 * displays. The base class receives the layout and preset table at construction and does the audio
 * work in processChannels, once process has settled on the channel count from the flags word. The
 * time parameters are per-instance copies whose types getParameterInfo refreshes on request, since
 * their ranges depend on Sync and on the master Delay.
 */
#include "dsplib/effects/delay/MultiTapSurround.h"

#include <algorithm>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

using Types = MultiTapParameterTypes;

// The six names stand in the order of the preset table's rows: L-C-R is row 4, with taps at 0.25,
// 0.5 and 0.75 panned 0, 0.5 and 1.
const kxParameterTypeString multiTapSurroundPresetType("Init|One Tap|Ping-Pong|Shuffle|L-C-R|Four Taps", -1);

// Gives the five rows of tap k from index 4 + 5k on: tap 1 takes 9 to 13 and tap 5 takes 29 to 33,
// which leaves 34 for Preset. The last row has no comma because the place of use supplies it.
#define SURROUND_TAP(k, tapTime, tapPan)                                                            \
    {"Tap" #k, "Tap " #k, &Types::onOff, nullptr, 4 + 5 * k, 0, 1.0f, 0},                           \
        {"Tap" #k "Delay", "Tap " #k " Delay", &Types::percent, nullptr, 5 + 5 * k, 0, tapTime, 0}, \
        {"Tap" #k "Level", "Tap " #k " Level", &Types::level, nullptr, 6 + 5 * k, 0, 1.0f, 0},      \
        {"Tap" #k "Pan", "Tap " #k " Pan", &Types::pan, nullptr, 7 + 5 * k, 0, tapPan, 0},          \
    {                                                                                               \
        "Tap" #k "Rear", "Tap " #k " Rear", &Types::percent, nullptr, 8 + 5 * k, 0, 0.0f, 0         \
    }

const kxParameterInfo surroundParameters[MultiTapSurround::NumParameters] = {
    {"Sync", "Sync", &Types::onOff, nullptr, 0, 0, 1.0f, 0},
    {"Delay", "Delay", &Types::percent, nullptr, 1, 0, 0.5f, 0},
    {"Feedback", "Feedback", &Types::percent, nullptr, 2, 0, 0.5f, 0},
    {"From", "From", &Types::from, nullptr, 3, 0, 1.0f, 0},
    {"To", "To", &Types::to, nullptr, 4, 0, 0.0f, 0},
    {"LowCut", "Low Cut", &Types::lowCut, nullptr, 5, 0, 0.0f, 0},
    {"HighCut", "High Cut", &Types::highCut, nullptr, 6, 0, 1.0f, 0},
    {"CentreOutput", "Center Output", &Types::percent, nullptr, 7, 0, 0.0f, 0},
    {"Mix", "Mix", &Types::percent, nullptr, 8, 0, 0.25f, 0},
    SURROUND_TAP(1, 0.25f, 0.5f),
    SURROUND_TAP(2, 0.375f, 0.5f),
    SURROUND_TAP(3, 0.625f, 0.0f),
    SURROUND_TAP(4, 0.75f, 1.0f),
    SURROUND_TAP(5, 1.0f, 0.5f),
    {"Preset", "Preset", &multiTapSurroundPresetType, nullptr, 34, 0, 0.0f, 0},
};

#undef SURROUND_TAP

// On, Delay, Level, Pan, Rear of taps 1 to 5, per preset.
constexpr float multiTapSurroundTapPresets[6][25] = {
    {1, 0.25f, 1, 0.5f,  0.5f, 1, 0.375f, 1, 0.5f, 0.5f, 1,    0.625f, 1,
     0, 0.5f,  1, 0.75f, 1,    1, 0.5f,   1, 1,    1,    0.5f, 0.5f},
    {1, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.5f, 1, 0, 0.5f, 1, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.667f, 1, 0.5f, 0.5f, 1, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 0.5f, 0, 1, 0.75f, 1, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0, 1, 1, 0.5f, 0.5f},
    {1, 0.25f, 1, 0, 0, 1, 0.5f, 1, 1, 0, 1, 0.75f, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0.5f},
};

} // namespace

MultiTapSurround::MultiTapSurround(kxDSP_Parent* parent_, kxStreamInfo* info)
    : MultiTapEffect<5>(parent_, info,
                        Layout{Mix, Tap1, 5, Preset, 6, &multiTapSurroundTapPresets[0][0], false, false, true}),
      delayInfo(surroundParameters[Delay]), tapInfo{surroundParameters[Tap1Delay], surroundParameters[Tap2Delay],
                                                    surroundParameters[Tap3Delay], surroundParameters[Tap4Delay],
                                                    surroundParameters[Tap5Delay]}
{
    // The copies point to this object's own types. The shared table stays constant, so instances
    // with different Sync settings do not disturb each other's ranges.
    delayInfo.type = &masterType;
    for (auto& info_ : tapInfo)
        info_.type = &tapType;
    initParameters(surroundParameters, numMainParameters, NumParameters);
}

bool MultiTapSurround::isTapTime(std::int64_t index) const noexcept
{
    // The bounds are needed besides the remainder: index 5 would give -5, which also divides by 5.
    // The matches are 10, 15, 20, 25 and 30.
    return index >= Tap1Delay && index <= Tap5Delay && (index - Tap1Delay) % 5 == 0;
}

void MultiTapSurround::applyParameter(std::int64_t index, float value)
{
    if (index == Preset)
        return;
    MultiTapEffect<5>::applyParameter(index, value);
    // The qualified call goes straight to the kxDSP version and past any override of setParameter.
    if (index == From || index == To)
        kxDSP::setParameter(index, value);
}

void MultiTapSurround::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                               std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    std::uint64_t& word = io.flags();
    const bool five = (word & fiveChannelFlags) != 0;
    // Never more channels than the caller holds: one with two has no rear pair.
    const int channels = channelsOfCaller(inputs, outputs, five ? 5 : 2);
    processChannels(inputs, outputs, channels, numSamples, &word, offset);
    // Both bits go up even after a two-channel block. A caller that passes the word on unchanged
    // asks for five channels next time, and channelsOfCaller then sets the limit.
    if ((word & kxProcessOutputSilent) == 0)
        word |= fiveChannelFlags;
}

bool MultiTapSurround::hasDynamicDescriptor(std::int64_t index)
{
    return index == Delay || isTapTime(index);
}

const kxParameterInfo* MultiTapSurround::getParameterInfo(std::int64_t index)
{
    if (index == Delay)
    {
        masterType.setUp(sync ? 16.0f : 4.0f, sync, true);
        return &delayInfo;
    }
    if (isTapTime(index))
    {
        const float d = getParameter(Delay);
        // The top of a tap's range is the master time: at Delay 0.5 that is 8 sixteenths with Sync
        // on, or 4 x 0.25 = 1 second without. The five taps share the range and thus one type.
        tapType.setUp(sync ? 16.0f * d : 4.0f * d * d, sync, false);
        return &tapInfo[static_cast<std::size_t>((index - Tap1Delay) / 5)];
    }
    return kxDSP::getParameterInfo(index);
}

} // namespace Fenn::Q7M
