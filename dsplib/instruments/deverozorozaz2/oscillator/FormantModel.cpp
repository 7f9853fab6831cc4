/*
 * Each render call moves two phases, p1 over the note and p2 at twice its speed, and asks grain
 * for the value at that point. init has to run before setParameters, which divides by rate;
 * passing first there skips the glide to the targets. The value just computed waits in carry and
 * goes out on the next call, so a restart found now can still correct the samples on both sides of
 * it.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/FormantModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModelSineTable.h"

namespace Fenn::Q7M {

void FormantModel::init(float sampleRate, float initialPhase) noexcept
{
    rate = sampleRate;
    p1 = p2 = q = initialPhase;
    u = carry = 0.0f;
    firstStep = true;
    previous4 = previous5 = previous6 = 0.0f;
    dc = 0.0f;
    smoothing = Q7Effect::onePoleCoefficient(20.0f / rate);
    dcCoefficient = Q7Effect::onePoleCoefficient(10.0f / rate);
}

void FormantModel::setParameters(bool first, float a1, float a2, float a3, float a4, float a5, float a6, float) noexcept
{
    // The range is eight octaves: a1 = 0.5 gives a ratio of 16, hence a fixed formant of 1600 Hz,
    // stored in cycles per sample.
    ratioTarget = std::exp2(8.0f * a1);
    fixedTarget = 100.0f * ratioTarget / rate;
    sag = a2 > 0.0f ? 1.0f - Q7Effect::onePoleCoefficient((200.0f * a2 * a2 + 1.0f) / rate) : 1.0f;
    p3Target = a3;
    p4Target = a4;
    p5Target = a5;
    p6Target = a6;
    if (first)
    {
        ratio = ratioTarget;
        fixed = fixedTarget;
        p3 = p3Target;
        p4 = p4Target;
        p5 = p5Target;
        p6 = p6Target;
    }
}

float FormantModel::grain(float h, float w, float phase, float a4, float a5, float a6) noexcept
{
    // The window is 1 at w = 0 and 0 at w = 1, where the grain has settled at -floorLevel.
    float window = (ModelSineTable::turn(w * 0.5f + 0.25f) + 1.0f) * 0.5f;
    float offset = 0.0f;
    float floorLevel = 1.0f;
    if (a5 < 0.333f)
    {
        offset = 1.5f * a5 + 0.25f;
    }
    else
    {
        offset = 0.7495f - 0.75f * (a5 - 0.33f);
        // Below 0.666 the resting level -floorLevel is the sine's own start value, so an
        // unmodulated grain begins and ends at the same level.
        floorLevel = a5 < 0.666f ? -ModelSineTable::turn(offset) : 0.001f;
    }
    const float s = ModelSineTable::turn(offset + phase);
    float m = 0.0f;
    if (a4 >= 0.5f)
    {
        m = ModelSineTable::turn(a4 * 0.5f + h);
    }
    else
    {
        // The second half period's grain is weaker.
        if (h >= 0.5f)
            window *= 2.0f * a4;
        m = 1.0f + (ModelSineTable::turn(h + 0.25f) - 1.0f) * 2.0f * a4;
    }
    return ((s + floorLevel) * window - floorLevel) * ((1.0f - a6) + a6 * m);
}

float FormantModel::render(float frequency) noexcept
{
    ratio += (ratioTarget - ratio) * smoothing;
    fixed += (fixedTarget - fixed) * smoothing;
    p3 += (p3Target - p3) * smoothing;
    p4 += (p4Target - p4) * smoothing;
    p5 += (p5Target - p5) * smoothing;
    p6 += (p6Target - p6) * smoothing;

    const float delta = frequency / rate;
    const float v = (1.0f - p3) * fixed + p3 * delta * ratio;
    // The cap moves p2 by at most 0.25 per sample, so two restarts cannot fall into one sample.
    const float a = std::min(delta, 0.125f);
    const float b = std::clamp(v, 0.0f, 0.25f);
    lastNote = a;

    float current = carry;
    float next = 0.0f;
    p2 += 2.0f * a;
    p1 += a;
    u *= sag;
    if (firstStep)
    {
        u = b;
        firstStep = false;
    }
    if (p2 >= 1.0f)
    {
        // A half period ends inside this sample: restart the grain with a smoothed edge.
        u = b;
        p2 -= 1.0f;
        // t is the part of the sample after the edge. With a = 0.05, p2 = 1.05 leaves 0.05 and t =
        // 0.5, so current gets +0.125 and next gets -0.125 of the jump.
        const float t = a > 0.0f ? p2 / (2.0f * a) : 0.0f;
        const float k = 1.0f - t;
        const float old = grain(p1 >= 1.0f ? 1.0f : 0.5f, 1.0f, q + b * (1.0f - t), previous4 + (p4 - previous4) * k,
                                previous5 + (p5 - previous5) * k, previous6 + (p6 - previous6) * k);
        const float fresh = grain(p1 < 1.0f ? 0.5f : 0.0f, 0.0f, 0.0f, p4, p5, p6);
        current += 0.5f * t * t * (fresh - old);
        next = -0.5f * (1.0f - t) * (1.0f - t) * (fresh - old);
        q = t * u;
        // Deriving p1 from p2 at the note's wrap keeps rounding from pulling the two phases apart.
        if (p1 > 1.0f)
            p1 = p2 * 0.5f;
    }
    else
    {
        q += u;
        if (q >= 1.0f)
            q -= 1.0f;
    }
    if (p1 >= 1.0f)
        p1 -= 1.0f;
    carry = next + grain(p1, p2, q, p4, p5, p6);
    previous4 = p4;
    previous5 = p5;
    previous6 = p6;

    const float x = current;
    dc += (x - dc) * dcCoefficient;
    return (x - dc) * 0.5f;
}

} // namespace Fenn::Q7M
