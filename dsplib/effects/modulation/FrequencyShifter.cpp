#include "dsplib/effects/modulation/FrequencyShifter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString frequencyShifterModeType("Up|Down|Up & Down|Stereo", -1);
const kxParameterTypeExp freqType("Hz", nullptr, 0.01f, 10000.0f);
using EffectParameterTypes::percentType;

const kxParameterInfo shifterParameters[FrequencyShifter::NumParameters] = {
    {"Mode", "Mode", &frequencyShifterModeType, nullptr, 0, 0, 0.0f, 0},
    {"Freq", "Freq", &freqType, nullptr, 1, 0, 0.25f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 2, 0, 0.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 3, 0, 1.0f, 0},
};

// The feedback signal is clamped here: a resonating loop stays bounded.
constexpr float feedbackLimit = 2.0f;

// Below this wet share a requested mode takes over.
constexpr float switchMix = 0.01f;

// sin(pi o / 2) for o in -1..1, a polynomial.
inline float halfSine(float o) noexcept
{
    const float o2 = o * o;
    return o * (1.5707948f + o2 * (-0.645921f + o2 * (0.0794876665f - 0.00436247606f * o2)));
}

// The phase as a signed fraction of half a cycle, -1..1: the unsigned phase's bits
// read as two's complement.
inline float signedPhase(std::uint32_t phase) noexcept
{
    return static_cast<float>(static_cast<std::int32_t>(phase)) * 0x1p-31f;
}

using Pair = StereoHilbertTransformer::Pair;

// finiteOrZero of each lane.
inline Pair finiteLanes(Pair x) noexcept
{
    return onlyWhere(lessOrEqual(abs(x), Pair(std::numeric_limits<float>::max())), x);
}

// True when both lanes are finite.
inline bool allFinite(Pair x) noexcept
{
    return allOf(lessOrEqual(abs(x), Pair(std::numeric_limits<float>::max())));
}

} // namespace

FrequencyShifter::FrequencyShifter(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(shifterParameters, NumParameters, NumParameters);
}

FrequencyShifter::~FrequencyShifter() = default;

void FrequencyShifter::clearFilters() noexcept
{
    hilbert.reset();
    for (Channel& ch : channels)
    {
        ch.feedbackSignal = 0.0f;
        ch.dcState = 0.0f;
    }
}

bool FrequencyShifter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    clearFilters();
    phase = increment = 0;
    cosine = sine = 0.0f;
    dcCoefficient = 250.0f * invSampleRate;
    reapplyParameters(NumParameters);
    feedback = feedbackTarget;
    mix.settle();
    activeMode = requestedMode;
    return true;
}

void FrequencyShifter::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Mode: requestedMode = std::clamp(frequencyShifterModeType.normalisedToIndex(v), 0, 3); break;
    case Freq:
    {
        // As a fraction of half the rate; a shift below 1e-6 of the rate stands still,
        // and the shift stays just below half the rate.
        float x = sampleRate > 0.0f ? std::abs(2.0f * freqType.normalisedToValue(v) / sampleRate) : 0.0f;
        if (!(x >= 2e-6f))
            x = 0.0f;
        x = std::min(x, 0.996f);
        increment = static_cast<std::uint32_t>(static_cast<std::int32_t>(x * 0x1p31f));
        break;
    }
    case Feedback: feedbackTarget = 0.95f * v; break;
    case Mix: mix.target = v; break;
    default: break;
    }
}

