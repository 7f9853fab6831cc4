/*
 * Fits the shared five-tap engine to stereo with parameter descriptors, menu names and preset
 * layouts. The constructor hands the engine a layout of parameter indices and then registers the
 * table; after that, settings and audio are handled by the base class. Enum, table rows and layout
 * must agree, because the base class finds parameters by index alone. Delay's descriptor is chosen
 * afresh at each request, from the Sync state the base class holds.
 */
#include "dsplib/effects/delay/MultiTapDelay.h"

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using Types = MultiTapParameterTypes;

const kxParameterTypeString multiTapDelayDivisionType(
    "1/16|1/8T|1/16D|1/8|1/4T|1/8D|1/4|1/2T|1/4D|1/2|1/1T|3/4|4/4|5/4|6/4|7/4|8/4", -1);
// The names stand in the order of the rows of tapPresets. The stored value picks a row by
// position, so a name added or moved here needs the same change there and in the count given to
// the constructor.
const kxParameterTypeString presetType(
    "Init|One Tap|Ping Pong|Shuffle|L-C-R|Four Taps|Four-And Pan|Four Swing Pan|"
    "Four Autopan|Five Fade|Checkin' It Out|House Pattern|Gallop Cloud|Three Fast|"
    "Three Slow|Three Early|Three Swung",
    -1);

// Tap numbers start at 1, so 4 + 4 * k puts tap 1 at index 8, right after Mix, and tap 5's pan at
// 27, right before Preset.
#define MULTI_TAP(k, tapTime, tapPan)                                                               \
    {"Tap" #k, "Tap " #k, &Types::onOff, nullptr, 4 + 4 * k, 0, 1.0f, 0},                           \
        {"Tap" #k "Delay", "Tap " #k " Delay", &Types::percent, nullptr, 5 + 4 * k, 0, tapTime, 0}, \
        {"Tap" #k "Level", "Tap " #k " Level", &Types::level, nullptr, 6 + 4 * k, 0, 1.0f, 0},      \
    {                                                                                               \
        "Tap" #k "Pan", "Tap " #k " Pan", &Types::pan, nullptr, 7 + 4 * k, 0, tapPan, 0             \
    }

// The tap defaults repeat the Init row of tapPresets. From at 1 and To at 0 make the starting loop
// run from tap 5 back to the input, one full master time.
const kxParameterInfo multiTapParameters[MultiTapDelay::NumParameters] = {
    {"Sync", "Sync", &Types::onOff, nullptr, 0, 0, 1.0f, 0},
    {"Delay", "Delay", &multiTapDelayDivisionType, nullptr, 1, 0, 0.5f, 0},
    {"Feedback", "Feedback", &Types::percent, nullptr, 2, 0, 0.5f, 0},
    {"From", "From", &Types::from, nullptr, 3, 0, 1.0f, 0},
    {"To", "To", &Types::to, nullptr, 4, 0, 0.0f, 0},
    {"LowCut", "Low Cut", &Types::lowCut, nullptr, 5, 0, 0.0f, 0},
    {"HighCut", "High Cut", &Types::highCut, nullptr, 6, 0, 1.0f, 0},
    {"Mix", "Mix", &Types::percent, nullptr, 7, 0, 0.25f, 0},
    MULTI_TAP(1, 0.25f, 0.5f),
    MULTI_TAP(2, 0.375f, 0.5f),
    MULTI_TAP(3, 0.625f, 0.0f),
    MULTI_TAP(4, 0.75f, 1.0f),
    MULTI_TAP(5, 1.0f, 0.5f),
    {"Preset", "Preset", &presetType, nullptr, 28, 0, 0.0f, 0},
};

#undef MULTI_TAP

// On, Delay, Level, Pan of taps 1 to 5, per preset.
constexpr float tapPresets[17][20] = {
    {1, 0.25f, 1, 0.5f, 1, 0.375f, 1, 0.5f, 1, 0.625f, 1, 0, 1, 0.75f, 1, 1, 1, 1, 1, 0.5f},
    {1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.5f, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.667f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.333f, 1, 0, 1, 0.667f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.25f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 0.5f, 1, 1, 1, 0.5f, 0, 1, 1, 0.5f},
    {1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.75f, 1, 0.3f, 1, 0.875f, 1, 0.7f, 1, 1, 1, 1},
    {1, 0.313f, 0.7f, 0.5f, 1, 0.5f, 1, 0, 1, 0.666f, 1, 0.3f, 1, 0.813f, 0.7f, 0.7f, 1, 1, 1, 1},
    {1, 0.25f, 1, 0, 1, 0.5f, 1, 0.5f, 1, 0.75f, 1, 1, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 1, 0.375f, 0.7f, 0.7f, 1, 0.5f, 0.7f, 0.3f, 1, 1, 1, 0.5f},
    {1, 0.125f, 0.7f, 1, 1, 0.25f, 0.7f, 1, 1, 0.375f, 1, 0.5f, 1, 0.75f, 0.7f, 1, 1, 1, 0.7f, 0},
    {1, 0.25f, 0.7f, 0.5f, 1, 0.5f, 1, 0.7f, 1, 0.625f, 0.7f, 0.5f, 1, 0.875f, 1, 0.3f, 1, 1, 1, 1},
    {1, 0.438f, 0.7f, 0.5f, 1, 0.6f, 1, 0.7f, 1, 0.775f, 1, 0, 1, 0.888f, 0.7f, 1, 1, 1, 1, 0.2f},
    {1, 0.125f, 1, 1, 1, 0.25f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.25f, 1, 1, 1, 0.5f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.25f, 1, 1, 1, 0.75f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
    {1, 0.313f, 1, 1, 1, 0.813f, 1, 1, 0, 0.75f, 1, 0.5f, 0, 1, 1, 0.5f, 1, 1, 1, 0.5f},
};

} // namespace

MultiTapDelay::MultiTapDelay(kxDSP_Parent* parent_, kxStreamInfo* info, bool divisionMenu)
    : MultiTapEffect<2>(parent_, info, Layout{Mix, Tap1, 4, Preset, 17, &tapPresets[0][0], divisionMenu, true, false}),
      delayInfo(multiTapParameters[Delay])
{
    initParameters(multiTapParameters, numMainParameters, NumParameters);
}

void MultiTapDelay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    processChannels(inputs, outputs, 2, numSamples, flags, offset);
}

bool MultiTapDelay::hasDynamicDescriptor(std::int64_t index)
{
    // True for a tap time does not mean its descriptor is built here: getParameterInfo swaps the
    // type of Delay alone.
    return index == Delay || index == Tap1Delay || index == Tap2Delay || index == Tap3Delay || index == Tap4Delay ||
           index == Tap5Delay;
}

// For Delay the result points at a member that the next call may rewrite, so a caller that keeps
// the pointer sees the type change with Sync.
const kxParameterInfo* MultiTapDelay::getParameterInfo(std::int64_t index)
{
    if (index != Delay)
        return kxDSP::getParameterInfo(index);
    if (sync && layout.divisionMenu)
    {
        delayInfo.type = &multiTapDelayDivisionType;
    }
    else
    {
        // Scale 16 is four beats in sixteenths, matching the 4 * x beats of updateMasterTime: 0.5
        // shows 8.00. Free, scale 4 is squared, so 0.5 shows 1.00 s.
        timeType.setUp(sync ? 16.0f : 4.0f, sync, true);
        delayInfo.type = &timeType;
    }
    return &delayInfo;
}

} // namespace Fenn::Q7M
