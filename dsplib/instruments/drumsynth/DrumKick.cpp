/*
 * Renders a kick from three phases over one shared wave: the main one is frequency-modulated by
 * rumble noise and saturated, and the second and third harmonics are added unsaturated.
 * Settings::set prepares the values, start copies them and resets the hit, and next sweeps the
 * pitch and produces one sample. beginBlock wraps the phases, which next leaves growing. The 909
 * kick uses speedFor too.
 */
#include "dsplib/instruments/drumsynth/DrumKick.h"

#include <algorithm>
#include <cmath>

#include "dsplib/instruments/drumsynth/DrumMath.h"
#include "dsplib/instruments/shared/WaveformTable.h"

namespace Fenn::Q7M {

// Value 0 gives 8.16 before the conversion, whatever the exponent. Value 1 gives about 2.05 with
// exponent 1 and about -2.23 with exponent 2, so a higher exponent widens the control's reach.
float DrumKick::speedFor(float value, float exponent, float sampleRate) noexcept
{
    const float r = 1.0f - 0.42f * value;
    return DrumMath::glideCoefficient((0.7f * (exponent - 1.0f) + 1.0f) * (1.0f - r * r) * -9.21f + 8.16f, sampleRate);
}

// With d = 0 both curves reduce to y = x1, so the input passes unchanged apart from the clamp to
// +-1.
float DrumKick::saturate(float x, float d, bool alternative) noexcept
{
    const float x1 = 1.5f * x;
    const float d2 = d * d;
    float y = 0.0f;
    if (alternative)
    {
        // An odd-symmetric curve whose slope at zero is 1 - s. With d = 0.9, s is 5.4 and quiet
        // input comes out inverted: x = 0.1 gives about -0.36.
        const float s = 6.6667f * d2;
        y = ((x1 > 0.0f ? s : -s) * x1 + 1.0f - s) * x1;
    }
    else
    {
        // The squared term acts on the negative half alone, which makes this curve asymmetric.
        y = ((x1 > 0.0f ? 0.0f : 4.708f * d2) * x1 + d2 + 1.0f) * x1 - 1.177f * d2;
    }
    return std::clamp(y / 1.5f, -1.0f, 1.0f);
}

void DrumKick::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Level: level = t * t; break;
    case Hold: hold = 0.5f * t; break;
    case Decay: decay = DrumMath::decayFactor(5.5f - 5.5f * (0.8f * t + 0.1f), sampleRate); break;
    // Moves the common start of all three phases from 0.5 to 0.75, near the wave's peak.
    case Click: clickPhase = 0.5f + 0.25f * t; break;
    case Freq: baseFrequency = 30.0f + 50.0f * t; break;
    case StartFreq: startFrequency = 80.0f * std::pow(14000.0f / 80.0f, t); break;
    case PitchSpeed:
        speedValue = t;
        speed = speedFor(speedValue, exponent, sampleRate);
        break;
    // The speed depends on both fields, so each of them recomputes it and they can be set in
    // either order.
    case PitchSpeedTweak:
        exponent = t * t + 1.0f;
        speed = speedFor(speedValue, exponent, sampleRate);
        break;
    case Attack: attackLevel = t * t; break;
    case Punch: punchLevel = t * t; break;
    case Rumble: rumble = 1.8f * t; break;
    case Dist: drive = 0.9f * t; break;
    case DistType: alternativeCurve = t > 0.5f; break;
    case Harm: harmonic2 = t * t; break;
    case HarmTrack: harmonicsTrack = t > 0.5f; break;
    case HarmDecay: harmonicFactor = DrumMath::decayFactor(5.5f - 5.5f * (0.7f * t + 0.2f), sampleRate); break;
    case Harm05: harmonic3 = t * t; break;
    case RumbleFadeIn: rumbleFadeMs = 100.0f * t; break;
    case StartDec: startBlendMs = 50.0f * t; break;
    default: break;
    }
}

