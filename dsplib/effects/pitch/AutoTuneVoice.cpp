#include "dsplib/effects/pitch/AutoTuneVoice.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

using Quad = VSimd<float, 4>;
using Ints = VSimd<std::int32_t, 4>;

/** Voice thresholds (low, high) of the detection settings. */
constexpr float detectionThresholds[5][2] = {
    {0.4f, 0.6f},  // Unworried
    {0.7f, 1.1f},  // Default
    {0.85f, 1.3f}, // Selective
    {1.0f, 1.5f},  // Picky
    {1.1f, 1.6f},  // Blind
};

/** The vertex offset, -1..1, of three values around a peak (higher is better). */
float vertexOffset(float before, float at, float after) noexcept
{
    float delta = 0.0f;
    if (before > after && after < at)
        delta = -0.5f * (before - after) / (at - after);
    else if (before < after && before < at)
        delta = 0.5f * (after - before) / (at - before);
    return std::clamp(delta, -1.0f, 1.0f);
}

/**
    The phase after count steps of "phase += increment; if (phase > 1) phase -= 1",
    to the bit. Within one binade below 1, every sum rounds to the binade's grid, so
    each step adds the same multiple of the grid (the increment rounded to it, unless
    it lies half-way) and a run of steps is one exact addition; a step that leaves the
    binade or wraps is taken as it is.
*/
float vibratoPhaseAfter(float phase, float increment, std::int32_t count) noexcept
{
    while (count > 0)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &phase, sizeof bits);
        const auto exponent = static_cast<std::int32_t>(bits >> 23);
        if (phase > 0.0f && exponent > 0 && exponent < 255 && (increment >= FLT_MIN || increment == 0.0f))
        {
            // Powers of two, built from their exponents: the grid, its inverse, the binade's top.
            auto power = [](std::int32_t e) noexcept {
                const std::uint64_t b = static_cast<std::uint64_t>(e + 1023) << 52;
                double d;
                std::memcpy(&d, &b, sizeof d);
                return d;
            };
            const double grid = power(exponent - 150);
            const double perGrid = power(150 - exponent);
            const double top = std::min(power(exponent - 126), 1.0);
            const double units = static_cast<double>(increment) * perGrid;
            const double whole = std::floor(units);
            const double fraction = units - whole;
            if (fraction != 0.5 && units < 16777216.0)
            {
                const auto step = static_cast<std::int64_t>(fraction < 0.5 ? whole : whole + 1.0);
                std::int64_t steps = count;
                if (step > 0)
                {
                    // Sums stay below the binade's top (and so below 1): no wrap, no new grid.
                    const auto room = static_cast<std::int64_t>((top - static_cast<double>(phase)) * perGrid);
                    steps = std::min<std::int64_t>(steps, room > 0 ? (room - 1) / step : 0);
                }
                else if (static_cast<double>(phase) > 1.0)
                    steps = 0;
                phase = static_cast<float>(static_cast<double>(phase) + static_cast<double>(steps * step) * grid);
                count -= static_cast<std::int32_t>(steps);
                if (count == 0)
                    break;
            }
        }
        phase += increment;
        if (phase > 1.0f)
            phase -= 1.0f;
        --count;
    }
    return phase;
}

} // namespace

AutoTuneVoice::AutoTuneVoice() noexcept = default;

AutoTuneVoice::~AutoTuneVoice() = default;

void AutoTuneVoice::setup(bool resize, float rate, float vibratoPeriod)
{
    sampleRate = rate > 0.0f ? rate : 44100.0f;
    if (resize)
    {
        const std::int32_t capacity = static_cast<std::int32_t>(0.1f * sampleRate) + 2;
        for (Grain& grain : grains)
        {
            if (grain.capacity != capacity || !grain.samples)
            {
                grain.samples = std::make_unique<float[]>(static_cast<std::size_t>(capacity) + 2);
                grain.capacity = capacity;
            }
        }
        crossfadeSamples = std::max(1, static_cast<std::int32_t>(0.001f * sampleRate));
        const std::int32_t count = static_cast<std::int32_t>(sampleRate / 55.0f) + 20;
        if (count != resultCount)
        {
            results = std::make_unique<float[]>(static_cast<std::size_t>(count));
            resultCount = count;
        }
        const float perRate = sampleRate / 48000.0f;
        const float lags[5] = {100.0f, 75.0f, 50.0f, 25.0f, 15.0f};
        for (int i = 0; i < 5; ++i)
            thresholds[i] = static_cast<std::int32_t>(perRate * lags[i]);
    }
    for (Grain& grain : grains)
        if (grain.samples)
            std::fill_n(grain.samples.get(), grain.capacity + 2, 0.0f);
    if (results)
        std::fill_n(results.get(), resultCount, 0.0f);
    vibratoIncrement = vibratoPeriod > 0.0f ? 1.0f / (vibratoPeriod * sampleRate) : 0.0f;
    modulationRange = 0.1f * sampleRate;
    setRange(lowHz, highHz);
    resetVoice();
}

