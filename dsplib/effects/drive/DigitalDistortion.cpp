/*
 * Degrades one frequency band of a stereo signal through random glitch repeats, sample holding and
 * coarse quantising, then swaps the result for the clean band by a level-dependent amount.
 * Parameter changes only set targets. controlUpdate glides the working values towards them and
 * derives coefficients, hold period and segment lengths, which the sample loop in process reads.
 * There the band passes through glitchSample, the quantiser, a DC remover and a smoothing low-pass
 * before the mix. setStreamInfo has to run before process, because it sizes the buffers and sets
 * every interval and coefficient that depends on the sample rate.
 */
#include "dsplib/effects/drive/DigitalDistortion.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/delay/OnePoleCutoff.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/effects/kit/WholeSamples.h"

namespace Fenn::Q7M {

namespace {

// The parameter table keeps pointers to these objects and applyParameter converts through the same
// ones, so the displayed value and the value in use come from one curve.
const DigitalDistortion::kxParameterTypeBits bitsType;
const DigitalDistortion::kxParameterTypeRate rateType;
const kxParameterTypeExp digitalDistortionHighpassType("Hz", nullptr, 10.0f, 10000.0f);
const kxParameterTypeExp digitalDistortionLowpassType("Hz", nullptr, 100.0f, 20000.0f);
const kxParameterTypeExp smoothType("Hz", nullptr, 1000.0f, 20000.0f);

// Rows stand in the order of the Parameter enum and carry the same index, since applyParameter
// selects by that index. Depth starts at 0, so the wet target is 0 until it is raised.
const kxParameterInfo digitalParameters[DigitalDistortion::NumParameters] = {
    {"DigitalDepth", "Digital Depth", &kxParameterTypePercent::shared(), nullptr, 0, 0, 0.0f, 0},
    {"DigitalVary", "Digital Vary", &kxParameterTypePercent::shared(), nullptr, 1, 0, 0.0f, 0},
    {"DigitalBits", "Digital Bits", &bitsType, nullptr, 2, 0, 0.5f, 0},
    {"DigitalRate", "Digital Rate", &rateType, nullptr, 3, 0, 0.5f, 0},
    {"DigitalStutter", "Digital Glitch", &kxParameterTypePercent::shared(), nullptr, 4, 0, 0.3f, 0},
    {"DigitalStutterLen", "Digital Glitch Length", &kxParameterTypePercent::shared(), nullptr, 5, 0, 0.5f, 0},
    {"DigitalInputHP", "Digital Input HP", &digitalDistortionHighpassType, nullptr, 6, 0, 0.0f, 0},
    {"DigitalInputLP", "Digital Input LP", &digitalDistortionLowpassType, nullptr, 7, 0, 1.0f, 0},
    {"DigitalWetLP", "Digital Smooth", &smoothType, nullptr, 8, 0, 0.9f, 0},
    {"DigitalEnv", "Digital Env", &kxParameterTypePercent::shared(), nullptr, 9, 0, 1.0f, 0},
    {"DigitalStereo", "Digital Stereo", &kxParameterTypePercent::shared(), nullptr, 10, 0, 1.0f, 0},
    {"DigitalDepthOffset", "Digital Depth Offset", &kxParameterTypePercent::shared(), nullptr, 11, 0, 1.0f, 0},
};

// Doubles as a marker: a rate target below it may wander, one equal to it stays fixed. At 48 kHz
// it gives 48000 / 50000 = 0.96, which updateRate raises to a period of 1.
constexpr float everySample = 50000.0f;

// The remainder takes the sign of the index, so a read position behind the buffer start needs one
// length added: -5 in 19200 becomes 19195.
std::int32_t wrapped(std::int32_t index, std::int32_t length) noexcept
{
    index %= length;
    return index < 0 ? index + length : index;
}

} // namespace

DigitalDistortion::kxParameterTypeBits::kxParameterTypeBits() : kxParameterTypeFloat("%.2f", "bit", 16.0f, 2.0f) {}

// The three pieces meet at 9 bits (x = 0.1) and 3 bits (x = 0.9), so the curve has no jump. The
// default 0.5 gives 9 - 7.5 * 0.4 = 6 bits.
float DigitalDistortion::kxParameterTypeBits::normalisedToValue(float x) const
{
    if (x < 0.1f)
        return 16.0f - 70.0f * x;
    if (x < 0.9f)
        return 9.0f - 7.5f * (x - 0.1f);
    return 3.0f - 10.0f * (x - 0.9f);
}

float DigitalDistortion::kxParameterTypeBits::textToNormalised(const char* text, float current) const
{
    // Read back through the same three pieces, so that a typed "4" gives 4 bits (a
    // straight line over 16..2 would give 3.3).
    float v = normalisedToValue(current);
    scanNumber(text, &v);
    // The clamp keeps the result within 0..1. The tests below use the same joints as
    // normalisedToValue and must change with them: 4 bits gives 0.1 + 5 / 7.5 = 0.767.
    v = std::clamp(v, 2.0f, 16.0f);
    if (v >= 9.0f)
        return (16.0f - v) / 70.0f;
    if (v >= 3.0f)
        return 0.1f + (9.0f - v) / 7.5f;
    return 0.9f + (3.0f - v) / 10.0f;
}

DigitalDistortion::kxParameterTypeRate::kxParameterTypeRate() : kxParameterTypeExp("Hz", nullptr, 20000.0f, 1000.0f) {}

float DigitalDistortion::kxParameterTypeRate::normalisedToValue(float x) const
{
    return x < 0.01f ? everySample : kxParameterTypeExp::normalisedToValue(x);
}

// Keeping the old offset and zeroing the crossfade makes the next sample still come from the old
// position, so the jump to the live signal is faded.
void DigitalDistortion::GlitchChannel::restart() noexcept
{
    previousOffset = readOffset;
    crossfade = 0.0f;
    readOffset = 0;
    counter = 0;
    repeats = 0;
}

// With limit 2 and a segment of 1440 samples the offset runs 0, 1440, 2880 and back to 0: one live
// pass and two repeats.
bool DigitalDistortion::GlitchChannel::endSegment() noexcept
{
    previousOffset = readOffset;
    crossfade = 0.0f;
    counter = 0;
    if (repeats < limit)
    {
        // The segment just heard is heard again.
        readOffset += segment;
        ++repeats;
        return false;
    }
    readOffset = 0;
    repeats = 0;
    return true;
}

DigitalDistortion::DigitalDistortion(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    updateBits(16.0f);
    rate.target = rate.varied = rate.current = everySample;
    lowpass.target = lowpass.current = 20000.0f;
    wetLowpass.target = wetLowpass.current = 20000.0f;
    highpass.target = highpass.current = 10.0f;
    glitchLength.target = glitchLength.varied = glitchLength.current = 0.5f;
    initParameters(digitalParameters, numMainParameters, NumParameters);
}

DigitalDistortion::~DigitalDistortion() = default;

bool DigitalDistortion::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // A null info re-prepares from the kept stream: the length is unchanged, nothing is allocated.
    bufferLength = std::max(1, static_cast<std::int32_t>(0.4f * sampleRate));
    // The furthest read is three repeats of 60 ms, or 0.18 s back, well inside the 0.4 s held
    // here.
    bufferLeft.prepare(bufferLength, 0);
    bufferRight.prepare(bufferLength, 0);
    writeIndex = 0;
    for (GlitchChannel* g : {&glitchLeft, &glitchRight})
    {
        g->readOffset = g->previousOffset = g->counter = g->repeats = 0;
        g->crossfade = 1.0f;
    }
    glitchLeft.segment = std::max(1, static_cast<std::int32_t>(0.03f * sampleRate));
    glitchRight.segment = std::max(1, static_cast<std::int32_t>(0.02f * sampleRate));
    glitchLeft.limit = 2;
    glitchRight.limit = 3;
    // At 48 kHz a fade is 4.8 samples long, a step of about 0.21. The inner maximum keeps the step
    // at 1 or less at very low rates.
    crossfadeStep = 1.0f / std::max(1.0f, 0.0001f * sampleRate);
    resync = false;

