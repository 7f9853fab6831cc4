#include "dsplib/effects/drive/Decimator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/oscillators/BandLimitedImpulseTable.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/LaneMoves.h"
#include "dsplib/effects/kit/SyncDivisions.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeSquared bitDepthType("%.1f", "bit", 1.0f, 16.0f);
const kxParameterTypeFloat clipType("%.1f", "dB", 0.0f, 40.0f);
const kxParameterTypeSquared dcBiasType("%.2f", "lsb", 0.001f, 0.5f);
const kxParameterTypeExp hertzType("Hz", nullptr, 500.0f, 50000.0f);
const kxParameterTypeExp shareOfRateType("Fs", "%.3f", 0.125f, 2.0f);
const kxParameterTypeLfoRate freeRateType("Hz", 0.01f, 10.0f);
const kxParameterTypeString divisionMenu(syncDivisionItems, -1);
const kxParameterTypeString waveMenu("Sine|Tri|Saw|Square|Morse|S&H|Random", -1);
const kxParameterTypeExp secondsType("s", "%.1f", 0.1f, 10.0f);
using EffectParameterTypes::onOffType;

const kxParameterInfo decimatorParameters[Decimator::NumParameters] = {
    {"BitDepth", "Bit Depth", &bitDepthType, nullptr, 0, 0, 1.0f, 0},
    {"Clip", "Clip", &clipType, nullptr, 1, 0, 0.0f, 0},
    {"Rectify", "Rectify", &kxParameterTypePercent::shared(), nullptr, 2, 0, 0.0f, 0},
    {"Noise", "Noise Mod", &kxParameterTypePercent::shared(), nullptr, 3, 0, 0.0f, 0},
    {"SampleRate", "Sample Rate", &hertzType, nullptr, 4, 0, 1.0f, 0},
    {"AntiAlias", "Anti-Alias", &onOffType, nullptr, 5, 0, 0.0f, 0},
    {"PreFilter", "Pre", &shareOfRateType, nullptr, 6, 0, 0.5f, 0},
    {"PostFilter", "Post", &shareOfRateType, nullptr, 7, 0, 0.75f, 0},
    {"LfoSync", "LFO Sync", &onOffType, nullptr, 8, 0, 0.0f, 0},
    {"LfoRate", "LFO Rate", &freeRateType, nullptr, 9, 0, 0.5f, 0},
    {"LfoWave", "LFO Wave", &waveMenu, nullptr, 10, 0, 0.0f, 0x2},
    {"LfoDepth", "LFO Depth", &kxParameterTypeBiPercent::shared(), nullptr, 11, 0, 0.5f, 0},
    {"EnvAttack", "Env Attack", &secondsType, nullptr, 12, 0, 0.33f, 0},
    {"EnvRelease", "Env Release", &secondsType, nullptr, 13, 0, 0.33f, 0},
    {"EnvDepth", "Env Depth", &kxParameterTypeBiPercent::shared(), nullptr, 14, 0, 0.5f, 0},
    {"Mix", "Mix", &kxParameterTypePercent::shared(), nullptr, 15, 0, 1.0f, 0},
    {"DcBias", "DC Bias", &dcBiasType, nullptr, 16, 0, 0.5f, 0},
};

enum Wave : std::int32_t
{
    Sine = 0,
    Triangle,
    Saw,
    Square,
    Morse,
    SampleAndHold,
    Random
};

// The largest float below 2^31: what the quantiser's 32-bit conversion can take.
constexpr float largestConvertible = 2147483520.0f;

/** v held inside lo..hi; NaN counts as lo. */
float limit(float v, float lo, float hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

float envelopeCoefficient(float p, float rate) noexcept
{
    return 1.0f - std::exp(-std::exp(10.0f - 9.0f * p) / rate);
}

} // namespace