void AutoTuneVoice::resetVoice() noexcept
{
    for (Grain& grain : grains)
    {
        grain.length = 0;
        grain.position = 0.0f;
        grain.ratio = grain.rate = 1.0f;
        grain.frequency = 0.0f;
        grain.voiced = grain.looped = false;
    }
    current = 0;
    crossfadePosition = 1.0f;
    crossfadeStep = 0.0f;
    countdown = 0;
    stepLength = 0;
    scale = 1.0f;
    voicing = 0;
    // The read delay starts where the grains are meant to be read: at the base delay.
    target = delay = base;
    vibratoPhase = 0.0f;
    currentMinimum = minimumLag;
    currentMaximum = maximumLag;
}

void AutoTuneVoice::attach(std::int32_t channel_, AutoTuneVoiceUser* user_, const PitchTrackRings* rings_) noexcept
{
    channel = channel_;
    user = user_;
    rings = rings_;
}

void AutoTuneVoice::setRange(float low, float high) noexcept
{
    lowHz = low;
    highHz = high;
    base = 2.0f * sampleRate / low + 10.0f;
    maximumLag = sampleRate / (4.0f * low);
    minimumLag = sampleRate / (4.0f * high);
    currentMaximum = maximumLag;
    currentMinimum = minimumLag;
}

void AutoTuneVoice::setDetection(std::int32_t index) noexcept
{
    const auto i = static_cast<std::size_t>(std::clamp(index, 0, 4));
    lowThreshold = detectionThresholds[i][0];
    highThreshold = detectionThresholds[i][1];
}

float AutoTuneVoice::currentRatio() const noexcept
{
    return grains[current].ratio;
}

/** readGrain's reads of one grain with the grain's position and loop flag held in locals. */
struct AutoTuneVoice::GrainCursor
{
    GrainCursor(const Grain& grain, std::int32_t crossfade) noexcept
        : s(grain.samples.get()), length(grain.length), x(static_cast<float>(crossfade)),
          end(static_cast<float>(grain.length)), position(grain.position), rate(grain.rate), looped(grain.looped)
    {
    }

    __attribute__((always_inline)) float read() noexcept
    {
        if (length <= 0)
            return 0.0f;
        const auto i = static_cast<std::int32_t>(position);
        const float u = position - static_cast<float>(i);
        float value = s[i] * (1.0f - u) + s[i + 1] * u;
        if (looped && position < x)
        {
            const float w = (x - position) / x;
            const float p = end + position;
            const auto j = static_cast<std::int32_t>(p);
            const float v = p - static_cast<float>(j);
            value = w * (s[j] * (1.0f - v) + s[j + 1] * v) + (1.0f - w) * value;
        }
        position += rate;
        if (position >= end)
        {
            position = std::fmod(position, end);
            looped = true;
        }
        return value;
    }

    /**
        Whether the next four reads step by exactly 1 from a whole position and stay
        before the end: then every read's fraction is 0 and the four read neighbouring
        samples (a grain played at its own speed, as formant-kept voices are).
    */
    __attribute__((always_inline)) bool wholeSteps() const noexcept
    {
        const auto i = static_cast<std::int32_t>(position);
        return rate == 1.0f && length > 0 && static_cast<float>(i) == position && i + 4 <= length;
    }

