#include "modules/effects/delay/ZntDelay.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/VSimd.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/project/ProjectContext.h"
#include "engine/modules/registry/ModuleTable.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// sin(pi x / 2) as the state-variable filters approximate it, folded like a sine.
float foldedQuarterSine(float x) noexcept
{
    return Tamber::Dsp::foldQuarterWave(&Tamber::Dsp::quarterSine7, x);
}

using Pair = VSimd<float, 2>;

// std::clamp(x, -2, 2) in both lanes: x < -2 ? -2 : (2 < x ? 2 : x).
Pair clamped(Pair x) noexcept
{
    return max(Pair(-2.0f), min(Pair(2.0f), x));
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<ZntDelay::DelaySettings>& ZntDelay::DelaySettings::fields()
{
    using S = DelaySettings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
        field("minDelayTime", &S::minDelayTime, 1.0f),
        field("maxDelayTime", &S::maxDelayTime, 500.0f),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 50.0f),
        field("delayDezipperTime", &S::delayDezipperTime, 0.0f),
        field("crossMixDezipperTime", &S::crossMixDezipperTime, 0.0f),
        field("feedbackMode", &S::feedbackMode, std::int64_t{Linked}),
        field("feedbackLimit", &S::feedbackLimit, 0.98f),
        field("clippingValueDB", &S::clippingValueDB, 6.0206f),
        field("hasFilter", &S::hasFilter, true),
    };
    return table;
}

bool ZntDelay::DelaySettings::setState(picojson::value& in)
{
    TableSettings<DelaySettings>::setState(in);
    minDelayTime = std::max(minDelayTime, 0.0f);
    // The maximum sizes every voice's lines: a state cannot ask for any size it likes.
    if (maxDelayTime > maxDelayTimeCap)
        maxDelayTime = 500.0f;
    feedbackLimit = std::clamp(feedbackLimit, 0.0f, maxFeedbackLimit);
    if (Tamber::Json::readFloat(in, "clippingValueDB", clippingValueDB))
        clippingGain = std::exp(clippingValueDB * 0.115129255f);
    std::int64_t mode = 0;
    bool linked = false;
    if (!Tamber::Json::readInteger(in, "feedbackMode", mode) && Tamber::Json::readBool(in, "linkFeedback", linked))
        feedbackMode = linked ? Linked : Separate;
    return true;
}

void ZntDelay::DelaySettings::reset()
{
    TableSettings<DelaySettings>::reset();
    clippingGain = 2.0f;
}

// Module -----------------------------------------------------------------------------------------------

ZntDelay::ZntDelay(InstrumentContext* instrument, const std::string& name) : ZntEffect(instrument, name)
{
    setSettings(std::make_unique<DelaySettings>());
}

ZntDelay::~ZntDelay() = default;

const ZntPluginInfo& ZntDelay::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@Delay");
    return info;
}

Tamber::IVoiceManager* ZntDelay::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

std::string ZntDelay::getParameterName(int index)
{
    static const std::array<const char*, NumParameters - LeftDelay> names{
        "Left delay",     "Right delay",  "Feedback (L)",  "Damping",       "Filter Type",
        "Cross-mix",      "Post-Fb filter", "Process Mode", "Left Enabled",  "Right Enabled",
        "Feedback (R)",   "Feedback(L>R)", "Feedback (R>L)", "Input Balance"};
    if (index >= LeftDelay && index < NumParameters)
        return names[static_cast<std::size_t>(index - LeftDelay)];
    return ZntEffect::getParameterName(index);
}

