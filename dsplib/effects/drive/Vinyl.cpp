/*
 * Adds a groove sizzle and generated record noise to a stereo signal. For each sample process()
 * first updates the activity level from the input, and that level caps the crackle level. Two
 * random countdowns then decide when pops and crackle events come, and these reach the output
 * through a shared noise low-pass or a tone filter per channel. applyParameter() works out
 * coefficients that depend on the sample rate, so setStreamInfo() has to run before process() and
 * re-applies them.
 */
#include "dsplib/effects/drive/Vinyl.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/kit/WholeSamples.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp frequencyType("Hz", nullptr, 50.0f, 5000.0f);
const kxParameterTypeExp vinylToneType("Hz", nullptr, 3500.0f, 14000.0f);
const kxParameterTypeExp secondsType("s", nullptr, 0.01f, 10.0f);
using EffectParameterTypes::onOffType;

const kxParameterInfo vinylParameters[Vinyl::NumParameters] = {
    {"Drive", "Drive", &kxParameterTypePercent::shared(), nullptr, 0, 0, 0.0f, 0},
    {"Freq", "Freq", &frequencyType, nullptr, 1, 0, 0.5f, 0},
    {"Reso", "Reso", &kxParameterTypePercent::shared(), nullptr, 2, 0, 0.5f, 0},
    {"Saturation", "Saturation", &kxParameterTypePercent::shared(), nullptr, 3, 0, 0.5f, 0},
    {"Wide", "Wide", &onOffType, nullptr, 4, 0, 1.0f, 0},
    {"Noise", "Noise Level", &kxParameterTypePercent::shared(), nullptr, 5, 0, 0.5f, 0},
    {"Density", "Density", &kxParameterTypePercent::shared(), nullptr, 6, 0, 0.5f, 0},
    {"Tone", "Tone", &vinylToneType, nullptr, 7, 0, 1.0f, 0},
    {"Pops", "Pops", &kxParameterTypePercent::shared(), nullptr, 8, 0, 0.33f, 0},
    {"Hold", "Hold", &secondsType, nullptr, 9, 0, 0.334f, 0},
    {"Release", "Release", &secondsType, nullptr, 10, 0, 0.667f, 0},
};

// Levels that fade by a factor per sample are let go here rather than sinking into
// subnormal numbers.
constexpr float inaudible = 1e-10f;

} // namespace

Vinyl::Vinyl(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(vinylParameters, NumParameters, NumParameters);
}

void Vinyl::clearStates() noexcept
{
    shaperLeft = shaperRight = toneLeft = toneRight = StateVariable();
    noiseA = noiseB = 0.0f;
}

bool Vinyl::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    clearStates();
    noiseCoefficient = std::min(1.0f, 500.0f * invSampleRate);
    reapplyParameters(NumParameters);
    crackleLevel = 0.25f * noiseTarget;
    level = 0.0f;
    // The noise waits for activity.
    holdCounter = hold;
    popCountdown = wholeSamples(randomUnipolar() * sampleRate);
    popOn = 0.0f;
    popDecay = 32.0f * invSampleRate;
    burstEnd = -1;
    accumulator = 0.0f;
    return true;
}

void Vinyl::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Drive:
    case Reso:
        // driveGain depends on two parameters, so both cases read the stored values and not x.
        // Drive and Reso at 0.5 give 0.85 * 16 * 0.25 = 3.4.
        driveGain = (1.0f - 0.3f * getParameter(Reso)) * 16.0f * getParameter(Drive) * getParameter(Drive);
        damping = 1.0f - 0.7f * getParameter(Reso);
        break;
    case Freq: coefficient = std::min(1.0f, 6.2831855f * frequencyType.normalisedToValue(x) * invSampleRate); break;
    case Saturation: saturationMix = 1.0f - x * x; break;
    case Wide: rightSign = x >= 0.5f ? -1.0f : 1.0f; break;
    case Noise:
        noiseTarget = x < 0.5f ? x * x : 10.0f * (x - 0.5f) * (x - 0.5f) + 0.25f;
        changed = true;
        break;
    case Density:
        // The factor is the longest wait between crackle events in seconds: about 5.4 at x = 0 and
        // 0.05 at x = 1.
        intervalFactor = std::exp(1.69f - 4.69f * x);
        threshold = 0.07f * x + 0.01f;
        break;
    case Tone:
    {
        // Past 0.4 of the rate (a low stream rate) the curve would turn the filter unstable;
        // it is held at its top there.
        const float f = std::min(0.4f, vinylToneType.normalisedToValue(x) * invSampleRate);
        // This parabola has its top at f = 0.41875, so up to 0.4 the coefficient only rises,
        // ending at 1.4.
        toneCoefficient = f * (6.7f - 8.0f * f);
        toneDamping = 0.35f * x + 0.35f;
        toneSpread = 0.5f * x + 0.16f;
        changed = true;
        break;
    }
    case Hold: hold = wholeSamples(secondsType.normalisedToValue(x) * sampleRate); break;
    // The inner exponential is a fade rate per second, about 230 at x = 0 and 0.23 at x = 1. At
    // the slow end the level falls to about a tenth in 10 seconds.
    case Release: releaseCoefficient = std::exp(-std::exp(5.44f - 6.9077f * x) * invSampleRate); break;
    default: break;
    }
}

// Overrides the working values and leaves the parameters alone, so applying Hold or Release again
// undoes its part. At Release 0.5 the fade rate is already about 7.3 per second, so only slower
// releases are shortened.
bool Vinyl::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != kxFourCC("Q7zz"))
        return false;
    hold = std::min(hold, wholeSamples(sampleRate));
    if (getParameter(Release) > 0.5f)
        releaseCoefficient = std::exp(-7.3f * invSampleRate);
    return true;
}