    /** Four reads, a lane each, when wholeSteps(): read's arithmetic with its fractions at 0. */
    __attribute__((always_inline)) Quad read4() noexcept
    {
        const auto i = static_cast<std::int32_t>(position);
        const Quad one(1.0f);
        const Quad zero;
        Quad value = Quad::load(s + i) * one + Quad::load(s + i + 1) * zero;
        if (looped && position < x)
        {
            // Lanes past the loop's fade read on (inside the grain's buffer) and are dropped.
            const Quad at = toFloat(Ints(i) + Ints(0, 1, 2, 3));
            const Quad fade(x);
            const Quad w = (fade - at) / fade;
            const std::int32_t j = length + i;
            const Quad early = Quad::load(s + j) * one + Quad::load(s + j + 1) * zero;
            const Quad faded = w * early + (one - w) * value;
            value = selectBySign(lessThan(at, fade), faded, value);
        }
        // Four steps of 1 from a whole position below 2^24 are exact; only the last can reach the end.
        position += 4.0f;
        if (position >= end)
        {
            position = std::fmod(position, end);
            looped = true;
        }
        return value;
    }

    void store(Grain& grain) const noexcept
    {
        grain.position = position;
        grain.looped = looped;
    }

    const float* s;
    std::int32_t length;
    float x;
    float end;
    float position;
    float rate;
    bool looped;
};

void AutoTuneVoice::processRun(float* out, std::int32_t count) noexcept
{
    assert(count <= countdown);
    if (count <= 0)
        return;
    // process's arithmetic, sample by sample, with the state held in locals. Only the
    // vibrato phase's last value sets the target, so it moves on by count steps at once.
    vibratoPhase = vibratoPhaseAfter(vibratoPhase, vibratoIncrement, count);
    target = base + modulationRange * modulationDepth * vibratoPhase;
    countdown -= count;

    Grain& now = grains[current];
    Grain& other = grains[1 - current];
    std::int32_t i = 0;
    float position = crossfadePosition;
    float step = crossfadeStep;
    bool faded = false;
    GrainCursor a(now, crossfadeSamples);
    {
        GrainCursor b(other, crossfadeSamples);
        while (i < count)
        {
            if (i + 4 <= count && a.wholeSteps() && b.wholeSteps())
            {
                const float p0 = position + step;
                const float p1 = p0 + step;
                const float p2 = p1 + step;
                const float p3 = p2 + step;
                if (p0 < 1.0f && p1 < 1.0f && p2 < 1.0f && p3 < 1.0f)
                {
                    position = p3;
                    const Quad mix(p0, p1, p2, p3);
                    const Quad va = a.read4();
                    const Quad vb = b.read4();
                    (va * mix + vb * (Quad(1.0f) - mix)).store(out + i);
                    i += 4;
                    continue;
                }
            }
            position += step;
            if (position >= 1.0f)
            {
                faded = true;
                break;
            }
            const float va = a.read();
            out[i] = va * position + b.read() * (1.0f - position);
            ++i;
        }
        b.store(other);
    }
    if (faded)
    {
        position = 1.0f;
        step = 0.0f;
    }
    crossfadePosition = position;
    crossfadeStep = step;
    if (!faded)
    {
        a.store(now);
        return;
    }
    // The crossfade is over: the current grain alone.
    if (now.length <= 0)
    {
        std::fill(out + i, out + count, 0.0f);
        return;
    }
    while (i < count)
    {
        if (i + 4 <= count && a.wholeSteps())
        {
            a.read4().store(out + i);
            i += 4;
            continue;
        }
        out[i] = a.read();
        ++i;
    }
    a.store(now);
}

std::int32_t AutoTuneVoice::currentPeriod() const noexcept
{
    return grains[current].length;
}

__attribute__((always_inline)) inline float AutoTuneVoice::fullRateAt(float delaySamples) const noexcept
{
    // A read ahead of the newest sample would wrap to the oldest one.
    const float d = std::max(delaySamples, 0.0f);
    const auto whole = static_cast<std::int32_t>(d);
    const float u = d - static_cast<float>(whole);
    const float a = rings->fullAt(whole);
    return a + (rings->fullAt(whole + 1) - a) * u;
}

__attribute__((always_inline)) inline std::int32_t AutoTuneVoice::similarityStride(std::int32_t lag) const noexcept
{
    return lag > thresholds[0]   ? 12
           : lag > thresholds[1] ? 9
           : lag > thresholds[2] ? 6
           : lag > thresholds[3] ? 3
           : lag > thresholds[4] ? 2
                                 : 1;
}

