/*
 * Renders FM one sample at a time: render glides the parameters towards the targets left by
 * setParameters, advances three wrapping 32-bit phases and reads the sine table. init must run
 * first, because the smoothing coefficients depend on the sample rate. The first setParameters of
 * a note needs first set, so that nothing glides in from earlier values. The carrier reaches the
 * modulators through y one sample late, which lets the feedback loop be computed in order.
 */
#include "dsplib/instruments/deverozorozaz2/oscillator/ThreeOpFmModel.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModelSineTable.h"

namespace Fenn::Q7M {

namespace {

// Semitones by P x 128: plateaus on 1/2, 1/sqrt 2, pi/4, 1, sqrt 2, pi/2, 7/4, 2, 9/4,
// 11/4, 3, pi, 7/2, 4, 3 pi/2, 5, 4 sqrt 2 and 8; the last entry guards the read at P = 1.
constexpr float ratioCurve[] = {
    -12,     -12,     -12,     -11.84f, -11.84f, -11.84f, -11.11f, -10.38f, -9.65f,  -8.92f,  -8.19f,  -7.46f,  -6.73f,
    -6,      -6,      -6,      -5.546f, -5.091f, -4.637f, -4.182f, -4.182f, -4.182f, -3.659f, -3.137f, -2.614f, -2.091f,
    -1.568f, -1.046f, -0.523f, 0,       0,       0,       0.16f,   0.16f,   0.16f,   0.89f,   1.62f,   2.35f,   3.08f,
    3.81f,   4.54f,   5.27f,   6,       6,       6,       6.454f,  6.909f,  7.363f,  7.818f,  7.818f,  7.818f,  8.286f,
    8.753f,  9.221f,  9.688f,  9.688f,  9.688f,  10.266f, 10.844f, 11.422f, 12,      12,      12,      12.16f,  12.16f,
    12.16f,  12.63f,  13.1f,   13.569f, 14.039f, 14.039f, 14.039f, 14.908f, 15.776f, 16.645f, 17.513f, 17.513f, 17.513f,
    18,      18,      18,      18.51f,  19.02f,  19.02f,  19.02f,  19.818f, 19.818f, 19.818f, 20.664f, 21.51f,  21.51f,
    21.51f,  22.132f, 22.755f, 23.377f, 24,      24,      24,      24.51f,  25.02f,  25.02f,  25.02f,  25.474f, 25.929f,
    26.383f, 26.838f, 26.838f, 26.838f, 27.35f,  27.863f, 27.863f, 27.863f, 28.397f, 28.932f, 29.466f, 30,      30,
    30,      30.75f,  31.5f,   32.25f,  33,      33.75f,  34.5f,   35.25f,  36,      36,      36,      36,      0};
static_assert(std::size(ratioCurve) == 130, "129 points and a guard");

/** A phase offset in turns (|offset| < 4) as a 32-bit phase: biased so negative offsets wrap. */
std::uint32_t turns(float offset) noexcept
{
    // An offset of -0.25 becomes 3.75; scaled by 2^29 and then by 8 it is 3.75 x 2^32, and the
    // 32-bit cast drops the three whole turns, leaving 0.75 turn.
    const double biased = std::clamp(static_cast<double>(offset) + 4.0, 0.0, 7.999999) * 536870912.0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(biased) * 8u);
}

std::uint32_t increment(float cycles) noexcept
{
    // The detour through 64 bits lets a whole cycle wrap to 0. A negative value has no defined
    // conversion, so callers clamp at 0 first.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<double>(cycles) * 4294967296.0));
}

} // namespace

float ThreeOpFmModel::ratioSemitones(float p) noexcept
{
    const float x = std::clamp(p, 0.0f, 1.0f) * 128.0f;
    // At p = 1, i is 128 and t is 0, so the guard is read but adds nothing. p = 0.5 lands on entry
    // 64: 12.16 semitones, a ratio of about 2.02.
    const auto i = static_cast<std::int32_t>(x);
    const float t = x - static_cast<float>(i);
    return ratioCurve[i] + (ratioCurve[i + 1] - ratioCurve[i]) * t;
}

