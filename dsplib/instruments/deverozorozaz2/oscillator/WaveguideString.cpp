/*
 * Simulates a string by reading a delayed sample, filtering it, adding the excitation and writing
 * it back, at a loop rate no higher than the output rate. Call init, then setLoopFilter, then
 * setPitch, because the pitch calculation uses the loop filter's delay compensation. tick then
 * advances the loop by at most one step per output sample and interpolates between the last two
 * loop outputs. Both ring buffers are written downwards, so a higher index is an older sample.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/WaveguideString.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

/** The delay compensation by loop-filter offset s (0..101 semitones): the loop filter's
    own delay, 1 - T halving about every 12 semitones between the measured points. */
struct CompensationTable
{
    std::array<float, 102> values{};

    CompensationTable()
    {
        static const double xs[] = {0, 20, 32, 44, 56, 68, 80, 92, 100, 101};
        static const double ys[] = {0.75, 0.9029, 0.9503, 0.9750, 0.9875, 0.9937, 0.9969, 0.9984, 0.999, 0.999};
        std::size_t k = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const double s = static_cast<double>(i);
            // s only grows, so k never has to move back; the bound keeps k + 1 on the last point.
            while (k + 2 < std::size(xs) && s > xs[k + 1])
                ++k;
            const double t = (s - xs[k]) / (xs[k + 1] - xs[k]);
            // Geometric between the points: 1 - T falls smoothly and monotonically.
            const double lower = std::log(1.0 - ys[k]), upper = std::log(1.0 - ys[k + 1]);
            // At s = 26, halfway between 0.9029 and 0.9503, the remainders 0.0971 and 0.0497 give
            // 0.0695, so T is about 0.9305.
            values[i] = static_cast<float>(1.0 - std::exp(lower + (upper - lower) * t));
        }
    }
};

const CompensationTable compensationTable;

float compensationAt(float s) noexcept
{
    // The limit of 100 leaves entry 101 as the upper neighbour, so i + 1 stays inside the table.
    const float x = std::clamp(s, 0.0f, 100.0f);
    const auto i = static_cast<std::size_t>(x);
    const float t = x - static_cast<float>(i);
    return compensationTable.values[i] + (compensationTable.values[i + 1] - compensationTable.values[i]) * t;
}

} // namespace

void WaveguideString::init(float sampleRate) noexcept
{
    rate = sampleRate;
    line.fill(0.0f);
    allpass.fill(0.0f);
    writeIndex = allpassIndex = 0;
    currentDelay = 100.0f;
    first = true;
    s1 = s2 = 0.0f;
    dc = 0.0f;
    limiterGain = 1.0f;
    accumulator = 0.0f;
    previous = current = 0.0f;
    // This coefficient is worked out for one step per eight output samples, the pace at which
    // setPitch has to be called for the intended glide.
    delayGlide = Q7Effect::onePoleCoefficient(20.0f / (rate / 8.0f));
    dcCoefficient = Q7Effect::onePoleCoefficient(20.0f / rate);
    release = Q7Effect::onePoleCoefficient(5.0f / rate);
    attack = Q7Effect::onePoleCoefficient(50.0f / rate);
}

void WaveguideString::setLoopFilter(float a, float x0) noexcept
{
    const float s = std::min((1.0f - a) * 88.0f + 24.0f, 100.0f);
    const float f = std::min(std::exp2(s / 12.0f) * x0, 0.5f);
    const float f2 = f * f;
    // A polynomial close to tan(pi f) that stays finite at f = 0.5, where the tangent does not.
    g = ((55.787395f * f2 + 10.1080475f) * f2 + 3.14159265f) * f;
    // The 2.5 is the filter's damping and appears again in tick; the two must change together.
    h = 1.0f / (g * g + 2.5f * g + 1.0f);
    // The filter fades in over the first 0.05 of a, so a = 0.02 gives 40 % filtered signal and a =
    // 0 bypasses it.
    mix = a < 0.05f ? 20.0f * a : 1.0f;
    compensation = compensationAt(s);
}