    interval = std::max(1, static_cast<std::int32_t>(0.00073f * sampleRate));
    // Counts of 1 make the first processed sample run a control update and all three random draws.
    countdown = bitsCountdown = rateCountdown = lengthCountdown = 1;
    bitsInterval = std::max(1, static_cast<std::int32_t>(0.42f * sampleRate));
    rateInterval = std::max(1, static_cast<std::int32_t>(0.62f * sampleRate));
    lengthInterval = std::max(1, static_cast<std::int32_t>(0.38f * sampleRate));
    dcLeft = dcRight = 0.0f;
    dcCoefficient = onePoleCutoff(5.0f, sampleRate);
    // These glides advance once per interval, not once per sample, so the corner frequency is
    // multiplied by the interval to keep 5 Hz and 1 Hz in real time.
    glideFilters = onePoleCutoff(5.0f * static_cast<float>(interval), sampleRate);
    glideValues = onePoleCutoff(static_cast<float>(interval), sampleRate);
    phaseLeft = phaseRight = 0.5f;
    heldLeft = heldRight = 0.0f;
    maxPeriod = std::max(1.0f, sampleRate / 440.0f);
    envelopeCoefficient = 1.0f - std::exp(-99.48431f * invSampleRate);
    peak = envelope = 0.0f;

