/*
 * Multiplies each stereo side by three gains: a fast LFO, a slow LFO and a drop-out gate that
 * closes at random. applyParameter turns normalised values into targets, and process moves the
 * running values towards them frame by frame. It writes phases and amplitudes for up to 64 frames
 * into aligned arrays, then computes the gains from those four frames at a time. The running state
 * is copied into locals at the start of process and stored back at its end, so a helper called in
 * between, such as startDropOut, talks to the loop through members that the loop must read again.
 */
#include "dsplib/effects/modulation/VolumeMods.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/FourFrames.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/LaneMoves.h"
#include "dspblocks/oscillators/WaveTable.h"
#include "dsplib/effects/kit/WholeSamples.h"

namespace Fenn::Q7M {

namespace {

using Quad = VSimd<float, 4>;

using EffectParameterTypes::percentType;
// These two ranges repeat the formulas in applyParameter, 4 + 26x and 0.1 + 3.9x, so display and
// sound agree only while both are changed together.
const kxParameterTypeFloat fastRateType("%.2f", "Hz", 4.0f, 30.0f);
const kxParameterTypeFloat slowRateType("%.2f", "Hz", 0.1f, 4.0f);
const kxParameterTypeStyleMix fastSlowType("F", "S");

// Rows stand in the order of the Parameter enum, because applyParameter switches on the same
// index. The default 0.2307 gives 4 + 26 x 0.2307 = 10.0 Hz for the fast rate and 1.0 Hz for the
// slow one.
const kxParameterInfo volumeParameters[VolumeMods::NumParameters] = {
    {"VolDepth", "Volume Depth", &percentType, nullptr, 0, 0, 0.0f, 0},
    {"VolVary", "Volume Vary", &percentType, nullptr, 1, 0, 0.7f, 0},
    {"VolFastRate", "Volume Fast Rate", &fastRateType, nullptr, 2, 0, 0.2307f, 0},
    {"VolSlowRate", "Volume Slow Rate", &slowRateType, nullptr, 3, 0, 0.2307f, 0},
    {"VolBalance", "Volume Fast/Slow", &fastSlowType, nullptr, 4, 0, 0.5f, 0},
    {"VolFastDrift", "Volume Fast Drift", &percentType, nullptr, 5, 0, 0.0f, 0},
    {"VolSlowDrift", "Volume Slow Drift", &percentType, nullptr, 6, 0, 0.8f, 0},
    {"VolStereo", "Volume Stereo", &percentType, nullptr, 7, 0, 0.0f, 0},
    {"VolDropOuts", "Volume Dropouts", &percentType, nullptr, 8, 0, 0.0f, 0},
    {"VolDepthOffset", "Volume Depth Offset", &percentType, nullptr, 9, 0, 1.0f, 0},
};

/** One LFO's gain, 1 at its crest and 1 - amp at its trough, for four frames: the wave
    table read in four lanes as WaveTable::lookup reads it. */
[[gnu::always_inline]] inline Quad lfoGains(Quad amp, Quad p) noexcept
{
    // A phase of exactly 1 lands on index size. It is accepted below, since the wrap in process
    // leaves 1 as it is, and the table is then read up to entry size + 1.
    const Quad q = p * Quad(static_cast<float>(WaveTable::size));
    const VSimd<std::int32_t, 4> i = truncateToInt(q);
    alignas(16) std::int32_t at[4];
    i.storeAligned(at);
    Quad wave = Quad::unset();
    if (std::all_of(at, at + 4, [](std::int32_t k) { return k >= 0 && k <= WaveTable::size; }))
    {
        const float* table = WaveTable::entries();
        // The fraction between two neighbouring entries, for linear interpolation.
        const Quad t = q - toFloat(i);
        const Quad below(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        const Quad above(table[at[0] + 1], table[at[1] + 1], table[at[2] + 1], table[at[3] + 1]);
        wave = (Quad(1.0f) - t) * below + t * above;
    }
    else
    {
        // If one lane is out of range, all four go through the scalar lookup, so the table is not
        // indexed directly with a bad position.
        alignas(16) float phases[4];
        p.storeAligned(phases);
        wave = Quad(WaveTable::lookup(phases[0]), WaveTable::lookup(phases[1]), WaveTable::lookup(phases[2]),
                    WaveTable::lookup(phases[3]));
    }
    // Maps the wave from -1..1 to 0..1 and clips anything below 0. With amp 0.6, a wave of 1 gives
    // gain 1, a wave of 0 gives 0.4 + 0.6 x 0.5 = 0.7, and a wave of -1 gives 0.4.
    const Quad half(0.5f);
    const Quad shape = max(Quad(), half * wave + half);
    return (Quad(1.0f) - amp) + amp * shape;
}

} // namespace

VolumeMods::VolumeMods(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(volumeParameters, numMainParameters, NumParameters);
}

VolumeMods::~VolumeMods() = default;

// The order matters: the coefficients need the sample rate, the reapplied parameters set the
// targets, and only then do the running values jump to them. Jumping earlier would start the sound
// from stale targets.
bool VolumeMods::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    glide10 = sampleRate > 0.0f ? onePoleCoefficient(10.0f / sampleRate) : 0.0f;
    glide20 = sampleRate > 0.0f ? onePoleCoefficient(20.0f / sampleRate) : 0.0f;
    fast.phase = slow.phase = 0.75f;
    // A count of 1 runs out on the first frame, so process draws a drift target and a drop-out
    // there at once.
    fast.countdown = slow.countdown = driftCountdown = intervalCountdown = 1;