void Vinyl::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                    std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // The noise plays out its own fade after the input has stopped.
        if (level < 1e-4f || flags == nullptr)
            return;
        *flags &= ~kxProcessOutputSilent;
    }

    // A change of noise or tone, or a density faster than the countdown, brings a crackle
    // event at once.
    if (changed || static_cast<float>(crackleCountdown) > intervalFactor * sampleRate)
    {
        // The countdown is lowered before it is tested, so 0 fires on the first sample below. That
        // event also carries a new toneCoefficient over into eventToneCoefficient.
        crackleCountdown = 0;
        changed = false;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    const float pops = getParameter(Pops) * getParameter(Pops);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float xL = inL[i] + 1e-8f;
        const float xR = inR[i] + 1e-8f;

        if (std::abs(xL + xR) > 0.003f)
        {
            holdCounter = 0;
            level = noiseTarget;
            // Refilled only once it is below half of its cap, which leaves room for the drift that
            // the crackle events give it while the input plays.
            if (0.2f * noiseTarget > crackleLevel)
                crackleLevel = 0.4f * noiseTarget;
        }
        else if (holdCounter < hold)
        {
            ++holdCounter;
        }
        else
        {
            level *= releaseCoefficient;
            if (level < inaudible)
                level = 0.0f;
        }
        // The crackles follow the level as it fades, sample by sample, so that the host's
        // block size is not heard.
        crackleLevel = std::min(crackleLevel, 0.4f * level);

        // The groove's sizzle: the rectified high-passed input.
        float shaped[2];
        StateVariable* shapers[2] = {&shaperLeft, &shaperRight};
        const float x[2] = {xL, xR};
        for (int c = 0; c < 2; ++c)
        {
            StateVariable& s = *shapers[c];
            const float hp = x[c] - damping * s.band - s.low;
            s.band += coefficient * hp;
            s.low += coefficient * s.band;
            const float h = std::abs(hp);
            // Saturation at 0 makes the mix 1 and the shape 4 * h * h; at 1 the mix is 0 and the
            // shape is h. The two cross at h = 0.25.
            shaped[c] = ((4.0f * h * h - h) * saturationMix + h) * driveGain;
        }
        shaped[1] *= rightSign;

        float u = randomUnipolar();
        // burstEnd is a countdown value at which an extra kick comes, at 48 kHz within about the
        // last 1440 samples. Each kick draws a new one, and u above 0.75 gives -1, which no
        // running countdown matches. Its parity picks the pop's path: odd, -1 included, through
        // the noise low-pass, even straight into the tone filters.
        if (--popCountdown < 0 || popCountdown == burstEnd)
        {
            accumulator += (u - 0.5f) * 4.0f * pops * level;
            if (popCountdown < 0)
                popCountdown = wholeSamples((u + 0.8f) * sampleRate);
            u = randomUnipolar();
            burstEnd = u > 0.75f ? -1 : static_cast<std::int32_t>(0.04f * sampleRate * u + 0.02f);
            popOn = (burstEnd & 1) != 0 ? 1.0f : 0.0f;
        }
        accumulator += (1e-8f - accumulator) * popDecay;

        // The same filter form as the shaper's with a damping of 1: noiseA is the band output and
        // noiseB the low one. noiseB also goes straight to the output as the rumble.
        noiseA += ((accumulator * popOn + (u - 0.5f)) * crackleLevel + 1e-8f - noiseA - noiseB) * noiseCoefficient;
        noiseB += noiseCoefficient * noiseA;

        float crackle[2] = {1e-8f, 1e-8f};
        if (u < threshold)
        {
            // k runs from -40 * threshold up to 0. noiseA enters the two channels with opposite
            // signs, which spreads the crackles across the stereo field.
            const float k = (u - threshold) * 40.0f;
            crackle[0] = k * (noiseA + noiseB);
            crackle[1] = k * (noiseB - noiseA);
        }

        // One draw sets the whole event: a high u makes it brighter, louder and followed by a
        // longer wait. The wait goes with the fourth power, so u = 0.5 gives a sixteenth of the
        // longest one.
        if (--crackleCountdown < 0)
        {
            eventToneCoefficient = ((u - 1.0f) * toneSpread + 1.0f) * toneCoefficient;
            crackleLevel += (0.4f * level * u - crackleLevel) * 0.33f;
            if (crackleLevel < inaudible)
                crackleLevel = 0.0f;
            crackleCountdown = wholeSamples(u * u * u * u * intervalFactor * sampleRate);
            const float k2 = u * u * level;
            const float u1 = randomUnipolar();
            const float u2 = randomUnipolar();
            crackle[0] = k2 * u1 * u1;
            crackle[1] = k2 * u2 * u2;
        }

        StateVariable* tones[2] = {&toneLeft, &toneRight};
        float* out[2] = {outL, outR};
        for (int c = 0; c < 2; ++c)
        {
            StateVariable& t = *tones[c];
            const float e = crackle[c] + (1.0f - popOn) * accumulator;
            const float hp = e - toneDamping * t.band - t.low;
            t.band += eventToneCoefficient * hp;
            t.low += eventToneCoefficient * t.band;
            out[c][i] = x[c] + shaped[c] + noiseB + t.low;
        }
    }

    // A broken input sample would ring in the shaper's filter for good.
    if (!std::isfinite(shaperLeft.band + shaperLeft.low + shaperRight.band + shaperRight.low))
        shaperLeft = shaperRight = StateVariable();
}

} // namespace Fenn::Q7M
