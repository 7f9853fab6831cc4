#include "dsplib/effects/reverb/EconomyReverb.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/reverb/InStretches.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp economyTimeType("s", nullptr, 0.2f, 10.0f);
using EffectParameterTypes::percentType;

const kxParameterInfo economyParameters[EconomyReverb::NumParameters] = {
    {"PreDelay", "Pre-Delay", &TankReverbEffect::preDelayType(), nullptr, 0, 0, 0.2f, 0},
    {"Time", "Time", &economyTimeType, nullptr, 1, 0, 0.5f, 0},
    {"LowCut", "Low Cut", &TankReverbEffect::lowCutType(), nullptr, 2, 0, 0.35f, 0},
    {"HighCut", "High Cut", &TankReverbEffect::highCutType(), nullptr, 3, 0, 0.75f, 0},
    {"Damping", "Damping", &percentType, nullptr, 4, 0, 0.4f, 0},
    {"Size", "Size", &percentType, nullptr, 5, 0, 0.6f, 0},
    {"Width", "Width", &percentType, nullptr, 6, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 7, 0, 0.25f, 0},
};

// The four lengths of the largest room in milliseconds: no two share a ratio near a
// small fraction, so their echoes never line up into a flutter.
constexpr float economyLineMilliseconds[EconomyReverb::numLines] = {41.3f, 50.9f, 61.7f, 73.1f};
constexpr float economySmallestSize = 0.25f;
constexpr float economyMaxLengthSlope = 0.1f;

// The two input allpasses: a click becomes a short cluster before the lines hear it.
constexpr DiffuserStage economyDiffusion[] = {DiffuserStage::milliseconds(4.77f, 5.33f),
                                              DiffuserStage::milliseconds(1.61f, 1.93f)};
constexpr float economyDiffusionGain = 0.62f;

// The frequency at which Damping's treble decay is set: high enough to leave the mids
// alone, low enough to lie below Nyquist at every rate the reverb is built for.
constexpr float economyDampingHz = 5000.0f;

constexpr float economyInputGain = 0.5f;
constexpr float economyOutputGain = 0.5f;

/**
    The pole b of a one-pole low-pass (1 - b) / (1 - b z^-1) whose gain at cos w is r
    (0 < r <= 1): the root in [0, 1) of (1 - r²) b² - 2 (1 - r² cos w) b + (1 - r²) = 0.
*/
float poleForGain(float r, float cosW) noexcept
{
    const double r2 = static_cast<double>(r) * static_cast<double>(r);
    const double a = 1.0 - r2;
    if (a < 1e-9)
        return 0.0f;
    const double b = 2.0 * (1.0 - r2 * static_cast<double>(cosW));
    const double pole = (b - std::sqrt(std::max(b * b - 4.0 * a * a, 0.0))) / (2.0 * a);
    return static_cast<float>(std::clamp(pole, 0.0, 0.995));
}

} // namespace

EconomyReverb::EconomyReverb(kxDSP_Parent* parent_, kxStreamInfo* info)
    : TankReverbEffect(parent_, info, {PreDelay, LowCut, HighCut, Width, Mix})
{
    initParameters(economyParameters, NumParameters, NumParameters);
    if (info != nullptr)
        setStreamInfo(info);
}

EconomyReverb::~EconomyReverb() = default;

void EconomyReverb::prepareFor(float rate)
{
    diffuser.prepare(economyDiffusion, static_cast<int>(std::size(economyDiffusion)), rate);
    diffuser.setGain(economyDiffusionGain);
    const float longestMs = *std::max_element(std::begin(economyLineMilliseconds), std::end(economyLineMilliseconds));
    longestLine = static_cast<std::int32_t>(std::ceil(longestMs * 0.001f * rate)) + 1;
    lines.prepare(longestLine);
    lengthGlideCoefficient = Tamber::Dsp::OnePoleGlide::coefficientFor(150.0f, rate);
}

void EconomyReverb::clearTail() noexcept
{
    diffuser.clear();
    lines.clear();
    dampState = Lines(0.0f);
    delays = targetDelays;
    for (std::size_t k = 0; k < numLines; ++k)
        wholeDelays[k] = static_cast<std::int32_t>(delays[k]) - 1;
    lengthsGliding = false;
    updateLoop();
}

void EconomyReverb::applyTankParameter(std::int64_t index, float v)
{
    (void)v;
    if (index == Size)
        updateLengths();
    else if (index == Time || index == Damping)
        updateLoop();
}

void EconomyReverb::updateLengths() noexcept
{
    const float scale = economySmallestSize + (1.0f - economySmallestSize) * unitValue(getParameter(Size));
    for (std::size_t k = 0; k < numLines; ++k)
        targetDelays[k] = std::clamp(std::round(economyLineMilliseconds[k] * scale * 0.001f * sampleRate), 2.0f,
                                     static_cast<float>(longestLine));
    lengthsGliding = delays != targetDelays;
    updateLoop();
}

