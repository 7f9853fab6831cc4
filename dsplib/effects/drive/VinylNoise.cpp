/*
 * Generates crackles, clicks, pops, rumble, hiss and hum and adds them to the input. In process()
 * the input's envelope sets off a trigger, which works with the smoothed depth to set how loud the
 * noise is. The sources are summed, pass the tone shelves and have their width set before they
 * join the signal. Depth, tone and crackle rate wander: two countdowns redraw them inside the
 * sample loop, so a new tone or rate setting is heard from the next redraw on. setStreamInfo() has
 * to come first, as it sizes the delay memory and designs the filters.
 */
#include "dsplib/effects/drive/VinylNoise.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/kit/WholeSamples.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const VinylNoise::kxParameterTypeRelease vinylNoiseReleaseType;

const kxParameterInfo noiseParameters[VinylNoise::NumParameters] = {
    {"NoiseDepth", "Vinyl Depth", &kxParameterTypePercent::shared(), nullptr, 0, 0, 0.0f, 0},
    {"NoiseVary", "Vinyl Vary", &kxParameterTypePercent::shared(), nullptr, 1, 0, 0.0f, 0},
    {"NoiseCrackleVol", "Vinyl Crackles", &levelType, nullptr, 2, 0, 0.5f, 0},
    {"NoiseClickVol", "Vinyl Clicks", &levelType, nullptr, 3, 0, 0.5f, 0},
    {"NoiseCrackleRate", "Vinyl Rates", &kxParameterTypePercent::shared(), nullptr, 4, 0, 0.7f, 0},
    {"NoisePopsVol", "Vinyl Pops", &levelType, nullptr, 5, 0, 0.5f, 0},
    {"NoiseRumbleVol", "Vinyl Rumble", &levelType, nullptr, 6, 0, 0.5f, 0},
    {"NoiseWhiteNoise", "Vinyl Noise", &levelType, nullptr, 7, 0, 0.5f, 0},
    {"NoiseTone", "Vinyl Tone", &kxParameterTypeBiPercent::shared(), nullptr, 8, 0, 0.5f, 0},
    {"NoiseStereo", "Vinyl Stereo", &kxParameterTypePercent::shared(), nullptr, 9, 0, 1.0f, 0},
    {"NoiseHumVol", "Vinyl Hum", &levelType, nullptr, 10, 0, 0.5f, 0},
    {"NoiseEnvFollow", "Vinyl Env", &kxParameterTypeBiPercent::shared(), nullptr, 11, 0, 0.7f, 0},
    {"NoiseRelease", "Vinyl Release", &vinylNoiseReleaseType, nullptr, 12, 0, 0.8f, 0},
    {"NoiseDepthOffset", "Vinyl Depth Offset", &kxParameterTypePercent::shared(), nullptr, 13, 0, 1.0f, 0},
};

// The click resonance and the presence peak, as the peaking design's A (the square
// root of the gain at the centre).
constexpr float resonanceA = 2.0f;
constexpr float resonanceQ = 2.0f;

/** x, or 0 once it is too small to matter: states that fade stay out of subnormal numbers. */
void flushTiny(float& x) noexcept
{
    // The test is negated so that a NaN, for which the comparison is false, is cleared as well.
    if (!(std::abs(x) >= 1e-20f))
        x = 0.0f;
}

} // namespace

VinylNoise::kxParameterTypeRelease::kxParameterTypeRelease() : kxParameterTypeExp("s", nullptr, 0.01f, 10.0f) {}

// The 0.99 has to match the NoiseRelease case in applyParameter(), where the same values keep the
// trigger from fading at all.
void VinylNoise::kxParameterTypeRelease::valueToText(float value, char* text, std::size_t size) const
{
    if (value > 0.99f)
        kxCopyTextInto(text, size, "Inf");
    else
        kxParameterTypeExp::valueToText(value, text, size);
}

VinylNoise::VinylNoise(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    // Gives the fields derived from the crackle rate usable values; the chosen rate comes in with
    // the first redraw in process().
    updateCrackleRate(0.5f);
    initParameters(noiseParameters, numMainParameters, NumParameters);
}

VinylNoise::~VinylNoise() = default;