    // Has to follow the sample rate values above and precede the snapping below, which copies the
    // targets set here into the current values so that playback starts without a glide.
    reapplyParameters(NumParameters);

    for (Corner* c : {&lowpass, &highpass, &wetLowpass})
    {
        c->current = c->target;
        updateCorner(*c);
    }
    lowLeft = lowRight = low2Left = low2Right = wetLeft = wetRight = 0.0f;
    for (VariedValue* v : {&bits, &rate, &glitchLength})
        v->varied = v->current = v->target;
    updateBits(bits.current);
    updateRate(rate.current);
    updateGlitchLengths(glitchLength.current);
    // updateGlitchLengths has just requested a resync, but both channels start from zero counters
    // and are already aligned.
    resync = false;
    wet = wetTarget;
    return true;
}

void DigitalDistortion::updateCorner(Corner& corner) noexcept
{
    // No high-pass at all below 10 Hz: its frequency is then 0.
    corner.coefficient = corner.current > 0.0f ? onePoleCutoff(corner.current, sampleRate) : 0.0f;
}

void DigitalDistortion::applyParameter(std::int64_t index, float value)
{
    const float p = value;
    switch (index)
    {
    case DigitalDepth:
    {
        // Squaring gives fine control at low depth. A depth of 0.75 gives a wet target of 0.5625
        // and a boost of 2; the boost reaches 3 at full depth.
        const float d = p * depthOffset;
        wetTarget = d * d;
        levelBoost = d > 0.5f ? 4.0f * (d - 0.5f) + 1.0f : 1.0f;
        break;
    }
    case DigitalVary:
        bitsVary = 0.2f * p;
        rateVary = 0.7f * p;
        lengthVary = 0.5f * p;
        break;
    // The varied value is set too, so the glide starts at the next control update instead of
    // waiting for the next random draw.
    case DigitalBits: bits.target = bits.varied = bitsType.normalisedToValue(p); break;
    case DigitalRate: rate.target = rate.varied = rateType.normalisedToValue(p); break;
    case DigitalStutter: glitchAmount = p; break;
    case DigitalStutterLen: glitchLength.target = glitchLength.varied = p; break;
    case DigitalInputHP:
    {
        const float f = digitalDistortionHighpassType.normalisedToValue(p);
        // The bottom of the range becomes 0 instead of 10, which updateCorner turns into a zero
        // coefficient.
        highpass.target = f > 10.0f ? f : 0.0f;
        break;
    }
    case DigitalInputLP: lowpass.target = digitalDistortionLowpassType.normalisedToValue(p); break;
    case DigitalWetLP: wetLowpass.target = smoothType.normalisedToValue(p); break;
    case DigitalEnv: envAmount = p; break;
    case DigitalStereo: stereo = p; break;
    case DigitalDepthOffset:
        depthOffset = p;
        // wetTarget and levelBoost both contain the offset, so the depth is set again to derive
        // them anew.
        setParameter(DigitalDepth, getParameter(DigitalDepth));
        break;
    default: break;
    }
}

void DigitalDistortion::updateBits(float b) noexcept
{
    // Steps per unit of amplitude, one bit being the sign: 6 bits give 32 steps, 16 bits 32768.
    // Fractional bit counts work too, which lets the value glide.
    scale = std::exp2(b - 1.0f);
    reciprocal = 1.0f / scale;
    // Few bits are loud: brought down to 0.2 at 2 bits, rising to 1 at 7.
    compensation = b < 7.0f ? 1.0f - 0.8f * (1.0f - 0.2f * (b - 2.0f)) : 1.0f;
}

// Both hold phases restart on each call, so the left channel takes a new sample on the very next
// one. With Stereo at 1 and a period of 10 the right phase is 5.5, and its sample comes half a
// period later.
void DigitalDistortion::updateRate(float f) noexcept
{
    period = std::clamp(sampleRate / f, 1.0f, maxPeriod);
    phaseLeft = 0.5f;
    phaseRight = 0.5f + 0.5f * stereo * period;
}