    // Takes in the hidden depth offset too, hence NumParameters and not numMainParameters.
    reapplyParameters(NumParameters);

    depth.jump();
    drift = 1.0f;
    driftSlope = 0.0f;
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
    dropLeft = dropRight = 0;
    gateLeft = gateRight = 1.0f;
    // The drop-outs fade in from none, as a new one's: a reset never opens a gap at once.
    dropAmount.current = dropAmount.step = 0.0f;
    return true;
}

// Changes pass down a chain: the depth offset reapplies the depth, and the depth reapplies the
// drop-outs. Nothing leads back up, so the calls end.
void VolumeMods::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case VolDepth:
    {
        // The power 1.5 combines with the squaring of d in process. A depth of 0.5 gives a target
        // of 0.354, and 0.354 x 0.354 = 0.125 as LFO amplitude at balance 0.5 without drift. The
        // test keeps a negative product away from the square root.
        const float v = x * getParameter(VolDepthOffset);
        depth.target = v > 0.0f ? v * std::sqrt(v) : 0.0f;
        // The drop-out settings are computed from depth.target, so they must follow each change of
        // it.
        setParameter(VolDropOuts, getParameter(VolDropOuts));
        break;
    }
    case VolVary: vary = 0.8f * x; break;
    case VolFastRate:
        fast.nominal = 4.0f + 26.0f * x;
        // The wander target moves at once, so the new rate is glided to without waiting for the
        // next random step.
        fast.wanderTarget = fast.nominal;
        break;
    case VolSlowRate:
        slow.nominal = 0.1f + 3.9f * x;
        slow.wanderTarget = slow.nominal;
        break;
    case VolBalance: balanceTarget = x; break;
    case VolFastDrift: fast.octaves = 1.6f * x; break;
    case VolSlowDrift: slow.octaves = 1.6f * x; break;
    case VolStereo:
        // The raw value is kept for the 50 % test in startDropOut; the halved one is the phase
        // offset, at most half a cycle.
        stereoRaw = x;
        stereoTarget = 0.5f * x;
        break;
    case VolDropOuts:
    {
        // A shallow tremolo scales the drop-outs down with it: at 20 % depth, half.
        const float g = depth.target;
        const float a = g < 0.4f ? 2.5f * g * x : x;
        // Times in seconds. With a = 1 a drop-out lasts about 5 to 105 ms, with 50 to 250 ms
        // between two; with a = 0 it lasts about a microsecond, with 0.55 to 2.05 s between.
        minLength = 0.005f * a + 1e-6f;
        lengthRange = 0.1f * a;
        minInterval = 0.55f - 0.5f * a;
        intervalRange = 1.5f - 1.3f * a;
        // Very small depths fade the gates out: a target of 0.02 gives an amount of 0.4, and 0
        // turns the drop-outs off.
        dropAmount.target = g < 0.05f ? 20.0f * g : 1.0f;
        break;
    }
    case VolDepthOffset: setParameter(VolDepth, getParameter(VolDepth)); break;
    default: break;
    }
}