float Decimator::Oscillator::step() noexcept
{
    phase += increment;
    if (phase > 1.0f)
    {
        // Every wrap draws, whatever the wave, so that changing the wave keeps the sequence.
        phase -= 1.0f;
        delta = random;
        random = randomUnipolar();
        delta -= random;
    }
    switch (wave)
    {
    case Sine:
        return phase < 0.5f ? 1.0f - 8.0f * (phase - 0.25f) * (phase - 0.25f)
                            : 8.0f * (phase - 0.75f) * (phase - 0.75f);
    case Triangle: return phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    case Saw: return phase;
    case Square: return phase < 0.5f ? 1.0f : 0.0f;
    case Morse: return random > 0.5f ? 1.0f : 0.0f;
    case SampleAndHold: return random;
    default:
        // A straight glide from the previous value to the new one over each cycle.
        return random + (1.0f - phase) * delta;
    }
}

Decimator::Decimator(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SyncedParameterEffect(parent_, info, LfoRate, decimatorParameters[LfoRate], freeRateType, divisionMenu, false)
{
    initParameters(decimatorParameters, numMainParameters, NumParameters);
}

Decimator::~Decimator() = default;

bool Decimator::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    interval = std::max(1, static_cast<std::int32_t>(0.00073f * sampleRate));
    countdown = 1;
    holdPhase = 0.5f;
    maxPeriod = std::max(1.0f, sampleRate / 440.0f);
    peak = envelope = 0.0f;
    // The LFO from the start of its cycle, as a new one's (its wave and rate follow from the parameters).
    oscillator = Oscillator{};
    dcCoefficient = std::min(1.0f, 100.0f * invSampleRate);
    for (Channel* c : {&left, &right})
    {
        c->dc = 0.0f;
        c->previousQuantised = c->output = c->previousFiltered = 0.0f;
        c->ring.clear();
    }
    clearFilterStates();

    reapplyParameters(NumParameters);

    mix.jump();
    clipGain.jump();
    clipHalfReciprocal.target = clipGain.target > 4.0f ? 0.125f : 0.5f / clipGain.target;
    clipHalfReciprocal.jump();
    rectify.jump();
    scale.jump();
    quantiserStep = scale.current < 4.0f ? 0.25f : 1.0f / scale.current;
    period = limit(std::exp(logPeriod), 1.0f, maxPeriod);
    invPeriod = 1.0f / period;
    return true;
}

void Decimator::clearFilterStates() noexcept
{
    for (Channel* c : {&left, &right})
    {
        c->a1 = c->a2 = c->b1 = c->b2 = c->previousA2 = 0.0f;
        c->c1 = c->c2 = c->d1 = c->d2 = c->previousC2 = 0.0f;
    }
}

void Decimator::applyParameter(std::int64_t index, float value)
{
    const float p = value;
    switch (index)
    {
    case BitDepth: scale.target = std::exp(15.942f * p * p); break;
    case Clip: clipGain.target = std::exp(4.605f * p); break;
    case Rectify: rectify.target = (p * p - p) * 0.66667f + p; break;
    case Noise: noise = p * p; break;
    case SampleRate: logPeriod = -4.60517f * p - std::log(500.0f * invSampleRate); break;
    case AntiAlias: antiAlias = p >= 0.5f; break;
    case PreFilter: preFactor = 3.2f * std::exp((p - 0.5f) * 2.7726f); break;
    case PostFilter: postFactor = 3.2f * std::exp((p - 0.5f) * 2.7726f); break;
    case LfoSync: setSynced(onOffType.normalisedToIndex(p) != 0); break;
    case LfoRate:
        cyclesPerBeat = syncDivisionCyclesPerBeat(divisionMenu.normalisedToIndex(p));
        updateIncrement();
        break;
    case LfoWave:
        oscillator.wave = waveMenu.normalisedToIndex(p);
        setParameter(LfoRate, getParameter(LfoRate));
        break;
    case LfoDepth:
    {
        const float b = 2.0f * p - 1.0f;
        lfoDepth = 4.60517f * b * b * b;
        break;
    }
    case EnvAttack: attackCoefficient = envelopeCoefficient(p, sampleRate); break;
    case EnvRelease: releaseCoefficient = envelopeCoefficient(p, sampleRate); break;
    case EnvDepth: envelopeDepth = 36.84136f * (p - 0.5f) * std::abs(p - 0.5f); break;
    case Mix: mix.target = p; break;
    case DcBias: roundingOffset = dcBiasType.normalisedToValue(p) + 100.0f; break;
    default: break;
    }
}

