#include "dsplib/effects/reverb/NonLinearReverb.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/InStretches.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat nonLinearDryDelayType("%.0f", "ms", 0.0f, 1500.0f);
const kxParameterTypeExp nonLinearTimeType("s", nullptr, 0.05f, 1.5f);
const kxParameterTypeString nonLinearShapeType("Gated|Reverse", -1);
using EffectParameterTypes::percentType;

const kxParameterInfo nonLinearParameters[NonLinearReverb::NumParameters] = {
    {"DryDelay", "Dry Delay", &nonLinearDryDelayType, nullptr, 0, 0, 0.0f, 0},
    {"PreDelay", "Pre-Delay", &TankReverbEffect::preDelayType(), nullptr, 1, 0, 0.0f, 0},
    {"Time", "Time", &nonLinearTimeType, nullptr, 2, 0, 0.57f, 0},
    {"Diffusion", "Diffusion", &percentType, nullptr, 3, 0, 0.8f, 0},
    {"LowCut", "Low Cut", &TankReverbEffect::lowCutType(), nullptr, 4, 0, 0.35f, 0},
    {"HighCut", "High Cut", &TankReverbEffect::highCutType(), nullptr, 5, 0, 0.77f, 0},
    {"Width", "Width", &percentType, nullptr, 6, 0, 1.0f, 0},
    {"Shape", "Shape", &nonLinearShapeType, nullptr, 7, 0, 0.0f, 2},
    {"Mix", "Mix", &percentType, nullptr, 8, 0, 0.35f, 0},
};

constexpr float nonLinearMaxDrySeconds = 1.5f;
constexpr float nonLinearMaxTimeSeconds = 1.5f;

// Where the taps lie, as shares of Time: a grid of 24 with each place moved a little
// (so no two gaps are alike and the burst has no pitch), the first just after the
// start, the last at Time itself.
constexpr float nonLinearTapPlaces[NonLinearReverb::numTaps] = {
    0.012f,  0.0645f, 0.1183f, 0.1447f, 0.1878f, 0.2321f, 0.2603f, 0.3129f, 0.3585f, 0.4056f, 0.424f,  0.4726f,
    0.5072f, 0.5728f, 0.6106f, 0.6306f, 0.7036f, 0.7447f, 0.776f,  0.8164f, 0.8427f, 0.8797f, 0.9384f, 1.0f};

// The taps' signs, left and right: unlike on a third of the taps, which makes the two
// sides of a mono input as unlike as two rooms.
constexpr float nonLinearLeftSigns[NonLinearReverb::numTaps] = {1,  1,  1,  -1, -1, -1, 1, 1,  -1, -1, 1, 1,
                                                                -1, -1, -1, 1,  -1, -1, 1, -1, 1,  1,  1, -1};
constexpr float nonLinearRightSigns[NonLinearReverb::numTaps] = {1,  -1, -1, 1,  1,  1, 1,  1,  1, -1, -1, -1,
                                                                 -1, 1,  1,  -1, -1, 1, -1, -1, 1, -1, 1,  1};

// The reverse burst rises as the share of Time to this power.
constexpr float nonLinearSwell = 1.5f;

// The four allpasses of the diffusion, left and right lengths: short, so the cut after
// Time stays a cut.
constexpr DiffuserStage nonLinearDiffusion[] = {
    DiffuserStage::milliseconds(1.31f, 1.53f), DiffuserStage::milliseconds(2.27f, 2.71f),
    DiffuserStage::milliseconds(3.67f, 3.29f), DiffuserStage::milliseconds(5.09f, 5.83f)};
constexpr float nonLinearMostDiffusion = 0.7f;

std::int32_t wholeSamplesOf(float seconds, float sampleRate, std::int32_t longest) noexcept
{
    return std::clamp(static_cast<std::int32_t>(std::lround(seconds * sampleRate)), 0, longest);
}

} // namespace

NonLinearReverb::NonLinearReverb(kxDSP_Parent* parent_, kxStreamInfo* info)
    : TankReverbEffect(parent_, info, {PreDelay, LowCut, HighCut, Width, Mix})
{
    initParameters(nonLinearParameters, NumParameters, NumParameters);
    if (info != nullptr)
        setStreamInfo(info);
}

NonLinearReverb::~NonLinearReverb() = default;

