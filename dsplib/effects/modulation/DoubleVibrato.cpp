/*
 * Delays each channel by a time that a fast and a slow LFO sweep together, which bends the pitch,
 * and can add a cross term made from the dry and delayed signals. process is the full path, with
 * wandering rates, stereo offsets, random depth drift and the cross term; the two frame entry
 * points share one reduced path with a single delay for both sides. All paths use the same lines,
 * write index, LFO phases and depth segment, so they continue from each other's state. Each path
 * stores the input before reading, as the shortest delay of 1 means the current sample.
 * setStreamInfo must run before sound is processed, because it sizes the lines and derives the
 * rate-dependent constants.
 */
#include "dsplib/effects/modulation/DoubleVibrato.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/oscillators/WaveTable.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;
const kxParameterTypeFloat fastRateType("%.2f", "Hz", 0.5f, 20.0f);
const kxParameterTypeFloat slowRateType("%.2f", "Hz", 0.1f, 4.0f);
const kxParameterTypeString xModType("Mult|Diff", -1);
const kxParameterTypeStyleMix fastSlowType("F", "S");

const kxParameterInfo vibratoParameters[DoubleVibrato::NumParameters] = {
    {"VibDepth", "Pitch Depth", &percentType, nullptr, 0, 0, 0.0f, 0},
    {"VibVary", "Pitch Vary", &percentType, nullptr, 1, 0, 0.0f, 0},
    {"VibFlutterRate", "Pitch Fast Rate", &fastRateType, nullptr, 2, 0, 0.35f, 0},
    {"VibDrift", "Pitch Drift", &percentType, nullptr, 3, 0, 0.3f, 0},
    {"VibStereo", "Pitch Stereo", &percentType, nullptr, 4, 0, 0.0f, 0},
    {"VibWowRate", "Pitch Slow Rate", &slowRateType, nullptr, 5, 0, 0.5f, 0},
    {"VibXMod", "Pitch X-Mod", &percentType, nullptr, 6, 0, 0.0f, 0},
    {"VibXModType", "Pitch X-Mod Type", &xModType, nullptr, 7, 0, 0.0f, 0},
    {"VibMix", "Pitch Mix", &percentType, nullptr, 8, 0, 1.0f, 0},
    {"VibWowFluttBal", "Pitch Fast/Slow", &fastSlowType, nullptr, 9, 0, 0.0f, 0},
    {"VibDepthOffset", "Pitch Depth Offset", &percentType, nullptr, 10, 0, 1.0f, 0},
};

// Rates, stereo offsets and balance glide with 1 - K^(1 / rate): 0.001 per sample at 48 kHz.
constexpr double glideBase = 1.392206e-21;

// Above 6 Hz the depth falls in proportion to the rate, so fast flutter stays subtle.
constexpr float depthKneeHz = 6.0f;

// The per-sample entry points give depth changes a slower S-curve than the block process.
constexpr float blockDepthSegmentSeconds = 0.1f;
constexpr float frameDepthSegmentSeconds = 0.3f;

// A segment length must be at least 1, since it is divided by. Values under 1, too large for the
// integer type, or NaN, which fails both comparisons, give 1.
std::int32_t wholeSamples(float samples) noexcept
{
    return samples >= 1.0f && samples < 2147483520.0f ? static_cast<std::int32_t>(samples) : 1;
}

void glideTowards(float& value, float target, float step) noexcept
{
    value += (target - value) * step;
    // The snap ends the exponential approach, which would otherwise keep creeping, and makes the
    // value exactly equal to its target.
    if (std::abs(target - value) < 1e-6f)
        value = target;
}

/** Sweep of one LFO: 0 at its trough, about 2 at its crest. */
float sweep(float phase) noexcept
{
    // The clamp catches a table value slightly below -1, so a sweep cannot shorten the delay.
    return std::max(WaveTable::lookup(phase) + 1.0f, 0.0f);
}

// Takes off one cycle at most, which suits a phase up to 1 plus a small increment or a stereo
// offset of at most 0.5.
float wrapCycle(float phase) noexcept
{
    return phase > 1.0f ? phase - 1.0f : phase;
}

} // namespace

// Slope is the average change per sample; step shapes it. The distance is measured from the value
// actually reached, so a small remainder of the previous segment is taken up here.
void DoubleVibrato::WeightedSegment::start(float target, std::int32_t samples) noexcept
{
    length = std::max(samples, 1);
    countdown = length;
    slope = (target - value) / static_cast<float>(length);
}

// The weight rises from 0 to 2 and falls again, which draws an S-curve. With a length of 4 the
// countdown runs 4, 3, 2, 1 and the weights are 0, 1, 2, 1: their sum is 4, so four steps cover
// the whole distance. The caller lowers the countdown before each step and calls start when it
// reaches 0.
void DoubleVibrato::WeightedSegment::step() noexcept
{
    const float r = static_cast<float>(countdown) / static_cast<float>(length);
    value += slope * (r < 0.5f ? 4.0f * r : 4.0f - 4.0f * r);
}

