/*
 * Converts normalised drum parameters into coefficients and renders one tonal hit from them, a
 * stereo sample at a time. Settings::set() handles one parameter per call, and start() copies the
 * whole Settings, so later set() calls leave a sounding hit unchanged. After start(), each block
 * runs beginBlock(), then next() for each sample, then endBlock(). start() picks an entry of the
 * forms table, next() reads it to decide what to compute, and endBlock() may replace it with a
 * cheaper one. Phases count cycles and pitches are cycles per sample.
 */
#include "dsplib/instruments/drumsynth/DrumTonal.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/drumsynth/DrumMath.h"
#include "dsplib/instruments/shared/WaveformTable.h"

namespace Fenn::Q7M {

namespace {

constexpr float twoPi = 6.2831853f;

/** Partial ratios (fundamental first) of each spectrum: at morph 0 and at morph 1. */
constexpr float ratiosA[2][6] = {{1.0f, 1.5f, 2.0f, 2.44f, 2.9f, 3.35f},
                                 {1.0f, 1.62555f, 2.42291f, 3.2511f, 4.27753f, 6.72687f}};
constexpr float ratiosB[2][6] = {{1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f}, {1.0f, 1.5f, 2.5f, 3.0f, 4.0f, 6.0f}};

/** Right-channel detune of partials 1 to 5 per unit of width. */
constexpr float detune[5] = {0.02f, -0.02f, 0.02f, -0.03f, 0.01f};

/** What each render form computes. */
struct Form
{
    bool fm;
    std::int32_t partials; ///< 0 none, 1 mono, 2 stereo
    bool saturate;
};
// The order matters, because start() and endBlock() use these indices as literals. The step 0 to 6
// drops only the modulators, 1 to 2 only the saturator, and 3 to 5 only the modulators.
constexpr Form forms[7] = {
    {true, 2, true},  {true, 1, true},  {true, 1, false}, {true, 0, true},
    {false, 1, true}, {false, 0, true}, {false, 2, true},
};

// Cubing keeps the sign and shrinks small values most: 0.5 becomes 0.125 and -0.5 becomes -0.125.
// This runs during static initialisation, so WaveformTable::entry must already work then.
std::array<float, WaveformTable::size> buildPeaked()
{
    std::array<float, WaveformTable::size> table{};
    for (std::int32_t i = 0; i < WaveformTable::size; ++i)
    {
        const float v = WaveformTable::entry(i);
        table[static_cast<std::size_t>(i)] = v * v * v;
    }
    return table;
}

// Built when the library loads, so an audio thread never builds it.
const std::array<float, WaveformTable::size> peaked = buildPeaked();

// Below this a setting counts as off when the form is chosen. The harmonic level is t squared, so
// HarmLevel is off below t = 0.1.
bool small(float x) noexcept
{
    return x < 0.01f;
}

} // namespace

const float* DrumTonal::peakedTable() noexcept
{
    return peaked.data();
}

float DrumTonal::Settings::frequencyOf(float t, bool times10) noexcept
{
    return times10 ? 300.0f + 9700.0f * t : 30.0f + 970.0f * t;
}

void DrumTonal::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Level: level = 0.5f * t * t; break;
    // The normalised value is kept so that Freq and FreqX10 may arrive in either order. With Freq
    // at 0.5, switching the range moves 515 Hz to 5150 Hz.
    case Freq:
        frequencyValue = t;
        frequency = frequencyOf(t, times10);
        break;
    case FreqX10:
        times10 = t > 0.5f;
        frequency = frequencyOf(frequencyValue, times10);
        break;
    case Decay: decay = DrumMath::decayFactor(5.5f - 5.5f * (0.8f * t + 0.1f), sampleRate); break;
    case Attack:
        // The margin above 0.9 keeps a rounded 0.9 in this branch. Here t = 0.5 gives a 0.5 ms
        // attack; above it, t = 1 gives 0.9 ms plus a 50 ms fade-in. A fadeIn of zero tells
        // start() to skip the fade.
        if (t <= 0.90001f)
        {
            attack = 0.001f * t;
            fadeIn = 0.0f;
        }
        else
        {
            attack = 0.0009f;
            fadeIn = 0.5f * (t - 0.9f);
        }
        break;
    case Spike:
        // At t = 1 the spike starts at 32 and the normaliser is 1/16, so the hit opens at twice
        // the nominal level and settles to a sixteenth of it. At t = 0 both are 1.
        spikeStart = 31.0f * t * t + 1.0f;
        normaliser = 1.0f / (15.0f * t * t + 1.0f);
        break;
    case SpikeDecay: spikeCoefficient = DrumMath::glideCoefficient(-0.6f * t * 9.21f + 8.16f, sampleRate); break;
    case HarmLevel: harmonicLevel = t * t; break;
    case HarmDamp: partialFactor = DrumMath::decayFactor(5.5f - 3.3f * t, sampleRate); break;
    // A higher t makes the upper partials weaker: the factor from one partial to the next goes
    // from 1 at t = 0 down to 0.5 at t = 1.
    case HarmHigh: slope = 0.5f * (1.0f - t * t) + 0.5f; break;
    case HarmWidth: width = t; break;
    case Spectrum: spectrum = t >= 0.5f ? Conga : Kettle; break;
    case HarmonizeSpeed:
        morphCoefficient = t < 0.01f ? 0.0f : DrumMath::glideCoefficient(-9.21f * (1.0f - t) + 8.16f, sampleRate);
        break;
    case Pitch: pitchMultiple = 7.0f * t + 1.0f; break;
    case PitchDecay: pitchCoefficient = DrumMath::glideCoefficient(-0.65f * t * 9.21f + 8.16f, sampleRate); break;
    case FM: fm1Depth = 4.0f * t; break;
    case FMModFreq: fm1Ratio = 0.125f * std::pow(800.0f, t); break;
    case FMModShape: fm1Shape = t; break;
    case FMDecay: fm1Factor = DrumMath::decayFactor(5.5f - 5.5f * t, sampleRate); break;
    case FMModPitchTrack: fm1Track = t > 0.5f; break;
    case FM2: fm2Depth = 4.0f * t; break;
    case FM2ModFreq: fm2Ratio = 0.125f * std::pow(800.0f, t); break;
    case FM2ModShape: fm2Shape = t; break;
    case FM2Decay: fm2Factor = DrumMath::decayFactor(5.5f - 5.5f * t, sampleRate); break;
    case FM2ModPitchTrack: fm2Track = t > 0.5f; break;
    case FM2ToFM1: fm2ToFm1 = t > 0.5f; break;
    case Dist: drive = 2.0f * t; break;
    case DistDecay: driveFactor = DrumMath::decayFactor(5.5f - 5.5f * t, sampleRate); break;
    case Hold: hold = 0.5f * t; break;
    default: break;
    }
}

