#include "dsplib/effects/filter/VintageFilter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/SyncDivisions.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("LP24|LP18|LP12|BP|HP", -1);
const kxParameterTypeExp vintageFilterCutoffType("Hz", nullptr, 20.0f, 20000.0f);
const kxParameterTypeFloat fatType("%.0f", "%", 0.0f, 200.0f);
const kxParameterTypeExp timeType("s", nullptr, 0.01f, 10.0f);
const kxParameterTypeLfoRate lfoRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString syncType(syncDivisionItems, -1);
using EffectParameterTypes::onOffType;
const kxParameterTypedB vintageFilterOutputType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");

const kxParameterInfo vintageParameters[VintageFilter::NumParameters] = {
    {"Mode", "Mode", &modeType, "", 0, 0, 0.0f, 2},
    {"Cutoff", "Cutoff", &vintageFilterCutoffType, "", 1, 0, 0.5f, 0},
    {"Resonance", "Resonance", &kxParameterTypePercent::shared(), "", 2, 0, 0.5f, 0},
    {"Fat", "Fat", &fatType, "", 3, 0, 0.5f, 0},
    {"EnvDepth", "Env Depth", &kxParameterTypeBiPercent::shared(), "", 4, 0, 0.5f, 0},
    {"Attack", "Attack", &timeType, "", 5, 0, 0.1f, 0},
    {"Release", "Release", &timeType, "", 6, 0, 0.25f, 0},
    {"LfoDepth", "LFO Depth", &kxParameterTypePercent::shared(), "", 7, 0, 0.0f, 0},
    {"LfoRate", "LFO Rate", &lfoRateType, "", 8, 0, 0.5f, 0},
    {"LfoSync", "LFO Sync", &onOffType, "", 9, 0, 0.0f, 0},
    {"Output", "Output", &vintageFilterOutputType, "", 10, 0, 1.0f, 0},
};

using Lanes = VSimd<float, 2>;

// The resonance loop's soft limit: a clip at +-0.25 rounded by a cubic, on both channels.
// Of twice its input, 2z, it holds the clip within ±0.5 (|z + 0.25| − |z − 0.25|). Both forms
// below take z itself and clip it at ±0.25, the doubling carried by their constants: scaling by
// a power of two is exact, so they round as the clip of 2z does, without the add before it.

// Half the limit of 2z (the doubling left to whoever reads it); the cube's two factors run in parallel.
Lanes halfSaturateTwice(Lanes z) noexcept
{
    const Lanes y = min(max(z, Lanes(-0.25f)), Lanes(0.25f));
    return y - (Lanes(4.0f * 1.3333334f) * y) * (y * y);
}

// gain · (the limit of 2z), the gain taken into both terms so that nothing waits after them;
// twiceGain is 2·gain and cubeGain 8·(1.3333334·gain).
Lanes saturateTwice(Lanes z, Lanes twiceGain, Lanes cubeGain) noexcept
{
    const Lanes y = min(max(z, Lanes(-0.25f)), Lanes(0.25f));
    return twiceGain * y - (cubeGain * y) * (y * y);
}

// The ladder of both channels, lane 0 left and lane 1 right, held in registers for a block.
// The band-pass and high-pass taps follow from the stage values, so they are formed only
// where a mode reads them.
struct LadderLanes
{
    Lanes stage1, lp12, lp18, lp24, previousInput;

    LadderLanes(const float (&s)[2][VintageFilter::NumTaps]) noexcept
    {
        using T = VintageFilter::Tap;
        stage1 = Lanes(s[0][T::Stage1], s[1][T::Stage1]);
        lp12 = Lanes(s[0][T::LP12], s[1][T::LP12]);
        lp18 = Lanes(s[0][T::LP18], s[1][T::LP18]);
        lp24 = Lanes(s[0][T::LP24], s[1][T::LP24]);
        previousInput = Lanes(s[0][T::PreviousInput], s[1][T::PreviousInput]);
    }

    void store(float (&s)[2][VintageFilter::NumTaps]) const noexcept
    {
        using T = VintageFilter::Tap;
        stage1.store(s[0][T::Stage1], s[1][T::Stage1]);
        lp12.store(s[0][T::LP12], s[1][T::LP12]);
        lp18.store(s[0][T::LP18], s[1][T::LP18]);
        lp24.store(s[0][T::LP24], s[1][T::LP24]);
        previousInput.store(s[0][T::PreviousInput], s[1][T::PreviousInput]);
        bp().store(s[0][T::BP], s[1][T::BP]);
        hp().store(s[0][T::HP], s[1][T::HP]);
    }

