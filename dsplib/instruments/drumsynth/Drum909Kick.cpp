/*
 * Renders a kick drum one sample per call, from parameters given as 0 to 1 values. Settings::set
 * converts one parameter at a time into a value the render loop can use directly. A hit works on
 * its own copy taken by start, so later edits to the caller's Settings wait for the next hit. From
 * there next advances attack, pitch sweep, body, noise and output saturator together, while
 * glideTo may move the target pitch and beginBlock keeps the body phase small.
 */
#include "dsplib/instruments/drumsynth/Drum909Kick.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/drumsynth/DrumKick.h"
#include "dsplib/instruments/shared/WaveformTable.h"

namespace Fenn::Q7M {

// Decay factors and the sweep speed are computed for the sampleRate given here, so these fields
// have to be set again when the rate changes.
void Drum909Kick::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Level: level = t * t; break;
    case BodyLevel: bodyLevel = t * t; break;
    case Hold:
        hold = 0.5f * t;
        holdLatch = t > 0.99f;
        break;
    case Decay: decay = DrumMath::decayFactor(5.5f - 5.5f * (0.8f * t + 0.1f), sampleRate); break;
    case Freq: baseFrequency = 30.0f + 50.0f * t; break;
    case PostSatSoft: postKnee = t; break;
    // Exponential, so equal steps of t are equal musical intervals: t = 0.5 gives about 1058 Hz,
    // the geometric middle of the range.
    case StartFreq: startFrequency = 80.0f * std::pow(14000.0f / 80.0f, t); break;
    case PitchSpeed:
        speedValue = t;
        speed = DrumKick::speedFor(speedValue, exponent, sampleRate);
        break;
    case PitchSpeedTweak:
        exponent = t * t + 1.0f;
        speed = DrumKick::speedFor(speedValue, exponent, sampleRate);
        break;
    case HiLev: highLevel = t * t; break;
    case MidLev: midLevel = t * t; break;
    // The two curves meet at 3.5 when t = 0.5, so the drive has no jump there; the upper one then
    // climbs steeply to 103.5.
    case Sat: drive = t < 0.5f ? 10.0f * t * t + 1.0f : 100.0f * (2.0f * t - 1.0f) * (2.0f * t - 1.0f) + 3.5f; break;
    case SatShape: knee = t; break;
    case NoiseLev: noiseLevel = 4.0f * t * t; break;
    case NoiseLP: noiseCutoff = t; break;
    case NoiseReso: noiseResonance = t; break;
    case PostSat:
        postDrive = 100.0f * t * t + 1.0f;
        levelCompensation = 1.0f - 0.4f * (1.0f - (1.0f - t) * (1.0f - t));
        break;
    case NoiseDec: noiseFactor = DrumMath::decayFactor(10.0f - 4.0f * t, sampleRate); break;
    case NoiseAtt: noiseAttack = 5000.0f * t * 1e-6f; break;
    case PulseLev: pulseLevel = 8.0f * t * t; break;
    case PulseDec: pulseFactor = DrumMath::decayFactor(12.0f - 9.6f * t, sampleRate); break;
    case AttackFromStartFreq: attackFromStart = t * t; break;
    case StartPhase: startPhase = t; break;
    // The lower half of the knob covers 0 to 1 and the upper half 1 to 4. Above 1 the mix in next
    // overshoots the saturated triangle instead of stopping at it.
    case Alpha: alpha = t <= 0.5f ? 2.0f * t : 6.0f * (t - 0.5f) + 1.0f; break;
    case AlphaDec: alphaFactor = t > 0.99f ? 1.0f : DrumMath::decayFactor(7.0f - 7.0f * t, sampleRate); break;
    case NineMode:
        // The four modes sit at thirds of the range: 0 sets no flag, 0.333 sets mode808, 0.667
        // sets nine and mode909, and 1 sets nine alone.
        nine = t > 0.5f;
        mode808 = t > 0.2f && t < 0.4f;
        mode909 = t > 0.6f && t < 0.8f;
        break;
    case PostSatUnbalanced: unbalance = 1.0f - t; break;
    default: break;
    }
}

void Drum909Kick::start(const Settings& settings, const DrumBand* noiseBand, std::int32_t noiseFrames, float pitch,
                        float sampleRate) noexcept
{
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    invRate = 1.0f / rate;
    target = smoothedTarget = pitch * s.baseFrequency;
    glideCoefficient = 1.0f;
    frequency = s.startFrequency;
    // Blends two lengths in seconds. With an 80 Hz start pitch and attackFromStart at 1 it is 0.25
    // / 80 = 3.125 ms; at 0 it is noiseAttack.
    attackLength = (0.25f / s.startFrequency) * s.attackFromStart + (1.0f - s.attackFromStart) * s.noiseAttack;
    time = 0.0f;
    noiseEnvelope = 1.0f;
    alpha = s.alpha;
    clickEnvelope = 1.0f;
    // The triangle starts a quarter cycle ahead of the body in both cases: 0.75 against 0.5 for
    // nine, and 0 against 0.75 (modulo one cycle) for the old modes.
    const float k = s.nine ? 0.25f : 0.125f;
    triangle.init(rate, k * s.startPhase + (s.nine ? 0.75f : 0.0f));
    bodyPhase = k * s.startPhase + (s.nine ? 0.5f : 0.75f);
    bodyWentNegative = false;
    punchLatched = false;
    if (s.nine)
    {
        pulse = s.pulseLevel;
        attackLevel = 0.0f;
        norm = 1.0f;
    }
    else
    {
        pulse = 0.0f;
        // Looks one sweep step ahead without storing it, because next holds the start pitch during
        // the attack. The attack's level thus matches the punch weight the body will have when it
        // takes over.
        const float f1 = DrumMath::sweepToward(frequency, target, s.speed, s.exponent);
        const float e = DrumMath::punchWeight(f1);
        if (f1 < 60.0f)
            punchLatched = true;
        attackLevel = e * s.midLevel + (1.0f - e);
        // The body starts near its peak (0.75 to 0.875 cycles), where the wave is at least 0.7.
        norm = 1.0f / WaveformTable::read(bodyPhase);
    }
    saturator = {s.drive, s.drive, std::max(0.0f, s.knee)};
    // The second drive slides from the full postDrive down to 1 as unbalance falls: postDrive 26
    // with unbalance 0.5 gives 13.5.
    outputSaturator = {s.postDrive, (s.postDrive - 1.0f) * s.unbalance + 1.0f, std::max(0.0f, s.postKnee)};
    noise.start(noiseBand, noiseFrames, 0.0f, 44100.0f * invRate, true);
    DrumLadderFilter::Settings filter;
    filter.cutoff = s.noiseCutoff;
    filter.resonance = s.noiseResonance;
    filter.tap = DrumLadderFilter::LowPass2;
    filter.mono = true;
    noiseFilter.setup(filter, rate);
}

