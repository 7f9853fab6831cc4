/*
 * Feeds each channel through first-order allpass stages with swept coefficients and blends the
 * result with the dry input. applyParameter and applyDepth set targets and sweep limits; during
 * process, updateSweep moves the phases once per interval and setTargets turns each phase into
 * coefficient steps that the samples then add up. Both feedback targets are kept current whatever
 * the model, so a switch finds its own ready. Countdown and phases persist between blocks, which
 * keeps the sweep independent of block size.
 */
#include "dsplib/effects/modulation/VintagePhaser.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp vintagePhaserRateType("Hz", "%.2f", 0.1f, 10.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeFloat degreesType("%+.0f", "deg", -180.0f, 180.0f);
const kxParameterTypeExp rateRatioType("%", "%.0f", 25.0f, 400.0f);
const kxParameterTypeString offsetTypeMenu("Phase|Rate", -1);
const kxParameterTypeString modelMenu("Vibe|Stone|Ninety|Tron", -1);

const kxParameterInfo vintagePhaserParameters[VintagePhaser::NumParameters] = {
    {"Rate", "Rate", &vintagePhaserRateType, nullptr, 0, 0, 0.5f, 0},
    {"Depth", "Depth", &percentType, nullptr, 1, 0, 0.5f, 0},
    {"Feedback", "Feedback", &percentType, nullptr, 2, 0, 0.0f, 0},
    {"Offset", "Offset", &degreesType, nullptr, 3, 0, 0.5f, 0},
    {"OffsetType", "Offset Type", &offsetTypeMenu, nullptr, 4, 0, 0.0f, 0},
    {"Model", "Model", &modelMenu, nullptr, 5, 0, 0.67f, 0},
    {"Mix", "Mix", &percentType, nullptr, 6, 0, 0.5f, 0},
};

// The natural log of 100: sweep limits are placed on a scale from 100 Hz (0) to 10 kHz (1).
constexpr float vintagePhaserTwoDecades = 4.605f;

// The second stage of each pair sits at this fraction of the first one's frequency.
constexpr float partnerRatio[4] = {0.03f, 1.0f, 0.39f, 1.0f};

// 2 pi f / sr held below 2: at low sample rates the top of a sweep would otherwise give
// a coefficient above 1 and an unstable stage.
constexpr float vintagePhaserMaxBreakAngle = 1.99f;

constexpr float invInterval = 1.0f / static_cast<float>(VintagePhaser::updateInterval);

// y = b u + z, z = u - b y: one first-order allpass with its one state.
inline float stage(float u, float b, float& z) noexcept
{
    // With b inside -1..1 the gain is 1 at every frequency and only the phase turns; outside that
    // range the state no longer decays.
    const float y = b * u + z;
    z = u - b * y;
    return y;
}

} // namespace

VintagePhaser::VintagePhaser(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), offsetInfo(vintagePhaserParameters[Offset], degreesType, rateRatioType)
{
    rateOffset = false;
    initParameters(vintagePhaserParameters, NumParameters, NumParameters);
    model = Stone;
}

VintagePhaser::~VintagePhaser() = default;

bool VintagePhaser::hasDynamicDescriptor(std::int64_t index)
{
    return index == Offset;
}

const kxParameterInfo* VintagePhaser::getParameterInfo(std::int64_t index)
{
    return index == Offset ? offsetInfo.get(rateOffset) : kxDSP::getParameterInfo(index);
}

bool VintagePhaser::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    reapplyParameters(NumParameters);
    // The first sample processed runs updateSweep, and the cleared coefficients then ramp from 0
    // to their targets over one interval.
    countdown = 1;
    leftPhase = rightPhase = 0.0f;
    channels[0] = Channel();
    channels[1] = Channel();
    lowCutCoefficient = 750.0f * invSampleRate;
    wet.settle();
    dry.settle();
    fourStageFeedback.value = effectiveFourStageTarget();
    tronFeedback.settle();
    offsetCurrent = offsetTarget;
    return true;
}