DoubleVibrato::DoubleVibrato(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), compressor(std::make_unique<Compressor>(parent_, info))
{
    initParameters(vibratoParameters, numMainParameters, NumParameters);
    drift.value = 1.0f;
}

DoubleVibrato::~DoubleVibrato() = default;

bool DoubleVibrato::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // Only the key matters; the data is not read. The flag takes effect when the flutter rate is
    // next applied, for example by setStreamInfo.
    if (key == kxFourCC("exfr"))
    {
        extendedRate = true;
        return true;
    }
    return Q7Effect::setData(key, data, size);
}

bool DoubleVibrato::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // The cross term's compressor: instant attack, -12 dB, hard knee, +4 dB out.
    compressor->setStreamInfo(info);
    compressor->setParameter(Compressor::Attack, 0.0f);
    compressor->setParameter(Compressor::Threshold, 0.7f);
    compressor->setParameter(Compressor::Knee, 0.5f);
    compressor->setParameter(Compressor::Output, 0.6f);

    // A null info re-prepares from the kept stream: the length is unchanged, the lines are cleared.
    lines.prepare(DelayLineBuffer::samplesIn(1.0f, sampleRate));
    // At 48 kHz this is about 959 samples. Even with both LFOs at full depth the delay stays near
    // 1920 samples, well inside the one-second line.
    maxDepth = 0.02f * 0.999f * sampleRate;

    glide = sampleRate > 0.0f ? static_cast<float>(1.0 - std::pow(glideBase, 1.0 / sampleRate)) : 0.0f;
    crossHighPass = sampleRate > 0.0f ? onePoleCoefficient(50.0f / sampleRate) : 0.0f;
    writeIndex = 0;
    highPassLeft = highPassRight = 0.0f;
    fast.phase = slow.phase = 0.0f;
    // Every wander step and segment starts at the first sample.
    fast.countdown = slow.countdown = depth.countdown = drift.countdown = 1;
    depth.length = drift.length = 1;

    // Targets have to be computed before the jumps and assignments below copy them, otherwise the
    // first block would glide from stale values.
    reapplyParameters(NumParameters);

    blend.jump();
    mix.jump();
    gainA.jump();
    gainB.jump();
    depth.value = depthTarget;
    depth.slope = 0.0f;
    drift.value = 1.0f;
    drift.slope = 0.0f;
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    return true;
}

void DoubleVibrato::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case VibDepth:
    {
        // The power of 1.5 here is squared in computeHalfDepths, so the sweep grows with the cube
        // of the setting: 0.5 gives about 0.354, then 0.125 of the full depth. The segment
        // therefore ramps the square root of the final depth. For the fade, v = 0.02 gives a dry
        // share of 0.6.
        const float v = x * getParameter(VibDepthOffset);
        depthTarget = v > 0.0f ? v * std::sqrt(v) : 0.0f;
        // Near zero depth the effect fades itself to the dry signal, so it can rest at exactly the input.
        blend.target = v < 0.05f ? 1.0f - 20.0f * v : 0.0f;
        break;
    }
    case VibVary: vary = 0.8f * x; break;
    case VibFlutterRate:
        fast.nominal = extendedRate ? 0.2f + 20.0f * x * x : 0.5f + 19.5f * x;
        // Setting the wander target as well lets process head for the new rate at once instead of
        // waiting for the next random step.
        fast.wanderTarget = fast.nominal;
        break;
    case VibDrift: fast.octaves = slow.octaves = 4.0f * x; break;
    case VibStereo: stereoTarget = 0.5f * x * x; break;
    case VibWowRate:
        slow.nominal = 0.1f + 3.9f * x;
        slow.wanderTarget = slow.nominal;
        break;
    case VibXMod:
        // The two gains cross over with squared curves and meet at 1 in the middle: 0.25 gives
        // gainA 1 and gainB 0.25, 0.75 gives gainA 0.25 and gainB 1.
        if (x <= 0.5f)
        {
            gainA.target = 1.0f;
            gainB.target = 4.0f * x * x;
        }
        else
        {
            gainA.target = (2.0f - 2.0f * x) * (2.0f - 2.0f * x);
            gainB.target = 1.0f;
        }
        break;
    case VibXModType: diffMode = x > 0.5f; break;
    case VibMix: mix.target = x; break;
    case VibWowFluttBal: balanceTarget = x; break;
    // The depth target is the product of both parameters, so a new offset recomputes it through
    // VibDepth, whose own case does not call back.
    case VibDepthOffset: setParameter(VibDepth, getParameter(VibDepth)); break;
    default: break;
    }
}