void VolumeMods::startDropOut() noexcept
{
    dropLeft = wholeSamples((randomUnipolar() * lengthRange + minLength) * sampleRate);
    // Up to 50 % stereo both sides share one length. Above that the right side draws its own, so
    // the gaps begin together but end apart.
    dropRight = stereoRaw > 0.5f ? wholeSamples((randomUnipolar() * lengthRange + minLength) * sampleRate) : dropLeft;
    // Drawn now, but process counts it down only once both sides have run out. The minimum of 1
    // keeps the countdown positive.
    intervalCountdown = std::max(1, wholeSamples((randomUnipolar() * intervalRange + minInterval) * sampleRate));
}

// Nothing is heard during silence, so the glides finish at once and the next sound starts on the
// current settings. The LFO phases, the gates and the countdowns stay where they were.
void VolumeMods::restAfterSilence() noexcept
{
    depth.jump();
    dropAmount.jump();
    fast.settle();
    slow.settle();
    stereoFast = stereoSlow = stereoTarget;
    balance = balanceTarget;
}

void VolumeMods::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        restAfterSilence();
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();

    // Must come before the step and current values are read below.
    depth.startBlock(smoothingStep);
    dropAmount.startBlock(smoothingStep);

    // In passes over stretches: the recursions frame by frame with the running values
    // in registers, the seven glides side by side in vector lanes (the rates and the
    // stereo offsets, then balance and the two gates), then the four LFO gains and the
    // products four frames at a time.
    Quad glides(fast.rate, slow.rate, stereoFast, stereoSlow);
    Quad others(balance, gateLeft, gateRight, 0.0f);
    Quad phases(fast.phase, slow.phase, 0.0f, 0.0f);
    const Quad glideSteps(glide10);
    // The last lane has a step and a goal of 0 and so stays 0.
    const Quad otherSteps(glide10, glide20, glide20, 0.0f);
    const Quad perSample(invSampleRate, invSampleRate, 0.0f, 0.0f);
    const Quad near(1e-6f), one(1.0f);
    // Balance snaps to its target; the gates do not.
    const Quad snapping = Quad::mask(true, false, false, false);
    // One subtraction is enough: an offset of at most half a cycle or one frame's advance cannot
    // carry a phase past 2 at audio rates.
    const auto wrap = [&](Quad p) { return selectBySign(greaterThan(p, one), p - one, p); };
    float depthNow = depth.current, amountNow = dropAmount.current;
    float driftNow = drift;
    std::int32_t dropL = dropLeft, dropR = dropRight;

    // A multiple of four, so only the last stretch of a block can need padding.
    constexpr std::int64_t stretch = 64;
    alignas(16) float phasesAt[stretch + 3][4]; ///< fast left, slow left, fast right, slow right
    alignas(16) float valuesAt[stretch + 3][4]; ///< fast amp, slow amp, gate left, gate right
    alignas(16) float amounts[stretch + 3];
    for (std::int64_t start = 0; start < numSamples; start += stretch)
    {
        const std::int64_t count = std::min(stretch, numSamples - start);
        for (std::int64_t j = 0; j < count; ++j)
        {
            fast.wander(sampleRate, 1.0f);
            slow.wander(sampleRate, 4.0f);
            if (--driftCountdown <= 0)
            {
                // Picks a depth gain between 1 and 1 - vary and a time of 0.4 to 1.2 s, then the
                // slope that arrives there as the countdown ends. The minimum of 1 prevents a
                // division by zero.
                const float target = 1.0f - vary * randomUnipolar();
                driftCountdown = std::max(1, wholeSamples((0.8f * randomUnipolar() + 0.4f) * sampleRate));
                driftSlope = (target - driftNow) / static_cast<float>(driftCountdown);
            }
            // The interval counts from the end of the last drop-out.
            if (dropL == 0 && dropR == 0 && --intervalCountdown <= 0)
            {
                // startDropOut writes the members, so the local copies are loaded again.
                startDropOut();
                dropL = dropLeft;
                dropR = dropRight;
            }

            driftNow += driftSlope;
            depthNow += depth.step;
            amountNow += dropAmount.step;

            // Counting comes before the gate goals are set, so a length of n holds the goal at 0
            // for n - 1 frames, and a length of 1 opens no gap.
            if (dropL != 0)
                --dropL;
            if (dropR != 0)
                --dropR;
            // Gaps fade out and back in with a 20 Hz glide rather than cutting hard.
            const Quad glideGoals(fast.wanderTarget, slow.wanderTarget, stereoTarget, stereoTarget);
            const Quad otherGoals(balanceTarget, dropL != 0 ? 0.0f : 1.0f, dropR != 0 ? 0.0f : 1.0f, 0.0f);
            glides = glides + (glideGoals - glides) * glideSteps;
            others = others + (otherGoals - others) * otherSteps;
            // A one-pole glide only creeps up to its goal; within a millionth it is set to the
            // goal exactly.
            glides = selectBySign(lessThan(abs(glideGoals - glides), near), glideGoals, glides);
            others = selectBySign(lessThan(abs(otherGoals - others), near) & snapping, otherGoals, others);

            const float d = depthNow;
            const float balanceNow = lane<0>(others);
            // Both LFOs have full depth at balance 0.5. At 0.25 the slow one falls to half, at
            // 0.75 the fast one does.
            const float fastShare = balanceNow < 0.5f ? d : (2.0f - 2.0f * balanceNow) * d;
            const float slowShare = balanceNow < 0.5f ? 2.0f * balanceNow * d : d;
            const float fastAmp = fastShare * driftNow * d;
            const float slowAmp = slowShare * driftNow * d;
            // Lanes 0 and 1 hold fast and slow amp in place of balance and nothing.
            pick<0, 1, 1, 2>(asFourLanes(VSimd<float, 2>(fastAmp, slowAmp)), others).storeAligned(valuesAt[j]);

            // Rates in Hz become cycles per frame. The right phases are the left ones plus the
            // stereo offsets, which sit in the upper half of the glides.
            phases = wrap(phases + glides * perSample);
            const Quad right = wrap(phases + highHalves(glides, glides));
            lowHalves(phases, right).storeAligned(phasesAt[j]);
            amounts[j] = amountNow;
        }
        // A short last group repeats its last frame; its lanes are not written out.
        for (std::int64_t k = count; k < ((count + 3) & ~std::int64_t{3}); ++k)
        {
            std::copy_n(phasesAt[count - 1], 4, phasesAt[k]);
            std::copy_n(valuesAt[count - 1], 4, valuesAt[k]);
            amounts[k] = amounts[count - 1];
        }

        for (std::int64_t j = 0; j < count; j += 4)
        {
            const std::int64_t n = std::min<std::int64_t>(4, count - j);
            Quad fastLeft = Quad::loadAligned(phasesAt[j]), slowLeft = Quad::loadAligned(phasesAt[j + 1]);
            Quad fastRight = Quad::loadAligned(phasesAt[j + 2]), slowRight = Quad::loadAligned(phasesAt[j + 3]);
            // Turns four rows, one per frame, into four vectors, one per signal.
            transpose(fastLeft, slowLeft, fastRight, slowRight);
            Quad fastAmp = Quad::loadAligned(valuesAt[j]), slowAmp = Quad::loadAligned(valuesAt[j + 1]);
            Quad gateL = Quad::loadAligned(valuesAt[j + 2]), gateR = Quad::loadAligned(valuesAt[j + 3]);
            transpose(fastAmp, slowAmp, gateL, gateR);
            const Quad amount = Quad::loadAligned(amounts + j);
            const Quad dry = one - amount;
            // The gate counts by its share: with an amount of 0.4, a closed gate leaves a gain of
            // 0.6, and an amount of 0 leaves 1.
            const Quad left = loadFrames(inL + start + j, n) * lfoGains(fastAmp, fastLeft) *
                              lfoGains(slowAmp, slowLeft) * (dry + amount * gateL);
            const Quad right = loadFrames(inR + start + j, n) * lfoGains(fastAmp, fastRight) *
                               lfoGains(slowAmp, slowRight) * (dry + amount * gateR);
            storeFrames(outL + start + j, left, n);
            storeFrames(outR + start + j, right, n);
        }
    }
    // The next block goes on from these values, so phases and glides run across block borders
    // without a jump.
    storeLanes(phases, fast.phase, slow.phase);
    storeLanes(glides, fast.rate, slow.rate, stereoFast, stereoSlow);
    storeLanes(others, balance, gateLeft, gateRight);
    depth.current = depthNow;
    dropAmount.current = amountNow;
    drift = driftNow;
    dropLeft = dropL;
    dropRight = dropR;
}

} // namespace Fenn::Q7M