__attribute__((always_inline)) inline float AutoTuneVoice::similarityOf(float sum, float difference, std::int32_t terms,
                                                                        std::int32_t lag,
                                                                        std::int32_t hint) const noexcept
{
    // A lag far from the last period is trusted less.
    float penalty = 1.0f;
    if (static_cast<float>(hint) > currentMinimum && static_cast<float>(hint) < currentMaximum)
        penalty = std::min(
            1.5f, std::sqrt(static_cast<float>(std::max(lag, hint)) / static_cast<float>(std::min(lag, hint))));
    const float mean = sum / (2.0f * static_cast<float>(terms));
    const float h = mean > 5e-5f ? difference / static_cast<float>(terms) / mean : 1000.0f;
    return (2.0f - std::min(2.0f, h)) * 0.5f / penalty;
}

float AutoTuneVoice::similarity(std::int32_t lag, std::int32_t hint) const noexcept
{
    if (lag < 1)
        return 0.0f;
    const std::int32_t stride = similarityStride(lag);
    const std::int32_t terms = std::max(1, lag / stride);
    const auto start = static_cast<std::int32_t>(delay * 0.25f + 0.5f);
    float sum = 0.0f;
    float difference = 0.0f;
    if ((terms - 1) * stride + lag < rings->decimatedLength())
    {
        // The whole span reads straight on.
        const float* x = rings->decimatedFrom(start);
        for (std::int32_t t = 0; t < terms; ++t)
        {
            const float a = x[t * stride];
            const float b = x[t * stride + lag];
            sum += std::abs(a) + std::abs(b);
            difference += std::abs(a - b);
        }
    }
    else
    {
        for (std::int32_t t = 0; t < terms; ++t)
        {
            const std::int32_t j = start + t * stride;
            const float a = rings->decimatedAt(j);
            const float b = rings->decimatedAt(j + lag);
            sum += std::abs(a) + std::abs(b);
            difference += std::abs(a - b);
        }
    }
    return similarityOf(sum, difference, terms, lag, hint);
}

void AutoTuneVoice::similarityLanes(const std::int32_t* lags, std::int32_t count, std::int32_t hint,
                                    float* values) const noexcept
{
    // Up to four lags a lane each (a missing lane repeats the first). Each lane sums its
    // own terms in order, as similarity does; a lane past its terms adds 0.
    alignas(16) std::int32_t lag[4];
    alignas(16) std::int32_t terms[4];
    std::int32_t stride[4];
    std::int32_t most = 0;
    bool lanes = true;
    for (std::int32_t j = 0; j < 4; ++j)
    {
        lag[j] = lags[j < count ? j : 0];
        if (lag[j] < 1)
        {
            lanes = false;
            break;
        }
        stride[j] = similarityStride(lag[j]);
        terms[j] = std::max(1, lag[j] / stride[j]);
        most = std::max(most, terms[j]);
    }
    if (lanes)
        for (std::int32_t j = 0; j < 4; ++j)
            lanes = lanes && (most - 1) * stride[j] + lag[j] < rings->decimatedLength();
    if (!lanes)
    {
        for (std::int32_t j = 0; j < count; ++j)
            values[j] = similarity(lags[j], hint);
        return;
    }
    const auto start = static_cast<std::int32_t>(delay * 0.25f + 0.5f);
    const float* x = rings->decimatedFrom(start);
    const float* b0 = x + lag[0];
    const float* b1 = x + lag[1];
    const float* b2 = x + lag[2];
    const float* b3 = x + lag[3];
    const Ints termLanes = Ints::loadAligned(terms);
    Quad sum;
    Quad difference;
    // Term t of every lane that still has one.
    auto add = [&](std::int32_t t, Quad a, Quad b) noexcept {
        const Quad within = Quad::fromBits(greaterThan(termLanes, Ints(t)));
        sum = sum + onlyWhere(within, abs(a) + abs(b));
        difference = difference + onlyWhere(within, abs(a - b));
    };
    if (stride[0] == stride[3] && lag[1] == lag[0] + 1 && lag[2] == lag[0] + 2 && lag[3] == lag[0] + 3)
    {
        // Neighbours of one stride: x[t x stride] is shared, the four b are one load.
        const std::int32_t s = stride[0];
        for (std::int32_t t = 0; t < most; ++t)
            add(t, Quad(x[t * s]), Quad::load(b0 + t * s));
    }
    else if (stride[0] == stride[1] && stride[0] == stride[2] && stride[0] == stride[3])
    {
        // One stride (the coarse pass, mostly): x[t x stride] is shared.
        const std::int32_t s = stride[0];
        for (std::int32_t t = 0; t < most; ++t)
        {
            const std::int32_t i = t * s;
            add(t, Quad(x[i]), Quad(b0[i], b1[i], b2[i], b3[i]));
        }
    }
    else
    {
        for (std::int32_t t = 0; t < most; ++t)
        {
            const std::int32_t i0 = t * stride[0];
            const std::int32_t i1 = t * stride[1];
            const std::int32_t i2 = t * stride[2];
            const std::int32_t i3 = t * stride[3];
            add(t, Quad(x[i0], x[i1], x[i2], x[i3]), Quad(b0[i0], b1[i1], b2[i2], b3[i3]));
        }
    }
    // similarityOf, a lane each.
    const Ints lagLanes = Ints::loadAligned(lag);
    const Quad termCount = toFloat(termLanes);
    Quad penalty(1.0f);
    if (static_cast<float>(hint) > currentMinimum && static_cast<float>(hint) < currentMaximum)
    {
        const Ints h(hint);
        const Quad ratio = toFloat(max(lagLanes, h)) / toFloat(min(lagLanes, h));
        penalty = min(sqrt(ratio), Quad(1.5f));
    }
    const Quad mean = sum / (Quad(2.0f) * termCount);
    const Quad spread = difference / termCount / mean;
    const Quad h = selectBySign(greaterThan(mean, Quad(5e-5f)), spread, Quad(1000.0f));
    const Quad value = (Quad(2.0f) - min(h, Quad(2.0f))) * Quad(0.5f) / penalty;
    alignas(16) float out[4];
    value.storeAligned(out);
    for (std::int32_t j = 0; j < count; ++j)
        values[j] = out[j];
}