// For Vibe and Ninety a target of 0 gives -0.1 and -0.9 gives -0.64. The stored target stays
// untouched, so switching models loses nothing.
float VintagePhaser::effectiveFourStageTarget() const noexcept
{
    // "Vibe" and "Ninety" always keep a little negative feedback.
    if (model == Vibe || model == Ninety)
        return 0.6f * fourStageFeedback.target - 0.1f;
    return fourStageFeedback.target;
}

void VintagePhaser::applyDepth() noexcept
{
    // f and g are the sweep's top and bottom on the 100 Hz..10 kHz scale, equal at zero Depth so
    // that nothing moves. Stone at 0.5 has f = 0.63 and g = 0.17, about 1820 Hz down to 219 Hz.
    const float b = getParameter(Depth);
    float f = 0.0f;
    float g = 0.0f;
    switch (model)
    {
    case Vibe:
        f = 0.69f + 0.287f * (b + 0.4f * (b - b * b));
        g = 0.69f - 0.44f * b;
        break;
    case Stone:
        f = 0.34f + 0.58f * b;
        g = 0.34f - 0.34f * b;
        break;
    case Ninety:
        f = 0.5f + 0.42f * b;
        g = 0.5f - 0.4f * b;
        break;
    default:
        f = 0.77f + 0.14f * (2.0f * b - b * b);
        g = 0.77f - 0.56f * b;
        break;
    }
    sweepBase = sampleRate > 0.0f
                    ? std::log(2.0f * std::numbers::pi_v<float> / sampleRate) + vintagePhaserTwoDecades * (1.0f + f)
                    : 0.0f;
    sweepRange = vintagePhaserTwoDecades * (f - g);
    sweepSpan = f - g;
}

void VintagePhaser::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    switch (index)
    {
    case Rate:
        // A cycle spans 2 and advances once per interval: 1 Hz at 48 kHz gives 0.00267, or 750
        // updates. The right increment is a multiple of this one, so Offset is set again
        // afterwards.
        leftIncrement =
            sampleRate > 0.0f ? 2.0f * updateInterval * vintagePhaserRateType.normalisedToValue(v) / sampleRate : 0.0f;
        setParameter(Offset, getParameter(Offset));
        break;
    case Depth: applyDepth(); break;
    case Feedback:
        fourStageFeedback.target = -0.9f * (2.0f * v - v * v);
        tronFeedback.target = 0.4f * (v * v + v);
        break;
    case Offset:
        // A whole turn is 2, so 0.5 gives 2 (in phase) and 0.75 gives 2.5, a quarter cycle on.
        offsetTarget = 2.0f * v + 1.0f;
        rightIncrement = rateRatioType.normalisedToValue(v) * 0.01f * leftIncrement;
        break;
    case OffsetType:
    {
        const bool rate = offsetTypeMenu.normalisedToIndex(v) == 1;
        if (rate != rateOffset)
        {
            // Stored before the listener is told, so that getParameterInfo already answers with
            // the new type.
            rateOffset = rate;
            setParameter(Offset, getParameter(Offset));
            if (listener)
                listener->dspEvent(this, kxEventDescriptorChanged, Offset, nullptr, 0, 0.0f);
        }
        break;
    }
    case Model:
        // The clamp keeps partnerRatio[model] within its four entries; the sweep limits belong to
        // the model, so they are worked out again.
        model = std::clamp(modelMenu.normalisedToIndex(v), 0, 3);
        applyDepth();
        break;
    case Mix:
        wet.target = 2.0f * v - v * v;
        dry.target = 1.0f - v * v;
        break;
    default: break;
    }
}