// At g = 0.5, full Stereo and 48 kHz the left segment is 2160 samples (45 ms) and the right 1680
// (35 ms). Three left passes last 135 ms and four right ones 140 ms, so the patterns differ inside
// but end close together.
void DigitalDistortion::updateGlitchLengths(float g) noexcept
{
    const float seconds = 0.03f + 0.03f * g;
    glitchLeft.segment = std::max(1, wholeSamples(seconds * sampleRate));
    glitchRight.segment = std::max(1, wholeSamples((seconds - 0.01f * std::min(1.0f, 2.0f * stereo)) * sampleRate));
    glitchRight.limit = g < 0.3f ? 2 : 3;
    glitchLeft.limit = stereo > 0.5f ? 2 : glitchRight.limit;
    resync = true;
}

void DigitalDistortion::controlUpdate() noexcept
{
    for (Corner* c : {&lowpass, &highpass, &wetLowpass})
    {
        // A corner that has arrived is skipped, which saves recomputing its coefficient.
        if (c->current == c->target)
            continue;
        c->current += (c->target - c->current) * glideFilters;
        if (std::abs(c->target - c->current) < 1e-6f)
            c->current = c->target;
        updateCorner(*c);
    }
    // The glide follows the varied value, so random jumps and knob moves are both smoothed.
    for (VariedValue* v : {&bits, &rate, &glitchLength})
        v->current += (v->varied - v->current) * glideValues;
    updateBits(bits.current);
    updateRate(rate.current);
    updateGlitchLengths(glitchLength.current);
}

void DigitalDistortion::glitchSample(float a, float b, float& outA, float& outB) noexcept
{
    float* left = bufferLeft.data();
    float* right = bufferRight.data();
    const std::int32_t length = bufferLength;
    // Written before the reads below, so that an offset of 0 returns the current sample, the live
    // signal.
    left[writeIndex] = a;
    right[writeIndex] = b;
    const float sL = glitchLeft.crossfade * left[wrapped(writeIndex - glitchLeft.readOffset, length)] +
                     (1.0f - glitchLeft.crossfade) * left[wrapped(writeIndex - glitchLeft.previousOffset, length)];
    const float sR = glitchRight.crossfade * right[wrapped(writeIndex - glitchRight.readOffset, length)] +
                     (1.0f - glitchRight.crossfade) * right[wrapped(writeIndex - glitchRight.previousOffset, length)];
    outA = glitchAmount * sL + (1.0f - glitchAmount) * a;
    outB = glitchAmount * sR + (1.0f - glitchAmount) * b;

    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
    for (GlitchChannel* g : {&glitchLeft, &glitchRight})
    {
        // Each junction fades over 0.1 ms; the position stays within 0..1.
        if (g->crossfade < 1.0f)
            g->crossfade = std::min(1.0f, g->crossfade + crossfadeStep);
        ++g->counter;
    }
    // endSegment must stand before the resync tests, because it advances the left pattern whether
    // or not a resync is due. The right channel restarts only once its own fade is complete;
    // cutting a fade short would jump.
    if (glitchLeft.counter >= glitchLeft.segment && glitchLeft.endSegment() && resync && glitchRight.crossfade >= 1.0f)
    {
        // Back at the live signal: the right channel starts its pattern with the left.
        glitchRight.restart();
        resync = false;
    }
    if (glitchRight.counter >= glitchRight.segment)
        glitchRight.endSegment();
}