void Decimator::updateIncrement() noexcept
{
    const float n = static_cast<float>(interval);
    float increment = 0.0f;
    if (synced)
        increment = static_cast<float>(cyclesPerBeat * (streamInfo ? streamInfo->beatsPerSample : 0.0)) * n;
    else
        increment = freeRateType.normalisedToValue(getParameter(LfoRate)) * n * invSampleRate;
    // The stepped waves change once per cycle: they run twice as fast to keep their pace.
    if (oscillator.wave >= Morse)
        increment *= 2.0f;
    oscillator.increment = increment;
}

void Decimator::tempoChanged(std::uint64_t, double)
{
    if (synced)
        updateIncrement();
}

void Decimator::controlUpdate() noexcept
{
    envelope += (peak - envelope) * (peak > envelope ? attackCoefficient : releaseCoefficient);
    peak = 0.9f * peak + 1e-8f;
    const float v = oscillator.step();
    period = limit(std::exp(logPeriod - v * lfoDepth - envelopeDepth * envelope), 1.0f, maxPeriod);
}

void Decimator::updateFilterFactors() noexcept
{
    invPeriod = 1.0f / period;
    pre = std::min(1.0f, preFactor * invPeriod);
    pre2 = 1.7f * pre;
    post = std::min(1.0f, postFactor * invPeriod);
    post2 = 1.7f * post;
}

void Decimator::advanceGlides() noexcept
{
    mix.advance();
    clipGain.advance();
    clipHalfReciprocal.advance();
    rectify.advance();
    scale.advance();
    quantiserStep = scale.current < 4.0f ? 0.25f : 1.0f / scale.current;
}

template <bool Clipping>
float Decimator::heldValue(float x, float noiseDraw, float scaleFactor) const noexcept
{
    if constexpr (Clipping)
    {
        // Clipped hard at +-1 after the gain; divided back by the gain up to 12 dB, by 4 beyond.
        x = clipGain.current * x * (1.0f - noise * (1.0f - noiseDraw));
        x = clipHalfReciprocal.current * (std::abs(x + 1.0f) - std::abs(x - 1.0f));
    }
    // Large signals at high bit depths leave the 32-bit range: limited before the conversion.
    const float scaled = limit(x * scaleFactor + roundingOffset, -largestConvertible, largestConvertible);
    const float q = (static_cast<float>(static_cast<std::int32_t>(scaled)) - roundingOffset) * quantiserStep;
    return q + rectify.current * (2.0f * std::abs(q) - q);
}

Decimator::HeldLanes Decimator::heldLanes() const noexcept
{
    return {Pair(clipGain.current), Pair(noise),          Pair(clipHalfReciprocal.current),
            Pair(scale.current),    Pair(roundingOffset), Pair(quantiserStep),
            Pair(rectify.current),  Pair(mix.current)};
}

template <bool Clipping>
Decimator::Pair Decimator::heldPair(Pair x, Pair noiseDraw, const HeldLanes& v) noexcept
{
    // heldValue for both channels at once, element by element the same arithmetic.
    if constexpr (Clipping)
    {
        const Pair one(1.0f);
        x = v.clipGain * x * (one - v.noise * (one - noiseDraw));
        x = v.clipHalf * (abs(x + one) - abs(x - one));
    }
    // max then min is limit(): a NaN takes max's second operand, the low bound.
    const Pair scaled = min(max(x * v.scale + v.offset, Pair(-largestConvertible)), Pair(largestConvertible));
    const Pair q = (truncated(scaled) - v.offset) * v.step;
    return q + v.rectify * (Pair(2.0f) * abs(q) - q);
}