void FrequencyShifter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                               std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        feedback = feedbackTarget;
        mix.settle();
        activeMode = requestedMode;
        return;
    }

    feedback = feedbackTarget;
    // A mode change fades the effect out first, and switches only once it is inaudible.
    if (requestedMode != activeMode && mix.value < switchMix)
    {
        activeMode = requestedMode;
        clearFilters();
    }
    mix.startBlockTowards(requestedMode == activeMode ? mix.target : 0.0f, smoothingStep);

    // The tiny offset alternates sign from block to block, keeping the sections out
    // of denormal numbers without a DC build-up.
    hilbert.setOffset(hilbert.offset() > 0.0f ? -1e-10f : 1e-10f);

    const float* in[2] = {io.in(0), io.in(1)};
    float* out[2] = {io.out(0), io.out(1)};
    const float fbk = feedback;
    const float k = dcCoefficient;
    if (activeMode == UpAndDown)
    {
        const float outputGain = 1.0f - 0.7f * fbk;
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            phase += increment;
            cosine = 2.0f * halfSine(signedPhase(phase)) * halfSine(signedPhase(phase)) - 1.0f;
            for (int c = 0; c < 2; ++c)
            {
                Channel& ch = channels[c];
                const float x = in[c][i] + 1e-8f;
                // A broken input sample must not stay in the loop for good.
                const float y = finiteOrZero(std::clamp(cosine * (2.0f * x + fbk * ch.feedbackSignal) - ch.dcState,
                                                        -feedbackLimit, feedbackLimit));
                ch.feedbackSignal = y;
                ch.dcState += k * y;
                out[c][i] = x + (y * outputGain - x) * mix.value;
            }
            mix.advance();
        }
        hilbert.process(StereoHilbertTransformer::Pair(0.0f));
        return;
    }

    const float leftSign = activeMode == Up ? 1.0f : -1.0f;
    const float rightSign = activeMode == Down ? -1.0f : 1.0f;
    if (fbk == 0.0f)
        shift<true>(in, out, numSamples, leftSign, rightSign);
    else
        shift<false>(in, out, numSamples, leftSign, rightSign);
}

template <bool WithoutFeedback>
void FrequencyShifter::shift(const float* const* in, float* const* out, std::int64_t numSamples, float leftSign,
                             float rightSign) noexcept
{
    using Pair = StereoHilbertTransformer::Pair;
    // The block's state in locals, so that the writes to the outputs cannot make the
    // loop reload it.
    StereoHilbertTransformer h = hilbert;
    BlockGlide glide = mix;
    std::uint32_t ph = phase;
    float cosineNow = cosine;
    float sineNow = sine;
    Pair feedbackSignal(channels[0].feedbackSignal, channels[1].feedbackSignal);
    Pair dcState(channels[0].dcState, channels[1].dcState);
    const Pair signs(leftSign, rightSign);
    const Pair fbk(feedback);
    const Pair k(dcCoefficient);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        ph += increment;
        const float c0 = halfSine(signedPhase(ph));
        const float s0 = halfSine(signedPhase(ph + 0x40000000u));
        cosineNow = 2.0f * c0 * c0 - 1.0f;
        sineNow = 2.0f * s0 * s0 - 1.0f;
        const Pair x = Pair::gather(in[0] + i, in[1] + i) + Pair(1e-8f);
        // A broken input sample must not stay in the sections or the loop for good.
        Pair drive;
        if constexpr (WithoutFeedback)
        {
            // x is never -0, so x + 0 y is x for every finite y.
            drive = finiteLanes(x);
            if (!allFinite(feedbackSignal)) [[unlikely]]
                drive = finiteLanes(x + fbk * feedbackSignal);
        }
        else
            drive = finiteLanes(x + fbk * feedbackSignal);
        h.process(drive);
        const Pair signedSine = signs * Pair(sineNow);
        const Pair y = min(Pair(feedbackLimit), max(Pair(-feedbackLimit), h.quadrature() * Pair(cosineNow) +
                                                                              h.inPhase() * signedSine - dcState));
        feedbackSignal = y;
        dcState += k * y;
        (x + (y - x) * Pair(glide.value)).store(out[0][i], out[1][i]);
        glide.advance();
    }
    hilbert = h;
    mix = glide;
    phase = ph;
    cosine = cosineNow;
    sine = sineNow;
    feedbackSignal.store(channels[0].feedbackSignal, channels[1].feedbackSignal);
    dcState.store(channels[0].dcState, channels[1].dcState);
}

} // namespace Fenn::Q7M