    Lanes bp() const noexcept { return lp18 - stage1; }
    Lanes hp() const noexcept { return previousInput - Lanes(2.0f) * stage1 + lp12; }

    /** The powers of a stage coefficient that one sample's two half-steps share. */
    struct Gains
    {
        explicit Gains(Lanes a) noexcept : A(a), A2(A * A), A4(A2 * A2), twiceA(A + A), twiceA2(A2 + A2) {}
        Lanes A, A2, A4, twiceA, twiceA2;
    };

    // One half-sample: four trapezoidal stages from the input in. Each stage
    // s + A·(before + new − 2s) sums what its old values give first, so that it waits only
    // for the new value before it. The last stage, the one the resonance feeds back from,
    // is the same sum expanded in powers of A, lp24 + 2A·(lp18 − lp24) + 2A²·((lp12 − lp18) +
    // A·(stage1 − lp12)) + A⁴·(d1 + in): its old-state part does not wait for the input,
    // which is one add, one multiply and one add from the new value.
    void step(Lanes in, const Gains& k) noexcept
    {
        // Twice a value is the value added to itself, as exact as a product by 2 and without a constant.
        const Lanes A = k.A;
        const Lanes d1 = previousInput - (stage1 + stage1);
        const Lanes s1 = (stage1 + A * d1) + A * in;
        const Lanes s2 = (lp12 + A * (stage1 - (lp12 + lp12))) + A * s1;
        const Lanes s3 = (lp18 + A * (lp12 - (lp18 + lp18))) + A * s2;
        const Lanes held = (lp24 + k.twiceA * (lp18 - lp24)) + k.twiceA2 * ((lp12 - lp18) + A * (stage1 - lp12));
        const Lanes s4 = held + k.A4 * (d1 + in);
        stage1 = s1;
        lp12 = s2;
        lp18 = s3;
        lp24 = s4;
        previousInput = in;
    }

    /** The output the tap index names, chosen at compile time. */
    template <std::int32_t Index>
    Lanes tap() const noexcept
    {
        using T = VintageFilter::Tap;
        if constexpr (Index == T::LP24)
            return lp24;
        else if constexpr (Index == T::LP18)
            return lp18;
        else if constexpr (Index == T::LP12)
            return lp12;
        else if constexpr (Index == T::BP)
            return bp();
        else if constexpr (Index == T::HP)
            return hp();
        else if constexpr (Index == T::PreviousInput)
            return previousInput;
        else
            return stage1;
    }

    /** The output between mode M and the next one (the tap after HP is read with a weight of 0). */
    template <std::int32_t M>
    Lanes morph(Lanes fraction) const noexcept
    {
        const Lanes from = tap<M>();
        return from + fraction * (tap<M + 1>() - from);
    }
};

using Quad = VSimd<float, 4>;

// The most samples whose per-sample values are planned at once.
constexpr int planLength = 32;

// Four samples' value, each spread to a lane pair and stored as two lanes of its sample, so
// that the sample loop reads it as a pair without spreading it itself.
void storePairs(float* target, Quad value) noexcept
{
    storeInterleaved(value, value, target);
}

// What the ladder reads of the cutoff and the resonance at each sample of a run: the stage
// coefficient A = base + linear·h + square·h² (h half the feedback of both channels, zero
// terms above 0.2, where the feedback does not bend the cutoff), and the resonance gain C as
// the feedback's weight at the input (2C, it reads half the feedback) and as the limit's
// two gains for the second half-sample (−2C and −8·(1.3333334·C)). They depend on the
// cutoff alone, so they are worked four samples at a time, ahead of the recursion.
struct CutoffPlan
{
    alignas(16) float cutoff[planLength + 3];
    alignas(16) float base[2 * planLength + 8];
    alignas(16) float linear[2 * planLength + 8];
    alignas(16) float square[2 * planLength + 8];
    alignas(16) float inputFeedback[2 * planLength + 8];
    alignas(16) float twiceGain[2 * planLength + 8];
    alignas(16) float cubeGain[2 * planLength + 8];

