/*
 * Sweeps a chain of allpass stages per channel and blends it with the input, so that notches move
 * through the spectrum. Parameters become exponents, gains and a phase increment; updateLfo turns
 * these into a coefficient ramp for both channels once per update interval, and runChannel follows
 * the ramp sample by sample. When synced, process steers the LFO towards the phase that
 * syncedPhase derives from the song position. setStreamInfo must come before process, because the
 * interval, the increment and the exponents depend on the sample rate.
 */
#include "dsplib/effects/modulation/Phaser.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeLfoRate phaserRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString divisionType(syncDivisionItems, -1);
using EffectParameterTypes::percentType;
const kxParameterTypeExp phaserLowCutType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeExp centreType("Hz", nullptr, 100.0f, 10000.0f);
const kxParameterTypeString polesType("2|4|6|8", -1);
const kxParameterTypeFloat offsetType("%+.0f", "deg", -180.0f, 180.0f);

// Rows must stay in the order of Phaser::Parameter: the constructor picks the Rate row by its enum
// value.
const kxParameterInfo phaserParameters[Phaser::NumParameters] = {
    {"Sync", "Sync", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Rate", "Rate", &phaserRateType, nullptr, 1, 0, 0.5f, 0},
    {"Depth", "Depth", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"LowCut", "Low Cut", &phaserLowCutType, "Reduce bass boost caused by feedback", 4, 0, 0.0f, 0},
    {"Centre", "Center", &centreType, "Centre frequency for Depth control", 5, 0, 0.5f, 0},
    {"Poles", "Poles", &polesType, "Each pair of poles produces one notch", 6, 0, 0.6666667f, 2},
    {"LfoWave", "LFO Wave", &percentType, "Adjust from Triangle to Sine wave modulation", 7, 0, 0.0f, 0},
    {"Offset", "Offset", &offsetType, "LFO phase offset between left/right channels", 8, 0, 0.5f, 0},
    {"Mix", "Mix", &percentType, nullptr, 9, 0, 0.5f, 0},
};

// ln(100): the sweep spans two decades above 100 Hz.
constexpr float twoDecades = 4.605f;

// The break frequency's angle 2 pi f / sr, held below 2: at low sample rates the top of
// the sweep would otherwise give a coefficient below -1 and an unstable stage.
constexpr float maxBreakAngle = 1.99f;

// One first-order allpass per stage, y = a (y1 - u) + u1, run over count stages in
// series. s holds the chain input and each stage's output, one sample back.
inline float runStages(float* s, int count, float a, float u) noexcept
{
    // At stage k, s[k - 1] still holds that stage's previous input and s[k] its previous output.
    // The old input is overwritten only after y has used it. A chain of count stages therefore
    // takes count + 1 places.
    for (int k = 1; k <= count; ++k)
    {
        const float y = a * (s[k] - u) + s[k - 1];
        s[k - 1] = u;
        u = y;
    }
    s[count] = u;
    return u;
}

} // namespace

Phaser::Phaser(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, Rate, phaserParameters[Rate], phaserRateType, divisionType, false)
{
    initParameters(phaserParameters, NumParameters, NumParameters);
    synced = false;
    syncOrigin = 0.0f;
}

Phaser::~Phaser() = default;

bool Phaser::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float interval = sampleRate * 0.00036281178f;
    // 48000 Hz gives 17.4, cut to 17 samples. A rate of zero, a NaN or an absurdly high rate falls
    // back to 1, which keeps the cast in range and the division below away from zero.
    updateInterval = interval >= 1.0f && interval < 1.0e6f ? static_cast<std::int32_t>(interval) : 1;
    invUpdateInterval = 1.0f / static_cast<float>(updateInterval);

    // This has to follow the new updateInterval, from which the phase increment is computed, and
    // precede the settling below, which takes up the new targets.
    reapplyParameters(NumParameters);

    countdown = 1;
    phase = 0.0f;
    // The coefficients start at 0 and reach their first targets over the first update.
    channels[0] = Channel();
    channels[1] = Channel();
    wet.settle();
    dry.settle();
    mix.settle();
    feedback.settle();
    offsetCurrent = offsetTarget;
    return true;
}

void Phaser::tempoChanged(std::uint64_t, double)
{
    const float n = static_cast<float>(updateInterval);
    if (synced)
    {
        const float rate = getParameter(Rate);
        syncFactor = static_cast<float>(2.0 * syncDivisionCyclesPerBeat(divisionType.normalisedToIndex(rate)));
        syncOrigin = rate * syncFactor;
        const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
        // At 120 beats per minute, 48000 Hz and one cycle per beat, the factor is 2 and 17 samples
        // advance the phase by about 0.0014. Without stream information the increment is 0.
        increment = static_cast<float>(beatsPerSample * n * syncFactor);
    }
    else
    {
        increment =
            sampleRate > 0.0f ? 2.0f * n * phaserRateType.normalisedToValue(getParameter(Rate)) / sampleRate : 0.0f;
    }
}