void NonLinearReverb::prepareFor(float rate)
{
    taps.setRate(rate);
    dry.setRate(rate);
    diffuser.prepare(nonLinearDiffusion, static_cast<int>(std::size(nonLinearDiffusion)), rate);
    diffuserRing = 0;
    for (const DiffuserStage& stage : nonLinearDiffusion)
        diffuserRing += static_cast<std::int32_t>(std::ceil(std::max(stage.left, stage.right) * rate));
    longestBurst = static_cast<std::int32_t>(std::ceil(nonLinearMaxTimeSeconds * rate));
    longestDry = static_cast<std::int32_t>(std::ceil(nonLinearMaxDrySeconds * rate));
    burstLine.prepare(longestBurst);
    dryLine.prepare(longestDry);
}

void NonLinearReverb::clearTail() noexcept
{
    diffuser.clear();
    burstLine.clear();
    dryLine.clear();
    taps.jump();
    dry.jump();
}

void NonLinearReverb::applyTankParameter(std::int64_t index, float v)
{
    if (index == DryDelay)
        requestDryDelay();
    else if (index == Time || index == Shape)
        requestBurst();
    else if (index == Diffusion)
        diffuser.setGain(nonLinearMostDiffusion * v);
}

void NonLinearReverb::requestBurst() noexcept
{
    const float seconds = nonLinearTimeType.normalisedToValue(unitValue(getParameter(Time)));
    const bool reverse = nonLinearShapeType.normalisedToIndex(unitValue(getParameter(Shape))) == Reverse;
    FadingTaps::Set set;
    set.count = numTaps;
    float energy = 0.0f;
    float envelope[numTaps];
    for (int j = 0; j < numTaps; ++j)
    {
        envelope[j] = reverse ? std::pow(nonLinearTapPlaces[j], nonLinearSwell) : 1.0f;
        energy += envelope[j] * envelope[j];
    }
    // The taps together pass the diffused input's power unchanged, whatever the shape.
    const float scale = 1.0f / std::sqrt(energy);
    for (int j = 0; j < numTaps; ++j)
    {
        FadingTaps::Tap& tap = set.taps[static_cast<std::size_t>(j)];
        tap.delay = wholeSamplesOf(nonLinearTapPlaces[j] * seconds, sampleRate, longestBurst);
        const float g = envelope[j] * scale;
        tap.gain = Frame(g * nonLinearLeftSigns[j], g * nonLinearRightSigns[j]);
    }
    taps.request(set);
}

void NonLinearReverb::requestDryDelay() noexcept
{
    FadingTaps::Set set;
    set.count = 1;
    const float seconds = nonLinearDryDelayType.normalisedToValue(unitValue(getParameter(DryDelay))) * 0.001f;
    set.taps[0].delay = wholeSamplesOf(seconds, sampleRate, longestDry);
    set.taps[0].gain = Frame(1.0f);
    dry.request(set);
}

std::int64_t NonLinearReverb::samplesOnTheirWay() const noexcept
{
    const std::int64_t burstWay =
        static_cast<std::int64_t>(std::ceil(preDelay.longest())) + diffuserRing + taps.longestDelay();
    return std::max<std::int64_t>(burstWay, dry.longestDelay());
}

void NonLinearReverb::render(const float* inL, const float* inR, float* outL, float* outR,
                             std::int64_t numSamples) noexcept
{
    taps.startBlock();
    dry.startBlock();
    inStretches<FadingTaps::maxRun>(inL, inR, outL, outR, numSamples, [this](auto... run) { renderRun(run...); });
}

void NonLinearReverb::renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // The run enters both lines first, a stage at a time; then each tap reads its
    // stretch of them at once.
    Frame x[FadingTaps::maxRun];
    for (int i = 0; i < n; ++i)
    {
        const Frame in = Frame::gather(inL + i, inR + i);
        dryLine.write(in);
        x[i] = tone.process(in);
    }
    for (int i = 0; i < n; ++i)
        x[i] = preDelay.process(x[i]);
    diffuser.processRun(x, n);
    for (int i = 0; i < n; ++i)
        burstLine.write(x[i]);
    tone.flushStates();
    float delayedDry[2 * FadingTaps::maxRun];
    float burst[2 * FadingTaps::maxRun];
    dry.sumRun(dryLine, n, delayedDry);
    taps.sumRun(burstLine, n, burst);
    for (int i = 0; i < n; ++i)
        mixer.process(Frame::loadPair(delayedDry + 2 * i), Frame::loadPair(burst + 2 * i)).store(outL[i], outR[i]);
}

} // namespace Fenn::Q7M
