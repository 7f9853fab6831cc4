#include "dsplib/effects/dynamics/Transient.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/dynamics/EnvelopeCoefficients.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"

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

// A level ratio above 2 grows only by the given share beyond 2.
float compressedRatio(float q, float share)
{
    return q > 2.0f ? 2.0f + (q - 2.0f) * share : q;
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
    sustain.startBlock(smoothingStep);
    const float attackCurve = attackNegative ? 1.0f : curve;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const float l = inL[i];
        const float r = inR[i];
        peaks.hearInput(l, r);

        // Attack detector: two sections per channel, the second on half the first's output.
        const float a0 = attackFilter.processSection(0, l);
        const float a1 = attackFilter.processSection(1, r);
        const float a2 = attackFilter.processSection(2, a0 * 0.5f);
        const float a3 = attackFilter.processSection(3, a1 * 0.5f);
        const float v = std::max(std::abs(a3) * 0.5f, std::abs(a2) * 0.5f + 1e-8f);
        attackLevel = v > attackLevel ? v : attackLevel + (v - attackLevel) * smoothCoefficient;

        const float s0 = sustainFilter.processSection(0, l);
        const float s1 = sustainFilter.processSection(1, r);
        const float w = std::max(std::abs(s1), std::abs(s0) + 1e-8f);
        sustainLevel = w > sustainLevel ? w : sustainLevel + (w - sustainLevel) * smoothCoefficient;

        attackFast += (attackLevel - attackFast) * attackShape1;
        attackSlow += (attackLevel - attackSlow) * attackShape2;
        sustainFast += (sustainLevel - sustainFast) * fastCoefficient;
        sustainSlow += (sustainLevel - sustainSlow) * slowCoefficient;

        // A start of note: the fast attack follower runs ahead of the slow one.
        float attackGain = 1.0f;
        if (attackFast > attackSlow)
            attackGain = (compressedRatio(attackFast / attackSlow, attackCurve) - 1.0f) * attackAmount + 1.0f;
        if (attackNegative)
            attackGain = 1.0f / attackGain;

        // A decay: the fast sustain follower falls below the slow one.
        sustain.advance();
        float sustainGain = 1.0f;
        if (sustainFast < sustainSlow)
            sustainGain = (compressedRatio(sustainSlow / sustainFast, curve) - 1.0f)
                              * std::abs(10.0f * (sustain.current - 0.5f))
                          + 1.0f;
        if (sustain.current < 0.5f)
            sustainGain = 1.0f / sustainGain;

        meter.hearFurthest(sustainGain * attackGain);
        outputSmoothed += (outputTarget - outputSmoothed) * smoothingStep;
        const float g = attackGain * sustainGain * outputSmoothed;
        float left = l * g;
        float right = r * g;
        if (limit)
        {
            const float c = std::max({1.0f, std::abs(left), std::abs(right)});
            if (std::abs(left) > 1.0f)
                left /= std::abs(left);
            if (std::abs(right) > 1.0f)
                right /= std::abs(right);
            limiterMeter.hearLowest(1.0f / c);
        }
        outL[i] = left;
        outR[i] = right;
        peaks.hearOutput(left, right);
    }

    // A broken sample (NaN, infinity) would ring in the detectors for good.
    if (!std::isfinite(attackLevel + sustainLevel + attackFast + attackSlow + sustainFast + sustainSlow))
    {
        // Their cutoffs stay: a restart clears the sections only.
        restartDetectors();
        restartFollowers();
    }
}

} // namespace Fenn::Q7M