void Phaser::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Sync: setSynced(onOffType.normalisedToIndex(v) != 0, true); break;
    case Rate: tempoChanged(0); break;
    case Depth:
    case Centre:
        // Depth and Centre share this step because the sweep's lower end depends on both. With
        // both at 0.5 the exponents span 100 Hz x 100^0.25 to 100 Hz x 100^0.75, about 316 to 3162
        // Hz. At full depth Centre has no effect.
        depthExponent = twoDecades * getParameter(Depth);
        baseExponent = sampleRate > 0.0f ? std::log(2.0f * std::numbers::pi_v<float> / sampleRate) + twoDecades +
                                               (twoDecades - depthExponent) * getParameter(Centre)
                                         : 0.0f;
        break;
    // Allpass stages have unity gain at all frequencies, so a feedback gain of 1 could let the
    // loop ring on without decay.
    case Feedback: feedback.target = 0.92f * v; break;
    case LowCut:
        lowCutCoefficient =
            sampleRate > 0.0f ? onePoleCoefficient(phaserLowCutType.normalisedToValue(v) / sampleRate) : 0.0f;
        break;
    case Poles: poleMode = std::clamp(polesType.normalisedToIndex(v), 0, 3); break;
    case LfoWave: waveShape = 2.0f * v; break;
    // The range 1..3 is -180..+180 degrees shifted up by a full cycle of 2, so no offset is 2.
    // Staying positive lets updateLfo wrap the right phase downwards only.
    case Offset: offsetTarget = 2.0f * v + 1.0f; break;
    case Mix:
        mix.target = v;
        // Both gains are 0.75 at v = 0.5; the ends give pure dry and pure wet.
        wet.target = 2.0f * v - v * v;
        dry.target = 1.0f - v * v;
        break;
    default: break;
    }
}

// Bends the triangle |p| in two steps that meet at waveShape 1. For |p| = 0.5 the result is 0.5 at
// shape 0, 0.75 at 1 and 0.5625 at 2. The ends 0 and 1 stay fixed for all shapes, so the wave does
// not alter the sweep's range.
float Phaser::sweepShape(float p) const noexcept
{
    const float t = std::abs(p);
    const float h = t - p * p;
    if (waveShape < 1.0f)
        return t + waveShape * h;
    const float g = t + h;
    return g + (waveShape - 1.0f) * (g * g - g);
}

float Phaser::coefficientAt(float p) const noexcept
{
    return 1.0f - std::min(std::exp(baseExponent + depthExponent * sweepShape(p)), maxBreakAngle);
}

// Moves the LFO by r, which can be negative while the phase follows the song, hence the wrap in
// both directions. A single wrap suffices as long as r stays within one cycle.
void Phaser::updateLfo(float r) noexcept
{
    phase += r;
    if (phase > 1.0f)
        phase -= 2.0f;
    else if (phase < -1.0f)
        phase += 2.0f;
    // The step is measured from the coefficient as it stands, not from the last target, so
    // rounding errors in the ramp do not add up.
    channels[0].coefficientStep = (coefficientAt(phase) - channels[0].coefficient) * invUpdateInterval;

    // The stereo offset glides at a speed tied to the LFO rate.
    offsetCurrent += (offsetTarget - offsetCurrent) * 4.0f * increment;
    float right = offsetCurrent + phase;
    while (right > 1.0f)
        right -= 2.0f;
    channels[1].coefficientStep = (coefficientAt(right) - channels[1].coefficient) * invUpdateInterval;
}

// Gives the phase that belongs to the song position within the bar. With a factor of 2, an origin
// of 0 and 1.25 beats, fmod(2.5, 2) - 1 is -0.5.
float Phaser::syncedPhase() const noexcept
{
    const double beats = streamInfo ? std::abs(streamInfo->songPosition - streamInfo->barStartPosition) : 0.0;
    return static_cast<float>(std::fmod(static_cast<double>(syncOrigin) + syncFactor * beats, 2.0) - 1.0);
}