void DrumTonal::start(const Settings& settings, float pitch, float sampleRate) noexcept
{
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    // The pitch argument is a multiplier on the frequency in hertz: 441 Hz at 44100 gives 0.01
    // cycles per sample.
    base = pitch * s.frequency / rate;
    current = base * s.pitchMultiple;
    fundamentalPhase = 0.75f;
    float level = s.harmonicLevel;
    for (std::int32_t k = 0; k < numPartials; ++k)
    {
        leftPhase[k] = rightPhase[k] = 0.0f;
        // The slope is applied before the first store, so partial 1 is already reduced. A harmonic
        // level of 1 and a slope of 0.5 give 0.5, 0.25, 0.125 and so on.
        level *= s.slope;
        partialLevel[k] = level;
    }
    partialFactor = s.partialFactor;
    spike = s.spikeStart;
    morph = 0.0f;
    time = 0.0f;
    fm1Phase = fm2Phase = 0.0f;
    fm1Amount = 7e-6f * rate * s.fm1Depth * s.fm1Depth;
    fm2Amount = 7e-6f * rate * s.fm2Depth * s.fm2Depth;
    fm1Factor = s.fm1Factor;
    fm2Factor = s.fm2Factor;
    noiseState = 0.0f;
    // Coefficient of the one-pole filter that colours modulator 2's noise, from the untracked base
    // frequency. At 44100 the 22 kHz ceiling gives g of about 0.499 and a coefficient of about
    // 0.93.
    const float g = std::min(22000.0f, std::max(0.0f, pitch * s.frequency * s.fm2Ratio)) / rate;
    noiseCoefficient = g * (twoPi + 17.7f * (g * g - g));
    drive = s.drive;
    driveFactor = s.driveFactor;
    if (s.fadeIn > 0.0f)
    {
        fade = 0.0f;
        fadeStep = 1.0f / (s.fadeIn * rate);
    }
    else
    {
        fade = 1.0f;
        fadeStep = 0.0f;
    }
    outputLevel = s.level * s.normaliser;

    const bool anyFm = !small(s.fm1Depth) || !small(s.fm2Depth);
    const bool wide = !small(s.width);
    const bool partials = !small(s.harmonicLevel);
    if (wide && partials)
        form = anyFm ? 0 : 6;
    else if ((wide && !partials) || (!wide && partials && anyFm))
        form = small(s.drive) ? 2 : 1;
    else if (!wide && !partials)
        form = anyFm ? 3 : 5;
    else
        form = 4;
}

void DrumTonal::beginBlock() noexcept
{
    // Since next() only adds to the phases, they would lose fractional precision as they grew.
    // Using floor also handles phases driven backwards by modulation: -0.25 becomes 0.75.
    auto reduce = [](float& p) { p -= std::floor(p); };
    reduce(fundamentalPhase);
    reduce(fm1Phase);
    reduce(fm2Phase);
    for (std::int32_t k = 0; k < numPartials; ++k)
    {
        reduce(leftPhase[k]);
        reduce(rightPhase[k]);
    }
}

