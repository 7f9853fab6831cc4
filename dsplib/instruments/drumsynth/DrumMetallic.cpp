/*
 * Generates a struck metallic tone from three decaying oscillators, clipped, filtered and faded in
 * sample by sample. Settings::set turns normalised parameters into working values, start copies
 * them and resets the state of a hit, and next then produces one sample per call. The first
 * oscillator runs on its own clock comparison so that it can enter later than the other two.
 * beginBlock must run now and then to keep the growing phases small.
 */
#include "dsplib/instruments/drumsynth/DrumMetallic.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/shared/WaveformTable.h"

namespace Fenn::Q7M {

// Decay factors, envelope step and fade step are per-sample values, so these fields must be set
// again when the sample rate changes. The rate must be above zero here; only start has a fallback.
void DrumMetallic::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Freq1: frequency1 = 100.0f + 3900.0f * t; break;
    case Freq2: ratio2 = 1.0f + 19.0f * t; break;
    case Freq3: ratio3 = 1.0f + 19.0f * t; break;
    case Att: attack = 0.001f * t; break;
    case Lev1:
    case Lev2:
    case Lev3: level[field - Lev1] = t * t; break;
    case Dec1:
    case Dec2:
    // A larger t rings longer: the time constant runs from about 0.9 ms at 0 to 1 s at 1.
    case Dec3: factor[field - Dec1] = std::exp(-std::exp(7.0f - 7.0f * t) / sampleRate); break;
    case Clip: drive = 10000.0f * t * t * t + 1.0f; break;
    case LP: lowPass = t; break;
    // The added 0.1 ms keeps the divisor above zero at t = 0; t = 0.5 gives a length of about 1.25
    // s.
    case LinDec: envelopeStep = -1.0f / ((10.0f * t * t * t + 0.0001f) * sampleRate); break;
    case HP: highPass = t; break;
    case Noise: noiseDepth = t; break;
    // A step of 1 reaches full level on the very first sample, because next adds the step before
    // using the fade.
    case FadeIn: fadeStep = t < 0.001f ? 1.0f : 1.0f / ((0.05f * t * t + 0.0001f) * sampleRate); break;
    case Flam: flam = 0.05f * t; break;
    case Freq05: multiplier = t > 0.5f ? 0.5f : 1.0f; break;
    default: break;
    }
}

void DrumMetallic::start(const Settings& settings, const DrumBand* rumbleBand, float pitch, float sampleRate) noexcept
{
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    invRate = 1.0f / rate;
    const float base = s.frequency1 * pitch * s.multiplier * invRate;
    increment[0] = base;
    increment[1] = base * s.ratio2;
    increment[2] = base * s.ratio3;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        phase[i] = 0.75f;
        envelope[i] = 1.0f;
    }
    time1 = time2 = 0.0f;
    rumble.start(rumbleBand, rumbleBand ? rumbleBand->frames : 0, 0.0f, s.frequency1 / 100.0f, true);
    previous = 0.0f;
    fade = 0.0f;
    stepping = false;
    // Both filters keep the default depth of 0, so their cutoff ignores the envelope and the
    // coefficients from setup hold for the whole hit.
    DrumLadderFilter::Settings low;
    low.tap = DrumLadderFilter::LowPass4;
    low.cutoff = s.lowPass;
    low.mono = true;
    // Ticked twice per sample: the clip's harmonics are filtered at twice the rate.
    lowPass.setup(low, 2.0f * rate);
    DrumLadderFilter::Settings high;
    high.tap = DrumLadderFilter::HighPass;
    high.cutoff = s.highPass;
    high.mono = true;
    highPass.setup(high, rate);
}

void DrumMetallic::beginBlock() noexcept
{
    // Only the fraction matters to the wave, and a float phase that kept growing would lose
    // precision.
    for (float& p : phase)
        p -= std::floor(p);
}

float DrumMetallic::next() noexcept
{
    const float noise = rumble.nextLeft();
    const float shake = noise * s.noiseDepth + 1.0f;
    float sum = 0.0f;

    bool firstRunning = false;
    if (time1 >= s.flam)
    {
        const float t = time1 - s.flam;
        // With an attack of 0 this is false from the start, so the division below is never
        // reached. The ramp is a parabola: halfway through the attack, p = 0.5 gives 0.75 of the
        // level.
        if (t < s.attack)
        {
            const float p = 1.0f - t / s.attack;
            sum += (1.0f - p * p) * s.level[0];
        }
        else
        {
            sum += WaveformTable::read(phase[0]) * s.level[0] * envelope[0];
            phase[0] += shake * increment[0];
            envelope[0] *= s.factor[0];
            if (envelope[0] < 1e-6f)
                envelope[0] = 0.0f;
            firstRunning = true;
        }
    }

    bool pairRunning = false;
    if (time2 < s.attack)
    {
        const float p = 1.0f - time2 / s.attack;
        sum += (1.0f - p * p) * (s.level[1] + s.level[2]);
    }
    else
    {
        sum += WaveformTable::read(phase[1]) * s.level[1] * envelope[1] +
               WaveformTable::read(phase[2]) * s.level[2] * envelope[2];
        for (std::int32_t i = 1; i < 3; ++i)
        {
            phase[i] += shake * increment[i];
            envelope[i] *= s.factor[i];
            if (envelope[i] < 1e-6f)
                envelope[i] = 0.0f;
        }
        pairRunning = true;
    }
    // With a flam, the voice's envelope waits until the delayed first oscillator has also finished
    // its attack.
    stepping = firstRunning && pairRunning;

    const float y = sum * 0.25f * s.drive;
    // Feeds the midpoint between the last and the current sample first, then the current one, and
    // keeps only the second result. Interpolating the unclipped values and clipping afterwards is
    // what makes the clip itself run at twice the rate.
    lowPass.processMono(std::clamp(0.5f * (previous + y), -1.0f, 1.0f));
    const float filtered = highPass.processMono(lowPass.processMono(std::clamp(y, -1.0f, 1.0f)));
    previous = y;

    time1 += invRate;
    time2 += invRate;
    fade = std::min(1.0f, fade + s.fadeStep);
    return fade * 3.0f * filtered;
}

} // namespace Fenn::Q7M