    /** The values of n samples (n <= planLength) from the cutoff g, which moves by step
        each sample first; g is left at the last sample's cutoff. Answers the spacing of the
        samples' pairs: 2 floats, or 0 when the step no longer moves g (a settled cutoff),
        every sample then reading the first pair. */
    int make(float& g, float step, int n, float resonance) noexcept
    {
        const bool settled = g + step == g;
        if (settled)
            n = 1;
        for (int j = 0; j < n; ++j)
            cutoff[j] = g += step;
        for (int j = n; j < n + 3; ++j)
            cutoff[j] = g;
        const Quad res(resonance);
        for (int j = 0; j < n; j += 4)
        {
            const Quad G = Quad::load(cutoff + j);
            const Quad bends = greaterThan(Quad(0.2f), G);
            const Quad k = G * (Quad(0.2f) - G);
            const Quad lin = (Quad(1.6f) * G - Quad(1.8f)) * k;
            const Quad q = (Quad(0.6f) - G) * (Quad(0.6f) - G);
            const Quad C = res * (Quad(3.5f) * q * q + Quad(3.02f) * q + Quad(0.68f));
            storePairs(base + 2 * j, Quad(1.8f) * G - Quad(0.8f) * G * G);
            storePairs(linear + 2 * j, onlyWhere(bends, lin + lin));
            storePairs(square + 2 * j, onlyWhere(bends, Quad(4.0f) * ((Quad(-0.8f) * k) * k)));
            storePairs(inputFeedback + 2 * j, C + C);
            storePairs(twiceGain + 2 * j, Quad(-2.0f) * C);
            storePairs(cubeGain + 2 * j, (Quad(1.3333334f) * C) * Quad(-8.0f));
        }
        return settled ? 0 : 2;
    }
};

// The decimators of both channels with their two branches side by side in one register:
// lanes 0 and 1 are branch a of left and right, lanes 2 and 3 branch b, each lane the
// arithmetic of one branch alone. Branch b runs one input behind, so each of the pair's two
// inputs is put together from the new input for a and the one before it for b.
struct HalfbandQuad
{
    Quad coefficients; // a, a, b, b
    Quad state1;       // a1, a1, b1, b1
    Quad state2;       // a2, a2, b2, b2
    Lanes previous;

    explicit HalfbandQuad(const HalfbandFilter (&h)[2]) noexcept
        : coefficients(h[0].a, h[1].a, h[0].b, h[1].b), state1(h[0].a1, h[1].a1, h[0].b1, h[1].b1),
          state2(h[0].a2, h[1].a2, h[0].b2, h[1].b2), previous(h[0].previous, h[1].previous)
    {
    }

    void store(HalfbandFilter (&h)[2]) const noexcept
    {
        alignas(16) float one[4], two[4];
        state1.store(one);
        state2.store(two);
        h[0].a1 = one[0];
        h[1].a1 = one[1];
        h[0].b1 = one[2];
        h[1].b1 = one[3];
        h[0].a2 = two[0];
        h[1].a2 = two[1];
        h[0].b2 = two[2];
        h[1].b2 = two[3];
        previous.store(h[0].previous, h[1].previous);
    }

    /** One decimating step, as HalfbandBranches::decimate does it for each channel. */
    Lanes decimate(Lanes first, Lanes second) noexcept
    {
        // a takes the first input, b the previous one
        const Quad in1 = lowHalves(asFourLanes(first), asFourLanes(previous));
        const Quad y = coefficients * in1 + state2;
        state2 = state1;
        state1 = in1 - coefficients * y;
        // a takes the second input, b the first one
        const Quad in2 = lowHalves(asFourLanes(second), asFourLanes(first));
        const Quad p = coefficients * in2 + state2;
        state2 = state1;
        state1 = in2 - coefficients * p;
        previous = second;
        return halvesAdded(p); // pa + pb
    }
};

float wrapPhase(float phase) noexcept
{
    if (phase > 1.0f || phase < -1.0f)
        phase = std::fmod(phase + 1.0f, 2.0f) + (phase < -1.0f ? 1.0f : -1.0f);
    return phase;
}

