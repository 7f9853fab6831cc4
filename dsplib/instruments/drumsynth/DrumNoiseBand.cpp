/*
 * Turns normalised parameter values into the settings of a noise burst and renders that burst one
 * stereo sample at a time. Settings::set fills plain numbers, start copies them and resets the
 * state of the hit, and next runs the chain: band reader, filters, grain envelope with the gain
 * limit, then fade, level and spike. start has to come before next, because it supplies the band
 * pointer, the reader, the filter setup and the random seed. Within next, readSource works from
 * the current band position, and startGrain restarts the grain level once the accumulator has
 * passed 1.
 */
#include "dsplib/instruments/drumsynth/DrumNoiseBand.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/drumsynth/DrumMath.h"

namespace Fenn::Q7M {

namespace {

// Index of the widest band, which doubles as the upper clamp of the crossfade and as the band the
// reader takes its position from.
constexpr std::int32_t widestBand = DrumNoiseContent::bandsPerSet - 1;

} // namespace

// Maps one knob value t to the numbers the audio code uses. The per-sample coefficients are worked
// out for sampleRate, so they hold only for a hit started at that same rate. A field without a
// case leaves the settings unchanged.
void DrumNoiseBand::Settings::set(std::int32_t field, float t, float sampleRate) noexcept
{
    switch (field)
    {
    case Level: level = 0.5f * t * t; break;
    case Width: width = t; break;
    case Hold: hold = 0.5f * t; break;
    // A factor per sample: t = 0 decays at e^5.5, about 245 per second, and t = 1 at 1 per second.
    case Decay: decay = std::exp(-std::exp(5.5f - 5.5f * t) / sampleRate); break;
    case MidFreq: centre = 0.6f * t + 0.3f; break;
    case BandWidth:
        spread = 0.65f * t + 0.15f;
        clapFirst = 0.6f * t + 0.3f;
        bandPassMix = t;
        break;
    case FilterReso: resonance = 0.9f * t; break;
    case FilterDecay: envelopeSpeed = 0.8f * t; break;
    case FilterEnvDepth: envelopeDepth = 3.5f * t; break;
    case GrainSmooth:
        grainSmoothing = DrumMath::glideCoefficient((t < 0.05f ? 9.1f : 8.6f) - 5.526f * t, sampleRate);
        break;
    case GrainDecay: grainDecayValue = t; break;
    // Exponential, so equal knob steps are equal ratios: t = 0 gives 2 Hz, 0.5 about 45 Hz and 1
    // gives 1000 Hz.
    case GrainSpeed: grainSpeed = 2.0f * std::pow(500.0f, t); break;
    case GrainSpeedVari: grainVariation = t; break;
    case GrainSpeedEnvDepth:
        // One knob feeds two modes: the depth is used by the envelope modes, the count by "Count".
        // For the count, t = 0.5 gives 4 + 1 = 5 grains.
        rateEnvelopeDepth = 100.0f * t * t;
        grainCount = std::clamp(static_cast<std::int32_t>(9.0f * std::clamp(t, 0.0f, 1.0f)) + 1, 1, 10);
        break;
    case GrainSpeedDecay:
        rateEnvelopeCoefficient = DrumMath::glideCoefficient((0.7f * t + 0.15f) * -9.21f + 8.16f, sampleRate);
        grainGrowth = 0.3f * t;
        break;
    case Density: densityBase = t; break;
    case DensityEnvDepth: densityEnvelope = 0.5f * t; break;
    case DensityDecay: bandEnvelopeFactor = DrumMath::decayFactor(8.0f - 8.0f * (0.65f * t + 0.35f), sampleRate); break;
    // Two straight lines that meet at 1 in the middle: t = 0 gives 0.25 and t = 1 gives 4.
    case Tune: rateFactor = t <= 0.5f ? 1.0f - 1.5f * (0.5f - t) : 1.0f + 6.0f * (t - 0.5f); break;
    case AntiBoost: startGain = 600.0f - 599.0f * t; break;
    case Spike:
        spikeValue = t;
        // The upper half is a fade-in without a spike, the lower half a spike without a fade-in.
        // The two fade-in slopes meet at v = 0.8 with 32 ms, and v = 1 gives 132 ms. At t = 0 the
        // spike starts at 32 with a normaliser of 1/16, so the gain runs from 2 down to 1/16.
        if (t >= 0.5f)
        {
            const float v = 2.0f * t - 1.0f;
            spikeStart = 1.0f;
            normaliser = 1.0f;
            fadeInMs = v <= 0.8f ? 40.0f * v : (v - 0.8f) * 500.0f + 32.0f;
        }
        else
        {
            const float w = 1.0f - 2.0f * t;
            spikeStart = 31.0f * w * w * w + 1.0f;
            normaliser = 1.0f / (15.0f * w * w * w + 1.0f);
            fadeInMs = 0.0f;
        }
        set(SpikeLen, spikeLengthValue, sampleRate);
        break;
    case SpikeLen:
        spikeLengthValue = t;
        spikeCoefficient =
            spikeValue >= 0.5f ? 1.0f : DrumMath::glideCoefficient((0.4f * t + 0.15f) * -9.21f + 8.16f, sampleRate);
        break;
    case Spektrum:
    {
        // The menu names six entries but three band sets exist: "4" to "6" play the first.
        const std::int32_t index = DrumMath::menuIndex(t, 6);
        bandSet = index < DrumNoiseContent::numBandSets ? index : 0;
        break;
    }
    case Start: startMs = 200.0f * t; break;
    case Bandpass: arrangement = DrumMath::menuIndex(t, 6); break;
    case TweakVol: trim = 4.0f * t * t; break;
    case GrainMode: grainMode = DrumMath::menuIndex(t, 3); break;
    default: break;
    }
}

float DrumNoiseBand::randomRate() noexcept
{
    // Draws a fresh number on each call, so the order of calls decides the sequence. With a
    // variation of 0 the result is exactly grainSpeed.
    return random.nextBipolar() * s.grainVariation * s.grainSpeed + s.grainSpeed;
}

void DrumNoiseBand::start(const Settings& settings, const DrumNoiseContent& content, float sampleRate) noexcept
{
    // The hit works on its own copy, so later changes to the caller's settings do not reach a
    // sounding hit.
    s = settings;
    rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    const std::int32_t set = std::clamp(s.bandSet, 0, DrumNoiseContent::numBandSets - 1);
    bands = content.bandSet(set);
    const bool looping = set == 0;
    bandEnvelope = s.densityEnvelope;
    // The sweep starts at its far end and falls back to the base: a base of 0.4 with a depth of
    // 0.3 starts at 0.7. The sum is capped at 1, the widest band.
    bandPosition = std::min(1.0f, s.densityBase + bandEnvelope);
    // Without a sweep and with the base at the top, the position stays on the widest band, so the
    // cheaper path that reads one band is enough.
    const bool fullBand = s.densityEnvelope < 0.01f && s.densityBase > 0.99f;
    if (s.width < 0.01f)
        source = fullBand ? Source::MonoFull : Source::MonoCrossfade;
    else
        source = fullBand ? Source::StereoFull : Source::StereoCrossfade;
    // The factor 44100 / rate keeps the pitch independent of the output rate: at 88200 Hz and a
    // rate factor of 1 the step is half a frame per sample.
    reader.start(&bands[widestBand], content.setLength(set), s.startMs * 0.001f * rate, s.rateFactor * 44100.0f / rate,
                 looping);

    level = 1.0f;
    smoothed = 0.0f;
    grainValue = s.grainDecayValue;
    // A higher grainValue means a slower decay: 0 decays at about 894 per second, 0.5 at about 16
    // and 1 at 0.3. startGrain repeats this formula when the value grows.
    grainDecay = std::exp(-0.3f / rate * std::exp(8.0f - 8.0f * grainValue));
    accumulator = 0.0f;
    // The first grain is the hit itself, so counting starts at 1.
    grainCounter = 1;
    grainsFinished = false;
    // "Env-Rand" starts every hit somewhere else in the sequence.
    random.setSeed(s.grainMode == EnvelopeRandom ? static_cast<std::uint32_t>(randomUnipolar() * 10000.0f) : 1234u);
    // A depth of 3 makes the grains start at four times their rate; next then glides the
    // multiplier back to 1. The seed must be set before randomRate is called below.
    speedMultiplier = s.grainMode == Count ? 1.0f : s.rateEnvelopeDepth + 1.0f;
    grainRate = randomRate() * speedMultiplier;

    // Upper and lower corner around the centre, held within 0 to 1: a centre of 0.6 and a spread
    // of 0.8 give 1.0 and 0.2.
    const float m = std::clamp(s.centre + 0.5f * s.spread, 0.0f, 1.0f);
    const float lo = std::clamp(s.centre - 0.5f * s.spread, 0.0f, 1.0f);
    DrumLadderFilter::Settings f[3];
    for (auto& each : f)
    {
        each.speed = s.envelopeSpeed;
        each.depth = s.envelopeDepth;
        each.mono = s.width < 0.01f;
    }
    switch (s.arrangement)
    {
    case LowHighResonantLow:
        f[0].tap = DrumLadderFilter::LowPass4, f[0].cutoff = m;
        f[1].tap = DrumLadderFilter::HighPass, f[1].cutoff = lo, f[1].resonance = s.resonance;
        f[2] = f[1];
        break;
    case LowHighResonantHigh:
    case OnePoleLowHigh:
        f[0].tap = s.arrangement == OnePoleLowHigh ? DrumLadderFilter::LowPass1 : DrumLadderFilter::LowPass4;
        f[0].cutoff = m, f[0].resonance = s.resonance;
        f[1].tap = DrumLadderFilter::HighPass, f[1].cutoff = lo;
        f[2] = f[1];
        break;
    case Clap:
        f[0].tap = DrumLadderFilter::LowPass2, f[0].cutoff = s.clapFirst;
        f[1].tap = DrumLadderFilter::BandPass, f[1].cutoff = s.centre, f[1].resonance = s.resonance;
        f[1].speed = 1.0f, f[1].depth = 0.0f, f[1].mix = 0.975f;
        f[2].tap = DrumLadderFilter::HighPass, f[2].cutoff = s.centre, f[2].speed = 1.0f, f[2].depth = 0.0f;
        break;
    // Both band-pass arrangements land here. "BP Mix" runs only the first of the two equal
    // filters.
    default:
        f[0].tap = DrumLadderFilter::BandPass, f[0].cutoff = s.centre, f[0].resonance = s.resonance;
        f[0].mix = s.bandPassMix;
        f[1] = f[0];
        break;
    }
    for (std::int32_t i = 0; i < 3; ++i)
    {
        filters[i].setup(f[i], rate);
        // The clap's filters hold their envelope until its last burst.
        filters[i].enableActivityUpdates(s.arrangement != Clap);
    }
    // Zero makes the first call of next compute coefficients before it filters anything.
    coefficientCounter = 0;
    gainLimit = s.startGain;
    outputLevel = s.normaliser * s.level * s.trim;
    spike = s.spikeStart;
    fade = 0.0f;
    // fade is raised before it is used, so a step of 1 gives full gain from the first sample.
    fadeStep = s.fadeInMs > 0.0f ? 1.0f / (s.fadeInMs * 0.001f * rate) : 1.0f;
}

void DrumNoiseBand::readSource(float& left, float& right) noexcept
{
    std::int32_t frame = 0, nextFrame = 0;
    float fraction = 0.0f;
    if (!reader.point(frame, nextFrame, fraction))
    {
        left = right = reader.silence();
        return;
    }
    const bool stereo = source == Source::StereoFull || source == Source::StereoCrossfade;
    float l = 0.0f;
    float r = 0.0f;
    if (source == Source::MonoFull || source == Source::StereoFull)
    {
        const DrumBand& band = bands[widestBand];
        constexpr float scale = 1.0f / 32768.0f;
        const float l0 = band.at(frame, 0), l1 = band.at(nextFrame, 0);
        l = (l0 + (l1 - l0) * fraction) * scale;
        if (stereo)
        {
            const float r0 = band.at(frame, 1), r1 = band.at(nextFrame, 1);
            r = (r0 + (r1 - r0) * fraction) * scale;
        }
    }
    else
    {
        // Fixed point as the bands are stored: the frame fraction in 1/256, the
        // crossfade between neighbouring bands in 1/128, 2^-30 in all.
        const float position = 11.0f * bandPosition;
        const auto lower = std::clamp(static_cast<std::int32_t>(position), 0, widestBand);
        const auto fade128 =
            std::clamp(static_cast<std::int32_t>((position - static_cast<float>(lower)) * 128.0f), 0, 127);
        const std::int32_t upper = std::min(lower + 1, widestBand);
        const auto fr = static_cast<std::int32_t>(fraction * 256.0f);
        // The weights add up to 256 here and to 128 in the crossfade, so 16-bit samples reach at
        // most 2^30 and the sum fits in 32 bits.
        auto read = [&](const DrumBand& band, std::int32_t channel) {
            return static_cast<std::int32_t>(band.at(frame, channel)) * (256 - fr) +
                   static_cast<std::int32_t>(band.at(nextFrame, channel)) * fr;
        };
        constexpr float scale = 1.0f / 1073741824.0f;
        l = static_cast<float>(read(bands[lower], 0) * (128 - fade128) + read(bands[upper], 0) * fade128) * scale;
        if (stereo)
            r = static_cast<float>(read(bands[lower], 1) * (128 - fade128) + read(bands[upper], 1) * fade128) * scale;
    }
    reader.advance();
    if (stereo)
    {
        // Width 1 gives 2l and 2r; width 0.5 gives 1.5l + 0.5r on the left. The sum l + r is not
        // affected by the width.
        const float side = s.width * (l - r);
        const float mid = l + r;
        left = side + mid;
        right = mid - side;
    }
    else
    {
        left = right = l;
    }
}

void DrumNoiseBand::startGrain() noexcept
{
    if (s.grainMode != Count)
    {
        level = 1.0f;
        accumulator = 0.0f;
        grainRate = randomRate() * speedMultiplier;
        return;
    }
    // After the last grain a rate of 0 stops the accumulator from growing. It stays above 1, so
    // next keeps calling this method and ends up here, while the level decays undisturbed.
    if (grainCounter >= s.grainCount)
    {
        grainRate = 0.0f;
        return;
    }
    const bool last = grainCounter + 1 == s.grainCount;
    // Later grains ring longer, and the last one grows by a double step: with 4 grains and a
    // growth of 0.15 the steps are 0.027, 0.027 and 0.054.
    grainValue =
        std::min(1.0f, grainValue + (last ? 2.0f : 1.0f) * 0.9f * s.grainGrowth / static_cast<float>(s.grainCount + 1));
    grainDecay = std::exp(-0.3f / rate * std::exp(8.0f - 8.0f * grainValue));
    level = 1.0f;
    accumulator = 0.0f;
    grainRate = randomRate();
    ++grainCounter;
    if (last)
    {
        // Set when the last grain begins, not when it ends; isFinished therefore also waits for
        // the level to die away.
        grainsFinished = true;
        for (auto& filter : filters)
            filter.enableActivityUpdates(true);
    }
}

void DrumNoiseBand::next(float& left, float& right) noexcept
{
    // Coefficients are refreshed on one sample in eight. The comparisons rely on the order of the
    // Arrangement enum, and the second filter has to be updated before the third copies from it.
    if ((coefficientCounter & 7) == 0)
    {
        filters[0].updateCoefficients();
        if (s.arrangement <= TwoBandPass)
            filters[1].updateCoefficients();
        if (s.arrangement <= Clap)
            filters[2].copyCoefficients(filters[1]);
    }
    ++coefficientCounter;

    readSource(left, right);
    bandEnvelope *= s.bandEnvelopeFactor;
    bandPosition = std::min(1.0f, s.densityBase + bandEnvelope);

    // Takes the smoothed value from before this sample's update, so a hit starts from exactly
    // zero.
    const float envelope = smoothed;
    level *= grainDecay;
    if (level < 1e-6f)
    {
        level = 0.0f;
        grainDecay = 0.0f;
    }
    smoothed += (level - smoothed) * s.grainSmoothing;
    if (smoothed < 1e-6f)
        smoothed = 0.0f;
    // Counts in grains: 441 Hz at 44100 Hz adds 0.01 per sample, so a new grain comes after about
    // 100 samples.
    accumulator += grainRate / rate;
    if (accumulator > 1.0f)
        startGrain();
    speedMultiplier += (1.0f - speedMultiplier) * s.rateEnvelopeCoefficient;

    filters[0].processStereo(left, right);
    if (s.arrangement != BandPassMix)
        filters[1].processStereo(left, right);
    if (s.arrangement != TwoBandPass && s.arrangement != BandPassMix)
        filters[2].processStereo(left, right);

    // The limit is also the make-up gain. If a limit of 600 yields a peak of 3, this sample is
    // scaled to a peak of 1 and the limit stays at 200 or lower from then on.
    left *= envelope * gainLimit;
    right *= envelope * gainLimit;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    // A loud source lowers the limit for the rest of the hit.
    if (peak > 1.0f)
    {
        gainLimit /= peak;
        left /= peak;
        right /= peak;
    }

    fade += fadeStep;
    if (fade >= 1.0f)
    {
        fade = 1.0f;
        fadeStep = 0.0f;
    }
    // Applied after the limiter, so neither the spike nor the level can pull the gain limit down.
    const float gain = fade * outputLevel * spike;
    left *= gain;
    right *= gain;
    spike += (1.0f - spike) * s.spikeCoefficient;
}

} // namespace Fenn::Q7M
