#include "dsplib/effects/filter/VintageFilter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <type_traits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/SyncDivisions.h"
#include "dspblocks/simd/VSimd.h"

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
// It takes twice its input, 2z, and holds it within ±0.5 (|z + 0.25| − |z − 0.25|); the
// cube's two factors run in parallel.
Lanes saturateTwice(Lanes twiceZ) noexcept
{
    const Lanes y = min(max(twiceZ, Lanes(-0.5f)), Lanes(0.5f));
    return y - (Lanes(1.3333334f) * y) * (y * y);
}

// gain · saturateTwice(twiceZ), the gain taken into both terms so that nothing waits after them.
Lanes saturateTwice(Lanes twiceZ, float gain) noexcept
{
    const Lanes y = min(max(twiceZ, Lanes(-0.5f)), Lanes(0.5f));
    return Lanes(gain) * y - (Lanes(1.3333334f * gain) * y) * (y * y);
}

// The ladder of both channels, lane 0 left and lane 1 right, held in registers for a block.
struct LadderLanes
{
    Lanes stage1, lp12, lp18, lp24, previousInput, bp, hp;
    Lanes twiceLp24; // 2·lp24 (exact), what the resonance feedback reads

    LadderLanes(const float (&s)[2][VintageFilter::NumTaps]) noexcept
    {
        using T = VintageFilter::Tap;
        stage1 = Lanes(s[0][T::Stage1], s[1][T::Stage1]);
        lp12 = Lanes(s[0][T::LP12], s[1][T::LP12]);
        lp18 = Lanes(s[0][T::LP18], s[1][T::LP18]);
        lp24 = Lanes(s[0][T::LP24], s[1][T::LP24]);
        twiceLp24 = Lanes(2.0f) * lp24;
        previousInput = Lanes(s[0][T::PreviousInput], s[1][T::PreviousInput]);
        bp = Lanes(s[0][T::BP], s[1][T::BP]);
        hp = Lanes(s[0][T::HP], s[1][T::HP]);
    }

    void store(float (&s)[2][VintageFilter::NumTaps]) const noexcept
    {
        using T = VintageFilter::Tap;
        stage1.store(s[0][T::Stage1], s[1][T::Stage1]);
        lp12.store(s[0][T::LP12], s[1][T::LP12]);
        lp18.store(s[0][T::LP18], s[1][T::LP18]);
        lp24.store(s[0][T::LP24], s[1][T::LP24]);
        previousInput.store(s[0][T::PreviousInput], s[1][T::PreviousInput]);
        bp.store(s[0][T::BP], s[1][T::BP]);
        hp.store(s[0][T::HP], s[1][T::HP]);
    }

    /** The powers of a stage coefficient that one sample's two half-steps share. */
    struct Gains
    {
        explicit Gains(float a) noexcept : A(a), A2(A * A), A4(A2 * A2), twiceA(A + A), twiceA2(A2 + A2) {}
        Lanes A, A2, A4, twiceA, twiceA2;
    };

    // One half-sample: four trapezoidal stages from the input in, then the band-pass and
    // high-pass taps from the new stage values. Each stage s + A·(before + new − 2s) sums
    // what its old values give first, so that it waits only for the new value before it.
    // The last stage, the one the resonance feeds back from, is the same sum expanded in
    // powers of A, lp24 + 2A·(lp18 − lp24) + 2A²·((lp12 − lp18) + A·(stage1 − lp12)) +
    // A⁴·(d1 + in): its old-state part does not wait for the input, which is one add, one
    // multiply and one add from the new value.
    void step(Lanes in, const Gains& k) noexcept
    {
        const Lanes A = k.A, two(2.0f);
        const Lanes d1 = previousInput - two * stage1;
        const Lanes s1 = (stage1 + A * d1) + A * in;
        const Lanes s2 = (lp12 + A * (stage1 - two * lp12)) + A * s1;
        const Lanes s3 = (lp18 + A * (lp12 - two * lp18)) + A * s2;
        const Lanes held = (lp24 + k.twiceA * (lp18 - lp24)) + k.twiceA2 * ((lp12 - lp18) + A * (stage1 - lp12));
        const Lanes s4 = held + k.A4 * (d1 + in);
        stage1 = s1;
        lp12 = s2;
        lp18 = s3;
        lp24 = s4;
        twiceLp24 = s4 + s4;
        previousInput = in;
        bp = s3 - s1;
        hp = in - two * s1 + s2;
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
            return bp;
        else if constexpr (Index == T::HP)
            return hp;
        else if constexpr (Index == T::PreviousInput)
            return previousInput;
        else
            return stage1;
    }