template <int Mode>
void Phaser::runChannel(Channel& ch, const float* in, float* out, std::int64_t i) noexcept
{
    ch.coefficient += ch.coefficientStep;
    const float a = ch.coefficient;
    // A broken input sample must not stay in the stages for good.
    const float input = finiteOrZero(in[i]);
    const float x = input + 1e-8f;
    // Feedback uses the previous sample's output, since this sample's y is not known yet.
    const float fb = ch.feedbackSignal * feedback.value;
    float* s = ch.stages;
    float y;
    if constexpr (Mode == 0)
    {
        // With 2 or 4 poles two equal chains run in series. Mix blends the first with the input,
        // then wet and dry blend the second with that result. At Mix 0.5 split is the average of
        // input and first, which cancels where the chain turns the phase by 180 degrees. Feedback
        // goes round the second chain alone.
        const float first = runStages(s, 2, a, x);
        const float split = input + mix.value * (first - input);
        y = runStages(s + 3, 2, a, split + fb);
        out[i] = wet.value * y + dry.value * split;
    }
    else if constexpr (Mode == 1)
    {
        const float first = runStages(s, 4, a, x);
        const float split = x + mix.value * (first - x);
        y = runStages(s + 5, 4, a, split + fb);
        out[i] = wet.value * y + dry.value * split;
    }
    else
    {
        y = runStages(s, Mode == 2 ? 6 : 8, a, x + fb);
        out[i] = wet.value * y + dry.value * input;
    }
    // Subtracting the slow follower lowCutState removes the bass from the feedback path.
    ch.feedbackSignal = y - ch.lowCutState;
    ch.lowCutState += (y - ch.lowCutState) * lowCutCoefficient;
}

void Phaser::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Nothing is heard during silence, so the gains can jump to their targets and the next
        // sound starts without a leftover glide.
        wet.settle();
        dry.settle();
        mix.settle();
        feedback.settle();
        offsetCurrent = offsetTarget;
        if (synced)
        {
            phase = syncedPhase();
        }
        else
        {
            // The increment is per update, so it is scaled to the block's length. A long block can
            // span several cycles, hence the loop.
            phase += static_cast<float>(numSamples) * increment * invUpdateInterval;
            while (phase > 1.0f)
                phase -= 2.0f;
        }
        return;
    }

    float r = increment;
    if (synced && sampleRate > 0.0f)
    {
        // Follow the song position with a time constant of a quarter second, from the
        // near side of the cycle.
        float u = syncedPhase();
        // From phase 0.9 to u = -0.9 the direct way is -1.8. Adding 2 makes u 1.1, and the LFO
        // moves ahead by 0.2 instead of running back.
        if (phase < 0.0f && u > 1.0f + phase)
            u -= 2.0f;
        else if (phase >= 0.0f && u < phase - 1.0f)
            u += 2.0f;
        r = increment + 4.0f * (u - phase) * static_cast<float>(updateInterval) / sampleRate;
    }

    const float s = smoothingStep;
    wet.startBlock(s);
    dry.startBlock(s);
    feedback.startBlock(s);
    // The larger modes do not use mix, yet the loop advances it in every mode. A zero step keeps
    // an old ramp from carrying it away.
    if (poleMode < 2)
        mix.startBlock(s);
    else
        mix.step = 0.0f;

    // One by one: the lambda below captures them, and clang before 16 captures no structured binding.
    const float* inL = io.in(0);
    const float* inR = io.in(1);
    float* outL = io.out(0);
    float* outR = io.out(1);
    // The mode reaches the lambda as a type, so runChannel picks its branch at compile time and
    // not once per sample.
    auto run = [&](auto mode) {
        constexpr int Mode = decltype(mode)::value;
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            if (--countdown <= 0)
            {
                countdown = updateInterval;
                updateLfo(r);
            }
            runChannel<Mode>(channels[0], inL, outL, i);
            runChannel<Mode>(channels[1], inR, outR, i);
            wet.advance();
            dry.advance();
            feedback.advance();
            mix.advance();
        }
    };
    switch (poleMode)
    {
    case 0: run(std::integral_constant<int, 0>()); break;
    case 1: run(std::integral_constant<int, 1>()); break;
    case 2: run(std::integral_constant<int, 2>()); break;
    default: run(std::integral_constant<int, 3>()); break;
    }

    // States the present mode does not use start from rest when it changes.
    static constexpr int firstUnused[4] = {6, 10, 7, 9};
    // The limits follow from count + 1 places per chain: 2 x 3 = 6, 2 x 5 = 10, then 7 and 9. For
    // 4 poles all ten are in use and the fill is empty.
    for (Channel& ch : channels)
        std::fill(ch.stages + firstUnused[poleMode], ch.stages + 10, 0.0f);
    // Going back to 2 or 4 poles then starts at the set mix, not with a glide from an old value.
    if (poleMode >= 2)
        mix.settle();
}

} // namespace Fenn::Q7M