// Moves both rates and the fast/slow balance by one sample. The stereo offsets are not included:
// process glides them itself, and the frame path has none.
void DoubleVibrato::glideRatesAndStereo(float fastTarget, float slowTarget) noexcept
{
    glideTowards(fast.rate, fastTarget, glide);
    glideTowards(slow.rate, slowTarget, glide);
    glideTowards(balance, balanceTarget, glide);
}

void DoubleVibrato::computeHalfDepths(float& fastHalfDepth, float& slowHalfDepth) const noexcept
{
    const float g = drift.value * depth.value;
    const float d = g * g;
    const float fastShare = balance < 0.5f ? d : (2.0f - 2.0f * balance) * d;
    const float slowShare = balance < 0.5f ? 2.0f * balance * d : d;
    const float fastKnee = fast.rate > depthKneeHz ? depthKneeHz / fast.rate : 1.0f;
    const float slowKnee = slow.rate > depthKneeHz ? depthKneeHz / slow.rate : 1.0f;
    fastHalfDepth = 0.5f * maxDepth * fastShare * fastKnee;
    slowHalfDepth = 0.5f * maxDepth * slowShare * slowKnee;
}

// Delay must be at least 1 and below the line length. A delay of 1 returns the sample just
// written; 2.5 gives n = 2 and t = 0.5, so the samples two and one slots back count half each. The
// fraction weights the older one.
float DoubleVibrato::readLine(const float* line, float delay) const noexcept
{
    // The current input sits at the write index: the read lies delay - 1 samples back.
    const std::int32_t n = static_cast<std::int32_t>(delay);
    const float t = delay - static_cast<float>(n);
    assert(n >= 1 && n < lines.length());
    std::int32_t i0 = writeIndex - n;
    if (i0 < 0)
        i0 += lines.length();
    std::int32_t i1 = i0 + 1;
    if (i1 >= lines.length())
        i1 -= lines.length();
    return t * line[i0] + (1.0f - t) * line[i1];
}

// Brings the smoothed values to their targets while nothing can be heard, so the next sound starts
// without leftover glides.
void DoubleVibrato::restAfterSilence(std::int64_t numSamples) noexcept
{
    blend.jump();
    mix.jump();
    gainA.jump();
    gainB.jump();
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    depth.value = depthTarget;
    depth.slope = 0.0f;
    // The lines empty as if the silence had been written, so sound resumes without an old echo.
    std::int64_t remaining = std::min<std::int64_t>(numSamples, lines.length());
    // Each pass clears up to the end of the ring: with a length of 48000 and a write index of
    // 47900, 256 samples take one run of 100 and one of 156. More than a full length would only
    // clear the same slots again.
    while (remaining > 0)
    {
        const std::int32_t run =
            static_cast<std::int32_t>(std::min<std::int64_t>(remaining, lines.length() - writeIndex));
        std::fill_n(lines.data(0) + writeIndex, run, 0.0f);
        std::fill_n(lines.data(1) + writeIndex, run, 0.0f);
        writeIndex += run;
        if (writeIndex >= lines.length())
            writeIndex = 0;
        remaining -= run;
    }
}

