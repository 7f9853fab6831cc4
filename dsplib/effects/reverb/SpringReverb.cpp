#include "dsplib/effects/reverb/SpringReverb.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/smoothing/OnePoleGlide.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp springTimeType("s", nullptr, 0.2f, 6.0f);
using EffectParameterTypes::percentType;

const kxParameterInfo springParameters[SpringReverb::NumParameters] = {
    {"PreDelay", "Pre Delay", &TankReverbEffect::preDelayType(), nullptr, 0, 0, 0.0f, 0},
    {"Time", "Time", &springTimeType, nullptr, 1, 0, 0.65f, 0},
    {"LowCut", "Low Cut", &TankReverbEffect::lowCutType(), nullptr, 2, 0, 0.5f, 0},
    {"Diffusion", "Diffusion", &percentType, nullptr, 3, 0, 0.6f, 0},
    {"Width", "Width", &percentType, nullptr, 4, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 5, 0, 0.3f, 0},
};

// The transit of each spring in milliseconds, left pair then right pair: close enough to
// sound like one tank, apart enough for the two sides' flutters never to meet.
constexpr float springTransitMilliseconds[SpringReverb::numSprings] = {33.7f, 38.9f, 35.9f, 41.3f};

// The top of a spring's band: the allpasses' chirp spans 0 .. rate / (2 K), about this.
constexpr float springBandHz = 4400.0f;
// The treble each pass loses: a one-pole low-pass with this corner.
constexpr float springTrebleHz = 9000.0f;
// What the springs hear and give back is held below this corner.
constexpr float springBandLimitHz = 4500.0f;

// Every allpass's coefficient: its group delay rises from a quarter of K at the bottom
// of the band to four times K at its top (Välimäki, Parker and Abel take such values).
constexpr float springAllpass = 0.6f;

constexpr float springInputGain = 0.5f;
constexpr float springOutputGain = 0.5f;

float onePolePole(float hz, float sampleRate) noexcept
{
    return std::exp(-6.2831853f * std::min(hz, 0.45f * sampleRate) / sampleRate);
}

} // namespace

SpringReverb::SpringReverb(kxDSP_Parent* parent_, kxStreamInfo* info)
    : TankReverbEffect(parent_, info, {PreDelay, LowCut, -1, Width, Mix})
{
    initParameters(springParameters, NumParameters, NumParameters);
    if (info != nullptr)
        setStreamInfo(info);
}

SpringReverb::~SpringReverb() = default;

void SpringReverb::prepareFor(float rate)
{
    tone.setHighCut(springBandLimitHz);
    stretchFactor = std::clamp(static_cast<std::int32_t>(std::lround(rate / (2.0f * springBandHz))), 1, 64);
    stageLength = stretchFactor + maxRun;
    const auto memory = static_cast<std::size_t>(maxStages * stageLength);
    if (stageMemory.size() != memory)
    {
        std::vector<Springs>().swap(stageMemory);
        stageMemory.resize(memory, Springs(0.0f));
    }

    std::int32_t longest = 0;
    runLength = maxRun;
    for (std::size_t k = 0; k < numSprings; ++k)
    {
        transit[k] = std::max(2, static_cast<std::int32_t>(std::lround(springTransitMilliseconds[k] * 0.001f * rate)));
        longest = std::max(longest, transit[k]);
        runLength = std::min(runLength, transit[k] - 1);
    }
    springs.prepare(longest);

    treblePole = Springs(onePolePole(springTrebleHz, rate));
    trebleFeed = Springs(1.0f) - treblePole;
    bandPole = Frame(onePolePole(springBandLimitHz, rate));
    bandCoefficient = Frame(1.0f) - bandPole;
    stageGlide = Tamber::Dsp::OnePoleGlide::coefficientFor(100.0f, rate);
}

void SpringReverb::clearTail() noexcept
{
    springs.clear();
    std::fill(stageMemory.begin(), stageMemory.end(), Springs(0.0f));
    trebleState = Springs(0.0f);
    bandState = Frame(0.0f);
    bandState2 = Frame(0.0f);
    stagesNow = stagesTarget;
    primedStages = 0;
    updateLoop();
}

void SpringReverb::applyTankParameter(std::int64_t index, float v)
{
    if (index == Time)
        updateLoop();
    else if (index == Diffusion)
        stagesTarget = static_cast<float>(minStages) + static_cast<float>(maxStages - minStages) * v;
}