void AutoTuneVoice::similarities(std::int32_t first, std::int32_t count, std::int32_t hint,
                                 float* values) const noexcept
{
    for (std::int32_t k = 0; k < count; k += 4)
    {
        const std::int32_t lags[4] = {first + k, first + k + 1, first + k + 2, first + k + 3};
        similarityLanes(lags, std::min(4, count - k), hint, values + k);
    }
}

void AutoTuneVoice::coarseSimilarities(std::int32_t lowest, std::int32_t highest, std::int32_t step,
                                       std::int32_t hint) noexcept
{
    for (std::int32_t k = lowest; k <= highest; k += 4 * step)
    {
        const std::int32_t lags[4] = {k, k + step, k + 2 * step, k + 3 * step};
        const std::int32_t count = std::min(4, (highest - k) / step + 1);
        float values[4];
        similarityLanes(lags, count, hint, values);
        for (std::int32_t j = 0; j < count; ++j)
            results[k + j * step] = values[j];
    }
}

AutoTuneVoice::Detection AutoTuneVoice::detect(std::int32_t hint) noexcept
{
    const float spread = currentMaximum - currentMinimum;
    const std::int32_t step = spread > static_cast<float>(thresholds[0])   ? 8
                              : spread > static_cast<float>(thresholds[1]) ? 6
                              : spread > static_cast<float>(thresholds[2]) ? 4
                                                                           : 2;
    const auto lowest = std::max<std::int32_t>(1, static_cast<std::int32_t>(currentMinimum) - step);
    const auto highest = std::min<std::int32_t>(resultCount - 1, static_cast<std::int32_t>(currentMaximum));

    // Coarse pass: similarities every step lags; a local maximum marks a peak to refine.
    float best = -1.0f;
    std::int32_t bestLag = 0;
    coarseSimilarities(lowest, highest, step, hint);
    for (std::int32_t k = lowest; k <= highest; k += step)
    {
        if (static_cast<float>(k) <= currentMinimum || k - 2 * step < lowest)
            continue;
        const std::int32_t peak = k - step;
        if (results[peak] > results[peak - step] && results[peak] > results[k] && results[peak] > 0.3f * lowThreshold)
        {
            // Fine pass around the peak: every lag within step - 1.
            const std::int32_t from = std::max(1, peak - (step - 1));
            float values[15];
            similarities(from, peak + step - from, hint, values);
            for (std::int32_t lag = from; lag <= peak + (step - 1); ++lag)
            {
                const float value = values[lag - from];
                if (value > best)
                {
                    best = value;
                    bestLag = lag;
                }
            }
        }
    }
    if (bestLag <= 0 || best <= 0.0f)
        return {};

    // A period that repeats at a quarter, third or half of the lag is the true one.
    std::int32_t lag = bestLag;
    float value = best;
    for (const std::int32_t divisor : {4, 3, 2})
    {
        const std::int32_t part = bestLag / divisor;
        if (static_cast<float>(part) <= currentMinimum)
            continue;
        float partBest = 0.0f;
        std::int32_t partLag = 0;
        float values[3];
        similarities(part - 1, 3, hint, values);
        for (std::int32_t candidate = part - 1; candidate <= part + 1; ++candidate)
        {
            const float s = values[candidate - (part - 1)];
            if (s > partBest)
            {
                partBest = s;
                partLag = candidate;
            }
        }
        if (partLag > 0 && partBest / best > 0.8f)
        {
            lag = partLag;
            value = partBest / best;
            break;
        }
    }
    const float range = std::max(maximumLag - minimumLag, 1.0f);
    const float confidence = value * (1.0f + (static_cast<float>(lag) - minimumLag) / range);
    if (!fineSearch)
        lag = refine(lag, hint);
    return {lag, confidence};
}

