#include "dsplib/effects/reverb/StereoReverb.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dsplib/effects/reverb/ReverbMixLaw.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp roomLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeSquared roomPreDelayType("%.1f", "ms", 0.0f, 250.0f);
const kxParameterTypeSec roomTimeType(0.2f, 20.0f);
const kxParameterTypeExp roomTimeHighType("x", "%.2f", 0.1f, 2.0f);
const kxParameterTypeExp roomFreqHighType("Hz", nullptr, 500.0f, 16000.0f);
const kxParameterTypeExp roomHighCutType("Hz", nullptr, 1000.0f, 20000.0f);
const kxParameterTypeString roomSpaceType("Off|Booth|Club|Room|Studio|Chamber|Hall|Church|Cathedral|Arena|Stadium", -1);
const kxParameterTypeFloat roomErLengthType("%.0f", "%", 50.0f, 200.0f);
const kxParameterTypeSquared roomReverbDelayType("%.1f", "ms", 0.0f, 200.0f);
const kxParameterTypeExp roomTimeLowType("x", "%.2f", 0.25f, 4.0f);
const kxParameterTypeExp roomFreqLowType("Hz", nullptr, 50.0f, 1000.0f);
using EffectParameterTypes::percentType;

// Defaults: a medium room of two seconds with its reflections, a third wet.
const kxParameterInfo stereoReverbParameters[StereoReverb::NumParameters] = {
    {"LowCut", "Low Cut", &roomLowCutType, nullptr, 0, 0, 0.3f, 0},
    {"PreDelay", "Pre-Delay", &roomPreDelayType, nullptr, 1, 0, 0.2f, 0},
    {"ERTailMix", "ER/Tail Mix", &percentType, nullptr, 2, 0, 0.6f, 0},
    {"RoomSize", "Room Size", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"Time", "Time", &roomTimeType, nullptr, 4, 0, 0.5f, 0},
    {"TimeHigh", "Time High", &roomTimeHighType, nullptr, 5, 0, 0.537f, 0},
    {"FreqHigh", "Freq High", &roomFreqHighType, nullptr, 6, 0, 0.6f, 0},
    {"HighCut", "High Cut", &roomHighCutType, nullptr, 7, 0, 0.83f, 0},
    {"Mix", "Mix", &percentType, nullptr, 8, 0, 0.3f, 0},
    {"InputWidth", "Input Width", &percentType, nullptr, 9, 0, 1.0f, 0},
    {"ERType", "ER Type", &roomSpaceType, nullptr, 10, 0, 0.3f, 0},
    {"ERLength", "ER Length", &roomErLengthType, nullptr, 11, 0, 1.0f / 3.0f, 0},
    {"ReverbDelay", "Reverb Delay", &roomReverbDelayType, nullptr, 12, 0, 0.2f, 0},
    {"Density", "Density", &percentType, nullptr, 13, 0, 0.7f, 0},
    {"Ambience", "Ambience", &percentType, nullptr, 14, 0, 0.3f, 0},
    {"TimeLow", "Time Low", &roomTimeLowType, nullptr, 15, 0, 0.566f, 0},
    {"FreqLow", "Freq Low", &roomFreqLowType, nullptr, 16, 0, 0.537f, 0},
    {"OutputWidth", "Output Width", &percentType, nullptr, 17, 0, 1.0f, 0},
};