// Mode changes crossfade one neighbouring mode at a time: the block's step of the fraction
// (0 when no crossfade is under way), the current mode moved on where the last one has
// finished; the step keeps the fraction within 0..1 over the block.
float crossfadeStep(std::int32_t targetMode, std::int32_t& currentMode, float& fraction, float smoothingStep,
                    std::int64_t numSamples) noexcept
{
    float b = 0.0f;
    if ((targetMode != currentMode || fraction > 0.0f) && numSamples > 0)
    {
        b = smoothingStep;
        if (targetMode > currentMode)
        {
            if (fraction > 0.97f)
            {
                ++currentMode;
                fraction = 0.0f;
            }
            if (currentMode >= targetMode)
                b = -b;
        }
        else
        {
            if (fraction < 0.03f)
            {
                fraction = 0.0f;
                if (targetMode < currentMode)
                {
                    --currentMode;
                    fraction = 1.0f;
                }
            }
            b = -b;
        }
        const float n = static_cast<float>(numSamples);
        if (fraction + b * n > 1.0f)
            b = (1.0f - fraction) / n;
        else if (fraction + b * n < 0.0f)
            b = -fraction / n;
    }
    return b;
}

} // namespace

VintageFilter::VintageFilter(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, LfoRate, vintageParameters[LfoRate], lfoRateType, syncType, false)
{
    initParameters(vintageParameters, NumParameters, NumParameters);
}

void VintageFilter::clearRunningState() noexcept
{
    for (auto& channel : ladder)
        std::fill_n(channel, static_cast<int>(NumTaps), 0.0f);
    for (auto& h : halfband)
        h.reset();
    dcState[0] = dcState[1] = 0.0f;
    accumulator = envelope = 1e-4f;
    detectorState = 0.0f;
    countdown = 1;
}

bool VintageFilter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    clearRunningState();
    period = std::max(1, static_cast<std::int32_t>(0.0005f * sampleRate + 0.5f));
    invPeriod = 1.0f / static_cast<float>(period);
    lfoPhase = 0.0f;
    detectorCoefficient = 3000.0f * invSampleRate;
    dcCoefficient = 150.0f * invSampleRate;
    reapplyParameters(NumParameters);
    currentMode = targetMode;
    fraction = 0.0f;
    cutoffBase = cutoffTarget;
    cutoffCurrent = 0.45f;
    cutoffIncrement = 0.0f;
    gainCurrent = gainTarget;
    return true;
}

void VintageFilter::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) == 0)
        return;
    double perSample = 0.0;
    if (synced)
        perSample = streamInfo ? streamInfo->beatsPerSample * syncFactor : 0.0;
    else if (sampleRate > 0.0f)
        perSample = 2.0 * lfoRateType.normalisedToValue(getParameter(LfoRate)) / sampleRate;
    lfoIncrement = static_cast<float>(perSample * period);
}

void VintageFilter::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Mode: targetMode = std::clamp(modeType.normalisedToIndex(x), 0, 4); break;
    case Cutoff:
    {
        const float e = sampleRate > 0.0f ? vintageFilterCutoffType.normalisedToValue(x) * 0.87271f / sampleRate : 0.0f;
        cutoffTarget = e + 0.426f * e * e;
        break;
    }
    case Resonance: resonance = 0.9f * x + 0.05f; break;
    case Fat: fat = 8.0f * x * x * x; break;
    case EnvDepth: envelopeDepth = 8.0f * std::fabs(x - 0.5f) * (x - 0.5f); break;
    case Attack: attackCoefficient = 1.0f - std::exp(-std::exp(4.0f - 6.0f * x) * 0.001f); break;
    case Release: releaseCoefficient = 1.0f - std::exp(-std::exp(4.0f - 6.0f * x) * 0.001f); break;
    case LfoDepth: lfoDepth = 16.0f * x * x; break;
    case LfoRate:
        syncFactor = static_cast<float>(2.0 * syncDivisionCyclesPerBeat(syncType.normalisedToIndex(x)));
        tempoChanged(kxTempoChanged);
        break;
    case LfoSync: setSynced(x >= 0.5f); break;
    case Output: gainTarget = x * x; break;
    default: break;
    }
}

double VintageFilter::songPhase() const noexcept
{
    const double beats = std::fabs(streamInfo->songPosition - streamInfo->barStartPosition);
    return std::fmod(static_cast<double>(syncFactor) * beats + 1.0, 2.0) - 1.0;
}