std::int32_t AutoTuneVoice::refine(std::int32_t lag, std::int32_t hint) const noexcept
{
    float values[3];
    similarities(lag - 1, 3, hint, values);
    const float before = values[0] + 10.0f;
    const float at = values[1] + 10.0f;
    const float after = values[2] + 10.0f;
    return static_cast<std::int32_t>(static_cast<float>(lag) + vertexOffset(before, at, after) + 0.5f);
}

float AutoTuneVoice::meanDifference(std::int32_t lag, std::int32_t start) const noexcept
{
    if (lag < 1)
        return 1000.0f;
    float sum = 0.0f;
    if (2 * lag <= rings->fullLength())
    {
        const float* x = rings->fullFrom(start);
        for (std::int32_t t = 0; t < lag; ++t)
            sum += std::abs(x[t] - x[t + lag]);
    }
    else
    {
        for (std::int32_t t = 0; t < lag; ++t)
            sum += std::abs(rings->fullAt(start + t) - rings->fullAt(start + t + lag));
    }
    return sum / static_cast<float>(lag);
}

void AutoTuneVoice::meanDifferences(std::int32_t first, std::int32_t start, float* means) const noexcept
{
    constexpr std::int32_t count = 12;
    if (first < 1 || 2 * (first + count - 1) > rings->fullLength())
    {
        for (std::int32_t k = 0; k < count; ++k)
            means[k] = meanDifference(first + k, start);
        return;
    }
    // Four neighbouring lags a lane each: x[t + lag] of the four is one load. Each lane
    // sums its own terms in order, as meanDifference does; a lane past its lag adds 0.
    const float* x = rings->fullFrom(start);
    for (std::int32_t group = 0; group < count / 4; ++group)
    {
        const std::int32_t lag = first + 4 * group;
        Quad sum;
        for (std::int32_t t = 0; t < lag; ++t)
            sum = sum + abs(Quad(x[t]) - Quad::load(x + t + lag));
        const Ints lane(0, 1, 2, 3);
        for (std::int32_t j = 0; j < 3; ++j)
        {
            const std::int32_t t = lag + j;
            const Quad within = Quad::fromBits(greaterThan(lane, Ints(j)));
            sum = sum + onlyWhere(within, abs(Quad(x[t]) - Quad::load(x + t + lag)));
        }
        const Quad lags = toFloat(Ints(lag) + lane);
        (sum / lags).store(means + 4 * group);
    }
}

