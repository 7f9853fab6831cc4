/*
 * Sums eight sine partials into a mono value and a stereo pair. setParameters derives the partial
 * layout, update turns it into phase increments and amplitudes every eighth sample, and render
 * advances the phases each sample. init must come before setParameters, which needs the sample
 * rate for the glide.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/AdditiveModel.h"

#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorSineTable.h"

namespace Fenn::Q7M {

namespace {

constexpr float spreadPattern[] = {0.0f, -1.0f, 1.0f, -0.73f, 0.873f, -0.41f, 0.37f, -0.11f};

} // namespace

void AdditiveModel::init(float sampleRate) noexcept
{
    rate = sampleRate;
    // Makes the first render call update at once, before any increment is used.
    tick = 1;
    first = true;
}

void AdditiveModel::setParameters(bool firstCall, float p1, float p2, float p3, float p4, float p5, float p6,
                                  float) noexcept
{
    start = static_cast<float>(static_cast<std::int32_t>(16.0f * p1));
    // Both halves meet at 1 for p2 = 0.5; above it the curve is quadratic, so 0.75 gives 3 and 1
    // gives 9.
    stretch = p2 <= 0.5f ? 2.0f * p2 : 8.0f * (2.0f * p2 - 1.0f) * (2.0f * p2 - 1.0f) + 1.0f;
    rounded = static_cast<float>(static_cast<std::int32_t>(stretch + 0.5f));
    blend = p3;
    const float r = 2.0f * p4 - 1.0f;
    rolloff = p4 <= 0.5f ? 2.0f * p4 : 50.0f * r * r * r + 1.0f;
    spread = 0.1f * p5 * p5;
    // Divided by rate / 8 because the glide advances once per update, not once per sample.
    glide = p6 < 0.01f ? 1.0f : Q7Effect::onePoleCoefficient(0.25f * std::pow(80.0f, 1.0f - p6) / (rate / 8.0f));
    if (firstCall)
    {
        phases.fill(0.0f);
        first = true;
    }
}

void AdditiveModel::update(float frequency) noexcept
{
    const float x = frequency / rate;
    for (std::int32_t k = 0; k < partials; ++k)
    {
        const float n = start + static_cast<float>(k);
        // Blends free and whole-number spacing: n = 1 with stretch 1.4 gives 2.4 and 2, so a blend
        // of 0.5 gives 2.2.
        const float ratio = (n * stretch + 1.0f) * (1.0f - blend) + (n * rounded + 1.0f) * blend;
        const float target = (1.0f + spreadPattern[k] * spread) * ratio * x;
        float& inc = increments[static_cast<std::size_t>(k)];
        // The first update jumps to the target, so a new start does not glide from old increments.
        inc = first ? target : inc + (target - inc) * glide;
        // Partials above 0.49 of the rate would alias.
        amplitudes[static_cast<std::size_t>(k)] = inc > 0.49f ? 0.0f : 1.0f / (rolloff * static_cast<float>(k) + 1.0f);
    }
    first = false;
}

float AdditiveModel::render(float frequency, float& left, float& right) noexcept
{
    if (--tick <= 0)
    {
        tick = 8;
        update(frequency);
    }
    std::array<float, partials> v{};
    for (std::int32_t k = 0; k < partials; ++k)
    {
        auto i = static_cast<std::size_t>(k);
        phases[i] += increments[i];
        if (phases[i] > 1.0f)
            phases[i] -= 1.0f;
        v[i] = OscillatorSineTable::lookup(static_cast<float>(OscillatorSineTable::size) * phases[i]) * amplitudes[i];
    }
    const float all = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    // Partial 0 goes to both sides, each of the others to one side only.
    left = 0.7f * (v[0] + v[2] + v[3] + v[6] + v[7]);
    right = 0.7f * (v[0] + v[1] + v[4] + v[5]);
    return 0.35f * all;
}

} // namespace Fenn::Q7M