void SpringReverb::updateLoop() noexcept
{
    const float seconds = springTimeType.normalisedToValue(unitValue(getParameter(Time)));
    alignas(16) float g[numSprings];
    for (std::size_t k = 0; k < numSprings; ++k)
    {
        // One pass: the transit and the chain, whose group delay averages K a stage.
        const float pass = static_cast<float>(transit[k]) + stagesNow * static_cast<float>(stretchFactor);
        g[k] = std::pow(10.0f, -3.0f * pass / (seconds * sampleRate));
        gains[k] = g[k];
    }
    springGains = Springs::load(g);
}

std::int64_t SpringReverb::samplesOnTheirWay() const noexcept
{
    const std::int32_t longest = *std::max_element(transit.begin(), transit.end());
    return static_cast<std::int64_t>(std::ceil(preDelay.longest())) + longest + maxStages * stretchFactor;
}

void SpringReverb::runStage(int s, Springs* x, int n) noexcept
{
    const Springs a(springAllpass);
    const std::int32_t k = stretchFactor;
    // v[0 .. K - 1] are the stage's last K values; the run's follow them.
    Springs* v = stageMemory.data() + static_cast<std::size_t>(s * stageLength);
    for (int i = 0; i < n; ++i)
    {
        const Springs delayed = v[i];
        const Springs w = x[i] - a * delayed;
        v[k + i] = w;
        x[i] = delayed + a * w;
    }
    for (std::int32_t j = 0; j < k; ++j)
        v[j] = flushedTiny(v[n + j]);
}

void SpringReverb::disperse(Springs* x, int n) noexcept
{
    const auto whole = static_cast<int>(stagesNow);
    const float part = stagesNow - static_cast<float>(whole);
    const int running = whole + (part > 0.0f ? 1 : 0);
    // A stage that joins starts from silence, not from what it held when it last ran.
    for (int s = primedStages; s < running; ++s)
    {
        Springs* v = stageMemory.data() + static_cast<std::size_t>(s * stageLength);
        std::fill(v, v + stretchFactor, Springs(0.0f));
    }
    primedStages = running;
    for (int s = 0; s < whole; ++s)
        runStage(s, x, n);
    if (part > 0.0f)
    {
        // Between two counts: the chain with one stage more, blended in by the fraction.
        Springs more[maxRun];
        std::copy(x, x + n, more);
        runStage(whole, more, n);
        const Springs share(part);
        for (int i = 0; i < n; ++i)
            x[i] += (more[i] - x[i]) * share;
    }
}

void SpringReverb::renderRun(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    Springs loop[maxRun];
    Springs heard[maxRun];
    for (int i = 0; i < n; ++i)
    {
        const Frame fed = preDelay.process(tone.process(Frame::gather(inL + i, inR + i)));
        // Each spring's end: what entered it its transit ago (the last store was one frame before the run).
        const std::int32_t back[numSprings] = {transit[0] - 1 - i, transit[1] - 1 - i, transit[2] - 1 - i,
                                               transit[3] - 1 - i};
        const Springs end = springs.gather(back);
        heard[i] = end;
        trebleState = end * trebleFeed + trebleState * treblePole;
        loop[i] = springGains * trebleState + doubled(fed) * Springs(springInputGain);
    }
    disperse(loop, n);
    for (int i = 0; i < n; ++i)
        springs.write(flushedTiny(loop[i]));
    for (int i = 0; i < n; ++i)
    {
        const Frame wet = neighboursAdded(heard[i]) * Frame(springOutputGain);
        // Two one-poles: the band falls off by 12 dB an octave above the springs' top.
        bandState = wet * bandCoefficient + bandState * bandPole;
        bandState2 = bandState * bandCoefficient + bandState2 * bandPole;
        // What is heard never holds a subnormal number, though the states may for a few frames.
        mixer.process(Frame::gather(inL + i, inR + i), flushedTiny(bandState2)).store(outL[i], outR[i]);
    }
    tone.flushStates();
    trebleState = flushedTiny(trebleState);
    bandState = flushedTiny(bandState);
    bandState2 = flushedTiny(bandState2);
}

void SpringReverb::render(const float* inL, const float* inR, float* outL, float* outR,
                          std::int64_t numSamples) noexcept
{
    for (std::int64_t i = 0; i < numSamples;)
    {
        const auto n = static_cast<int>(std::min<std::int64_t>(numSamples - i, runLength));
        if (stagesNow != stagesTarget)
        {
            // The count glides on by the run's frames at once, the loop's gains with it.
            stagesNow = stagesTarget + (stagesNow - stagesTarget) * std::pow(stageGlide, static_cast<float>(n));
            if (std::fabs(stagesNow - stagesTarget) < 1e-3f)
                stagesNow = stagesTarget;
            updateLoop();
        }
        renderRun(inL + i, inR + i, outL + i, outR + i, n);
        i += n;
    }
}

} // namespace Fenn::Q7M