bool VinylNoise::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const float r = sampleRate;
    // A null info re-prepares from the kept stream: the length is unchanged, nothing is allocated.
    delayMemory.prepare(std::max(1, static_cast<std::int32_t>(0.1f * r)), 0);
    delayWrite = 0;
    // The delay stays shorter than the memory, so a single wrap in process() is enough. 48 kHz
    // gives about 4800 slots and a delay of about 4320.
    delaySamples = std::min(delayMemory.length() - 1, static_cast<std::int32_t>(0.09f * r));
    eventCountdown = 0;
    // A count of 1 makes both redraws happen on the first sample, which is when the tone and rate
    // settings reach the shelves and the crackles.
    varyCountdownA = varyCountdownB = 1;
    varyIntervalA = std::max(1, static_cast<std::int32_t>(0.2f * r));
    varyIntervalB = std::max(1, static_cast<std::int32_t>(0.35f * r));
    burstBase = static_cast<std::int32_t>(r / 48000.0f * 6.0f * 0.33f);
    clickCountdown = 0;
    burstLeft = burstRight = 0.0f;
    popCountdown = wholeSamples(randomUnipolar() * r);
    popOn = 0.0f;
    accumulator = 0.0f;
    burstEnd = -1;
    popDecay = std::min(1.0f, 32.0f * invSampleRate);
    hissCoefficient = onePoleCutoff(8000.0f, r);
    hissLeft = hissRight = crackleLeft = crackleRight = 0.0f;

    resonanceLeft.setPeak(true, resonanceFrequency, resonanceA, resonanceQ, 1.0f, r);
    resonanceRight.copyCoefficients(resonanceLeft, true);
    rumbleLowpass.setLowpass(true, 70.0f, 0.7f, 1.0f, r);
    crackleLowpass.setLowpass(true, 500.0f, 0.7f, 1.0f, r);
    highShelfLeft.setHighShelf(true, 1500.0f, 1.0f, 0.2f, 1.0f, r);
    lowShelfLeft.setLowShelf(true, 1500.0f, 1.0f, 0.2f, 1.0f, r);
    highShelfRight.copyCoefficients(highShelfLeft, true);
    lowShelfRight.copyCoefficients(lowShelfLeft, true);
    presenceLeft.setPeak(true, 2500.0f, std::pow(10.0f, 0.35f), 0.15f, 1.0f, r);
    presenceRight.copyCoefficients(presenceLeft, true);

    crackleCoefficient = onePoleCutoff(2500.0f, r);
    humIncrement = 60.0f * invSampleRate;
    humPhase = 0.0f;
    humCoefficient = onePoleCutoff(400.0f, r);
    humHighpass = 0.0f;
    rumbleCoefficient = onePoleCutoff(20.0f, r);
    rumbleHighpass = 0.0f;
    envelopeCoefficient = 1.0f - std::exp(-29.964104f * invSampleRate);
    envelopeHighpass = envelopePeak = envelopeValue = 0.0f;
    envelopeHighpassCoefficient = onePoleCutoff(50.0f, r);
    trigger = 0.0f;
    // After one second about 0.8 % of a change in depth is still left to go.
    depthCoefficient = 1.0f - std::pow(0.00822122f, invSampleRate);

    reapplyParameters(NumParameters);
    depthSmoothed = depthTarget;
    // Nothing plays before the first trigger: the level starts at 0 and the trigger
    // raises it (a level of a quarter of the depth from the start would let rumble and
    // crackles through a silent input).
    noiseLevel = 0.0f;
    threshold = 0.008f;
    multiplier = 10.0f;
    multiplierCoefficient = onePoleCutoff(0.5f, r);
    return true;
}

