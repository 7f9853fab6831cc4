#include "dsplib/effects/dynamics/Transient.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/dynamics/GainHoldLanes.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/simd/FourFrames.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

using Quad = VSimd<float, 4>;

const kxParameterTypeCutBoost outputType(20.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypeExp envelopeType("s", nullptr, 0.00001f, 0.1f);
const kxParameterTypeFloat cutoffType("%.0f", "Hz", 0.0f, 2000.0f);

const kxParameterInfo transientParameters[Transient::NumParameters] = {
    {"Attack", "Attack", &kxParameterTypeBiPercent::shared(), "", 0, 0, 0.5f, 0},
    {"AttackLength", "Attack Shape", &kxParameterTypePercent::shared(), "", 1, 0, 0.5f, 0},
    {"Sustain", "Sustain", &kxParameterTypeBiPercent::shared(), "", 2, 0, 0.5f, 0},
    {"Output", "Output", &outputType, "", 3, 0, 0.5f, 0},
    {"Limit", "Limit", &onOffType, "", 4, 0, 1.0f, 0},
    {"FastEnv", "Fast Env", &envelopeType, "", 5, 0, 0.5f, 0},
    {"SlowEnv", "Slow Env", &envelopeType, "", 6, 0, 0.8f, 0},
    {"Smooth", "Smooth", &envelopeType, "", 7, 0, 0.8f, 0},
    {"HPFilterCutoff", "HP Filter", &cutoffType, "", 8, 0, 0.5f, 0},
    {"Curve", "Curve", &kxParameterTypePercent::shared(), "", 9, 0, 0.35f, 0},
    {"SustainHPFilterCutoff", "HP Filter", &cutoffType, "", 10, 0, 0.05f, 0},
};

// The detector filters read every section's own smoothed output.
constexpr std::int32_t detectorRouting = 6;
constexpr float followerRest = 1e-8f;

// Coefficient of a follower whose time constant is e^(12 y - 12) seconds.
float shapeCoefficient(float y, float rate)
{
    return exponentialTimeCoefficient(12.0f - 12.0f * y, rate);
}

// The largest of held and the magnitudes of n samples; a broken sample (NaN) is passed over.
float largestMagnitude(const float* x, std::int64_t n, float held) noexcept
{
    Quad most(held);
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        most = max(abs(Quad::load(x + i)), most);
    // The last frames in lane 0 alone, the other lanes' peaks kept (a maximum with zero).
    for (; i < n; ++i)
        most = max(abs(Quad::loadFirst(x + i)), most);
    return largestLane(most)[0];
}

// The first count lanes of the sections' states, carried in vectors through a block, back into the sections.
void keepSections(CascadeFilter::Section* into[4], Quad s1, Quad s2, Quad out, Quad memory, int count) noexcept
{
    alignas(16) float v[4][4];
    s1.storeAligned(v[0]);
    s2.storeAligned(v[1]);
    out.storeAligned(v[2]);
    memory.storeAligned(v[3]);
    for (int k = 0; k < count; ++k)
    {
        into[k]->s1 = v[0][k];
        into[k]->s2 = v[1][k];
        into[k]->out = v[2][k];
        into[k]->inputMemory = v[3][k];
    }
}

} // namespace

Transient::Transient(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    attackFilter.setRouting(detectorRouting);
    sustainFilter.setRouting(detectorRouting);
    initParameters(transientParameters, numMainParameters, NumParameters);
}

void Transient::restartDetectors() noexcept
{
    // In their routing mode before any cutoff is set: the coefficients are that mode's.
    attackFilter.reset();
    attackFilter.setRouting(detectorRouting);
    sustainFilter.reset();
    sustainFilter.setRouting(detectorRouting);
}

void Transient::restartFollowers() noexcept
{
    attackFast = attackSlow = sustainFast = sustainSlow = followerRest;
    attackLevel = sustainLevel = 1.0f;
}