void VintageFilter::controlTick(float blockIncrement) noexcept
{
    const float mean = accumulator * invPeriod;
    envelope += (mean - envelope) * (mean > envelope ? attackCoefficient : releaseCoefficient);
    accumulator = static_cast<float>(period) * 1e-4f;
    lfoPhase = wrapPhase(lfoPhase + blockIncrement);
    cutoffBase += (cutoffTarget - cutoffBase) * 0.03f;
    // ln(envelope) + 9.21 is 0 for the floor of the envelope (1e-4): silence moves nothing.
    const float sweep =
        (std::log(envelope) + 9.21f) * envelopeDepth + lfoDepth * lfoPhase * (1.0f - std::fabs(lfoPhase));
    const float target = std::min(0.4535f, cutoffBase * std::exp(sweep));
    cutoffIncrement = (target - cutoffCurrent) * invPeriod;
}

bool VintageFilter::runningStateIsFinite() const noexcept
{
    float sum = dcState[0] + dcState[1] + accumulator + envelope + detectorState + cutoffCurrent + cutoffIncrement;
    for (int c = 0; c < 2; ++c)
    {
        for (float v : ladder[c])
            sum += v;
        const HalfbandFilter& h = halfband[c];
        sum += h.a1 + h.a2 + h.b1 + h.b2 + h.previous;
    }
    return std::isfinite(sum);
}