void DoubleVibrato::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // This comes before the dry test, so the lines may still be empty here and their length is
    // checked before resting.
    if (!updateSilenceTail(flags, numSamples))
    {
        if (lines.length() > 0)
            restAfterSilence(numSamples);
        return;
    }
    // Not prepared: the input passes dry.
    if (lines.passesDry(io))
        return;
    const auto [inL, inR, outL, outR] = io.stereo();

    const float s = smoothingStep;
    mix.startBlock(s);
    gainA.startBlock(s);
    gainB.startBlock(s);
    blend.startBlock(s);
    const std::int32_t depthSegment = wholeSamples(blockDepthSegmentSeconds * sampleRate);

    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // The fast LFO takes a new rate about once a cycle, the slow one four times a cycle.
        fast.wander(sampleRate, 1.0f);
        slow.wander(sampleRate, 4.0f);
        if (--drift.countdown <= 0)
        {
            // With VibVary at 1, vary is 0.8, so a draw of 0.5 aims at 0.604 of the depth; a
            // second draw of 0.5 makes the move last 0.8 s. Two statements fix the order in which
            // the draws are made.
            const float u = randomUnipolar();
            const float u2 = randomUnipolar();
            drift.start(1.0f - 0.99f * vary * u, wholeSamples((0.8f * u2 + 0.4f) * sampleRate));
        }
        // A new depth target is picked up only when the running segment ends. Segments follow one
        // another even without a change, with a slope of 0 once the target is reached.
        if (--depth.countdown <= 0)
            depth.start(depthTarget, depthSegment);

        const float l = inL[i];
        const float r = inR[i];
        lines.data(0)[writeIndex] = finiteOrZero(l);
        lines.data(1)[writeIndex] = finiteOrZero(r);

        drift.step();
        depth.step();
        glideRatesAndStereo(fast.wanderTarget, slow.wanderTarget);
        glideTowards(stereoFast, stereoTarget, glide);
        glideTowards(stereoSlow, stereoTarget, glide);

        float fastHalf = 0.0f;
        float slowHalf = 0.0f;
        computeHalfDepths(fastHalf, slowHalf);

        fast.phase = wrapCycle(fast.phase + fast.rate * invSampleRate);
        slow.phase = wrapCycle(slow.phase + slow.rate * invSampleRate);
        const float fastRight = wrapCycle(fast.phase + stereoFast);
        const float slowRight = wrapCycle(slow.phase + stereoSlow);

        // A delay under 1 would make readLine blend in the slot after the write index, which holds
        // the oldest sample, so 1 is the floor.
        lastLeft = std::max(1.0f, 1.0f + fastHalf * sweep(fast.phase) + slowHalf * sweep(slow.phase));
        lastRight = std::max(1.0f, 1.0f + fastHalf * sweep(fastRight) + slowHalf * sweep(slowRight));
        const float readL = readLine(lines.data(0), lastLeft);
        const float readR = readLine(lines.data(1), lastRight);

        mix.advance();
        gainA.advance();
        gainB.advance();
        blend.advance();

        float crossL = 0.0f;
        float crossR = 0.0f;
        if (diffMode)
        {
            crossL = readL - l;
            crossR = readR - r;
        }
        else
        {
            // The product rings at sum and difference frequencies; its low part would only thump.
            const float pL = finiteOrZero(l * readL);
            const float pR = finiteOrZero(r * readR);
            highPassLeft += (pL - highPassLeft) * crossHighPass;
            highPassRight += (pR - highPassRight) * crossHighPass;
            crossL = (pL - highPassLeft) * 12.0f * gainB.current;
            crossR = (pR - highPassRight) * 12.0f * gainB.current;
            compressor->processStereo(crossL, crossR);
        }

        const float b = blend.current;
        const float m = mix.current;
        // Blend works outside the mix: with b = 0.6 and m = 1 the output is 0.6 dry plus 0.4 wet.
        // The dry input was read into l and r earlier, so writing over shared buffers does no
        // harm.
        outL[i] = l * b + (1.0f - b) * (m * (readL * gainA.current + crossL) + (1.0f - m) * l);
        outR[i] = r * b + (1.0f - b) * (m * (readR * gainA.current + crossR) + (1.0f - m) * r);

        if (++writeIndex >= lines.length())
            writeIndex = 0;
    }
}

// Dual adds the slow LFO; without it the slow phase stands still. Mix, cross term and stereo
// offset play no part here, and drift keeps its last value, which still scales the depth.
// Unprepared lines leave the samples as they came.
template <bool Dual>
void DoubleVibrato::processOneFrame(float& left, float& right) noexcept
{
    if (lines.length() <= 0)
        return;
    // Each frame counts as a block of its own, so the blend is started and advanced once per call.
    blend.startBlock(smoothingStep);
    if (--depth.countdown <= 0)
        depth.start(depthTarget, wholeSamples(frameDepthSegmentSeconds * sampleRate));
    depth.step();

    lines.data(0)[writeIndex] = finiteOrZero(left);
    lines.data(1)[writeIndex] = finiteOrZero(right);

    // No wander here: the rates glide to their settings.
    glideRatesAndStereo(fast.nominal, slow.nominal);
    float fastHalf = 0.0f;
    float slowHalf = 0.0f;
    computeHalfDepths(fastHalf, slowHalf);

    fast.phase = wrapCycle(fast.phase + fast.rate * invSampleRate);
    float d = 1.0f + fastHalf * sweep(fast.phase);
    if constexpr (Dual)
    {
        slow.phase = wrapCycle(slow.phase + slow.rate * invSampleRate);
        d += slowHalf * sweep(slow.phase);
    }
    d = std::max(1.0f, d);
    lastLeft = lastRight = d;

    const float readL = readLine(lines.data(0), d);
    const float readR = readLine(lines.data(1), d);
    blend.advance();
    const float b = blend.current;
    left = left * b + (1.0f - b) * readL;
    right = right * b + (1.0f - b) * readR;

    if (++writeIndex >= lines.length())
        writeIndex = 0;
}

void DoubleVibrato::processFrame(float& left, float& right) noexcept
{
    processOneFrame<false>(left, right);
}

void DoubleVibrato::processFrameDual(float& left, float& right) noexcept
{
    processOneFrame<true>(left, right);
}

} // namespace Fenn::Q7M