void VinylNoise::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case NoiseDepth:
        depth = x * depthOffset;
        depthTarget = depth * depth;
        depthChanged = true;
        break;
    case NoiseVary:
        depthVary = 0.3f * x;
        rateVary = 0.6f * x;
        toneVary = 0.05f * x;
        break;
    case NoiseCrackleVol: crackleGain = 0.05f * x * x; break;
    case NoiseClickVol: clickGain = 2.5f * x * x; break;
    case NoiseCrackleRate: rate = x; break;
    case NoisePopsVol: popGain = 0.3f * x * x; break;
    case NoiseRumbleVol: rumbleGain = 8.0f * x * x; break;
    case NoiseWhiteNoise: hissGain = 0.015f * x * x; break;
    case NoiseTone: tone = x; break;
    case NoiseStereo: width = x; break;
    case NoiseHumVol: humGain = 1.2f * x * x; break;
    case NoiseEnvFollow:
    {
        const float b = 2.0f * (x - 0.5f);
        // x = 0.7 gives b = 0.4 and an amount of 0.64, x = 0.3 gives -0.64, and the middle gives
        // 0.
        envAmount = b > 0.0f ? 1.0f - (1.0f - b) * (1.0f - b) : (b + 1.0f) * (b + 1.0f) - 1.0f;
        break;
    }
    case NoiseRelease:
        releaseCoefficient = x > 0.99f ? 1.0f : std::exp(-std::exp(5.44f - 6.9077f * x) * invSampleRate);
        break;
    case NoiseDepthOffset:
        depthOffset = x;
        // depth is the product of both settings, so the depth is sent through again to have the
        // product redone.
        setParameter(NoiseDepth, getParameter(NoiseDepth));
        break;
    default: break;
    }
}

// Lifts the trigger's threshold for a while: 20 * 0.008 asks for an envelope above 0.16, 50 *
// 0.008 for one above 0.4. process() lets the multiplier sink back towards 1.
bool VinylNoise::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key == kxFourCC("redu"))
        multiplier = 20.0f;
    else if (key == kxFourCC("red2"))
        multiplier = 50.0f;
    else
        return false;
    return true;
}

// A higher rate shortens the waits and puts crackles on more samples, while each click gets
// weaker. r = 0.7 gives at most about 0.2 s between events, a density of 0.071 and a click factor
// of 0.58. At 0.005 and below no new crackles, clicks or pops come, while rumble, hiss and hum go
// on.
void VinylNoise::updateCrackleRate(float r) noexcept
{
    crackles = r > 0.005f;
    intervalFactor = std::exp(1.69f - 4.69f * r);
    density = 0.003f + 0.097f * r;
    clickFactor = 1.0f - 0.6f * r;
    popIntervalFactor = 0.8f - 0.5f * r;
    spread = r < 0.01f ? 0.0f : 0.22f;
}

// At most one shelf is raised at a time: t = 1 gives high = 3.98 and low = 1, and t = 0.5 leaves
// high, low and g at 1. g falls to about 0.5 at either end, against the louder shelf.
void VinylNoise::updateTone(float t) noexcept
{
    const float high = t > 0.5f ? std::pow(10.0f, 24.0f * (t - 0.5f) / 20.0f) : 1.0f;
    const float low = t < 0.5f ? std::pow(10.0f, 24.0f * (0.5f - t) / 20.0f) : 1.0f;
    const float g = std::pow(10.0f, -12.0f * std::abs(t - 0.5f) / 20.0f);
    highShelfLeft.setHighShelf(false, 1500.0f, high, 0.2f, g, sampleRate);
    lowShelfLeft.setLowShelf(false, 1500.0f, low, 0.2f, g, sampleRate);
    highShelfRight.copyCoefficients(highShelfLeft, false);
    lowShelfRight.copyCoefficients(lowShelfLeft, false);
}