bool Transient::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // Slow followers ring on after the input stops: a second of tail.
    tailLength = static_cast<std::int64_t>(sampleRate);
    restartDetectors();
    reapplyParameters(NumParameters);
    sustain.jump();
    restartFollowers();
    outputSmoothed = outputTarget;
    peaks.clear();
    meter.held = limiterMeter.held = 1.0f;
    return true;
}

void Transient::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case Attack:
        attackAmount = std::abs(5.0f * (x - 0.5f));
        attackNegative = x < 0.5f;
        break;
    case AttackLength:
        attackShape1 = shapeCoefficient(0.14f * x + 0.43f, sampleRate);
        attackShape2 = shapeCoefficient(0.16f * x + 0.54f, sampleRate);
        break;
    case Sustain: sustain.target = x; break;
    case Output: outputTarget = std::pow(10.0f, 2.0f * x - 1.0f); break;
    case Limit: limit = x > 0.5f; break;
    case FastEnv: fastCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate); break;
    case SlowEnv: slowCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate); break;
    case Smooth: smoothCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate); break;
    case HPFilterCutoff: attackFilter.setCutoffResonance(2000.0f * x / sampleRate, 0.0f); break;
    case Curve: curve = 0.9f * x + 0.1f; break;
    case SustainHPFilterCutoff: sustainFilter.setCutoffResonance(2000.0f * x / sampleRate, 0.0f); break;
    default: break;
    }
}

void* Transient::getData(std::uint32_t key, std::size_t* size)
{
    float* answer = &meterValue;
    if (PeakHold* peak = peaks.find(key))
        meterValue = peak->read();
    else if (key == kxFourCC("rmet"))
        meterValue = meter.read();
    else if (key == kxFourCC("lmet"))
        meterValue = limiterMeter.read();
    else
        answer = nullptr;
    return meterAnswer(answer, size);
}

