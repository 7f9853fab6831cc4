/*
 * Sums eight sine partials per sample, while update refreshes their increments and levels on every
 * eighth render call. setParameters only stores targets; the audible levels follow in update,
 * which starts them directly at their targets on the first pass of a note. init must run before
 * render because it sets the rate and the per-tick coefficients.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/OrganModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

namespace Fenn::Q7M {

namespace {

constexpr float upperRatios[] = {1.5f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 8.0f};
// Indexed like upperRatios: groups 0, 1 and 2 are scaled by p2, p3 and p4.
constexpr std::int32_t upperGroups[] = {1, 0, 1, 0, 2, 1, 0};

} // namespace

float OrganModel::ratio(std::int32_t k) noexcept
{
    return k == 0 ? 1.0f : upperRatios[k - 1];
}

void OrganModel::init(float sampleRate) noexcept
{
    rate = sampleRate;
    glide = Q7Effect::onePoleCoefficient(80.0f / rate);
    // Both coefficients count ticks of 8 samples, hence the factor 8; the envelope falls to 1/e in
    // about 50 ms. Changing the tick length means changing both.
    decay = std::exp(-20.085537f * 8.0f / rate);
    // A count of 1 makes the first render call update at once, before any increment is used.
    tick = 1;
    first = true;
}

void OrganModel::setParameters(bool firstCall, float p1, float p2, float p3, float p4, float p5, float p6,
                               float) noexcept
{
    fundamental = p1 * p1;
    groups = {p2, p3, p4};
    // p5 = 0.2 gives a low count of 3, which opens the three lowest upper partials; p5 = 0.8 gives
    // a high count of 3, which leaves the four highest.
    lowTarget = p5 < 0.5f ? 15.0f * p5 : 7.5f;
    highTarget = p5 > 0.5f ? 15.0f * (1.0f - p5) : 7.5f;
    if (p6 < 0.5f)
    {
        percussion = 1.0f - 2.0f * p6;
        percussionPartial = 2; // ratio 2, upper partial index 1
    }
    else
    {
        // Percussion is 0 at p6 = 0.5, so the change of partial there is silent.
        percussion = 2.0f * p6 - 1.0f;
        percussionPartial = 3; // ratio 3, upper partial index 2
    }
    compensation = 1.0f - 0.4f * percussion;
    if (firstCall)
    {
        phases.fill(0.0f);
        lowCount = lowTarget;
        highCount = highTarget;
        first = true;
        envelope = 1.0f;
    }
}

void OrganModel::update(float frequency) noexcept
{
    const float x = frequency / rate;
    lowCount += (lowTarget - lowCount) * glide;
    highCount += (highTarget - highCount) * glide;
    increments[0] = x;
    const float base = fundamental * compensation;
    levels[0] = first ? base : levels[0] + (base - levels[0]) * glide;
    for (std::int32_t i = 0; i < partials - 1; ++i)
    {
        const auto k = static_cast<std::size_t>(i + 1);
        increments[k] = x * upperRatios[i];
        const float a = std::clamp(lowCount - static_cast<float>(i), 0.0f, 1.0f);
        const float b = std::clamp(highCount - 6.0f + static_cast<float>(i) + 1.0f, 0.0f, 1.0f);
        float target = b * b * a * a * groups[static_cast<std::size_t>(upperGroups[i])];
        if (i + 1 == percussionPartial)
            target = target * (1.0f - percussion) + 1.5f * percussion * envelope;
        else
            target *= compensation;
        levels[k] = first ? target : levels[k] + (target - levels[k]) * glide;
    }
    envelope *= decay;
    first = false;
}

float OrganModel::render(float frequency) noexcept
{
    if (--tick <= 0)
    {
        tick = 8;
        update(frequency);
    }
    float sum = 0.0f;
    for (std::size_t k = 0; k < partials; ++k)
    {
        phases[k] += increments[k];
        if (phases[k] > 1.0f)
            phases[k] -= 1.0f;
        sum += OscillatorSineTable::lookup(static_cast<float>(OscillatorSineTable::size) * phases[k]) * levels[k];
    }
    return 0.2f * sum;
}

} // namespace Fenn::Q7M