void DrumKick::start(const Settings& settings, const DrumBand* rumbleBand, float pitch, float sampleRate) noexcept
{
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    frequency = s.startFrequency;
    target = pitch * s.baseFrequency;
    phaseMain = phase2 = phase3 = s.clickPhase;
    // Without a band the reader is finished from the start and yields its faint +-1e-8, so the hit
    // plays practically without rumble. The step of 0 is replaced in next before the first read.
    rumbleReader.start(rumbleBand, rumbleBand ? rumbleBand->frames : 0, 0.0f, 0.0f, true);
    rumbleEnvelope = 1.0f;
    // A fade time of 0 starts at full rumble and avoids dividing by zero.
    if (s.rumbleFadeMs > 0.0f)
    {
        rumbleFade = 0.0f;
        rumbleFadeStep = 1.0f / (s.rumbleFadeMs * 0.001f * rate);
    }
    else
    {
        rumbleFade = 1.0f;
        rumbleFadeStep = 0.0f;
    }
    drive = s.drive;
    harmonic2 = s.harmonic2;
    harmonic3 = s.harmonic3;
    blend = 1.0f;
    const float blendSamples = s.startBlendMs * 0.001f * rate;
    // Under one sample the blend is over in the first call of next. 50 ms at 48000 Hz takes 2400
    // samples.
    blendStep = blendSamples < 1.0f ? 1.0f : 1.0f / blendSamples;
    punchLatched = false;
}

void DrumKick::beginBlock() noexcept
{
    phaseMain -= std::floor(phaseMain);
    phase2 -= std::floor(phase2);
    phase3 -= std::floor(phase3);
}

float DrumKick::next() noexcept
{
    const float f = frequency = DrumMath::sweepToward(frequency, target, s.speed, s.exponent);

    // The rumble follows the pitch: the 100 Hz band plays at half speed when f is 50 Hz.
    rumbleReader.setStep(f / 100.0f);
    const float noise = rumbleReader.nextLeft();
    // Both branches agree at 100 Hz; at 50 Hz the depth is 0.65 of s.rumble.
    float depth = f >= 100.0f ? s.rumble : (0.7f * f / 100.0f + 0.3f) * s.rumble;
    if (depth < 0.0f)
        depth = 0.0f;
    // Near the body pitch the rumble and the drive settle.
    if (f < 1.5f * target)
    {
        // Dividing by the rate keeps the fall equal in time at any sample rate: after a second in
        // this range the rumble is at about 2.3 % and the drive at about 45 %.
        rumbleEnvelope *= std::exp(-0.3f * 12.553506f / rate);
        drive *= std::exp(-0.3f * 2.691235f / rate);
    }
    // Strong rumble can make this negative (noise -1 at depth 1.8 gives -0.8 times the normal
    // step), so the main phase may run backwards.
    const float mainIncrement = (noise * depth * rumbleEnvelope * rumbleFade + 1.0f) * f / rate;
    rumbleFade = std::min(1.0f, rumbleFade + rumbleFadeStep);

    // Untracked harmonics stay at two and three times the body pitch from the first sample, while
    // the main wave is still sweeping.
    const float harmonicBase = s.harmonicsTrack ? f : target;
    const float main = WaveformTable::read(phaseMain);
    const float harmonics = WaveformTable::read(phase2) * harmonic2 + WaveformTable::read(phase3) * harmonic3;
    phaseMain += mainIncrement;
    phase2 += 2.0f * harmonicBase / rate;
    phase3 += 3.0f * harmonicBase / rate;
    harmonic2 *= s.harmonicFactor;
    harmonic3 *= s.harmonicFactor;

    const float saturated = saturate(main, drive, s.alternativeCurve);

    float shape = 1.0f;
    if (!punchLatched)
    {
        if (f > 375.0f)
        {
            const float c = std::min(1.0f, f / 375.0f - 1.0f);
            shape = c * s.attackLevel + (1.0f - c);
        }
        if (f < 60.0f)
            punchLatched = true;
        const float e = DrumMath::punchWeight(f);
        shape *= (1.0f - e) + s.punchLevel * e;
    }

    // Starts the hit at full gain whatever the attack and punch levels, then hands over to shape:
    // shape 0.2 at blend 0.5 gives 0.6.
    blend = std::max(0.0f, blend - blendStep);
    return (shape * (1.0f - blend) + blend) * s.level * (saturated + harmonics);
}

} // namespace Fenn::Q7M