void DrumTonal::next(float& left, float& right) noexcept
{
    // A parabolic rise from 0 to the spike level, at 0.75 of it halfway through. Oscillators and
    // envelopes stand still meanwhile, so the pitch fall and spike decay begin after the attack. A
    // zero attack never enters here, which also avoids the division.
    if (time < s.attack)
    {
        const float p = 1.0f - time / s.attack;
        left = right = (1.0f - p * p) * spike;
    }
    else
    {
        const Form& shape = forms[form];
        float f = 1.0f;
        if (shape.fm)
        {
            noiseState += (randomBipolar() - noiseState) * noiseCoefficient;
            const float m2 = (1.0f - s.fm2Shape) * WaveformTable::read(fm2Phase) + s.fm2Shape * noiseState;
            fm2Phase += (s.fm2Track ? current : base) * s.fm2Ratio;
            const float m1 = (1.0f - s.fm1Shape) * WaveformTable::read(fm1Phase) +
                             s.fm1Shape * WaveformTable::readTable(peaked.data(), fm1Phase);
            // Modulator 2 acts either here, on modulator 1's increment, or in f below, never in
            // both places.
            fm1Phase += (s.fm2ToFm1 ? 1.0f + m2 * fm2Amount : 1.0f) * (s.fm1Track ? current : base) * s.fm1Ratio;
            f = 1.0f + m1 * fm1Amount + (s.fm2ToFm1 ? 0.0f : m2 * fm2Amount);
        }
        const float q = 6.6667f * drive * drive;
        auto y = [&](float x) {
            // With no drive the signal passes unchanged within -1 to 1. At drive 1, q is 6.67: an
            // input of 0.5 becomes about -0.33, 2/3 stays as it is, and 1 is clamped, so quiet
            // parts fold over in sign.
            return shape.saturate ? std::clamp((q * std::fabs(1.5f * x) + 1.0f - q) * x, -1.0f, 1.0f) : x;
        };
        left = right = y(WaveformTable::read(fundamentalPhase)) * spike;
        fundamentalPhase += current * f;
        if (shape.partials > 0)
        {
            const float* a = ratiosA[s.spectrum];
            const float* b = ratiosB[s.spectrum];
            float sumLeft = 0.0f;
            float sumRight = 0.0f;
            for (std::int32_t k = 0; k < numPartials; ++k)
            {
                // Index 0 of the ratio sets is the fundamental, which is rendered above, hence k +
                // 1.
                const float ratio = (1.0f - morph) * a[k + 1] + morph * b[k + 1];
                sumLeft += partialLevel[k] * spike * y(WaveformTable::read(leftPhase[k]));
                partialLevel[k] *= partialFactor;
                leftPhase[k] += ratio * current * f;
                if (shape.partials == 2)
                {
                    sumRight += partialLevel[k] * spike * y(WaveformTable::read(rightPhase[k]));
                    rightPhase[k] += ratio * current * (1.0f + detune[k] * s.width) * f;
                }
            }
            left += sumLeft;
            right += shape.partials == 2 ? sumRight : sumLeft;
        }
        morph += (1.0f - morph) * s.morphCoefficient;
        spike += (1.0f - spike) * s.spikeCoefficient;
        current += (base - current) * s.pitchCoefficient;
        fm1Amount *= fm1Factor;
        fm2Amount *= fm2Factor;
        drive *= driveFactor;
    }
    time += 1.0f / rate;
    fade = std::min(1.0f, fade + fadeStep);
    left *= fade * outputLevel;
    right *= fade * outputLevel;
}

void DrumTonal::endBlock() noexcept
{
    const bool fmQuiet = fm1Amount <= 1e-5f && fm2Amount <= 1e-5f;
    bool partialsQuiet = true;
    for (float level : partialLevel)
        partialsQuiet = partialsQuiet && level <= 1e-4f;
    if (forms[form].partials > 0 && partialsQuiet)
    {
        // Form 3 still runs the modulators; if they are quiet too, the test further down moves on
        // to form 5 in this same call.
        form = 3;
        partialFactor = 0.0f;
    }
    else
    {
        if (form == 0 && fmQuiet)
            form = 6;
        if (form == 1 && drive <= 1e-5f)
            form = 2;
    }
    if (form == 3 && fmQuiet)
        form = 5;
    // A zero factor makes the amount exactly zero at the next multiplication, instead of letting
    // it shrink into slow denormal numbers.
    if (fm1Amount < 1e-8f)
        fm1Factor = 0.0f;
    if (fm2Amount < 1e-8f)
        fm2Factor = 0.0f;
    if (drive < 1e-8f)
        driveFactor = 0.0f;
}

} // namespace Fenn::Q7M
