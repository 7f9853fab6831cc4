/*
 * Each render makes one exciter sample, reads both delay lines, then writes B's DC-blocked output
 * into A and a limited mix of that output, the exciter and A's low-passed output into B. The write
 * index runs downwards, so stepping up from it reaches older samples, and the read positions step
 * down along with it. New line lengths wait for the first render after setParameters, which itself
 * needs the rate that init stores.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/FeedbackModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

float FeedbackModel::Line::readAt(std::int32_t i, float t) const noexcept
{
    const float x = data[static_cast<std::size_t>(i)];
    return x + (data[static_cast<std::size_t>(i) + 1] - x) * t;
}

void FeedbackModel::Line::put(float v) noexcept
{
    write = write == 0 ? lineLength - 1 : write - 1;
    data[static_cast<std::size_t>(write)] = v;
    // The guard entry mirrors entry 0 for the interpolating reads.
    if (write == 0)
        data[lineLength] = v;
}

void FeedbackModel::Line::retune(float length) noexcept
{
    oldRead = newRead;
    oldFraction = newFraction;
    // A read takes an entry and the next older one, so 3998 keeps both within the 4000 stored
    // samples.
    const float l = std::clamp(length, 2.0f, 3998.0f);
    const auto whole = static_cast<std::int32_t>(l);
    newRead = (write + whole) % lineLength;
    newFraction = l - static_cast<float>(whole);
}

void FeedbackModel::init(float sampleRate, float initialPhase) noexcept
{
    rate = sampleRate;
    triangle.reset(initialPhase);
    sawPhase = pulsePhase = initialPhase;
    sawCarry = pulseCarry = 0.0f;
    pulseAbove = initialPhase <= 0.5f;
    // Line A keeps what it holds; B, one period, starts empty.
    b.data.fill(0.0f);
    a.write = b.write = 0;
    a.oldRead = a.newRead = b.oldRead = b.newRead = 100;
    crossfade = 1.0f;
    lp = 0.0f;
    dc = 0.0f;
    first = true;
    fresh = true;
    retune = true;
    feedbackGlide = Q7Effect::onePoleCoefficient(2.0f / rate);
    dcCoefficient = Q7Effect::onePoleCoefficient(10.0f / rate);
}

void FeedbackModel::setParameters(bool firstCall, float p1, float p2, float p3, float p4, float p5, float p6,
                                  float) noexcept
{
    // Triangle to saw to pulse.
    wTriangle = p1 < 0.5f ? 1.0f - 2.0f * p1 : 0.0f;
    // The weights sum to 1 for p1 in 0..1: 0.25 gives half triangle and half saw, 0.75 half saw
    // and half pulse.
    wSaw = p1 < 0.5f ? 2.0f * p1 : 2.0f - 2.0f * p1;
    wPulse = p1 > 0.5f ? 2.0f * p1 - 1.0f : 0.0f;
    width = p2;
    tuning = p3;
    // At a rate of 48000 this runs from 480 samples at p3 0 to 24 at p3 1.
    fixedLength = rate / (100.0f * std::pow(20.0f, p3));
    feedbackTarget = p4;
    lowpass = Q7Effect::onePoleCoefficient((20000.0f * p5 * p5 * p5 + 100.0f) / rate);
    keyTrack = p6;
    retune = true;
    if (firstCall || first)
    {
        feedback = p4;
        a.write = 0;
        a.newRead = 100;
        a.newFraction = a.oldFraction = 0.0f;
        if (fresh)
        {
            a.oldRead = a.newRead;
            b.oldRead = b.newRead;
            fresh = false;
        }
        dc = 0.0f;
        first = false;
    }
}

float FeedbackModel::render(float frequency) noexcept
{
    const float delta = frequency / rate;
    feedback += (feedbackTarget - feedback) * feedbackGlide;
    if (retune)
    {
        const float safe = std::max(delta, 1e-6f);
        // Key tracking sets A between half a period and a full one: at delta 0.01, 50 samples for
        // tuning 0 and 100 for tuning 1. A frequency change alone does not move the lengths; the
        // retune flag must be set.
        lastLengthA =
            std::clamp((1.0f - keyTrack) * fixedLength + keyTrack * (0.5f + tuning * 0.5f) / safe, 2.0f, 3998.0f);
        lastLengthB = std::clamp(1.0f / safe, 2.0f, 3998.0f);
        a.retune(lastLengthA);
        b.retune(lastLengthB);
        crossfade = 0.0f;
        retune = false;
    }

    const float d = std::clamp(delta, 1e-6f, 0.25f);
    const float tri = triangle.step(d);

    // The saw comes out one sample late so that the sample before a jump can still be corrected.
    // The triangle and pulse lag equally, which keeps the three aligned.
    float current = sawCarry;
    float next = 0.0f;
    sawPhase += d;
    if (sawPhase >= 1.0f)
    {
        sawPhase -= 1.0f;
        const float t = sawPhase / d;
        // A jump 0.2 samples ago takes 0.02 from the held sample and adds 0.32 to the new one.
        current -= t * t * 0.5f;
        next = (1.0f - t) * (1.0f - t) * 0.5f;
    }
    sawCarry = sawPhase + next;
    const float saw = 2.0f * current - 1.0f;

    // d is at most 0.25, so the bounds can meet at 0.5 but not cross, as std::clamp requires.
    const float w = std::clamp(width, 2.0f * d, 1.0f - 2.0f * d);
    current = pulseCarry;
    next = 0.0f;
    pulsePhase += d;
    if ((pulsePhase >= w) != pulseAbove)
    {
        const float f = (pulsePhase - w) / d;
        if (f >= -1.0f && f <= 1.0f)
        {
            current += f * f * 0.5f;
            next = -(1.0f - f) * (1.0f - f) * 0.5f;
        }
        pulseAbove = pulsePhase >= w;
    }
    if (pulsePhase >= 1.0f)
    {
        pulsePhase -= 1.0f;
        pulseAbove = false;
        const float t = pulsePhase / d;
        current -= t * t * 0.5f;
        next += (1.0f - t) * (1.0f - t) * 0.5f;
    }
    pulseCarry = (pulsePhase < w ? 0.0f : 1.0f) + next;
    const float pulse = 2.0f * current - 1.0f;
    const float exciter = 0.5f * (wTriangle * tri + wSaw * saw + wPulse * pulse);

    if (crossfade < 1.0f)
        crossfade += 1.0f / 32.0f;
    const float x = std::min(crossfade, 1.0f);

    auto readLine = [x](Line& line) {
        const float v =
            line.readAt(line.oldRead, line.oldFraction) * (1.0f - x) + line.readAt(line.newRead, line.newFraction) * x;
        line.oldRead = line.oldRead == 0 ? lineLength - 1 : line.oldRead - 1;
        line.newRead = line.newRead == 0 ? lineLength - 1 : line.newRead - 1;
        return v;
    };
    const float vB = readLine(b);
    dc += (vB - dc) * dcCoefficient;
    const float blocked = vB - dc;
    const float vA = readLine(a);
    lp += (vA - lp) * lowpass;

    a.put(blocked);
    // Feedback 0 recirculates half of B's output and none of A's; feedback 1 passes both in full.
    const float y = (0.5f * feedback + 0.5f) * blocked + exciter + feedback * lp;
    // Limits y to -0.5..0.5: 0.3 passes as (0.8 - 0.2) / 2, while 2 gives (2.5 - 1.5) / 2 = 0.5.
    b.put((std::fabs(y + 0.5f) - std::fabs(y - 0.5f)) * 0.5f);
    return blocked;
}

} // namespace Fenn::Q7M