void VintageFilter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr);
    if (!updateSilenceTail(flags, numSamples))
    {
        currentMode = targetMode;
        fraction = 0.0f;
        cutoffBase = cutoffTarget;
        gainCurrent = gainTarget;
        // The LFO keeps time while the filter rests.
        if (synced)
            lfoPhase = static_cast<float>(songPhase());
        else
            lfoPhase = wrapPhase(lfoPhase + static_cast<float>(numSamples) * lfoIncrement * invPeriod);
        return;
    }

    // Synced, the phase is pulled towards the song position's phase with a time
    // constant of about 0.25 s, so a jump of the position never jumps the sweep.
    float blockIncrement = lfoIncrement;
    if (synced)
    {
        float target = static_cast<float>(songPhase());
        if (target - lfoPhase > 1.0f)
            target -= 2.0f;
        else if (target - lfoPhase < -1.0f)
            target += 2.0f;
        blockIncrement += 4.0f * (target - lfoPhase) * static_cast<float>(period) * invSampleRate;
    }

    float gainIncrement = (gainTarget - gainCurrent) * smoothingStep;
    if (std::fabs(gainIncrement) < 1e-6f)
    {
        gainCurrent = gainTarget;
        gainIncrement = 0.0f;
    }

    const float b = crossfadeStep(targetMode, currentMode, fraction, smoothingStep, numSamples);

    const float offsetInput = 1e-8f + (resonance > 0.9f ? 1e-4f * resonance : 0.0f);
    // Plain names, not a structured binding: the sample loops' lambdas capture them.
    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    // Both channels run as the two lanes of one register, the same arithmetic as one
    // channel alone; the ladder stays in registers for the block. The values of a sample
    // (cutoff, resonance gain, mode fraction, output gain) run in both lanes, so nothing is
    // spread from one lane to two in the loop.
    const Lanes dcCoefficients(dcCoefficient);
    const Lanes offsets(offsetInput);
    const Lanes fatGain(fat);
    const Lanes fractionStep(b);
    const Lanes gainStep(gainIncrement);
    // The mode is fixed for the block: one loop per mode, its taps chosen at compile time;
    // without a crossfade or a gain glide under way the mode's own tap is the output and the
    // gain stays.
    CutoffPlan plan;
    const auto run = [&](auto mode, auto gliding) noexcept {
        constexpr std::int32_t M = decltype(mode)::value;
        constexpr bool Gliding = decltype(gliding)::value;
        // The running state is the loop's own (no address escapes, nothing the output
        // stores might reach), so it stays in registers.
        LadderLanes lanes(ladder);
        HalfbandQuad decimator(halfband);
        Lanes dc(dcState[0], dcState[1]);
        Lanes fractions(fraction);
        Lanes gains(gainCurrent);
        float detector = detectorState;
        std::int64_t i = 0;
        while (i < numSamples)
        {
            if (countdown == 1)
            {
                countdown = period;
                controlTick(blockIncrement);
            }
            else
            {
                --countdown;
            }
            // The samples up to the next control tick run without looking at it.
            const std::int64_t end = std::min(numSamples, i + countdown);
            countdown -= static_cast<std::int32_t>(end - i - 1);
            float g = cutoffCurrent;
            float sumOfSquares = accumulator;
            while (i < end)
            {
                const int n = static_cast<int>(std::min<std::int64_t>(planLength, end - i));
                const int spacing = plan.make(g, cutoffIncrement, n, resonance);
                for (int j = 0, pair = 0; j < n; ++j, ++i, pair += spacing)
                {
                    const Lanes x = Lanes::gather(inL + i, inR + i) + offsets;
                    const float u = sum(x) - detector;
                    detector += u * detectorCoefficient;
                    sumOfSquares += u * u;

                    // w is half the feedback v = limit(2·lp24 − 2·fat·x); the doubling is carried
                    // by the constants that read it, exactly.
                    const Lanes w = halfSaturateTwice(lanes.lp24 - fatGain * x);

                    // At low cutoffs the feedback of both channels bends the cutoff, as in the circuit:
                    // g·(1 − (vL + vR)·(0.2 − g)) and (1 + 0.8·(1 − a))·a, taken as a polynomial
                    // in S = vL + vR = 2h whose coefficients do not wait for v (h summed in both lanes).
                    const Lanes halfS = w + swapped(w);
                    const Lanes A = (Lanes::loadPair(plan.base + pair) + Lanes::loadPair(plan.linear + pair) * halfS) +
                                    Lanes::loadPair(plan.square + pair) * (halfS * halfS);

                    const LadderLanes::Gains ladderGains(A);
                    lanes.step(x - w * Lanes::loadPair(plan.inputFeedback + pair), ladderGains);
                    Lanes k1 = lanes.template tap<M>();
                    if constexpr (Gliding)
                        k1 = lanes.template morph<M>(fractions);

                    lanes.step(saturateTwice(lanes.lp24, Lanes::loadPair(plan.twiceGain + pair),
                                             Lanes::loadPair(plan.cubeGain + pair)),
                               ladderGains);
                    Lanes k2 = lanes.template tap<M>();
                    if constexpr (Gliding)
                    {
                        fractions += fractionStep;
                        k2 = lanes.template morph<M>(fractions);
                    }

                    const Lanes y = decimator.decimate(k1, k2);
                    dc += (y - dc) * dcCoefficients;
                    if constexpr (Gliding)
                        gains += gainStep;
                    ((y - dc) * gains).store(outL[i], outR[i]);
                }
            }
            cutoffCurrent = g;
            accumulator = sumOfSquares;
        }
        lanes.store(ladder);
        decimator.store(halfband);
        dc.store(dcState[0], dcState[1]);
        detectorState = detector;
        fraction = fractions[0];
        gainCurrent = gains[0];
    };
    const auto runMode = [&](auto gliding) noexcept {
        switch (currentMode)
        {
        case 0: run(std::integral_constant<std::int32_t, 0>{}, gliding); break;
        case 1: run(std::integral_constant<std::int32_t, 1>{}, gliding); break;
        case 2: run(std::integral_constant<std::int32_t, 2>{}, gliding); break;
        case 3: run(std::integral_constant<std::int32_t, 3>{}, gliding); break;
        default: run(std::integral_constant<std::int32_t, 4>{}, gliding); break;
        }
    };
    if (fraction == 0.0f && b == 0.0f && gainIncrement == 0.0f)
        runMode(std::false_type{});
    else
        runMode(std::true_type{});
    fraction = std::clamp(fraction, 0.0f, 1.0f);

    // A ringing or self-oscillating filter goes on while it sounds.
    if (flags && (*flags & kxProcessInputSilent) != 0 && !isSilent(outputs, numSamples, offset, 2))
        tailRemaining = tailLength;

    // A broken input sample would stay in the ladder for good; it starts again instead.
    if (!runningStateIsFinite())
    {
        clearRunningState();
        cutoffCurrent = cutoffBase;
        cutoffIncrement = 0.0f;
    }
}

} // namespace Fenn::Q7M
