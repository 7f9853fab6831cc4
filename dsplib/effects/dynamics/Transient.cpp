#include "dsplib/effects/dynamics/Transient.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <smmintrin.h>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/dynamics/GainHoldLanes.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dsplib/effects/shared/FourFrames.h"

namespace Fenn::Q7M {

namespace {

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
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 most = _mm_set1_ps(held);
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4)
        most = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), most);
    for (; i < n; ++i)
        most = _mm_max_ss(_mm_and_ps(_mm_load_ss(x + i), magnitude), most);
    most = _mm_max_ps(most, _mm_movehl_ps(most, most));
    most = _mm_max_ss(most, _mm_shuffle_ps(most, most, 1));
    return _mm_cvtss_f32(most);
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
    case Sustain:
        sustain.target = x;
        break;
    case Output:
        outputTarget = std::pow(10.0f, 2.0f * x - 1.0f);
        break;
    case Limit:
        limit = x > 0.5f;
        break;
    case FastEnv:
        fastCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate);
        break;
    case SlowEnv:
        slowCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate);
        break;
    case Smooth:
        smoothCoefficient = x < 0.001f ? 1.0f : shapeCoefficient(x, sampleRate);
        break;
    case HPFilterCutoff:
        attackFilter.setCutoffResonance(2000.0f * x / sampleRate, 0.0f);
        break;
    case Curve:
        curve = 0.9f * x + 0.1f;
        break;
    case SustainHPFilterCutoff:
        sustainFilter.setCutoffResonance(2000.0f * x / sampleRate, 0.0f);
        break;
    default:
        break;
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
    const auto lanes = [](float x0, float x1, float x2, float x3) { return _mm_setr_ps(x0, x1, x2, x3); };
    const __m128 t1 = lanes(attackFilter.t, attackFilter.t, sustainFilter.t, sustainFilter.t);
    const __m128 m1 = lanes(attackFilter.m, attackFilter.m, sustainFilter.m, sustainFilter.m);
    const __m128 d1 = lanes(attackFilter.damping, attackFilter.damping, sustainFilter.damping, sustainFilter.damping);
    const __m128 k1 = lanes(1.9f - attackFilter.k, 1.9f - attackFilter.k, 1.9f - sustainFilter.k, 1.9f - sustainFilter.k);
    const __m128 t2 = _mm_set1_ps(attackFilter.t), m2 = _mm_set1_ps(attackFilter.m);
    const __m128 d2 = _mm_set1_ps(attackFilter.damping), k2 = _mm_set1_ps(1.9f - attackFilter.k);
    __m128 s1A = lanes(a[0].s1, a[1].s1, s[0].s1, s[1].s1), s2A = lanes(a[0].s2, a[1].s2, s[0].s2, s[1].s2);
    __m128 outA = lanes(a[0].out, a[1].out, s[0].out, s[1].out);
    __m128 memoryA = lanes(a[0].inputMemory, a[1].inputMemory, s[0].inputMemory, s[1].inputMemory);
    // The second sections run twice over, in lanes 2 and 3 as well: nothing there sinks into subnormals.
    __m128 s1B = lanes(a[2].s1, a[3].s1, a[2].s1, a[3].s1), s2B = lanes(a[2].s2, a[3].s2, a[2].s2, a[3].s2);
    __m128 outB = lanes(a[2].out, a[3].out, a[2].out, a[3].out);
    __m128 memoryB = lanes(a[2].inputMemory, a[3].inputMemory, a[2].inputMemory, a[3].inputMemory);
    const __m128 rest = _mm_set1_ps(1e-8f);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 detectorScale = lanes(0.5f, 0.5f, 1.0f, 1.0f);
    const __m128 smooth = _mm_set1_ps(smoothCoefficient);
    const __m128 shapes = lanes(attackShape1, attackShape2, fastCoefficient, slowCoefficient);
    __m128 levels = lanes(attackLevel, sustainLevel, 0.0f, 0.0f);
    __m128 followers = lanes(attackFast, attackSlow, sustainFast, sustainSlow);
    float sustainNow = sustain.current;
    float outputNow = outputSmoothed;

    const __m128 attackShare = _mm_set1_ps(attackCurve), sustainShare = _mm_set1_ps(curve);
    const __m128 attackBy = _mm_set1_ps(attackAmount), half = _mm_set1_ps(0.5f), ten = _mm_set1_ps(10.0f);
    GainHoldLanes heard(meter.held);
    __m128 loudest = one;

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
            const auto section = [&](__m128 input, __m128& s1, __m128& s2, __m128& out, __m128& memory, __m128 t,
                                     __m128 m, __m128 damping, __m128 k) {
                const __m128 u = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(input, s1), _mm_mul_ps(damping, s2)), memory);
                s2 = _mm_add_ps(s2, _mm_mul_ps(t, u));
                s1 = _mm_add_ps(s1, _mm_mul_ps(m, s2));
                out = _mm_add_ps(out, _mm_mul_ps(_mm_sub_ps(u, out), k));
                memory = _mm_add_ps(input, rest);
            };
            section(lanes(l, r, l, r), s1A, s2A, outA, memoryA, t1, m1, d1, k1);
            // The attack's second sections on half the first's output.
            const __m128 halved = _mm_mul_ps(outA, half);
            section(_mm_shuffle_ps(halved, halved, _MM_SHUFFLE(1, 0, 1, 0)), s1B, s2B, outB, memoryB, t2, m2, d2, k2);

            // v = max(|a3| / 2, |a2| / 2 + 1e-8), w = max(|s1|, |s0| + 1e-8), in lanes 0 and 1.
            const __m128 bothOuts = _mm_shuffle_ps(outB, outA, _MM_SHUFFLE(3, 2, 1, 0)); // a2 a3 s0 s1
            const __m128 scaled = _mm_mul_ps(_mm_and_ps(bothOuts, magnitude), detectorScale);
            const __m128 lower = _mm_add_ps(_mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(2, 0, 2, 0)), rest);
            const __m128 level = _mm_max_ps(lower, _mm_shuffle_ps(scaled, scaled, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128 falling = _mm_add_ps(levels, _mm_mul_ps(_mm_sub_ps(level, levels), smooth));
            levels = _mm_blendv_ps(falling, level, _mm_cmpgt_ps(level, levels));

            const __m128 goals = _mm_shuffle_ps(levels, levels, _MM_SHUFFLE(1, 1, 0, 0));
            followers = _mm_add_ps(followers, _mm_mul_ps(_mm_sub_ps(goals, followers), shapes));
            _mm_store_ps(followed[j], followers);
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
            __m128 attackFastQ = _mm_load_ps(followed[j]);
            __m128 attackSlowQ = _mm_load_ps(followed[j + 1]);
            __m128 sustainFastQ = _mm_load_ps(followed[j + 2]);
            __m128 sustainSlowQ = _mm_load_ps(followed[j + 3]);
            _MM_TRANSPOSE4_PS(attackFastQ, attackSlowQ, sustainFastQ, sustainSlowQ);

            // A start of note: the fast attack follower runs ahead of the slow one. A level
            // ratio above 2 grows only by the curve's share beyond 2.
            const __m128 qa = _mm_div_ps(attackFastQ, attackSlowQ);
            const __m128 ca = _mm_blendv_ps(qa, _mm_add_ps(two, _mm_mul_ps(_mm_sub_ps(qa, two), attackShare)),
                                            _mm_cmpgt_ps(qa, two));
            __m128 attackGain = _mm_blendv_ps(one, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(ca, one), attackBy), one),
                                              _mm_cmpgt_ps(attackFastQ, attackSlowQ));
            if (attackNegative)
                attackGain = _mm_div_ps(one, attackGain);

            // A decay: the fast sustain follower falls below the slow one.
            const __m128 now = _mm_load_ps(sustainAt + j);
            const __m128 qs = _mm_div_ps(sustainSlowQ, sustainFastQ);
            const __m128 cs = _mm_blendv_ps(qs, _mm_add_ps(two, _mm_mul_ps(_mm_sub_ps(qs, two), sustainShare)),
                                            _mm_cmpgt_ps(qs, two));
            const __m128 sustainBy = _mm_and_ps(_mm_mul_ps(ten, _mm_sub_ps(now, half)), magnitude);
            __m128 sustainGain = _mm_blendv_ps(one, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(cs, one), sustainBy), one),
                                               _mm_cmplt_ps(sustainFastQ, sustainSlowQ));
            // Divisions only where a lane needs one: most blocks need none.
            const __m128 shortened = _mm_cmplt_ps(now, half);
            if (_mm_movemask_ps(shortened) != 0)
                sustainGain = _mm_blendv_ps(sustainGain, _mm_div_ps(one, sustainGain), shortened);

            const __m128 both = _mm_mul_ps(sustainGain, attackGain);
            heard.hear(both, start + j);

            const __m128 g = _mm_mul_ps(both, _mm_load_ps(outputAt + j));
            __m128 left = _mm_mul_ps(loadFrames(inL + start + j, n), g);
            __m128 right = _mm_mul_ps(loadFrames(inR + start + j, n), g);
            if (limit)
            {
                const __m128 sizeL = _mm_and_ps(left, magnitude);
                const __m128 sizeR = _mm_and_ps(right, magnitude);
                loudest = _mm_max_ps(sizeR, _mm_max_ps(sizeL, loudest));
                const __m128 overL = _mm_cmpgt_ps(sizeL, one);
                const __m128 overR = _mm_cmpgt_ps(sizeR, one);
                if (_mm_movemask_ps(_mm_or_ps(overL, overR)) != 0)
                {
                    left = _mm_blendv_ps(left, _mm_div_ps(left, sizeL), overL);
                    right = _mm_blendv_ps(right, _mm_div_ps(right, sizeR), overR);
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
        _mm_store_ps(most, loudest);
        limiterMeter.hearLowest(1.0f / std::max({most[0], most[1], most[2], most[3]}));
    }
    meter.held = heard.held();
    outputSmoothed = outputNow;
    sustain.current = sustainNow;
    storeLanes(levels, attackLevel, sustainLevel);
    storeLanes(followers, attackFast, attackSlow, sustainFast, sustainSlow);
    const auto keep = [&](CascadeFilter::Section* into[4], __m128 s1, __m128 s2, __m128 out, __m128 memory, int count) {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], s1);
        _mm_store_ps(v[1], s2);
        _mm_store_ps(v[2], out);
        _mm_store_ps(v[3], memory);
        for (int k = 0; k < count; ++k)
        {
            into[k]->s1 = v[0][k];
            into[k]->s2 = v[1][k];
            into[k]->out = v[2][k];
            into[k]->inputMemory = v[3][k];
        }
    };
    CascadeFilter::Section* first[4] = {&a[0], &a[1], &s[0], &s[1]};
    CascadeFilter::Section* second[4] = {&a[2], &a[3], nullptr, nullptr};
    keep(first, s1A, s2A, outA, memoryA, 4);
    keep(second, s1B, s2B, outB, memoryB, 2);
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