template <bool Clipping>
void Decimator::processPlain(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                             bool gliding) noexcept
{
    // Both channels side by side in one register (left first), and the recursions and
    // the block's values in locals: the output stores could otherwise alias them and
    // force each one through memory every sample.
    using One = VSimd<float, 1>;
    Pair held(left.output, right.output);
    Pair dc(left.dc, right.dc);
    One peakNow(peak);
    float phase = holdPhase;
    std::int32_t count = countdown;
    const Pair dcK(dcCoefficient);
    const Pair largest(std::numeric_limits<float>::max());
    HeldLanes lanes = heldLanes();
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (gliding)
        {
            advanceGlides();
            lanes = heldLanes();
        }
        const Pair raw(inL[i], inR[i]);
        // finiteOrZero: what is not finite (above the largest float, or NaN) reads as 0.
        const Pair x = onlyWhere(lessOrEqual(abs(raw), largest), raw);
        // std::max(peak, |l + r|): the one-lane max keeps the peak when the sum is not greater.
        peakNow = max(abs(asOneLane(asFourLanes(x + swapped(x)))), peakNow);
        if (--count <= 0)
        {
            count = interval;
            peak = peakNow[0];
            controlUpdate();
            peakNow = One(peak);
        }
        phase -= 1.0f;
        if (phase < 0.0f)
        {
            phase += period;
            // One draw per held sample; the right channel takes it shifted by half.
            const float u = Clipping ? randomUnipolar() : 0.0f;
            const float uRight = u > 0.5f ? u - 0.5f : u + 0.5f;
            held = heldPair<Clipping>(x, Pair(u, uRight), lanes);
        }
        dc = dc + (held - dc) * dcK;
        const Pair out = raw + lanes.mix * (held - dc - raw);
        out.store(outL[i], outR[i]);
    }
    held.store(left.output, right.output);
    dc.store(left.dc, right.dc);
    peak = peakNow[0];
    holdPhase = phase;
    countdown = count;

    // The anti-alias path starts from cleared states and rings; no stale step stays in a ring.
    for (Channel* c : {&left, &right})
    {
        c->previousQuantised = c->previousFiltered = 0.0f;
        c->ring.samples[c->ring.index] = 0.0f;
        c->ring.index = (c->ring.index + 1) & (SampleHistory16::size - 1);
    }
    clearFilterStates();
}

template <bool Clipping>
void Decimator::processAntiAliased(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                                   bool gliding) noexcept
{
    const float* table = bandLimitedImpulseTable.data();
    updateFilterFactors();
    for (std::int64_t i = 0; i < n; ++i)
    {
        if (gliding)
            advanceGlides();

        // Pre-filter, two two-pole stages tuned to the hold rate (gain 2 at DC).
        for (Channel* c : {&left, &right})
        {
            const float x = finiteOrZero(c == &left ? inL[i] : inR[i]);
            c->a1 += pre * (x + 1e-8f - c->a1 - c->a2);
            c->a2 += pre * c->a1;
            c->b1 += pre2 * (c->a2 + c->previousA2 - 0.32f * c->b1 - c->b2);
            c->b2 += pre2 * c->b1;
            c->previousA2 = c->a2;
        }
        peak = std::max(peak, std::abs(left.b2 + right.b2));
        if (--countdown <= 0)
        {
            countdown = interval;
            controlUpdate();
            updateFilterFactors();
        }

        const float h = holdPhase - 1.0f;
        holdPhase = h;
        if (h < 0.0f)
        {
            const float u = Clipping ? randomUnipolar() : 0.0f;
            const float uRight = u > 0.5f ? u - 0.5f : u + 0.5f;
            // The table position of the crossing. A hold phase landing exactly on 0 gives
            // h = -1, a position of 64: read as position 63 at fraction 1, the same value,
            // so that the last tap never reads past the table.
            const float position = -64.0f * h;
            const std::int32_t j = std::min(static_cast<std::int32_t>(position), bandLimitedImpulsePhases - 1);
            const float f = position - static_cast<float>(j);
            for (Channel* c : {&left, &right})
            {
                // The input at the moment of the crossing, quantised, placed as a band-limited step.
                const float z = c->b2 + h * (c->b2 - c->previousFiltered);
                const float q = heldValue<Clipping>(z, c == &left ? u : uRight, 0.5f * scale.current);
                const float d = q - c->previousQuantised;
                c->previousQuantised = q;
                for (std::int32_t k = 0; k < bandLimitedImpulseTaps; ++k)
                {
                    const float* t = table + bandLimitedImpulsePhases * k + j;
                    c->ring.samples[(c->ring.index + k) & (SampleHistory16::size - 1)] +=
                        d * (t[0] + f * (t[1] - t[0]));
                }
            }
            holdPhase += period;
        }

        for (Channel* c : {&left, &right})
        {
            c->previousFiltered = c->b2;
            float& slot = c->ring.samples[c->ring.index];
            const float s = slot + 1e-8f;
            slot = 0.0f;
            c->ring.index = (c->ring.index + 1) & (SampleHistory16::size - 1);
            // A leaky integrator turns the impulses into band-limited steps.
            c->output = c->output * (1.0f - dcCoefficient) + s;
            const float y = 0.5f * c->output;
            c->c1 += post * (y - c->c2 - c->c1);
            c->c2 += post * c->c1;
            c->d1 += post2 * (c->c2 + c->previousC2 - 0.32f * c->d1 - c->d2);
            c->d2 += post2 * c->d1;
            c->previousC2 = c->c2;
            c->dc += (c->d2 - c->dc) * dcCoefficient;
        }
        outL[i] = inL[i] + mix.current * (left.d2 - left.dc - inL[i]);
        outR[i] = inR[i] + mix.current * (right.d2 - right.dc - inR[i]);
    }
}