void EconomyReverb::updateLoop() noexcept
{
    const float seconds = economyTimeType.normalisedToValue(unitValue(getParameter(Time)));
    // The treble's decay time as a share of the mids': 1 at no damping, a seventh at full.
    const float trebleShare = 1.0f - (6.0f / 7.0f) * unitValue(getParameter(Damping));
    const float cosW = std::cos(6.2831853f * std::min(economyDampingHz, 0.35f * sampleRate) / sampleRate);
    alignas(16) float g[numLines];
    alignas(16) float b[numLines];
    for (std::size_t k = 0; k < numLines; ++k)
    {
        // A fall of 60 dB in `seconds` over the length heard now: 10^(-3 length / (seconds x rate)) a pass.
        g[k] = std::pow(10.0f, -3.0f * std::max(delays[k], 1.0f) / (seconds * sampleRate));
        gains[k] = g[k];
        // Over the treble's shorter time each pass must lose g^(1 / share); the
        // low-pass supplies what the gain does not.
        b[k] = poleForGain(std::pow(g[k], 1.0f / trebleShare - 1.0f), cosW);
    }
    lineGains = Lines::load(g);
    damping = Lines::load(b);
    dampingFeed = Lines(1.0f) - damping;
}

std::array<float, EconomyReverb::numLines> EconomyReverb::lineDelays() const noexcept
{
    return delays;
}

std::int64_t EconomyReverb::samplesOnTheirWay() const noexcept
{
    return static_cast<std::int64_t>(std::ceil(preDelay.longest())) + longestLine;
}

void EconomyReverb::glideLengths() noexcept
{
    // A one-pole glide whose pace is held to a tenth of a sample per sample: the room
    // grows or shrinks within about half a second, its echoes bent by at most 10 %.
    const Lines target = Lines::load(targetDelays.data());
    const Lines before = Lines::load(delays.data());
    const Lines step = (target - before) * Lines(1.0f - lengthGlideCoefficient);
    const Lines now = before + min(max(step, Lines(-economyMaxLengthSlope)), Lines(economyMaxLengthSlope));
    now.store(delays.data());
    bool arrived = true;
    for (std::size_t k = 0; k < numLines; ++k)
        arrived = arrived && std::fabs(delays[k] - targetDelays[k]) < 0.01f;
    if (arrived)
    {
        delays = targetDelays;
        lengthsGliding = false;
    }
    for (std::size_t k = 0; k < numLines; ++k)
        wholeDelays[k] = static_cast<std::int32_t>(delays[k]) - 1;
}

EconomyReverb::Frame EconomyReverb::runLines(Frame in) noexcept
{
    // Each line's output: the value stored its length ago (the last store was one frame ago).
    Lines out;
    if (lengthsGliding) [[unlikely]]
    {
        glideLengths();
        alignas(16) float back[numLines];
        for (std::size_t k = 0; k < numLines; ++k)
            back[k] = delays[k] - 1.0f;
        out = lines.gatherFractional(back);
    }
    else
    {
        out = lines.gather(wholeDelays.data());
    }
    dampState = out * dampingFeed + dampState * damping;
    const Lines returned = lineGains * dampState;
    // Householder: every line gets its own return minus half the sum of all four.
    const Lines mixed = returned - summedAcross(returned) * Lines(0.5f);
    lines.write(flushedTiny(mixed + repeated(in) * Lines(economyInputGain)));
    return halvesAdded(out) * Frame(economyOutputGain);
}

void EconomyReverb::render(const float* inL, const float* inR, float* outL, float* outR,
                           std::int64_t numSamples) noexcept
{
    inStretches<maxRun>(inL, inR, outL, outR, numSamples, [this](auto... run) { renderRun(run...); });
}

void EconomyReverb::renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    // Each stage over the whole run in turn: a stage's frames then wait only on each other.
    Frame x[maxRun];
    for (int i = 0; i < n; ++i)
        x[i] = tone.process(Frame::gather(inL + i, inR + i));
    for (int i = 0; i < n; ++i)
        x[i] = preDelay.process(x[i]);
    diffuser.processRun(x, n);
    const bool gliding = lengthsGliding;
    for (int i = 0; i < n; ++i)
        x[i] = runLines(x[i]);
    // Gliding lines take their gains along, a run at a time, so the decay never jumps.
    if (gliding)
        updateLoop();
    for (int i = 0; i < n; ++i)
        mixer.process(Frame::gather(inL + i, inR + i), x[i]).store(outL[i], outR[i]);
    tone.flushStates();
    dampState = flushedTiny(dampState);
}

} // namespace Fenn::Q7M