    /** The output between mode M and the next one (the tap after HP is read with a weight of 0). */
    template <std::int32_t M>
    Lanes morph(float fraction) const noexcept
    {
        const Lanes from = tap<M>();
        return from + Lanes(fraction) * (tap<M + 1>() - from);
    }
};

// The decimators of both channels as lanes, held in registers for a block.
struct HalfbandLanes : HalfbandBranches<Lanes>
{
    explicit HalfbandLanes(const HalfbandFilter (&h)[2]) noexcept
    {
        a = Lanes(h[0].a, h[1].a);
        b = Lanes(h[0].b, h[1].b);
        a1 = Lanes(h[0].a1, h[1].a1);
        a2 = Lanes(h[0].a2, h[1].a2);
        b1 = Lanes(h[0].b1, h[1].b1);
        b2 = Lanes(h[0].b2, h[1].b2);
        previous = Lanes(h[0].previous, h[1].previous);
    }

    void store(HalfbandFilter (&h)[2]) const noexcept
    {
        a1.store(h[0].a1, h[1].a1);
        a2.store(h[0].a2, h[1].a2);
        b1.store(h[0].b1, h[1].b1);
        b2.store(h[0].b2, h[1].b2);
        previous.store(h[0].previous, h[1].previous);
    }
};

float wrapPhase(float phase) noexcept
{
    if (phase > 1.0f || phase < -1.0f)
        phase = std::fmod(phase + 1.0f, 2.0f) + (phase < -1.0f ? 1.0f : -1.0f);
    return phase;
}

} // namespace