void Decimator::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo == nullptr || numSamples <= streamInfo->blockSize);
    if (!updateSilenceTail(flags, numSamples))
    {
        // A free LFO keeps its pace through silence, by whole control intervals.
        if (!synced)
            oscillator.phase =
                std::fmod(static_cast<float>(numSamples / interval) * oscillator.increment + oscillator.phase, 1.0f);
        peak = envelope = 0.0f;
        return;
    }

    if (synced && streamInfo)
    {
        double t = std::fmod((streamInfo->songPosition - streamInfo->barStartPosition) * cyclesPerBeat + 1.0, 1.0);
        if (!(t >= 0.0))
            t = t < 0.0 ? t + 1.0 : 0.0;
        // A wrap still pending keeps its random draw: the phase runs past 1 into it.
        if (oscillator.wave != Random)
        {
            const float position = static_cast<float>(t);
            oscillator.phase = position < oscillator.phase - 0.9f ? position + 1.0f : position;
        }
    }

    clipHalfReciprocal.target = clipGain.target > 4.0f ? 0.125f : 0.5f / clipGain.target;
    bool gliding = false;
    for (BlockSmoothedValue* v : {&mix, &clipGain, &clipHalfReciprocal, &rectify, &scale})
        gliding = v->startBlock(smoothingStep) || gliding;
    if (!gliding)
        quantiserStep = scale.current < 4.0f ? 0.25f : 1.0f / scale.current;
    const bool clipping = clipGain.target > 1.01f || clipGain.step != 0.0f || noise > 0.01f;

    const auto [inL, inR, outL, outR] = io.stereo();
    if (antiAlias)
    {
        if (clipping)
            processAntiAliased<true>(inL, inR, outL, outR, numSamples, gliding);
        else
            processAntiAliased<false>(inL, inR, outL, outR, numSamples, gliding);
    }
    else
    {
        if (clipping)
            processPlain<true>(inL, inR, outL, outR, numSamples, gliding);
        else
            processPlain<false>(inL, inR, outL, outR, numSamples, gliding);
    }

    for (Channel* c : {&left, &right})
    {
        if (!(std::abs(c->dc) >= 1e-8f))
            c->dc = 0.0f;
        // A broken sample never reaches these (inputs are read as finite), but a huge one can overflow them.
        if (!std::isfinite(c->output + c->a1 + c->a2 + c->b1 + c->b2 + c->c1 + c->c2 + c->d1 + c->d2 + c->dc))
        {
            c->output = c->dc = c->previousQuantised = c->previousFiltered = 0.0f;
            c->ring.clear();
            c->a1 = c->a2 = c->b1 = c->b2 = c->previousA2 = c->c1 = c->c2 = c->d1 = c->d2 = c->previousC2 = 0.0f;
        }
    }
    if (!std::isfinite(peak + envelope))
        peak = envelope = 0.0f;
}

} // namespace Fenn::Q7M