void WaveguideString::setPitch(float p, float x) noexcept
{
    // For x = 0.01 and a compensation of 0.999 the line is 99.9 samples long and the step 0.999.
    // For x = 0.0005 the length stops at 1020 and the clock slows to 0.51 to hold the pitch.
    const float d = std::clamp(compensation / std::max(x, 1e-9f), 4.0f, 1020.0f);
    const float dispersion = std::clamp(160.0f / rate * d, 1.0f, 2.1f);
    // e peaks at 0.225 for p = 1, so the all-pass delay is at most about 230 samples and fits its
    // 256-entry ring.
    const float e = (2.0f - p) * p * 0.225f;
    allpassCoefficient = -0.618f * p / (std::fabs(p) + 0.15f);
    step = x * d;
    if (step >= 0.9999f)
    {
        // The loop cannot run faster than the output rate.
        step = 1.0f;
        // With a step of 1 the accumulator then stays at 1, so tick runs the loop every sample and
        // returns current without interpolation.
        accumulator = 1.0f;
    }
    allpassDelay = e * currentDelay;
    mainDelay = currentDelay - (0.408f - 0.308f * e) * e * currentDelay * dispersion;
    if (first)
    {
        currentDelay = d;
        first = false;
    }
    else
    {
        currentDelay += (d - currentDelay) * delayGlide;
    }
}

float WaveguideString::read() noexcept
{
    // Low stiffness or a short line leaves too little delay for the all-pass, so the line is read
    // alone. The interpolation touches one sample before and two after the position, which the
    // 4..1020 limits keep inside the line.
    if (allpassDelay < 4.0f || mainDelay < 4.0f)
    {
        const float position = static_cast<float>(writeIndex) + currentDelay;
        const auto i = static_cast<std::int32_t>(position);
        const float t = position - static_cast<float>(i);
        auto at = [&](std::int32_t k) { return line[static_cast<std::size_t>(k & 1023)]; };
        const float y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
        // Catmull-Rom.
        return y1 +
               0.5f * t * (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
    }
    const float x = line[static_cast<std::size_t>((writeIndex + static_cast<std::int32_t>(mainDelay)) & 1023)];
    const float ringValue =
        allpass[static_cast<std::size_t>((allpassIndex + static_cast<std::int32_t>(allpassDelay)) & 255)];
    // The same coefficient feeds back here and forward in the return value, which keeps the gain
    // at 1 for every frequency and changes only the delay.
    const float v = allpassCoefficient * ringValue + x;
    allpass[static_cast<std::size_t>(allpassIndex)] = v;
    allpassIndex = (allpassIndex - 1) & 255;
    return ringValue - v * allpassCoefficient;
}

float WaveguideString::tick(float a, float b) noexcept
{
    accumulator += step;
    if (accumulator > 1.0f)
    {
        accumulator -= 1.0f;
        const float value = read();
        const float hp = (value - (2.5f + g) * s1 - s2) * h;
        const float bp = g * hp + s1;
        s1 = g * hp + bp;
        const float lp = s2 + g * bp;
        s2 = g * bp + lp;
        float y = lp * mix + value * (1.0f - mix) + a + b;
        dc += (y - dc) * dcCoefficient;
        // The offset is removed before the write, since a constant would otherwise circulate and
        // build up in the loop.
        y -= dc;
        line[static_cast<std::size_t>(writeIndex)] = y;
        writeIndex = (writeIndex - 1) & 1023;
        const float magnitude = std::fabs(y);
        const float target = magnitude <= 1.0f ? 1.0f : 1.0f / magnitude;
        // The limiter scales only the output; the line keeps the unscaled y. A magnitude of 2
        // pulls the gain towards 0.5 at the attack rate, and it recovers more slowly.
        limiterGain += (target - limiterGain) * (target < limiterGain ? attack : release);
        previous = current;
        current = y * limiterGain;
    }
    return (1.0f - accumulator) * previous + accumulator * current;
}

} // namespace Fenn::Q7M