// Changes just the goal; next moves smoothedTarget towards it by this fraction per sample, so a
// coefficient of 1 arrives on the next sample.
void Drum909Kick::glideTo(float pitch, float coefficient) noexcept
{
    target = pitch * s.baseFrequency;
    glideCoefficient = coefficient;
}

// next adds to bodyPhase without wrapping it, so this has to run regularly or the growing value
// loses fractional precision.
void Drum909Kick::beginBlock() noexcept
{
    bodyPhase -= std::floor(bodyPhase);
}

float Drum909Kick::next() noexcept
{
    time += invRate;
    // time has already advanced by one sample, so a zero attackLength makes this false and the
    // division by it below is never reached.
    const bool inAttack = time < attackLength;
    float q = 1.0f;
    float attack = 0.0f;
    if (!inAttack)
    {
        noiseEnvelope *= s.noiseFactor;
        if (noiseEnvelope < 1e-10f)
            noiseEnvelope = 0.0f;
        pulse *= s.pulseFactor;
    }
    else
    {
        const float p = time / attackLength;
        const float rest = 1.0f - p;
        noiseEnvelope = p * p;
        q = p * p * p;
        float shape = 0.0f;
        // Halfway through the attack the 808 shape has reached 0.9375 and the "80old" shape
        // 0.8125.
        if (s.mode808)
            shape = 1.0f - rest * rest * rest * rest;
        else if (s.mode909)
            shape = 1.0f - p;
        else
            shape = ((1.0f - rest * rest) + (1.0f - rest * rest * rest)) * 0.5f;
        attack = shape * attackLevel;
    }

    smoothedTarget += (target - smoothedTarget) * glideCoefficient;
    frequency = inAttack ? s.startFrequency : DrumMath::sweepToward(frequency, smoothedTarget, s.speed, s.exponent);
    const float f = frequency;

    float out = 0.0f;
    if (!s.nine && inAttack)
    {
        // The old modes play only the attack's shape until the attack is over.
        out = attack * s.bodyLevel;
    }
    else
    {
        float body = 0.0f;
        const float w = WaveformTable::read(bodyPhase);
        bodyPhase += f * invRate;
        const float saturated = saturator.process(triangle.triangleStep(f));
        if (s.nine)
        {
            body = w + alpha * (saturated - w);
        }
        else
        {
            // Latched for the rest of the hit. The correction below fades out as w nears zero, so
            // dropping it at the crossing leaves no step.
            if (w < 0.0f)
                bodyWentNegative = true;
            float h = 1.0f;
            float i = w;
            if (!bodyWentNegative)
            {
                // On the first body sample norm * w is 1, so h is 0 and i is 1: the body begins at
                // full height, where the attack's ramp ended, with no triangle in it. As w falls,
                // h tends to 1 and i to w, the plain mix.
                h = 1.0f - norm * w;
                i = (norm * norm * w + h) * w;
            }
            body = h * alpha * (saturated - w) + i;
        }
        alpha *= s.alphaFactor;

        float scale = 1.0f;
        if (!punchLatched)
        {
            if (s.nine && f > 375.0f)
            {
                const float c = std::min(1.0f, f / 375.0f - 1.0f);
                scale = c * s.highLevel + (1.0f - c);
            }
            // Below 60 Hz the level shaping ends for good, so a later glide upwards doesn't bring
            // it back. The current sample is still shaped.
            if (f < 60.0f)
                punchLatched = true;
            const float e = DrumMath::punchWeight(f);
            scale *= (1.0f - e) + s.midLevel * e;
        }

        const float x = noiseFilter.processMono(4.0f * s.noiseLevel * noise.nextLeft() + pulse);
        out = body * scale * q * s.bodyLevel + noiseEnvelope * x;
    }

    out = outputSaturator.process(out);
    // The click gain comes after the saturator, so it isn't limited by it: highLevel 1 doubles the
    // first sample. Its envelope also decays during the attack, unlike pulse.
    const float result = (s.highLevel * clickEnvelope + 1.0f) * s.level * s.levelCompensation * out;
    clickEnvelope *= s.pulseFactor;
    return result;
}

} // namespace Fenn::Q7M