void DigitalDistortion::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        if (--countdown <= 0)
        {
            countdown = interval;
            controlUpdate();
        }
        // The sample loop is skipped in silence, so the wet share goes straight to its target and
        // needs no ramp when sound returns.
        wet = wetTarget;
        return;
    }

    float wetStep = (wetTarget - wet) * smoothingStep;
    if (std::abs(wetStep) < 1e-6f)
    {
        wet = wetTarget;
        wetStep = 0.0f;
    }
    const float boost = 1.0f + (levelBoost - 1.0f) * envAmount;

    const auto [inL, inR, outL, outR] = io.stereo();
    // With Stereo at 0 this is 0.98, equal to the other offset, and both channels round alike; at
    // 1 it is 0.48.
    const float nearestOffset = 0.48f + 0.5f * (1.0f - stereo);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = interval;
            controlUpdate();
        }
        if (--bitsCountdown <= 0)
        {
            bitsCountdown = bitsInterval;
            const float u = randomBipolar();
            // A draw of 0.5 at full Vary turns 6 bits into 6 * 1.1 = 6.6. A target of 16 bits is
            // left alone, so an unreduced word length stays unreduced.
            bits.varied =
                bits.target < 16.0f ? std::clamp(bits.target * (1.0f + u * bitsVary), 2.0f, 16.0f) : bits.target;
        }
        if (--rateCountdown <= 0)
        {
            rateCountdown = rateInterval;
            const float u = randomBipolar();
            rate.varied = rate.target < everySample
                              ? std::clamp(rate.target * (1.0f + u * rateVary), 1000.0f, everySample)
                              : rate.target;
        }
        if (--lengthCountdown <= 0)
        {
            lengthCountdown = lengthInterval;
            glitchLength.varied = std::min(1.0f, (1.0f + randomBipolar() * lengthVary) * glitchLength.target);
        }
        wet += wetStep;

        // A broken input sample must not reach the filters and the glitch buffers.
        const float l = finiteOrZero(inL[i]);
        const float r = finiteOrZero(inR[i]);
        lowLeft += (l - lowLeft) * lowpass.coefficient;
        lowRight += (r - lowRight) * lowpass.coefficient;
        low2Left += (lowLeft - low2Left) * highpass.coefficient;
        low2Right += (lowRight - low2Right) * highpass.coefficient;
        // Subtracting the slow follower from the low-passed signal leaves the part above the
        // high-pass corner.
        const float bandL = lowLeft - low2Left;
        const float bandR = lowRight - low2Right;

        float gL = 0.0f, gR = 0.0f;
        glitchSample(bandL, bandR, gL, gR);

        // Rounding offsets: 0.98 rounds nearly up, 0.48 to the nearest step; with Stereo
        // the channels round the opposite signs differently.
        phaseLeft -= 1.0f;
        if (phaseLeft < 0.0f)
        {
            // Adding the period instead of resetting the phase carries the fraction over, so a
            // period of 2.4 alternates between gaps of 2 and 3 samples.
            phaseLeft += period;
            // At 6 bits an input of 0.04 is 1.28 steps: left truncates 2.26 to 2, right at full
            // Stereo truncates 1.76 to 1. An offset just under 1 still turns an input of 0 into 0.
            const float q = gL >= 0.0f ? 0.98f + gL * scale : nearestOffset - gL * scale;
            heldLeft = (gL >= 0.0f ? 1.0f : -1.0f) * std::trunc(q) * reciprocal * compensation;
        }
        phaseRight -= 1.0f;
        if (phaseRight < 0.0f)
        {
            phaseRight += period;
            const float q = gR > 0.0f ? nearestOffset + gR * scale : 0.98f - gR * scale;
            heldRight = (gR > 0.0f ? 1.0f : -1.0f) * std::trunc(q) * reciprocal * compensation;
        }
        // Rounding the two signs differently shifts the average of the held signal; this slow
        // follower tracks the shift and is subtracted before the smoothing filter.
        dcLeft += (heldLeft - dcLeft) * dcCoefficient;
        dcRight += (heldRight - dcRight) * dcCoefficient;

        // The louder channel drives both sides. The tiny constant keeps the followers from
        // decaying to zero through subnormal values.
        const float level = std::max(6.0f * std::abs(r), 6.0f * std::abs(l) + 1e-8f);
        if (peak < level)
            peak = level;
        else
            peak += (level - peak) * envelopeCoefficient;
        envelope += (peak - envelope) * envelopeCoefficient;
        // With Env at 0 this is 1 and level has no influence; with Env at 1 it is the envelope,
        // full once that reaches 1, an input of about 1/6.
        const float k = 1.0f - envAmount + std::min(1.0f, envelope) * envAmount;
        float amount = k * wet;
        // Only an amount lowered by the envelope is boosted: wet 0.5625 at envelope 0.5 gives
        // 0.281, and a boost of 2 brings it back to 0.5625.
        if (amount < wet)
            amount = std::min(1.0f, amount * boost);

        wetLeft += (heldLeft - dcLeft - wetLeft) * wetLowpass.coefficient;
        wetRight += (heldRight - dcRight - wetRight) * wetLowpass.coefficient;
        // Adding the difference replaces only the band: at amount 1 the clean band cancels and the
        // degraded one takes its place, while at 0 the input passes unchanged.
        outL[i] = inL[i] + amount * (wetLeft - bandL);
        outR[i] = inR[i] + amount * (wetRight - bandR);
    }

    // States that fade in silence are let go before they turn subnormal.
    for (float* state : {&dcLeft, &dcRight, &lowLeft, &lowRight, &low2Left, &low2Right, &wetLeft, &wetRight})
        if (std::abs(*state) < 1e-15f)
            *state = 0.0f;
}

} // namespace Fenn::Q7M