// The spaces of ER Type after "Off": sides in metres, where source and listener stand,
// what a wall gives back, and when the last of the sixteen reflections arrives.
constexpr EarlyReflectionPattern::Space spaces[StereoReverb::numSpaces - 1] = {
    {1.8f, 1.5f, 2.2f, {0.35f, 0.40f, 0.6f}, {0.65f, 0.55f, 0.6f}, 0.55f, 0.008f},     // Booth
    {12.0f, 8.0f, 3.5f, {0.15f, 0.50f, 0.4f}, {0.60f, 0.45f, 0.45f}, 0.72f, 0.020f},   // Club
    {5.5f, 4.2f, 2.7f, {0.30f, 0.35f, 0.5f}, {0.70f, 0.60f, 0.5f}, 0.70f, 0.024f},     // Room
    {8.0f, 6.5f, 3.2f, {0.25f, 0.45f, 0.4f}, {0.65f, 0.55f, 0.45f}, 0.66f, 0.035f},    // Studio
    {11.0f, 7.0f, 5.0f, {0.30f, 0.40f, 0.4f}, {0.70f, 0.55f, 0.4f}, 0.82f, 0.050f},    // Chamber
    {32.0f, 20.0f, 12.0f, {0.12f, 0.50f, 0.2f}, {0.55f, 0.42f, 0.15f}, 0.80f, 0.080f}, // Hall
    {40.0f, 16.0f, 18.0f, {0.10f, 0.50f, 0.2f}, {0.60f, 0.40f, 0.1f}, 0.86f, 0.110f},  // Church
    {70.0f, 28.0f, 30.0f, {0.08f, 0.50f, 0.2f}, {0.55f, 0.45f, 0.1f}, 0.88f, 0.150f},  // Cathedral
    {60.0f, 45.0f, 20.0f, {0.20f, 0.50f, 0.3f}, {0.55f, 0.35f, 0.2f}, 0.78f, 0.170f},  // Arena
    {160.0f, 110.0f, 35.0f, {0.20f, 0.50f, 0.1f}, {0.50f, 0.30f, 0.3f}, 0.75f, 0.200f} // Stadium
};

// The tail's line lengths at the largest room: every length is distinct and no two
// share a ratio, so their echoes never line up into a flutter.
constexpr float tailSeconds[FeedbackDelayNetwork8::numLines] = {0.0431f, 0.0517f, 0.0593f, 0.0669f,
                                                                0.0743f, 0.0827f, 0.0911f, 0.0997f};
// The onset diffuser's stages in seconds, alike on both sides: no two in a simple ratio.
constexpr DiffuserStage roomDiffusion[] = {{0.0017f, 0.0017f},
                                           {0.0031f, 0.0031f},
                                           {0.0047f, 0.0047f},
                                           {0.0071f, 0.0071f}};

// The slow swing of the tail's lines that keeps them from ringing.
constexpr float tailSwingHz = 0.6f;
constexpr float tailSwingSeconds = 0.0003f;

constexpr float roomLongestPreDelaySeconds = 0.25f;
constexpr float longestReverbDelaySeconds = 0.2f;
constexpr float largestEarlyStretch = 2.0f * 1.5f;
constexpr float longestEarlySeconds = 0.2f * largestEarlyStretch;

/** The level of the tail against the early part: a noise in gives a tail about as loud. */
constexpr float tailLevel = 0.6f;

// The room rings until the longest reach of the pre-delay, the reflections and the
// reverb delay has passed in silence.
constexpr float roomReachSeconds =
    roomLongestPreDelaySeconds + std::max(longestEarlySeconds, longestReverbDelaySeconds);
constexpr NetworkReverbEffect::Design roomDesign{
    roomReachSeconds, roomReachSeconds, tailSeconds[FeedbackDelayNetwork8::numLines - 1],
    tailSwingSeconds, roomDiffusion,    static_cast<int>(std::size(roomDiffusion))};

/** One reflection over a stretch of n frames: one side of the ring's frames from oldest
    back on, added into left and right at its gains, four frames a register. */
void addRoomReflection(const LaneRing<2>& ring, int side, std::int32_t oldest, int n, float toLeft, float toRight,
                       float* left, float* right) noexcept
{
    using Lanes = VSimd<float, 4>;
    ring.forEachPiece(oldest, n, [&](const float* frames, std::int32_t count, std::int32_t first) {
        float* l = left + first;
        float* r = right + first;
        std::int32_t j = 0;
        for (; j + 4 <= count; j += 4)
        {
            const Lanes a = Lanes::load(frames + 2 * j);
            const Lanes b = Lanes::load(frames + 2 * j + 4);
            const Lanes x = side == 0 ? evenLanes(a, b) : oddLanes(a, b);
            (Lanes::load(l + j) + x * Lanes(toLeft)).store(l + j);
            (Lanes::load(r + j) + x * Lanes(toRight)).store(r + j);
        }
        for (; j < count; ++j)
        {
            const float x = frames[2 * j + side];
            l[j] += toLeft * x;
            r[j] += toRight * x;
        }
    });
}

} // namespace