void AutoTuneVoice::fillFromRing(float* samples, std::int32_t count) const noexcept
{
    const auto whole = static_cast<std::int32_t>(std::max(delay, 0.0f));
    const std::int32_t oldest = whole - (count - 1);
    if (!(delay - static_cast<float>(count - 1) >= 0.0f) || oldest < 0 || whole + 1 >= rings->fullLength())
    {
        for (std::int32_t i = 0; i < count; ++i)
            samples[i] = fullRateAt(delay - static_cast<float>(i));
        return;
    }
    // Every read is inside the ring and no delay is clamped at 0: delay - i is exact (the
    // delay is far below 2^24), so each sample i interpolates ring ages whole - i and
    // whole - i + 1 by the delay's own fraction, as fullRateAt does.
    const float u = delay - static_cast<float>(whole);
    const float* x = rings->fullFrom(oldest); // x[k] is oldest + k samples old
    const std::int32_t last = count - 1;
    const Quad fraction(u);
    std::int32_t i = 0;
    for (; i + 4 <= count && last - i - 3 >= 0; i += 4)
    {
        const Quad a = reversed(Quad::load(x + last - i - 3));
        const Quad b = reversed(Quad::load(x + last - i - 2));
        (a + (b - a) * fraction).store(samples + i);
    }
    for (; i < count; ++i)
    {
        const float a = x[last - i];
        samples[i] = a + (x[last - i + 1] - a) * u;
    }
}

std::int32_t AutoTuneVoice::searchFullRate(std::int32_t lag) noexcept
{
    const auto start = static_cast<std::int32_t>(delay + 0.5f);
    // Lags lag - 5 .. lag + 6: the search's nine and its winner's neighbours.
    const std::int32_t first = lag - 5;
    float means[12];
    meanDifferences(first, start, means);
    std::int32_t winner = -1;
    float smallest = 0.0f;
    for (std::int32_t i = lag - 4; i <= lag + 4; ++i)
    {
        if (i < 1)
            continue;
        const float m = means[i - first];
        if (winner < 0 || m < smallest)
        {
            smallest = m;
            winner = i;
        }
    }
    if (winner < 1)
        return -1;
    const float offset =
        vertexOffset(10.0f - means[winner - 1 - first], 10.0f - smallest, 10.0f - means[winner + 1 - first]);
    const auto w = static_cast<float>(winner);
    scale = w / (w + offset);
    return winner;
}

float AutoTuneVoice::formantRate(float ratio) const noexcept
{
    // Moderate shifts keep the grains at their own speed (the formants stay); beyond
    // 1.8 either way the speed follows the ratio more and more.
    const float magnitude = std::max(ratio, 1.0f / ratio);
    if (magnitude <= 1.8f)
        return formantFactor;
    return formantFactor * ((ratio - 1.0f) * std::min(1.0f, (magnitude - 1.8f) * 1.2f) + 1.0f);
}