void Transient::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        restartFollowers();
        meter.held = limiterMeter.held = 1.0f;
        peaks.clear();
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    // Peaks take no order: the inputs' before the loop (it may write over them).
    peaks.inputLeft.held = largestMagnitude(inL, numSamples, peaks.inputLeft.held);
    peaks.inputRight.held = largestMagnitude(inR, numSamples, peaks.inputRight.held);
    sustain.startBlock(smoothingStep);
    const float attackCurve = attackNegative ? 1.0f : curve;

    // The frame-by-frame arithmetic, in two passes over stretches of frames. The first
    // runs the recursions: the sections that read the input side by side in vector
    // lanes (attack left, attack right, sustain left, sustain right), then the attack's
    // second sections, the two levels and the four followers. The second runs the gain
    // law four frames at a time, choosing by masks where a frame would branch, so that
    // neither pass waits on the other's long chain of operations.
    CascadeFilter::Section* a = attackFilter.sections;
    CascadeFilter::Section* s = sustainFilter.sections;
    const Quad t1(attackFilter.t, attackFilter.t, sustainFilter.t, sustainFilter.t);
    const Quad m1(attackFilter.m, attackFilter.m, sustainFilter.m, sustainFilter.m);
    const Quad d1(attackFilter.damping, attackFilter.damping, sustainFilter.damping, sustainFilter.damping);
    const Quad k1(1.9f - attackFilter.k, 1.9f - attackFilter.k, 1.9f - sustainFilter.k, 1.9f - sustainFilter.k);
    const Quad t2(attackFilter.t), m2(attackFilter.m);
    const Quad d2(attackFilter.damping), k2(1.9f - attackFilter.k);
    Quad s1A(a[0].s1, a[1].s1, s[0].s1, s[1].s1), s2A(a[0].s2, a[1].s2, s[0].s2, s[1].s2);
    Quad outA(a[0].out, a[1].out, s[0].out, s[1].out);
    Quad memoryA(a[0].inputMemory, a[1].inputMemory, s[0].inputMemory, s[1].inputMemory);
    // The second sections run twice over, in lanes 2 and 3 as well: nothing there sinks into subnormals.
    Quad s1B(a[2].s1, a[3].s1, a[2].s1, a[3].s1), s2B(a[2].s2, a[3].s2, a[2].s2, a[3].s2);
    Quad outB(a[2].out, a[3].out, a[2].out, a[3].out);
    Quad memoryB(a[2].inputMemory, a[3].inputMemory, a[2].inputMemory, a[3].inputMemory);
    const Quad rest(1e-8f);
    const Quad one(1.0f), two(2.0f);
    const Quad detectorScale(0.5f, 0.5f, 1.0f, 1.0f);
    const Quad smooth(smoothCoefficient);
    const Quad shapes(attackShape1, attackShape2, fastCoefficient, slowCoefficient);
    Quad levels(attackLevel, sustainLevel, 0.0f, 0.0f);
    Quad followers(attackFast, attackSlow, sustainFast, sustainSlow);
    float sustainNow = sustain.current;
    float outputNow = outputSmoothed;

    const Quad attackShare(attackCurve), sustainShare(curve);
    const Quad attackBy(attackAmount), half(0.5f), ten(10.0f);
    GainHoldLanes heard(meter.held);
    Quad loudest = one;

    // A level ratio above 2 grows only by the curve's share beyond 2; where the
    // follower pair says so, the gain is 1 plus the ratio's excess over 1, scaled.
    const auto shapedGain = [&](Quad ratio, Quad share, Quad active, Quad by) {
        const Quad curved = selectBySign(greaterThan(ratio, two), two + (ratio - two) * share, ratio);
        return selectBySign(active, (curved - one) * by + one, one);
    };

    constexpr std::int64_t stretch = 64;
    alignas(16) float followed[stretch][4];
    alignas(16) float sustainAt[stretch];
    alignas(16) float outputAt[stretch];
    for (std::int64_t start = 0; start < numSamples; start += stretch)
    {
        const std::int64_t count = std::min(stretch, numSamples - start);
        for (std::int64_t j = 0; j < count; ++j)
        {
            const float l = inL[start + j];
            const float r = inR[start + j];
            const auto section = [&](Quad input, Quad& s1, Quad& s2, Quad& out, Quad& memory, Quad t, Quad m,
                                     Quad damping, Quad k) {
                const Quad u = input - s1 - damping * s2 + memory;
                s2 = s2 + t * u;
                s1 = s1 + m * s2;
                out = out + (u - out) * k;
                memory = input + rest;
            };
            section(Quad(l, r, l, r), s1A, s2A, outA, memoryA, t1, m1, d1, k1);
            // The attack's second sections on half the first's output.
            const Quad halved = outA * half;
            section(pick<0, 1, 0, 1>(halved), s1B, s2B, outB, memoryB, t2, m2, d2, k2);

            // v = max(|a3| / 2, |a2| / 2 + 1e-8), w = max(|s1|, |s0| + 1e-8), in lanes 0 and 1.
            const Quad bothOuts = pick<0, 1, 2, 3>(outB, outA); // a2 a3 s0 s1
            const Quad scaled = abs(bothOuts) * detectorScale;
            const Quad lower = pick<0, 2, 0, 2>(scaled) + rest;
            const Quad level = max(lower, pick<1, 3, 1, 3>(scaled));
            const Quad falling = levels + (level - levels) * smooth;
            levels = selectBySign(greaterThan(level, levels), level, falling);

            const Quad goals = pick<0, 0, 1, 1>(levels);
            followers = followers + (goals - followers) * shapes;
            followers.storeAligned(followed[j]);
            sustainNow += sustain.step;
            sustainAt[j] = sustainNow;
            outputNow += (outputTarget - outputNow) * smoothingStep;
            outputAt[j] = outputNow;
        }

        for (std::int64_t j = 0; j < count; j += 4)
        {
            // A short last group repeats its last frame, silent: it neither wins the
            // meter (a later frame of the same distance) nor moves the limiter's.
            const std::int64_t n = std::min<std::int64_t>(4, count - j);
            for (std::int64_t k = n; k < 4; ++k)
            {
                std::copy_n(followed[j + n - 1], 4, followed[j + k]);
                sustainAt[j + k] = sustainAt[j + n - 1];
                outputAt[j + k] = outputAt[j + n - 1];
            }
            Quad attackFastQ = Quad::loadAligned(followed[j]);
            Quad attackSlowQ = Quad::loadAligned(followed[j + 1]);
            Quad sustainFastQ = Quad::loadAligned(followed[j + 2]);
            Quad sustainSlowQ = Quad::loadAligned(followed[j + 3]);
            transpose(attackFastQ, attackSlowQ, sustainFastQ, sustainSlowQ);

            // A start of note: the fast attack follower runs ahead of the slow one.
            Quad attackGain =
                shapedGain(attackFastQ / attackSlowQ, attackShare, greaterThan(attackFastQ, attackSlowQ), attackBy);
            if (attackNegative)
                attackGain = one / attackGain;

            // A decay: the fast sustain follower falls below the slow one.
            const Quad now = Quad::loadAligned(sustainAt + j);
            const Quad sustainBy = abs(ten * (now - half));
            Quad sustainGain =
                shapedGain(sustainSlowQ / sustainFastQ, sustainShare, lessThan(sustainFastQ, sustainSlowQ), sustainBy);
            // Divisions only where a lane needs one: most blocks need none.
            const Quad shortened = lessThan(now, half);
            if (anyOf(shortened))
                sustainGain = selectBySign(shortened, one / sustainGain, sustainGain);

            const Quad both = sustainGain * attackGain;
            heard.hear(both, start + j);

            const Quad g = both * Quad::loadAligned(outputAt + j);
            Quad left = loadFrames(inL + start + j, n) * g;
            Quad right = loadFrames(inR + start + j, n) * g;
            if (limit)
            {
                const Quad sizeL = abs(left);
                const Quad sizeR = abs(right);
                loudest = max(sizeR, max(sizeL, loudest));
                const Quad overL = greaterThan(sizeL, one);
                const Quad overR = greaterThan(sizeR, one);
                if (anyOf(overL | overR))
                {
                    left = selectBySign(overL, left / sizeL, left);
                    right = selectBySign(overR, right / sizeR, right);
                }
            }
            storeFrames(outL + start + j, left, n);
            storeFrames(outR + start + j, right, n);
        }
    }
    // The lowest of the limiter's gains 1 / max(1, |left|, |right|) is one over the largest.
    if (limit && numSamples > 0)
    {
        alignas(16) float most[4];
        loudest.storeAligned(most);
        limiterMeter.hearLowest(1.0f / std::max({most[0], most[1], most[2], most[3]}));
    }
    meter.held = heard.held();
    outputSmoothed = outputNow;
    sustain.current = sustainNow;
    storeLanes(levels, attackLevel, sustainLevel);
    storeLanes(followers, attackFast, attackSlow, sustainFast, sustainSlow);
    CascadeFilter::Section* first[4] = {&a[0], &a[1], &s[0], &s[1]};
    CascadeFilter::Section* second[4] = {&a[2], &a[3], nullptr, nullptr};
    keepSections(first, s1A, s2A, outA, memoryA, 4);
    keepSections(second, s1B, s2B, outB, memoryB, 2);
    peaks.outputLeft.held = largestMagnitude(outL, numSamples, peaks.outputLeft.held);
    peaks.outputRight.held = largestMagnitude(outR, numSamples, peaks.outputRight.held);

    // A broken sample (NaN, infinity) would ring in the detectors for good.
    if (!std::isfinite(attackLevel + sustainLevel + attackFast + attackSlow + sustainFast + sustainSlow))
    {
        // Their cutoffs stay: a restart clears the sections only.
        restartDetectors();
        restartFollowers();
    }
}

} // namespace Fenn::Q7M