float ZntDelay::getParameterDefaultValue(int index)
{
    switch (index)
    {
        case LeftDelay:
        case RightDelay:
        case Damping:
        case InputBalance: return 0.5f;
        case FeedbackLeft:
        case FeedbackRight:
        case FeedbackLeftToRight:
        case FeedbackRightToLeft: return 0.25f;
        case FilterType:
        case CrossMix:
        case PostFeedbackFilter:
        case ProcessMode: return 0.0f;
        case LeftEnabled:
        case RightEnabled: return 1.0f;
        default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::pair<float, float> ZntDelay::getParameterRange(int index)
{
    if (index == LeftDelay || index == RightDelay)
        return {delaySettings().minDelayTime, delaySettings().maxDelayTime};
    if (isParameterBipolar(index))
        return {-100.0f, 100.0f};
    return {0.0f, 100.0f};
}

bool ZntDelay::isParameterBipolar(int index)
{
    switch (index)
    {
        case FeedbackLeft:
        case FeedbackRight:
        case FeedbackLeftToRight:
        case FeedbackRightToLeft:
        case InputBalance: return true;
        default: return false;
    }
}

float ZntDelay::toNormalizedValue(int index, float value)
{
    if (index != LeftDelay && index != RightDelay)
        return ZntEffect::toNormalizedValue(index, value);
    const auto& s = delaySettings();
    const float span = s.maxDelayTime - s.minDelayTime;
    return span != 0.0f ? (value - s.minDelayTime) / span : 0.0f;
}

std::string ZntDelay::getParameterDisplay(int index, float value)
{
    switch (index)
    {
        case LeftDelay:
        case RightDelay:
        {
            if (getParameter(TempoSync) > 0.5f)
            {
                const bool flip = project != nullptr && project->getFlipTempoSyncDelays();
                return tempoSyncDivisionLabel(flip ? 1.0f - value : value);
            }
            const auto& s = delaySettings();
            return Tamber::formatTime((s.minDelayTime + (s.maxDelayTime - s.minDelayTime) * value) * 0.001f);
        }
        case FilterType: return value <= 0.5f ? "LowPass" : "HiPass";
        case PostFeedbackFilter:
        case LeftEnabled:
        case RightEnabled: return Tamber::formatOnOff(value);
        case ProcessMode:
        {
            static const std::array<const char*, 3> modes{"Normal", "Capture Only", "Frozen"};
            return modes[static_cast<std::size_t>(std::clamp(modeForValue(value), 0, 2))];
        }
        case InputBalance: return Tamber::formatBalance(value);
        default: return ZntEffect::getParameterDisplay(index, value);
    }
}

bool ZntDelay::readState(picojson::value& in, bool fullState)
{
    const ScopedProcessingSuspension hold(instrument);
    return ZntEffect::readState(in, fullState);
}

float ZntDelay::delayTimeForValue(float value) const
{
    if (isTempoSync())
        return tempoSyncTimeFromNormalized(value);
    const auto& s = delaySettings();
    return (s.minDelayTime + (s.maxDelayTime - s.minDelayTime) * value) * 0.001f;
}

int ZntDelay::modeForValue(float value) noexcept
{
    const float position = 2.0f * value + 0.5f;
    return position > -1.0f && position < 64.0f ? static_cast<int>(position) : Normal;
}

// Voice ------------------------------------------------------------------------------------------------

ZntDelay::Voice::Voice(ZntDelay* module) : Base(module), engine(module)
{
    ensureBufferSize();
}

void ZntDelay::Voice::ensureBufferSize()
{
    const double wanted = static_cast<double>(engine->delaySettings().maxDelayTime) * 0.001 * engine->getSampleRate();
    if (!(wanted > static_cast<double>(left.samples.size())))
        return;
    const auto length = static_cast<std::size_t>(wanted);
    if (length <= left.samples.size())
        return;
    left.resize(length);
    right.resize(length);
}

void ZntDelay::Voice::updateDelayTargets() noexcept
{
    updateDelayTarget(leftDelay, LeftDelay, LeftEnabled);
    updateDelayTarget(rightDelay, RightDelay, RightEnabled);
}

void ZntDelay::Voice::updateDelayTarget(Dezipper& delay, int timeIndex, int enableIndex) noexcept
{
    float target = 0.0f;
    if (getNumValues() > static_cast<std::size_t>(enableIndex) && getWorkingValue(enableIndex) > 0.5f)
        target = engine->getSampleRate() * engine->delayTimeForValue(getWorkingValue(timeIndex));
    const float longest = static_cast<float>(left.samples.size() - 1);
    // Not above the line (a synced time may be longer), not below 0, never NaN.
    target = target > 0.0f ? std::min(target, longest) : 0.0f;
    delay.setTarget(target);
}

void ZntDelay::Voice::updateMatrix() noexcept
{
    const auto& s = engine->delaySettings();
    const float limit = s.feedbackLimit;
    const auto gainOf = [this, limit](int index) { return (2.0f * getWorkingValue(index) - 1.0f) * limit; };
    const float l = gainOf(FeedbackLeft);
    const float r = s.feedbackMode == Linked ? l : gainOf(FeedbackRight);
    if (s.feedbackMode == Matrix)
    {
        leftToLeft = l;
        rightToRight = r;
        leftToRight = gainOf(FeedbackLeftToRight);
        rightToLeft = gainOf(FeedbackRightToLeft);
    }
    else
    {
        const float x = getWorkingValue(CrossMix);
        leftToLeft = l * (1.0f - x);
        rightToRight = r * (1.0f - x);
        leftToRight = l * x;
        rightToLeft = r * x;
    }
    matrixDirty = false;
}

void ZntDelay::Voice::updateDamping(float value) noexcept
{
    const float note = filterType == 0 ? (0.7f + 0.3f * value) * 127.0f : (0.3f + 0.7f * (1.0f - value)) * 127.0f;
    const float hz = Tamber::TuningScale::defaultScale().noteToFrequency(note);
    float f = hz / engine->getSampleRate();
    f = f > 0.499f ? 0.499f : (f > 0.0f ? f : 0.0f);
    if (f == filterFrequency)
        return;
    filterFrequency = f;
    const float s = foldedQuarterSine(f);
    const float t = foldedQuarterSine(2.0f * f);
    coefficients[0] = 2.0f * s * s + t / 2.0f;
    coefficients[1] = -s * s;
    coefficients[2] = -t / 2.0f;
    coefficients[3] = -s * s - t;
}

void ZntDelay::Voice::updateSmoothing() noexcept
{
    const auto& s = engine->delaySettings();
    const float rate = engine->getSampleRate();
    mixCoefficient = Dezipper::coefficientFor(s.dryWetDezipperTime, rate);
    Base::reset();
    leftDelay.coefficient = rightDelay.coefficient = Dezipper::coefficientFor(s.delayDezipperTime, rate);
    leftDelay.snap();
    rightDelay.snap();
}

void ZntDelay::Voice::setParameter(int index, float value, float previous)
{
    Base::setParameter(index, value, previous);
    switch (index)
    {
        case LeftDelay:
        case LeftEnabled: updateDelayTarget(leftDelay, LeftDelay, LeftEnabled); break;
        case RightDelay:
        case RightEnabled: updateDelayTarget(rightDelay, RightDelay, RightEnabled); break;
        case FeedbackLeft:
        case CrossMix:
        case FeedbackRight:
        case FeedbackLeftToRight:
        case FeedbackRightToLeft: matrixDirty = true; break;
        case Damping: updateDamping(value); break;
        case FilterType:
            filterType = value > 0.5f ? 1 : 0;
            weights[0] = filterType == 0 ? 1.0f : 0.0f;
            weights[1] = 0.0f;
            weights[2] = filterType == 0 ? 0.0f : 1.0f;
            updateDamping(getWorkingValue(Damping));
            break;
        case ProcessMode: processMode = modeForValue(value); break;
        case InputBalance:
            if (value < 0.5f)
            {
                leftIntoLeft = value + 0.5f;
                rightIntoLeft = 0.5f - value;
                leftIntoRight = 0.0f;
                rightIntoRight = 2.0f * value;
            }
            else
            {
                const float u = 2.0f * value - 1.0f;
                leftIntoLeft = 1.0f - u;
                rightIntoLeft = 0.0f;
                leftIntoRight = u / 2.0f;
                rightIntoRight = 1.0f - u / 2.0f;
            }
            break;
        default: break;
    }
}

void ZntDelay::Voice::settingsChanged()
{
    ensureBufferSize();
    updateDelayTargets();
    updateSmoothing();
    matrixDirty = true;
}

void ZntDelay::Voice::applyAllParameters()
{
    ensureBufferSize();
    Base::applyAllParameters();
}

void ZntDelay::Voice::reset()
{
    updateSmoothing();
    for (FilterStage& stage : stages)
        stage = FilterStage{};
    left.clear();
    right.clear();
}

void ZntDelay::Voice::captureInput(float** inputs, int offset, int frames) noexcept
{
    const auto length = static_cast<std::int32_t>(left.samples.size());
    for (int i = offset; i < offset + frames; ++i)
    {
        left.samples[static_cast<std::size_t>(left.writeIndex)] = inputs[0][i];
        right.samples[static_cast<std::size_t>(right.writeIndex)] = inputs[1][i];
        left.writeIndex = left.writeIndex + 1 < length ? left.writeIndex + 1 : 0;
        right.writeIndex = right.writeIndex + 1 < length ? right.writeIndex + 1 : 0;
    }
}

template <bool PostTap, bool Freeze, bool WithFilter>
void ZntDelay::Voice::renderLoop(float** inputs, float** outputs, int offset, int frames) noexcept
{
    // A loop without the call to a feedback effect keeps its values in registers: a call
    // would clobber them all.
    ZntEffect* feedbackEffect = engine->getCustomFeedbackPlugin();
    ZntVoice* feedbackVoice = feedbackEffect != nullptr && !feedbackEffect->isBypassed() ? getChildVoice() : nullptr;
    if (feedbackVoice != nullptr)
        renderFrames<PostTap, Freeze, WithFilter, true>(inputs, outputs, offset, frames, feedbackVoice);
    else
        renderFrames<PostTap, Freeze, WithFilter, false>(inputs, outputs, offset, frames, nullptr);
}

template <bool PostTap, bool Freeze, bool WithFilter, bool WithEffect>
void ZntDelay::Voice::renderFrames(float** inputs, float** outputs, int offset, int frames,
                                   ZntVoice* feedbackVoice) noexcept
{
    // Left and right in one register (lane 0 left, lane 1 right); every lane computes
    // what its channel computed alone. The state lives in locals for the block, so
    // that the stores into the outputs and the lines never force it back through memory.
    const float clip = engine->delaySettings().clippingGain;
    const Pair clipping(clip), negativeClipping(-clip);
    const auto length = static_cast<std::int32_t>(left.samples.size());
    const double lengthAsDouble = static_cast<double>(length);
    float pair[2] = {0.0f, 0.0f};
    float* pairChannels[2] = {&pair[0], &pair[1]};
    float* const lineLeft = left.samples.data();
    float* const lineRight = right.samples.data();
    // Both lines are written together, so they share one write index.
    assert(left.writeIndex == right.writeIndex);
    std::int32_t write = left.writeIndex;

    const bool mixGliding = !settled;
    float w = mix;
    const float wTarget = mixTarget, wCoefficient = mixCoefficient;
    const bool leftGliding = !leftDelay.settled, rightGliding = !rightDelay.settled;
    float dl = leftDelay.current, dr = rightDelay.current;

    const Pair intoLeft(leftIntoLeft, leftIntoRight), intoRight(rightIntoLeft, rightIntoRight);
    const Pair itself(leftToLeft, rightToRight), across(rightToLeft, leftToRight);
    const Pair w0(weights[0]), w1(weights[1]), w2(weights[2]);
    const Pair c0(coefficients[0]), c1(coefficients[1]), c2(coefficients[2]), c3(coefficients[3]);
    Pair p0(stages[0].p[0], stages[0].p[1]), q0(stages[0].q[0], stages[0].q[1]);
    Pair p1(stages[1].p[0], stages[1].p[1]), q1(stages[1].q[0], stages[1].q[1]);
    // One stage of the damping filter for both channels.
    const auto stage = [&](Pair& p, Pair& q, Pair x) {
        const Pair u = w0 * x;
        const Pair r = w1 * x + p;
        const Pair y = w2 * x + q;
        const Pair z = c0 * u + c1 * r + c2 * y;
        const Pair v = c3 * y - c1 * u - c2 * r;
        p = clamped(((p + Pair(2.0f) * z) + Pair(1e-18f)) - Pair(1e-18f));
        q = clamped(((q + Pair(2.0f) * v) + Pair(1e-18f)) - Pair(1e-18f));
        return y + v;
    };
    // The linear read `delay` samples behind the write index, as one channel alone reads it.
    struct Tap
    {
        std::int32_t first, second;
        float fraction;
    };
    const auto tapAt = [length, lengthAsDouble](std::int32_t index, float delay) {
        double position = static_cast<double>(index) - static_cast<double>(delay) - 1.0;
        if (position < 0.0)
            position += lengthAsDouble;
        else if (position >= lengthAsDouble)
            position -= lengthAsDouble;
        // The position is not negative here: truncation is its floor.
        auto first = static_cast<std::int32_t>(position);
        const float fraction = static_cast<float>(position - first);
        if (first >= length)
            first -= length;
        return Tap{first, first + 1 < length ? first + 1 : 0, fraction};
    };

    // A delay that stays for the block reads at the same fraction every sample, its two
    // places moving on with the write index, when every step of the position is exact in
    // double: the delay is 0 or has no bits below 2^-29, and the line is shorter than 2^24.
    const auto stays = [length](bool gliding, float delay) {
        return !gliding && length < (1 << 24) && (delay == 0.0f || delay >= 0.015625f);
    };
    const bool leftStays = stays(leftGliding, dl), rightStays = stays(rightGliding, dr);
    Tap tl = tapAt(write, dl);
    Tap tr = tapAt(write, dr);
    Pair fractions(tl.fraction, tr.fraction);
    const auto moveOn = [length](Tap& tap) {
        tap.first = tap.first + 1 < length ? tap.first + 1 : 0;
        tap.second = tap.second + 1 < length ? tap.second + 1 : 0;
    };

    for (int i = offset; i < offset + frames; ++i)
    {
        if (mixGliding)
            w = Tamber::Dsp::OnePoleGlide::approach(w, wTarget, wCoefficient);
        if (leftGliding)
            dl = Dezipper::approach(dl, leftDelay.target, leftDelay.coefficient);
        if (rightGliding)
            dr = Dezipper::approach(dr, rightDelay.target, rightDelay.coefficient);
        if (!leftStays)
            tl = tapAt(write, dl);
        if (!rightStays)
            tr = tapAt(write, dr);
        if (!leftStays || !rightStays)
            fractions = Pair(tl.fraction, tr.fraction);
        const Pair a = Pair::gather(lineLeft + tl.first, lineRight + tr.first);
        const Pair b = Pair::gather(lineLeft + tl.second, lineRight + tr.second);
        const Pair y = a + (b - a) * fractions;
        const Pair u = intoLeft * Pair(inputs[0][i]) + intoRight * Pair(inputs[1][i]);
        const Pair mixW(w);
        if constexpr (PostTap)
            (u + (y - u) * mixW).store(outputs[0][i], outputs[1][i]);

        Pair z = y;
        if constexpr (WithEffect)
        {
            z.store(pair[0], pair[1]);
            feedbackVoice->render(pairChannels, pairChannels, 0, 1);
            z = Pair(pair[0], pair[1]);
        }
        if constexpr (WithFilter)
        {
            z = stage(p0, q0, z);
            z = stage(p1, q1, z);
        }

        if constexpr (Freeze)
            y.store(lineLeft[write], lineRight[write]);
        else
            min(clipping, max(negativeClipping, u + itself * z + across * swapped(z)))
                .store(lineLeft[write], lineRight[write]);
        write = write + 1 < length ? write + 1 : 0;
        moveOn(tl);
        moveOn(tr);

        if constexpr (!PostTap)
            (u + (z - u) * mixW).store(outputs[0][i], outputs[1][i]);
    }

    left.writeIndex = right.writeIndex = write;
    if (mixGliding)
        mix = w;
    if (leftGliding)
        leftDelay.current = dl;
    if (rightGliding)
        rightDelay.current = dr;
    p0.store(stages[0].p[0], stages[0].p[1]);
    q0.store(stages[0].q[0], stages[0].q[1]);
    p1.store(stages[1].p[0], stages[1].p[1]);
    q1.store(stages[1].q[0], stages[1].q[1]);
}

bool ZntDelay::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(left.samples.size() == right.samples.size());
    if (processMode == CaptureOnly)
    {
        captureInput(inputs, offset, frames);
        return true;
    }
    if (matrixDirty)
        updateMatrix();

    const bool postTap = getWorkingValue(PostFeedbackFilter) != 0.0f;
    const bool freeze = processMode == Frozen;
    const bool withFilter = engine->delaySettings().hasFilter;
    switch ((postTap ? 4 : 0) | (freeze ? 2 : 0) | (withFilter ? 1 : 0))
    {
        case 0: renderLoop<false, false, false>(inputs, outputs, offset, frames); break;
        case 1: renderLoop<false, false, true>(inputs, outputs, offset, frames); break;
        case 2: renderLoop<false, true, false>(inputs, outputs, offset, frames); break;
        case 3: renderLoop<false, true, true>(inputs, outputs, offset, frames); break;
        case 4: renderLoop<true, false, false>(inputs, outputs, offset, frames); break;
        case 5: renderLoop<true, false, true>(inputs, outputs, offset, frames); break;
        case 6: renderLoop<true, true, false>(inputs, outputs, offset, frames); break;
        default: renderLoop<true, true, true>(inputs, outputs, offset, frames); break;
    }

    if (!settled)
        settleMix();
    if (!leftDelay.settled)
        leftDelay.settle();
    if (!rightDelay.settled)
        rightDelay.settle();
    return true;
}

} // namespace Znt