void AutoTuneVoice::grainStep() noexcept
{
    Grain& now = grains[current];
    const bool wasVoiced = voicing == fullVoicing;
    bool jumped = false;

    // 1. The read delay drifts by what the grains played faster or slower than real time.
    delay -= (now.ratio - 1.0f) * static_cast<float>(stepLength);
    const auto period = static_cast<float>(now.length);
    if (delay > target + period)
    {
        delay -= period / scale;
        if (delay > target + period)
            delay = target;
        jumped = true;
    }
    else if (target - period > delay)
    {
        delay += period / scale;
        if (target - period > delay)
            delay = target;
        jumped = true;
    }

    // 2. and 3. The period, and whether the voice is voiced.
    const Detection found = detect(voicing == fullVoicing ? now.length / 4 : 0);
    scale = 1.0f;
    float length = 0.0f;
    bool periodic = false;
    if (found.lag > 0 && 4.0f * static_cast<float>(found.lag) < 3.6f * maximumLag)
    {
        std::int32_t lag = 4 * found.lag;
        if (fineSearch)
            lag = searchFullRate(lag);
        if (lag > 0)
        {
            periodic = true;
            length = static_cast<float>(lag);
            const auto x = static_cast<float>(crossfadeSamples);
            if (delay - (x + length) < 0.0f)
            {
                delay += length / scale;
                jumped = true;
            }
            if (delay > static_cast<float>(rings->fullLength()))
            {
                delay -= length / scale;
                jumped = true;
            }
            if (found.confidence > lowThreshold)
            {
                voicing = std::min(voicing + 1, fullVoicing);
                if (found.confidence > highThreshold)
                    voicing = fullVoicing;
            }
            else
            {
                voicing = 0;
            }
        }
    }
    if (!periodic)
    {
        voicing = 0;
        scale = 1.0f;
        length = sampleRate / 300.0f;
    }

    // 4. and 5. Ask the user.
    const bool voiced = voicing == fullVoicing;
    const float t = length;
    const float frequency = sampleRate / t;
    const float periodMs = 1000.0f * t / sampleRate;
    AutoTuneTracking tracking;
    tracking.rangeMaximumLag = maximumLag;
    tracking.boundsRate = 0.02f;
    tracking.previousMaximumLag = currentMaximum;
    tracking.periodSamples = t;
    tracking.sampleRate = sampleRate;
    float wanted = frequency;
    if (voiced)
    {
        const float lagNow = 0.25f * sampleRate / frequency;
        currentMinimum = std::max(minimumLag, currentMinimum + (0.67f * lagNow - currentMinimum) * 0.02f);
        currentMaximum = std::min(maximumLag, currentMaximum + (1.5f * lagNow - currentMaximum) * 0.02f);
        tracking.currentMinimumLag = currentMinimum;
        if (user)
            wanted = user->targetFrequency(channel, true,
                                           frequency * (1.0f + (2.0f * vibratoPhase - 1.0f) * vibratoDepth) * scale,
                                           periodMs, tracking);
    }
    else
    {
        currentMinimum = std::max(minimumLag, currentMinimum + (minimumLag - currentMinimum) * 0.02f);
        currentMaximum = std::min(maximumLag, currentMaximum + (maximumLag - currentMaximum) * 0.02f);
        tracking.currentMinimumLag = currentMinimum;
        if (user)
            user->targetFrequency(channel, false, -1.0f, periodMs, tracking);
    }
    if (!(wanted > 0.0f) || !std::isfinite(wanted))
        wanted = frequency;

    // 6. and 7. Fill the other grain with one period (and a crossfade's worth) at the delay.
    Grain& next = grains[1 - current];
    const std::int32_t room = next.capacity - crossfadeSamples - 2;
    next.length = std::clamp(static_cast<std::int32_t>(length), 1, std::max(room, 1));
    const std::int32_t count = std::min(next.length + crossfadeSamples + 2, next.capacity);
    fillFromRing(next.samples.get(), count);
    next.frequency = frequency;
    next.position = 0.0f;
    next.looped = false;
    next.voiced = voiced;
    next.ratio = next.rate = voiced ? wanted / frequency : 1.0f;
    if (formant && next.voiced)
        next.rate = formantRate(next.ratio);

    // 9. A voiced grain still sounding follows the new target too.
    if (voiced && now.voiced && now.frequency > 0.0f)
    {
        const float ratio = wanted / now.frequency;
        if (std::abs(ratio / now.ratio - 1.0f) < 1.2f)
        {
            now.ratio = ratio;
            now.rate = formant ? formantRate(ratio) : ratio;
        }
    }

    // 10. and 11. The filled grain takes over.
    current = 1 - current;
    crossfadePosition = 0.0f;
    const Grain& taken = grains[current];
    stepLength = voiced ? static_cast<std::int32_t>(t / taken.ratio + 0.5f) : static_cast<std::int32_t>(0.9f * t);
    stepLength = std::max(stepLength, 1);
    countdown = stepLength;

    // 12. The crossfade: short where nothing changed, longer across a jump or a
    // change of voicing.
    const float oneMs = 0.001f * sampleRate;
    auto atLeastOneMs = [&](float samples) noexcept {
        return static_cast<float>(static_cast<std::int32_t>(sampleRate)) * 0.001f > samples ? oneMs : samples;
    };
    const auto step = static_cast<float>(stepLength);
    float fade = 1.0f;
    if (!wasVoiced && !voiced && !jumped)
        fade = 1.0f;
    else if (wasVoiced != voiced)
        fade = voicing > 0 ? sampleRate * 0.05f / 300.0f : atLeastOneMs(step * 0.5f);
    else if (jumped)
        fade = atLeastOneMs(step * 0.5f);
    else if (taken.ratio == 1.0f && grains[1 - current].ratio == 1.0f)
        fade = 0.0005f * sampleRate;
    else if (formant)
        fade = step * crossfadeFactor;
    else
        fade = atLeastOneMs(step * 0.25f);
    crossfadeStep = 1.0f / std::max(fade, 1.0f);
}

} // namespace Fenn::Q7M