VintageFilter::VintageFilter(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7Effect(parent_, info), lfoRateInfo(vintageParameters[LfoRate])
{
    initParameters(vintageParameters, NumParameters, NumParameters);
}

bool VintageFilter::hasDynamicDescriptor(std::int64_t index)
{
    return index == LfoRate;
}

const kxParameterInfo* VintageFilter::getParameterInfo(std::int64_t index)
{
    if (index == LfoRate)
    {
        lfoRateInfo.type = sync ? static_cast<const kxParameterType*>(&syncType) : &lfoRateType;
        return &lfoRateInfo;
    }
    return kxDSP::getParameterInfo(index);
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
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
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
    if (sync)
        perSample = streamInfo ? streamInfo->beatsPerSample * syncFactor : 0.0;
    else if (sampleRate > 0.0f)
        perSample = 2.0 * lfoRateType.normalisedToValue(getParameter(LfoRate)) / sampleRate;
    lfoIncrement = static_cast<float>(perSample * period);
}

void VintageFilter::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (!isValidParameterIndex(index))
        return;
    const float x = value;
    switch (index)
    {
    case Mode:
        targetMode = std::clamp(modeType.normalisedToIndex(x), 0, 4);
        break;
    case Cutoff:
    {
        const float e = sampleRate > 0.0f ? vintageFilterCutoffType.normalisedToValue(x) * 0.87271f / sampleRate : 0.0f;
        cutoffTarget = e + 0.426f * e * e;
        break;
    }
    case Resonance:
        resonance = 0.9f * x + 0.05f;
        break;
    case Fat:
        fat = 8.0f * x * x * x;
        break;
    case EnvDepth:
        envelopeDepth = 8.0f * std::fabs(x - 0.5f) * (x - 0.5f);
        break;
    case Attack:
        attackCoefficient = 1.0f - std::exp(-std::exp(4.0f - 6.0f * x) * 0.001f);
        break;
    case Release:
        releaseCoefficient = 1.0f - std::exp(-std::exp(4.0f - 6.0f * x) * 0.001f);
        break;
    case LfoDepth:
        lfoDepth = 16.0f * x * x;
        break;
    case LfoRate:
        syncFactor = static_cast<float>(2.0 * syncDivisionCyclesPerBeat(syncType.normalisedToIndex(x)));
        tempoChanged(kxTempoChanged);
        break;
    case LfoSync:
    {
        const bool wasSynced = sync;
        sync = x >= 0.5f;
        setParameter(LfoRate, getParameter(LfoRate));
        if (listener && sync != wasSynced)
            listener->dspEvent(this, kxEventDescriptorChanged, LfoRate, nullptr, 0, 0.0f);
        break;
    }
    case Output:
        gainTarget = x * x;
        break;
    default:
        break;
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
    const float sweep = (std::log(envelope) + 9.21f) * envelopeDepth + lfoDepth * lfoPhase * (1.0f - std::fabs(lfoPhase));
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
        if (sync)
            lfoPhase = static_cast<float>(songPhase());
        else
            lfoPhase = wrapPhase(lfoPhase + static_cast<float>(numSamples) * lfoIncrement * invPeriod);
        return;
    }

    // Synced, the phase is pulled towards the song position's phase with a time
    // constant of about 0.25 s, so a jump of the position never jumps the sweep.
    float blockIncrement = lfoIncrement;
    if (sync)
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

    // Mode changes crossfade one neighbouring mode at a time.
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

    const float offsetInput = 1e-8f + (resonance > 0.9f ? 1e-4f * resonance : 0.0f);
    // Plain names, not a structured binding: the sample loops' lambdas capture them.
    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    // Both channels run as the two lanes of one register, the same arithmetic as one
    // channel alone; the ladder stays in registers for the block.
    LadderLanes lanes(ladder);
    Lanes dc(dcState[0], dcState[1]);
    HalfbandLanes decimator(halfband);
    // The mode is fixed for the block: one loop per mode, its taps chosen at compile time.
    const auto run = [&](auto mode) noexcept {
        constexpr std::int32_t M = decltype(mode)::value;
        for (std::int64_t i = 0; i < numSamples; ++i)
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

            const Lanes x = Lanes(inL[i], inR[i]) + Lanes(offsetInput);
            const float u = sum(x) - detectorState;
            detectorState += u * detectorCoefficient;
            accumulator += u * u;

            const Lanes v = saturateTwice(lanes.twiceLp24 - Lanes(2.0f * fat) * x);

            const float g = cutoffCurrent += cutoffIncrement;
            // At low cutoffs the feedback of both channels bends the cutoff, as in the circuit.
            // g·(1 − (vL + vR)·(0.2 − g)) and (1 + 0.8·(1 − a))·a, grouped so that little waits for v.
            // Below 0.2, A = 1.8a − 0.8a² with a = g − k·S (k = g·(0.2 − g), S = vL + vR) is
            // taken as its polynomial in S, whose coefficients do not wait for v.
            float A;
            if (g < 0.2f)
            {
                const float k = g * (0.2f - g);
                const float S = sum(v);
                A = ((1.8f * g - 0.8f * g * g) + ((1.6f * g - 1.8f) * k) * S) + (-0.8f * k * k) * (S * S);
            }
            else
            {
                A = 1.8f * g - (0.8f * g) * g;
            }
            const float q = (0.6f - g) * (0.6f - g);
            const float C = resonance * (3.5f * q * q + 3.02f * q + 0.68f);

            const LadderLanes::Gains gains(A);
            lanes.step(x - v * Lanes(C), gains);
            const Lanes k1 = lanes.template morph<M>(fraction);

            lanes.step(saturateTwice(lanes.twiceLp24, -C), gains);
            fraction += b;
            const Lanes k2 = lanes.template morph<M>(fraction);

            const Lanes y = decimator.decimate(k1, k2);
            dc += (y - dc) * Lanes(dcCoefficient);
            gainCurrent += gainIncrement;
            ((y - dc) * Lanes(gainCurrent)).store(outL[i], outR[i]);
        }
    };
    switch (currentMode)
    {
    case 0: run(std::integral_constant<std::int32_t, 0>{}); break;
    case 1: run(std::integral_constant<std::int32_t, 1>{}); break;
    case 2: run(std::integral_constant<std::int32_t, 2>{}); break;
    case 3: run(std::integral_constant<std::int32_t, 3>{}); break;
    default: run(std::integral_constant<std::int32_t, 4>{}); break;
    }
    lanes.store(ladder);
    decimator.store(halfband);
    dc.store(dcState[0], dcState[1]);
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
