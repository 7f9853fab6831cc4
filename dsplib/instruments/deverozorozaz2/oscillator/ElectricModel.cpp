/*
 * Keeps two phases on a turn from -1 to 1, shapes them into a moving position and passes it
 * through two reciprocal-square terms whose difference is freed of DC. setParameters sets targets
 * that render approaches on its ticks, with coefficients that init must have set first.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/ElectricModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

float wrapped(float x) noexcept
{
    // A turn is 2; a modulator far above the note may pass more than one in a sample.
    while (x > 1.0f)
        x -= 2.0f;
    // shape is 0 at both -1 and 1, so the wrap makes no jump.
    return x;
}

} // namespace

void ElectricModel::init(float sampleRate) noexcept
{
    rate = sampleRate;
    tickCoefficient = Q7Effect::onePoleCoefficient(160.0f / rate);
    dcCoefficient = Q7Effect::onePoleCoefficient(20.0f / rate);
    tick = 1;
}

void ElectricModel::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                  float pitch) noexcept
{
    levelTarget = 2.0f * p1;
    // The floor of 0.002 keeps both pickup denominators above zero. The factor d in w1 lets its
    // term peak at p2 whatever the settled distance.
    const float d = 0.1f * p3 * p3 * p3 + 0.002f;
    distanceTarget = d;
    quarterTarget = d * 0.25f;
    offsetTarget = 0.07f * p4 * p4;
    offset7Target = 0.7f * offsetTarget;
    w1 = p2 * d;
    w2 = 0.2f * (1.0f - p2) * (d + 0.01f);
    ratio = std::exp2(4.0f * p5);
    const float top = ratio * pitch;
    // Full depth up to 6000, half at 13000 and none from 20000, so a high modulator fades out.
    const float fade = top <= 6000.0f ? 1.0f : std::max(0.0f, (20000.0f - top) / 14000.0f);
    depthTarget = p6 * p6 * fade;
    if (first)
    {
        level = levelTarget;
        distance = distanceTarget;
        quarter = quarterTarget;
        offset = offsetTarget;
        offset7 = offset7Target;
        depth = depthTarget;
    }
    // The next render counts this down to 0 and ticks at once.
    tick = 1;
}

float ElectricModel::render(float frequency) noexcept
{
    const float delta = 2.0f * frequency / rate;
    if (--tick <= 0)
    {
        tick = 4;
        level += (levelTarget - level) * tickCoefficient;
        distance += (distanceTarget - distance) * tickCoefficient;
        quarter += (quarterTarget - quarter) * tickCoefficient;
        offset += (offsetTarget - offset) * tickCoefficient;
        offset7 += (offset7Target - offset7) * tickCoefficient;
        depth += (depthTarget - depth) * tickCoefficient;
    }
    pm = wrapped(pm + ratio * delta);
    const float m = shape(pm) * depth;
    p = wrapped(p + delta);
    const float q = wrapped(p + 0.5f);
    const float a = (shape(p) + m) * level;
    const float b = (shape(q) + m) * level;
    const float ao = a + offset7, bo = b + offset;
    const float x = w2 * b / (ao * ao + quarter) - w1 / (bo * bo + distance);
    const float y = x - dc;
    dc += (x - dc) * dcCoefficient;
    return y;
}

} // namespace Fenn::Q7M