StereoReverb::StereoReverb(kxDSP_Parent* parent_, kxStreamInfo* info) : NetworkReverbEffect(parent_, info, roomDesign)
{
    holdGlides({&dryGain, &wetGain, &earlyGain, &tailGain, &ambience, &inputWidth, &outputWidth},
               {&preDelay, &reverbDelay, &earlyScale});
    // The room's tail is promised the same decay and colour at every rate.
    network.setRateDesign(FeedbackDelayNetwork8::RateDesign::SameAtEveryRate);
    patterns[0] = EarlyReflectionPattern{};
    for (int s = 1; s < numSpaces; ++s)
        patterns[static_cast<std::size_t>(s)] = EarlyReflectionPattern::of(spaces[s - 1]);
    initParameters(stereoReverbParameters, NumParameters, NumParameters);
    reapplyParameters(NumParameters);
}

StereoReverb::~StereoReverb() = default;

float StereoReverb::decaySecondsAt(float normalised) noexcept
{
    return roomTimeType.normalisedToValue(normalised);
}

void StereoReverb::prepareStages(float)
{
    network.setModulation(tailSwingHz, tailSwingSeconds);
}

void StereoReverb::applyParameter(std::int64_t index, float value)
{
    const float x = std::clamp(value, 0.0f, 1.0f);
    const float rate = sampleRate;
    switch (index)
    {
    case LowCut:
    case HighCut:
        band.setMatchedCorners(roomLowCutType.normalisedToValue(getParameter(LowCut)),
                               roomHighCutType.normalisedToValue(getParameter(HighCut)), rate);
        break;
    // Whole samples: the tail's feed, read between two, would be dulled as by a linear
    // blend, the more the lower the rate.
    case PreDelay: preDelay.setTarget(std::round(roomPreDelayType.normalisedToValue(x) * 0.001f * rate)); break;
    case ReverbDelay:
        reverbDelay.setTarget(std::round(roomReverbDelayType.normalisedToValue(x) * 0.001f * rate));
        break;
    case ErTailMix: updateBalance(); break;
    case ErType:
        space = std::clamp(roomSpaceType.normalisedToIndex(x), 0, numSpaces - 1);
        placeTaps();
        updateBalance();
        break;
    case RoomSize:
    case ErLength: updateSize(); break;
    case Time:
    case TimeHigh:
    case FreqHigh:
    case TimeLow:
    case FreqLow: updateDecay(); break;
    case Mix:
        dryGain.setTarget(ReverbMixLaw::dry(x));
        wetGain.setTarget(ReverbMixLaw::wet(x));
        break;
    case InputWidth: inputWidth.setTarget(x); break;
    case OutputWidth: outputWidth.setTarget(x); break;
    case Density: diffuser.setAlternatingGain(0.7f * x); break;
    case Ambience: ambience.setTarget(0.5f * x); break;
    default: break;
    }
}

void StereoReverb::placeTaps() noexcept
{
    const EarlyReflectionPattern& pattern = patterns[static_cast<std::size_t>(space)];
    activeTaps = space == 0 ? 0 : EarlyReflectionPattern::numTaps;
    for (int k = 0; k < EarlyReflectionPattern::numTaps; ++k)
    {
        const auto& tap = pattern.taps[static_cast<std::size_t>(k)];
        tapSamples[k] = tap.seconds * sampleRate;
        tapLeft[k] = tap.left;
        tapRight[k] = tap.right;
        tapSide[k] = tap.side;
        tapOffset[k] = static_cast<std::int32_t>(preDelay.current + earlyScale.current * tapSamples[k]);
    }
}

void StereoReverb::updateBalance() noexcept
{
    // Without reflections the tail is heard alone, whatever the balance says.
    const float x = std::clamp(getParameter(ErTailMix), 0.0f, 1.0f);
    earlyGain.setTarget(space == 0 ? 0.0f : std::cos(x * 1.5707963f));
    tailGain.setTarget(space == 0 ? 1.0f : std::sin(x * 1.5707963f));
}

void StereoReverb::updateSize() noexcept
{
    const float size = std::clamp(getParameter(RoomSize), 0.0f, 1.0f);
    const float scale = 0.25f + 0.75f * size;
    float seconds[FeedbackDelayNetwork8::numLines];
    for (int k = 0; k < FeedbackDelayNetwork8::numLines; ++k)
        seconds[k] = tailSeconds[k] * scale;
    if (prepared)
        network.setLengths(seconds, true);
    const float stretch = roomErLengthType.normalisedToValue(std::clamp(getParameter(ErLength), 0.0f, 1.0f)) * 0.01f;
    earlyScale.setTarget(stretch * (0.5f + size));
}