void VinylNoise::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
        return;

    // A new depth brings a crackle event at once.
    if (crackles && depthChanged)
    {
        eventCountdown = 0;
        depthChanged = false;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    float* memory = delayMemory.data();
    const std::int32_t memoryLength = delayMemory.length();
    const float r = sampleRate;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i] + 1e-8f;
        const float rr = inR[i] + 1e-8f;

        if (--varyCountdownA <= 0)
        {
            varyCountdownA = varyIntervalA;
            const float d = std::min(1.0f, (1.0f + randomBipolar() * depthVary) * depth);
            // A depth of 0.5 with a draw of 1 and the full vary of 0.3 gives d = 0.65. The target
            // then moves half of the way to d * d = 0.4225, and again at each redraw.
            depthTarget += (d * d - depthTarget) * 0.5f;
            updateTone(std::min(1.0f, (1.0f + randomBipolar() * toneVary) * tone));
        }
        if (--varyCountdownB <= 0)
        {
            varyCountdownB = varyIntervalB;
            updateCrackleRate(std::min(1.0f, (1.0f + randomBipolar() * rateVary) * rate));
            // A faster rate does not wait out the interval of the slower one. Checked where
            // the rate changes, not at block starts, so that the host's block size is not heard.
            if (static_cast<float>(eventCountdown) > intervalFactor * r)
                eventCountdown = 0;
        }
        depthSmoothed += (depthTarget - depthSmoothed) * depthCoefficient;
        // The level never exceeds what the smoothed depth allows.
        noiseLevel = std::min(noiseLevel, 0.4f * depthSmoothed);

        // The input envelope, from a broken sample read as silence.
        const float s = std::abs(finiteOrZero(rr)) + 3.0f * std::abs(finiteOrZero(l)) + 1e-8f;
        // Taking off a slow average leaves only the changes, so a constant offset in the input
        // does not hold the trigger open. The peak follows a rise at once and falls slowly, and
        // envelopeValue smooths it once more.
        envelopeHighpass += (s - envelopeHighpass) * envelopeHighpassCoefficient;
        const float transient = s - envelopeHighpass;
        if (envelopePeak < transient)
            envelopePeak = transient;
        else
            envelopePeak += (transient - envelopePeak) * envelopeCoefficient;
        envelopeValue += (envelopePeak - envelopeValue) * envelopeCoefficient;
        const float m = std::min(1.0f, envelopeValue);
        // An amount of 0.64 takes the gain from 0.36 in silence up to 1 with a loud input. With
        // -0.64 it goes from 1 down to 0.36, so the noise ducks under the signal.
        const float gain =
            envAmount > 0.0f ? 1.0f - envAmount + m * envAmount : (envAmount + 1.0f) - (1.0f - m) * envAmount;

        multiplier += (1.0f - multiplier) * multiplierCoefficient;
        // With the multiplier at 1, opening takes 0.008 and staying open 0.004, so an envelope
        // hovering near one value does not flick the trigger on and off.
        if (envelopeValue > multiplier * threshold)
        {
            trigger = 1.0f;
            if (0.2f * depthSmoothed > noiseLevel)
                noiseLevel = 0.4f * depthSmoothed;
            threshold = 0.004f;
        }
        else
        {
            trigger *= releaseCoefficient;
            threshold = 0.008f;
        }
        const float D = depthSmoothed * trigger;

        float u1 = randomUnipolar();
        const float b1 = randomBipolar();
        const float b2 = randomBipolar();

        if (crackles)
        {
            const bool ranOut = --popCountdown < 0;
            if (ranOut || popCountdown == burstEnd)
            {
                accumulator += (u1 - 0.5f) * 4.0f * popGain * D;
                if (ranOut)
                    popCountdown = wholeSamples((u1 + 0.8f) * r * popIntervalFactor);
                u1 = randomUnipolar();
                burstEnd = u1 > 0.75f ? -1 : static_cast<std::int32_t>(0.04f * r * u1 + 0.02f);
                // An odd burstEnd, -1 included, sends the pop through the rumble and crackle
                // low-passes. An even one sends it straight into the left and right paths further
                // down.
                popOn = (burstEnd & 1) != 0 ? 1.0f : 0.0f;
            }
        }
        // A pop left over when the crackles stop fades like any other.
        accumulator += (1e-8f - accumulator) * popDecay;
        const float pop = 0.25f * accumulator * popOn;

        // The 70 Hz low-pass, less its own 20 Hz average, leaves the band between the two as the
        // rumble.
        const float x1 = rumbleLowpass.processUnsmoothed((b1 + pop) * noiseLevel + 1e-10f) * rumbleGain;
        rumbleHighpass += (x1 - rumbleHighpass) * rumbleCoefficient;
        const float rumble = x1 - rumbleHighpass;

        // The crackle noise is mono, and its copy from 90 ms ago supplies the stereo: the sum goes
        // to the left and the difference to the right.
        const float x2 = crackleLowpass.processUnsmoothed((b2 + pop) * noiseLevel + 1e-10f);
        memory[delayWrite] = x2;
        std::int32_t readAt = delayWrite - delaySamples;
        if (readAt < 0)
            readAt += memoryLength;
        const float y2 = memory[readAt];
        delayWrite = delayWrite + 1 < memoryLength ? delayWrite + 1 : 0;

        float left = 1e-8f, right = 1e-8f;
        if (crackles && u1 < density)
        {
            // c runs from 0 to 40 whatever the density, so the rate changes how many samples carry
            // a crackle and not how strong they are.
            const float c = 40.0f * u1 / density;
            left = crackleGain * c * (y2 + x2);
            right = crackleGain * c * (y2 - x2);
        }
        const float hiss = noiseLevel * D * hissGain;
        left += randomBipolar() * hiss;
        right += randomBipolar() * hiss;
        hissLeft += (left - hissLeft) * hissCoefficient;
        hissRight += (right - hissRight) * hissCoefficient;

        float clickLeft = 0.0f, clickRight = 0.0f;
        // The count stands still while the crackles are off. u1 shapes the whole event: with a
        // spread of 0.22 the cutoff lies between 1950 and 2500 Hz, the resonance between 500 and
        // 3500 Hz. Strength and the next wait rise with it too, so a strong click is followed by a
        // long pause.
        if (crackles && --eventCountdown < 0)
        {
            crackleCoefficient = onePoleCutoff(((u1 - 1.0f) * spread + 1.0f) * 2500.0f, r);
            resonanceFrequency = 500.0f + 3000.0f * u1;
            resonanceLeft.setPeak(true, resonanceFrequency, resonanceA, resonanceQ, 1.0f, r);
            resonanceRight.copyCoefficients(resonanceLeft, true);
            noiseLevel += (0.4f * D * u1 - noiseLevel) * 0.33f;
            eventCountdown = wholeSamples(u1 * u1 * u1 * u1 * intervalFactor * r);
            const float k = clickFactor * clickGain * D * u1 * u1;
            const float a = randomUnipolar();
            const float b = randomUnipolar();
            burstLeft = k * a * a;
            burstRight = k * b * b;
            // Stronger clicks are held longer. At 48 kHz burstBase is 1, so k = 2 holds the level
            // for 4 more samples and k = 0.5 for none. The cap comes before the cast, which is
            // undefined for a value out of range.
            clickCountdown = static_cast<std::int32_t>(std::min(1e6f, static_cast<float>(burstBase) * k * k));
            clickLeft = burstLeft;
            clickRight = burstRight;
        }
        else if (clickCountdown != 0)
        {
            --clickCountdown;
            clickLeft = burstLeft;
            clickRight = burstRight;
        }

        const float u4 = randomUnipolar();
        const float pinkLeft =
            resonanceLeft.processUnsmoothed(clickLeft) * u4 + hissLeft + (1.0f - popOn) * accumulator;
        const float pinkRight =
            resonanceRight.processUnsmoothed(clickRight) * u4 + hissRight + (1.0f - popOn) * accumulator;
        crackleLeft += (presenceLeft.processUnsmoothed(pinkLeft) - crackleLeft) * crackleCoefficient;
        crackleRight += (presenceRight.processUnsmoothed(pinkRight) - crackleRight) * crackleCoefficient;

        // A triangle: -1 at phase 0, 1 at 0.5 and back to -1 at 1. Taking off its 400 Hz average
        // thins the 60 Hz fundamental and leaves the harmonics as a buzz.
        const float t = humPhase <= 0.5f ? 4.0f * humPhase - 1.0f : 1.0f - 4.0f * (humPhase - 0.5f);
        humHighpass += (t - humHighpass) * humCoefficient;
        const float hum = (t - humHighpass) * D * (0.6f * noiseLevel + 0.4f) * humGain;
        humPhase += humIncrement;
        if (humPhase > 1.0f)
            humPhase -= 1.0f;

        const float toneLeft =
            highShelfLeft.processUnsmoothed(lowShelfLeft.processUnsmoothed(crackleLeft + rumble + hum));
        const float toneRight =
            highShelfRight.processUnsmoothed(lowShelfRight.processUnsmoothed(crackleRight + rumble + hum));
        // width = 1 gives 2 * toneLeft and 2 * toneRight; width = 0 gives their plain sum on both
        // sides.
        const float sum = toneLeft + toneRight;
        const float difference = width * (toneLeft - toneRight);
        outL[i] = l + (sum + difference) * gain;
        outR[i] = rr + (sum - difference) * gain;
    }

    // These states fade over many samples, so a check once per block is enough. A NaN in one of
    // them ends here too.
    for (float* state : {&envelopePeak, &envelopeValue, &trigger, &noiseLevel, &rumbleHighpass})
        flushTiny(*state);
}

} // namespace Fenn::Q7M
