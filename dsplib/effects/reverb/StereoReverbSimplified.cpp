#include "dsplib/effects/reverb/StereoReverbSimplified.h"

#include <algorithm>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString simplifiedModeType("Hall|Stadium|Room|Abstract", -1);
const kxParameterTypeString simplifiedSetupType("Synth|Drums|3|4|5|6|7|8|9|10", -1);

using R = StereoReverb;

// Entries 0 to 3 stand for the inner reverb's descriptors, which getParameterInfo hands
// out in their place; their defaults are those descriptors' own.
const kxParameterInfo simplifiedParameters[StereoReverbSimplified::NumParameters] = {
    {"LowCut", "Low Cut", nullptr, nullptr, 0, 0, 0.3f, 0},
    {"Time", "Time", nullptr, nullptr, 1, 0, 0.5f, 0},
    {"HighCut", "High Cut", nullptr, nullptr, 2, 0, 0.83f, 0},
    {"Mix", "Mix", nullptr, nullptr, 3, 0, 0.3f, 0},
    {"Mode", "Mode", &simplifiedModeType, nullptr, 4, 0, 0.0f, 0},
    {"Setup", "Setup", &simplifiedSetupType, nullptr, 5, 0, 0.0f, 0},
};

// The inner reverb's controls a voicing sets, in the order of the rows below.
constexpr std::int32_t voiced[] = {R::PreDelay,   R::ErTailMix, R::RoomSize, R::TimeHigh,    R::FreqHigh,
                                   R::InputWidth, R::ErType,    R::ErLength, R::ReverbDelay, R::Density,
                                   R::Ambience,   R::TimeLow,   R::FreqLow,  R::OutputWidth};
constexpr int numVoiced = static_cast<int>(std::size(voiced));

// Each mode's voicing, normalised. ER Type: 0.3 Room, 0.6 Hall, 1 Stadium, 0 Off.
constexpr float modes[4][numVoiced] = {
    // pre  er/tail size  t.hi  f.hi  in.w  space len   r.dly dens  amb   t.lo  f.lo  out.w
    {0.25f, 0.65f, 0.75f, 0.50f, 0.60f, 1.00f, 0.6f, 0.333f, 0.25f, 0.75f, 0.30f, 0.60f, 0.50f, 1.00f}, // Hall
    {0.40f, 0.60f, 1.00f, 0.45f, 0.50f, 1.00f, 1.0f, 0.50f, 0.35f, 0.60f, 0.20f, 0.55f, 0.45f, 1.00f},  // Stadium
    {0.12f, 0.45f, 0.35f, 0.60f, 0.65f, 0.90f, 0.3f, 0.333f, 0.12f, 0.80f, 0.40f, 0.50f, 0.50f, 0.90f}, // Room
    {0.50f, 1.00f, 0.90f, 0.75f, 0.70f, 1.00f, 0.0f, 0.333f, 0.60f, 0.25f, 0.70f, 0.70f, 0.60f, 1.00f}, // Abstract
};

// What each setup adds to its mode's voicing (the space itself stays the mode's).
constexpr float setups[10][numVoiced] = {
    // pre   er/tail size   t.hi   f.hi   in.w   space len    r.dly  dens   amb    t.lo   f.lo   out.w
    {0.05f, 0.15f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.10f, 0.10f, 0.0f, 0.0f, 0.0f},         // Synth
    {-0.08f, -0.15f, 0.0f, -0.05f, 0.0f, 0.0f, 0.0f, -0.05f, -0.05f, 0.15f, 0.0f, -0.15f, 0.0f, 0.0f}, // Drums
    {0.15f, 0.10f, 0.0f, 0.10f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.10f, -0.10f, 0.10f, 0.0f},      // 3 vocal
    {0.0f, -0.05f, 0.0f, -0.05f, -0.10f, 0.0f, 0.0f, 0.0f, 0.0f, -0.10f, 0.0f, 0.0f, 0.0f, 0.0f},      // 4 guitar
    {0.05f, 0.0f, 0.05f, 0.0f, 0.0f, -0.30f, 0.0f, 0.0f, 0.0f, 0.0f, 0.05f, 0.10f, 0.0f, -0.20f},      // 5 piano
    {0.0f, 0.0f, 0.0f, -0.25f, -0.20f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},          // 6 dark
    {0.0f, 0.0f, 0.0f, 0.25f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.10f, 0.0f, 0.0f},          // 7 bright
    {-0.10f, 0.0f, -0.15f, 0.0f, 0.0f, 0.0f, 0.0f, -0.20f, -0.15f, 0.20f, 0.0f, 0.0f, 0.0f, 0.0f},     // 8 tight
    {0.10f, 0.0f, 0.10f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.10f, 0.0f, 0.15f, 0.0f, 0.0f, 0.0f},         // 9 wide
    {0.0f, 0.10f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.10f, -0.50f, -0.20f, 0.0f, 0.0f, 0.0f},        // 10 sparse
};

} // namespace

StereoReverbSimplified::StereoReverbSimplified(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), reverb(this, info)
{
    initParameters(simplifiedParameters, numMainParameters, NumParameters);
    applyVoicing();
    for (std::int32_t i = 0; i < Mode; ++i)
        reverb.setParameter(forwarded[i], getParameter(i));
}

StereoReverbSimplified::~StereoReverbSimplified() = default;

const kxParameterInfo* StereoReverbSimplified::getParameterInfo(std::int64_t index)
{
    if (index >= 0 && index < Mode)
        return reverb.getParameterInfo(forwarded[index]);
    return kxDSP::getParameterInfo(index);
}

bool StereoReverbSimplified::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reverb.setStreamInfo(info);
    // The inner reverb rests and wakes by its own tail; this one reports the same.
    tailLength = reverb.getTailLength();
    return true;
}

void StereoReverbSimplified::applyParameter(std::int64_t index, float value)
{
    if (index < Mode)
        reverb.setParameter(forwarded[index], value);
    else
        applyVoicing();
}

void StereoReverbSimplified::applyVoicing() noexcept
{
    const auto mode =
        static_cast<std::size_t>(std::clamp(simplifiedModeType.normalisedToIndex(getParameter(Mode)), 0, 3));
    const auto setup =
        static_cast<std::size_t>(std::clamp(simplifiedSetupType.normalisedToIndex(getParameter(Setup)), 0, 9));
    for (int j = 0; j < numVoiced; ++j)
        reverb.setParameter(voiced[j], std::clamp(modes[mode][j] + setups[setup][j], 0.0f, 1.0f));
}

void StereoReverbSimplified::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                     std::int64_t offset) noexcept
{
    reverb.process(inputs, outputs, numSamples, flags, offset);
}

} // namespace Fenn::Q7M
