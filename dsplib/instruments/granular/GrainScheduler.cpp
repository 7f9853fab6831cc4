/*
 * Plays a sample as overlapping windowed grains, added into two output channels. start fills the
 * first slots; render then cuts each block where the next grain is due, and renderGrain plays the
 * active grains through each stretch. The first count slots hold the active grains, in no fixed
 * order, and samplesToNextGrain counts down to the next start, with -1 for none. In oscillator
 * mode nothing is scheduled: the grain restarts itself when its window ends.
 */
#include "dsplib/instruments/granular/GrainScheduler.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/granular/GranularParameters.h"

namespace Fenn::Q7M::Granular {

namespace {

/** (2 - x) x + (x - 1) x k: the slope and skew curves. */
float bend(float x, float k) noexcept
{
    // Keeps 0 at 0 and 1 at 1 for any k: k = 1 is a straight line, 2 gives x * x, 0 the opposite
    // bow. For x = 0.5 that is 0.5, 0.25 and 0.75.
    return (2.0f - x) * x + (x - 1.0f) * x * k;
}

/** Oscillator grains keep this many frames from either end of the sample. */
constexpr float oscillatorMargin = 1040.0f;

} // namespace

void GrainScheduler::setSample(Sample* newSample) noexcept
{
    if (newSample == sample)
        return;
    if (newSample)
        newSample->retain();
    if (sample)
        sample->release();
    sample = newSample;
}

float GrainScheduler::incrementFor(const Settings& s) const noexcept
{
    float n = s.semitones - static_cast<float>(sample->rootKey) + sample->fineTune;
    // 0.5 is no shift, 0.75 is 12 semitones up; the tune term below adds -1 to 1 semitone.
    n += (s.transpose - 0.5f) * 48.0f;
    n += s.tune < 0.0f ? -1.0f : 2.0f * (std::min(s.tune, 1.0f) - 0.5f);
    float increment = std::exp2(n / 12.0f) * sample->sampleRate / s.sampleRate;
    if (randomUnipolar() < s.reverse)
        increment = -increment;
    return std::clamp(increment * s.glideRatio, -64.0f, 64.0f);
}

std::int32_t GrainScheduler::startGrain(Grain& g, const Settings& s) noexcept
{
    g.windowPosition = 0.0f;
    g.oscillatorMode = s.oscillator;
    const float centre = s.start + (s.end - s.start) * s.position;
    const float k1 = 2.0f * s.slope;
    const float r = randomUnipolar();
    // Slope 0.5 leaves r as it is, 0 crowds it towards the middle (r = 0.25 gives 0.469), 1
    // towards the ends (0.031).
    const float u = r < 0.5f ? 0.5f * bend(bend(2.0f * r, k1), k1) : 1.0f - 0.5f * bend(bend(2.0f - 2.0f * r, k1), k1);
    // Skew 0.5 is neutral; at 0 a middle u of 0.5 falls to 0.0625, at 1 it rises to 0.9375.
    const float k2 = s.skew < 0.0f ? 2.0f : 2.0f * (1.0f - std::min(s.skew, 1.0f));
    const float g2 = bend(bend(u, k2), k2);
    const float position = std::clamp(centre + s.spread * (2.0f * g2 - 1.0f), 0.0f, 1.0f);
    // Interpolation reads the next frame too, so frames - 2 is the last allowed start.
    const auto usable = static_cast<float>(sample->frames - 2);
    g.readPosition = std::floor(usable * position);
    g.increment = incrementFor(s);
    const float b = 0.5f * randomBipolar();
    const float c = s.stereo * b + 0.5f;
    // The centre, c = 0.5, gives both sides 0.75 of the level; c = 1 gives right 1 and left 0.
    g.gainRight = (2.0f * c - c * c) * s.level;
    g.gainLeft = (1.0f - c * c) * s.level;
    if (!s.oscillator)
    {
        const float ms = 10.0f + 1490.0f * s.length * s.length;
        g.remaining = std::max(1, static_cast<std::int32_t>(ms * s.sampleRate / 1000.0f));
        g.windowStep = static_cast<float>(windowSize) / static_cast<float>(g.remaining);
        double interval = 0.0;
        if (s.sync)
            interval = s.samplesPerBeat / synthDivisionCyclesPerBeat[itemOf(types().division, s.interval)];
        else
            interval = 0.001 * (5.0 + 995.0 * static_cast<double>(s.interval * s.interval)) * s.sampleRate;
        return static_cast<std::int32_t>(interval);
    }
    // Tying the window to the read speed makes a window cover windowSize source frames. The lower
    // limit avoids dividing by 0, and 1e9 keeps the cast within range.
    const float speed = std::max(std::fabs(g.increment), 1e-6f);
    g.windowStep = speed;
    g.remaining = static_cast<std::int32_t>(std::min(static_cast<float>(windowSize) / speed, 1e9f)) + 16;
    const float upper = usable - oscillatorMargin;
    if (g.readPosition < oscillatorMargin)
        g.readPosition = oscillatorMargin;
    else if (g.readPosition > upper)
        g.readPosition = upper;
    return -1;
}

void GrainScheduler::start(const Settings& s, bool steadyState) noexcept
{
    rate = 1.0f;
    count = 0;
    samplesToNextGrain = -1;
    if (sample == nullptr)
        return;
    count = 1;
    const std::int32_t interval = startGrain(grains[0], s);
    samplesToNextGrain = interval;
    if (!steadyState || interval <= 0)
        return;
    // Begins as if grains had long been running: length 4000 and interval 1000 give 4 more, their
    // windows at 1/5 to 4/5. These end by window position, before remaining runs out.
    const std::int32_t n = grains[0].remaining / interval;
    if (n < 1)
        return;
    const std::int32_t k = std::min(n, 16);
    for (std::int32_t j = 1; j <= k; ++j)
    {
        samplesToNextGrain = startGrain(grains[j], s);
        grains[j].windowPosition = static_cast<float>(windowSize * j) / static_cast<float>(k + 1);
    }
    count = k + 1;
}

bool GrainScheduler::renderGrain(Grain& g, float* left, float* right, std::int32_t m, const Settings& s,
                                 const float* window) noexcept
{
    const float e = rate * g.increment;
    // rate changes the pitch; only an oscillator's window follows it, so timed grains keep their
    // length.
    const float windowAdvance = g.oscillatorMode ? g.windowStep * rate : g.windowStep;
    const float gl = g.gainLeft;
    const float gr = g.gainRight;
    const bool oscillator = g.oscillatorMode;
    const std::int32_t todo = oscillator ? m : std::min(m, g.remaining);
    const float* data = sample->floatData();
    const std::int32_t stride = sample->channels;
    const bool stereo = stride >= 2;
    const auto last = static_cast<float>(sample->frames - 2);
    for (std::int32_t i = 0; i < todo; ++i)
    {
        // A grain whose read position leaves the sample ends before it reads outside it.
        if (!(g.readPosition >= 0.0f && g.readPosition <= last))
            return false;
        const auto wi = static_cast<std::int32_t>(g.windowPosition);
        // The mask wraps the last entry to the first, which requires windowSize to be a power of
        // two.
        const float w = window[wi] + (window[(wi + 1) & (windowSize - 1)] - window[wi]) *
                                         (g.windowPosition - static_cast<float>(wi));
        const auto fi = static_cast<std::int32_t>(g.readPosition);
        const float f = g.readPosition - static_cast<float>(fi);
        if (stereo)
        {
            const float* p = data + stride * fi;
            left[i] += gl * (p[0] + (p[stride] - p[0]) * f) * w;
            right[i] += gr * (p[1] + (p[stride + 1] - p[1]) * f) * w;
        }
        else
        {
            const float v = (data[fi] + (data[fi + 1] - data[fi]) * f) * w;
            left[i] += gl * v;
            right[i] += gr * v;
        }
        g.readPosition += e;
        g.windowPosition += windowAdvance;
        if (g.windowPosition >= static_cast<float>(windowSize))
        {
            if (!oscillator)
                return false;
            // The part of the step beyond the window end carries over, so a period need not be a
            // whole number of samples. The read position moves equally far, in the grain's
            // direction.
            const float overshoot = g.windowPosition - static_cast<float>(windowSize);
            startGrain(g, s);
            if (!g.oscillatorMode)
                return false;
            g.windowPosition = overshoot;
            g.readPosition += g.increment >= 0.0f ? overshoot : -overshoot;
        }
    }
    // Ends the grain now if the last step left the sample; the negated test also catches NaN.
    if (!(g.readPosition >= 0.0f && g.readPosition <= last))
        return false;
    if (!oscillator)
    {
        g.remaining -= todo;
        if (g.remaining <= 0)
            return false;
    }
    return true;
}

void GrainScheduler::render(float* left, float* right, std::int32_t n, const Settings& s, const float* window) noexcept
{
    if (sample == nullptr || sample->floatData() == nullptr || sample->bitDepth != 32 || sample->channels < 1)
        return;
    while (n > 0)
    {
        if (samplesToNextGrain == 0)
        {
            // One slot stays free. When the others are taken, the start is put off by what
            // grains[0] has left, plus 64 samples.
            if (count > numSlots - 2)
            {
                samplesToNextGrain = grains[0].remaining + 64;
            }
            else
            {
                samplesToNextGrain = startGrain(grains[count], s);
                ++count;
            }
        }
        // With n = 512 and a grain due in 300 samples, the first stretch is 300. A grain due
        // exactly at n starts in the next call.
        const std::int32_t m = samplesToNextGrain >= 1 && samplesToNextGrain <= n - 1 ? samplesToNextGrain : n;
        for (std::int32_t i = 0; i < count;)
        {
            if (renderGrain(grains[i], left, right, m, s, window))
            {
                ++i;
            }
            else
            {
                // The last grain moves into the slot and is rendered in this pass.
                grains[i] = grains[count - 1];
                --count;
            }
        }
        if (samplesToNextGrain > 0)
            samplesToNextGrain -= m;
        left += m;
        right += m;
        n -= m;
    }
}

} // namespace Fenn::Q7M::Granular