void StereoReverb::updateDecay() noexcept
{
    if (!prepared)
        return;
    network.setDecay(roomTimeType.normalisedToValue(getParameter(Time)),
                     roomTimeLowType.normalisedToValue(getParameter(TimeLow)),
                     roomTimeHighType.normalisedToValue(getParameter(TimeHigh)),
                     roomFreqLowType.normalisedToValue(getParameter(FreqLow)),
                     roomFreqHighType.normalisedToValue(getParameter(FreqHigh)));
}

void StereoReverb::glidesMoved() noexcept
{
    placeTaps();
}

void StereoReverb::runStretches(bool gliding, const float* inL, const float* inR, float* outL, float* outR,
                                std::int64_t numSamples) noexcept
{
    inGlidingStretches(gliding, inL, inR, outL, outR, numSamples,
                       [this]<bool Gliding>(auto... stretchOf) { runStretch<Gliding>(stretchOf...); });
}

template <bool Gliding>
void StereoReverb::runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // While a glide moves, every frame's values are kept for the later stages.
    StretchMix<Gliding> mix;
    constexpr int kept = StretchMix<Gliding>::kept;
    float early[kept], tailShare[kept], onset[kept], pre[kept], spread[kept];
    // run hands no empty stretch: the first frame sets the values kept.
    if (n <= 0)
        return;

    // The input into the ring, and the tail's feed out of it through the diffuser.
    Frame feed[stretch];
    const float longest = ringReach;
    for (int i = 0; i < n; ++i)
    {
        const int g = stepGlides(i, mix);
        if (Gliding || i == 0)
        {
            early[g] = earlyGain.current;
            tailShare[g] = tailGain.current;
            onset[g] = ambience.current;
            pre[g] = preDelay.current;
            spread[g] = earlyScale.current;
        }
        // A broken sample would ring in the room for good.
        const float xL = finiteOrZero(inL[i]);
        const float xR = finiteOrZero(inR[i]);
        const float mid = 0.5f * (xL + xR);
        const float side = 0.5f * (xL - xR) * inputWidth.current;
        ring.write(Frame(mid + side, mid - side) + Frame(silenceOffset));
        const float tailAt = std::min(preDelay.current + reverbDelay.current, longest);
        feed[i] = ring.readFractional(tailAt);
    }
    alignas(16) float feedL[stretch] = {};
    alignas(16) float feedR[stretch] = {};
    diffuseFeed(feed, n, feedL, feedR);

    // The reflections, tap by tap over the stretch; frame i is n - 1 - i frames before the last.
    alignas(16) float earlyL[stretch] = {};
    alignas(16) float earlyR[stretch] = {};
    for (int k = 0; k < activeTaps; ++k)
    {
        if constexpr (Gliding)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto back = static_cast<std::int32_t>(pre[i] + spread[i] * tapSamples[k]);
                const float x = ring.lane(static_cast<std::size_t>(tapSide[k]), n - 1 - i + back);
                earlyL[i] += tapLeft[k] * x;
                earlyR[i] += tapRight[k] * x;
            }
        }
        else
        {
            addRoomReflection(ring, tapSide[k], tapOffset[k] + n - 1, n, tapLeft[k], tapRight[k], earlyL, earlyR);
        }
    }

    alignas(16) float tailL[stretch];
    alignas(16) float tailR[stretch];
    network.processBlock(feedL, feedR, tailL, tailR, n);

    for (int i = 0; i < n; ++i)
    {
        const int g = Gliding ? i : 0;
        // The ambience is the tail's onset: it goes with the tail in the balance.
        const float t = tailShare[g];
        const float a = onset[g];
        const float e = early[g];
        float wetL = 0.0f;
        float wetR = 0.0f;
        band.process(ReverbBandLimit::Pair(e * earlyL[i] + t * (tailLevel * tailL[i] + a * feedL[i]),
                                           e * earlyR[i] + t * (tailLevel * tailR[i] + a * feedR[i])))
            .store(wetL, wetR);
        mix.out(g, inL[i], inR[i], wetL, wetR, outL[i], outR[i]);
    }
}

} // namespace Fenn::Q7M