void VintagePhaser::setTargets(Channel& ch, float p) noexcept
{
    // Only the size and even powers of p are used, so -1 and 1 give the same s and the wrap is
    // seamless. p = 0 is the top of the sweep, both ends the bottom.
    const float a = std::abs(p);
    const float p2 = p * p;
    float s;
    switch (model)
    {
    case Vibe: s = a + 0.3f * (p2 - a); break;
    case Tron: s = a + sweepSpan * (p2 - a); break;
    default: s = 2.0f * p2 - p2 * p2; break;
    }
    const float x = std::min(std::exp(sweepBase - sweepRange * s), vintagePhaserMaxBreakAngle);
    ch.b1Step = (x - 1.0f - ch.b1) * invInterval;
    ch.b2Step = (partnerRatio[model] * x - 1.0f - ch.b2) * invInterval;
}

void VintagePhaser::updateSweep() noexcept
{
    leftPhase += leftIncrement;
    if (leftPhase > 1.0f)
        leftPhase -= 2.0f;
    if (rateOffset)
    {
        rightPhase += rightIncrement;
    }
    else
    {
        // The glide's time constant is 1 / leftIncrement updates, about half a cycle at any rate.
        offsetCurrent += (offsetTarget - offsetCurrent) * leftIncrement;
        rightPhase = offsetCurrent + leftPhase;
    }
    // Needs a loop: an offset of 3 on a left phase of 1 gives 4, which comes down to 0 in two
    // steps.
    while (rightPhase > 1.0f)
        rightPhase -= 2.0f;
    setTargets(channels[0], leftPhase);
    setTargets(channels[1], rightPhase);
}

void VintagePhaser::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Gains go straight to their targets, while phases, countdown and stage states hold still,
        // so the sweep resumes where it stopped.
        wet.settle();
        dry.settle();
        fourStageFeedback.value = effectiveFourStageTarget();
        fourStageFeedback.step = 0.0f;
        tronFeedback.settle();
        offsetCurrent = offsetTarget;
        return;
    }

    const float s = smoothingStep;
    wet.startBlock(s);
    dry.startBlock(s);
    const bool tron = model == Tron;
    if (tron)
        tronFeedback.startBlock(s);
    else
        fourStageFeedback.startBlockTowards(effectiveFourStageTarget(), s);
    BlockGlide& feedback = tron ? tronFeedback : fourStageFeedback;

    const float* in[2] = {io.in(0), io.in(1)};
    float* out[2] = {io.out(0), io.out(1)};
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = updateInterval;
            updateSweep();
        }
        for (int c = 0; c < 2; ++c)
        {
            Channel& ch = channels[c];
            ch.b1 += ch.b1Step;
            ch.b2 += ch.b2Step;
            float* z = ch.stages;
            // A broken input sample must not stay in the stages for good.
            const float input = finiteOrZero(in[c][i]);
            if (tron)
            {
                float u = input + 1e-8f + feedback.value * ch.feedbackSignal;
                for (int k = 0; k < 6; ++k)
                    u = stage(u, ch.b1, z[k]);
                // Subtracting the low-pass state, as it was before its update, leaves the high
                // part for the loop.
                ch.feedbackSignal = u - ch.lowCutState;
                ch.lowCutState += (u - ch.lowCutState) * lowCutCoefficient;
                out[c][i] = wet.value * u + dry.value * input;
            }
            else
            {
                const float x = input + 1e-8f;
                const float y2 = stage(stage(x, ch.b1, z[0]), ch.b2, z[1]);
                // Feedback joins after the first pair, so the loop runs round the last two stages
                // only.
                const float y4 = stage(stage(y2 + feedback.value * ch.feedbackSignal, ch.b1, z[2]), ch.b2, z[3]);
                ch.feedbackSignal = y4;
                out[c][i] = wet.value * y4 + dry.value * x;
            }
        }
        wet.advance();
        dry.advance();
        feedback.advance();
    }

    if (tron)
    {
        // The idle glide is kept at its target, so a later model change does not start from an old
        // value.
        fourStageFeedback.value = effectiveFourStageTarget();
    }
    else
    {
        tronFeedback.settle();
        channels[0].lowCutState = channels[1].lowCutState = 0.0f;
    }
}

} // namespace Fenn::Q7M