void ThreeOpFmModel::init(float sampleRate, float initialPhase) noexcept
{
    rate = sampleRate;
    carrier = 0;
    // The initial phase moves only the modulators; the carrier starts at 0.
    phaseA = phaseB = increment(std::clamp(initialPhase, 0.0f, 0.9999999f));
    y = 0.0f;
    smoothing = Q7Effect::onePoleCoefficient(10.0f / rate);
    feedbackLowpass = Q7Effect::onePoleCoefficient(500.0f / rate);
}

void ThreeOpFmModel::setParameters(bool first, float p1, float p2, float p3, float p4, float p5, float p6,
                                   float pitch) noexcept
{
    if (first)
    {
        // 2.5 % less depth per semitone above 500 Hz, squared; kept for the whole note.
        if (pitch <= 500.0f)
        {
            highNote = 1.0f;
        }
        else
        {
            // One octave up, at 1000 Hz, g is 0.7 and the depth factor 0.49.
            const float g = std::clamp(1.0f - 0.025f * 12.0f * std::log2(pitch / 500.0f), 0.0f, 1.0f);
            highNote = g * g;
        }
    }
    fixedA = 20.0f * std::pow(800.0f, p1);
    ratioATarget = std::exp2(ratioSemitones(p1) / 12.0f);
    levelATarget = 2.0f * p2 * p2 * highNote;
    // Modulator B sits two octaves above A for the same knob position. The fixed frequencies and
    // keyTrack have no smoothed copy, so changes to them act at once.
    fixedB = 4.0f * 20.0f * std::pow(800.0f, p3);
    ratioBTarget = 4.0f * std::exp2(ratioSemitones(p3) / 12.0f);
    levelBTarget = 2.0f * p4 * p4 * highNote;
    feedbackTarget = p5;
    keyTrack = p6;
    if (first)
    {
        ratioA = ratioATarget;
        ratioB = ratioBTarget;
        levelA = levelATarget;
        levelB = levelBTarget;
        feedback = feedbackTarget;
    }
}

float ThreeOpFmModel::render(float frequency) noexcept
{
    ratioA += (ratioATarget - ratioA) * smoothing;
    ratioB += (ratioBTarget - ratioB) * smoothing;
    levelA += (levelATarget - levelA) * smoothing;
    levelB += (levelBTarget - levelB) * smoothing;
    feedback += (feedbackTarget - feedback) * smoothing;

    // With ratioA 2, keyTrack 0.5, a 440 Hz note and fixedA 800, this is 440 + 400 = 840 Hz. The
    // clamp holds each modulator at or below half the sample rate.
    const float fa = std::clamp((ratioA * keyTrack * frequency + fixedA * (1.0f - keyTrack)) / rate, 0.0f, 0.5f);
    const float fb = std::clamp((ratioB * keyTrack * frequency + fixedB * (1.0f - keyTrack)) / rate, 0.0f, 0.5f);
    lastIncrementA = fa;
    lastIncrementB = fb;
    phaseA += increment(fa);
    phaseB += increment(fb);
    carrier += increment(std::clamp(frequency / rate, 0.0f, 0.5f));

    // y still holds the previous sample's low-passed carrier. Full feedback shifts both modulators
    // by at most about a quarter turn.
    const float o = (feedback > 0.0f ? 0.25f * feedback * feedback : 0.0f) * y;
    const float a = ModelSineTable::phase(phaseA + turns(o));
    const float b = ModelSineTable::phase(phaseB + turns(o));
    const float c = ModelSineTable::phase(carrier + turns(levelA * a + levelB * b));
    y += (c - y) * feedbackLowpass;
    return c * 0.7f;
}

} // namespace Fenn::Q7M
