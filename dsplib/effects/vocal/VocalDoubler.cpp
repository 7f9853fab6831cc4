#include "dsplib/effects/vocal/VocalDoubler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dspblocks/simd/LaneMoves.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString voicesType("1|2|4|6|8", -1);
const kxParameterTypeFloat pitchType("+/- %.0f%%", "", 0.0f, 250.0f);
using EffectParameterTypes::percentType;
const kxParameterTypeSquared delayType("%.0f ms", "", 0.0f, 800.0f);
const kxParameterTypedB volumeType("%+.1f", "dB", -100.0f, 6.0f, "-Inf");

const kxParameterInfo doublerParameters[VocalDoubler::NumParameters] = {
    {"VoiceNum", "Voices", &voicesType, nullptr, 0, 0, 0.5f, 0},
    {"Pitch", "Pitch Vari", &pitchType, nullptr, 1, 0, 0.15f, 0},
    {"PitchSpeed", "Pitch Vari Speed", &percentType, nullptr, 2, 0, 0.75f, 0},
    {"Delay", "Timing Vari", &delayType, nullptr, 3, 0, 0.28f, 0},
    {"Spread", "Stereo Spread", &percentType, nullptr, 4, 0, 0.7f, 0},
    {"LeadVol", "Lead Vol", &volumeType, nullptr, 5, 0, 0.7071f, 0},
    {"DoubVol", "Doubler Vol", &volumeType, nullptr, 6, 0, 0.7071f, 0},
};

constexpr std::int32_t voiceCounts[] = {1, 2, 4, 6, 8};
// Each pair a little quieter the more pairs sound together.
constexpr float pairGains[] = {1.0f, 0.9f, 0.7f, 0.6f, 0.5f};

// The smoothstep of a crossfade: 0 at 0, 1 at 1, flat at both ends.
float smooth(float u) noexcept
{
    return (3.0f - 2.0f * u) * u * u;
}

using Quad = VSimd<float, 4>;
using Ints = VSimd<std::int32_t, 4>;

/** Where four heads read the ring, and the weights of their kernels. */
struct RingLanes
{
    const float* x;
    Ints write; // the write position in every lane
    Ints wrapAbove;
    Ints wrapBy;
    Quad last;
};

// readRing for four heads at once, the same operations lane by lane. Each lane loads
// four neighbours (the ring keeps one sample spare past its guards for that) and the
// loads are turned into the kernel's three taps across the lanes.
inline __attribute__((always_inline)) Quad readRingLanes(const RingLanes& ring, Quad delay, Quad width, Quad halfWidth,
                                                         Quad twoLessWidth) noexcept
{
    const Quad one(1.0f);
    const Quad c = max(Quad(), min(ring.last, delay));
    const Ints whole = truncateToInt(c);
    Ints i = ring.write + whole;
    i = i - (greaterThan(i, ring.wrapAbove) & ring.wrapBy);
    const Quad phi = c - toFloat(whole);
    Quad x0 = Quad::load(ring.x + lane<0>(i));
    Quad x1 = Quad::load(ring.x + lane<1>(i));
    Quad x2 = Quad::load(ring.x + lane<2>(i));
    Quad x3 = Quad::load(ring.x + lane<3>(i));
    transpose(x0, x1, x2, x3);
    const Quad reach = phi + width;
    const Quad narrowKernel = Quad(2.0f) * (x0 + (x1 - x0) * (phi + halfWidth));
    const Quad wideKernel = (x0 * (one - phi) + x1 * twoLessWidth) + x2 * (reach - one);
    return selectBySign(lessOrEqual(reach, one), narrowKernel, wideKernel);
}

// Lanes of magnitude below the smallest normal float become 0.
inline Quad flushSubnormal(Quad x) noexcept
{
    return onlyWhere(greaterOrEqual(abs(x), Quad(std::numeric_limits<float>::min())), x);
}

} // namespace

/** One double: its wandering delay and pitch, its two read heads and its place. */
struct VocalDoubler::Voice
{
    float up = 0.0f;
    float down = 0.0f;
    float targetDeviation = 0.0f;
    float timing = 0.0f;
    float targetDelay = 0.0f;
    float gainTarget[2] = {1.0f, 1.0f};
    float gain[2] = {1.0f, 1.0f};
    bool restart = false;
    float fadeStep = 0.0f;
    float fadeLevel = 1.0f;
    std::int32_t side = 0;  // 1 reads ahead (up deviation), 0 falls behind (down)
    float deviation = 0.0f; // smoothed
    float head1 = 0.0f;
    float head2 = 0.0f;
    float crossfadeStep = 0.0f;
    float crossfadePosition = 1.0f;
    std::int32_t timingPeriod = 0;
    std::int32_t timingCounter = 0;
    std::int32_t pitchPeriod = 0;
    std::int32_t pitchCounter = 0;
    float smoothingLength = 1.0f;
    float renderDeviation = 0.0f;
};

/**
    Four doubles side by side, a lane each, for the samples between two control ticks:
    what renderVoice moves per sample, and what holds still until the next tick.
*/
struct VocalDoubler::Lanes
{
    alignas(16) float head1[4];
    alignas(16) float head2[4];
    alignas(16) float crossfadePosition[4];
    alignas(16) float crossfadeStep[4];
    alignas(16) float fadeLevel[4];
    alignas(16) float fadeStep[4];
    alignas(16) float gainLeft[4];
    alignas(16) float gainRight[4];
    alignas(16) float deviation[4];
    alignas(16) float targetDelay[4];
    alignas(16) float width[4];
    alignas(16) float halfWidth[4];
    alignas(16) float twoLessWidth[4];
    alignas(16) float backwardLimit[4]; // (0.01 + deviation) x crossfade length
    alignas(16) float gainTargetLeft[4];
    alignas(16) float gainTargetRight[4];
    alignas(16) std::int32_t ahead[4];  // all bits set on side 1
    alignas(16) std::int32_t active[4]; // all bits set where a double sounds
};

VocalDoubler::VocalDoubler(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), voices(std::make_unique<Voice[]>(maxVoices))
{
    for (int i = 0; i < maxVoices; ++i)
        voices[i].side = ((i - 1) >> 1) & 1;
    activeCount = 1;
    initParameters(doublerParameters, NumParameters, NumParameters);
}

VocalDoubler::~VocalDoubler() = default;

float VocalDoubler::voiceLevel(int i) const noexcept
{
    return i >= 0 && i < maxVoices ? voices[i].fadeLevel : 0.0f;
}

void VocalDoubler::layoutPans(std::int32_t count) noexcept
{
    if (count <= 1)
    {
        leadPanTarget[0] = 1.0f;
        leadPanTarget[1] = 1.0f - spread;
        const float g = 0.5f * spreadGain;
        voices[0].gainTarget[0] = (1.0f - spread) * g;
        voices[0].gainTarget[1] = g;
        return;
    }
    leadPanTarget[0] = leadPanTarget[1] = 1.0f;
    const std::int32_t step = 15 / (count / 2);
    const float g = 0.5f * spreadGain * pairGains[std::clamp(menuIndex, 0, 4)];
    for (std::int32_t pair = 0; pair < count / 2; ++pair)
    {
        const float t = static_cast<float>(pair * step) / 16.0f;
        float inner = t < 1.0f ? 1.0f - (1.0f - t) * 16.0f * spread * spread * spread : t;
        inner = std::max(inner, 0.0f);
        voices[2 * pair].gainTarget[0] = inner * g;
        voices[2 * pair].gainTarget[1] = g;
        voices[2 * pair + 1].gainTarget[0] = g;
        voices[2 * pair + 1].gainTarget[1] = inner * g;
    }
}

void VocalDoubler::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case VoiceNum:
    {
        menuIndex = std::clamp(voicesType.normalisedToIndex(x), 0, 4);
        const std::int32_t count = voiceCounts[menuIndex];
        if (pendingCount >= 0)
        {
            // A new count while a decrease runs: the fading doubles come back first,
            // or the decrease would end at the old count.
            for (std::int32_t i = pendingCount; i < activeCount; ++i)
                if (voices[i].fadeStep < 0.0f || voices[i].fadeLevel < 1.0f)
                    voices[i].fadeStep = fadeRate;
            pendingCount = -1;
            decreasing = false;
        }
        if (count > activeCount)
        {
            for (std::int32_t i = activeCount; i < count; ++i)
                voices[i].restart = true;
            layoutPans(count);
            activeCount = count;
        }
        else if (count < activeCount)
        {
            layoutPans(count);
            pendingCount = count;
        }
        else
        {
            layoutPans(count);
        }
        break;
    }
    case Pitch:
    {
        const float cents = pitchType.normalisedToValue(x);
        upDeviation = std::exp2(cents / 1200.0f) - 1.0f;
        downDeviation = std::exp2(-cents / 1200.0f) - 1.0f;
        for (int i = 0; i < maxVoices; ++i)
        {
            voices[i].up = upDeviation;
            voices[i].down = downDeviation;
        }
        break;
    }
    case PitchSpeed:
        speedCoefficient = 0.1f + 0.9f * x;
        speedSpread = 1.0f - x;
        break;
    case Delay:
        timingAmount = delayType.normalisedToValue(x) * 0.001f;
        for (int i = 0; i < maxVoices; ++i)
            voices[i].timing = timingAmount;
        break;
    case Spread:
        spread = 1.0f - (1.0f - x) * (1.0f - x);
        spreadGain = 0.5f * spread + 1.0f;
        layoutPans(pendingCount >= 0 ? pendingCount : activeCount);
        break;
    case LeadVol: leadVolume.target = 2.0f * x * x; break;
    case DoubVol: doublesVolume.target = 2.0f * x * x; break;
    default: break;
    }
}

void VocalDoubler::resetVoice(Voice& v) noexcept
{
    v.fadeStep = 0.0f;
    v.fadeLevel = 1.0f;
    v.head1 = v.head2 = 0.0f;
    v.crossfadeStep = 0.0f;
    v.crossfadePosition = 1.0f;
    v.timingPeriod = static_cast<std::int32_t>(0.2f * sampleRate);
    v.pitchPeriod = static_cast<std::int32_t>(0.4f * sampleRate);
    v.timingCounter = v.pitchCounter = 0;
    v.smoothingLength = std::max(1.0f, 0.04f * sampleRate - 1.0f);
    v.restart = false;
    v.gain[0] = v.gain[1] = 1.0f;
    v.up = upDeviation;
    v.down = downDeviation;
    v.targetDeviation = v.deviation = v.renderDeviation = v.side ? upDeviation : downDeviation;
    v.timing = timingAmount;
    v.targetDelay = timingAmount * sampleRate;
}

bool VocalDoubler::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // A decrease still waiting for its fade is taken at once (every voice restarts
    // below anyway); dropping it would leave the old count sounding.
    if (pendingCount >= 0)
        activeCount = pendingCount;
    decreasing = false;
    pendingCount = -1;
    if (sampleRate != previousRate)
    {
        activeCount = 1;
        ringSize = std::max(2, static_cast<std::int32_t>(sampleRate));
        ring = std::make_unique<float[]>(static_cast<std::size_t>(ringSize) + 4);
        reapplyParameters(NumParameters);
        crossfadeLength = 0.058f * sampleRate;
        fadeRate = 1.0f / crossfadeLength;
        bandCoefficient = 665.0f * invSampleRate;
        minimumPeriod = 0.002f * sampleRate;
    }
    // The pitch tracker starts afresh too: a period it followed would time the doubles.
    s1 = s2 = q = 0.0f;
    trackedPeriod = sinceCrossing = 500.0f;
    // The doubles read as far back as the ring reaches: rest only once it holds
    // nothing but silence, or a double's last words would be cut off.
    tailLength = ringSize + 1 + static_cast<std::int64_t>(0.04f * sampleRate);
    previousRate = sampleRate;
    leadVolume.settle();
    doublesVolume.settle();
    leadPan[0] = leadPan[1] = 1.0f;
    std::fill_n(ring.get(), ringSize + 4, 0.0f);
    writePosition = 0;
    tickCountdown = 0;
    for (int i = 0; i < maxVoices; ++i)
        resetVoice(voices[i]);
    layoutPans(activeCount);
    return true;
}

void VocalDoubler::updateVoice(Voice& v, std::int32_t samples) noexcept
{
    if (v.restart)
    {
        v.head1 = v.head2 = 0.0f;
        v.crossfadeStep = 0.0f;
        v.crossfadePosition = 1.0f;
        v.up = upDeviation;
        v.down = downDeviation;
        v.targetDeviation = v.side ? v.up : v.down;
        v.targetDelay = v.timing * sampleRate;
        v.timingCounter = v.timingPeriod;
        v.pitchCounter = v.pitchPeriod;
        v.fadeLevel = 0.0f;
        v.fadeStep = fadeRate;
        v.restart = false;
    }
    v.pitchCounter += samples;
    if (v.pitchCounter > v.pitchPeriod)
    {
        v.pitchCounter -= v.pitchPeriod;
        const float d = v.side ? v.up : v.down;
        if (d == 0.0f)
            v.targetDeviation = 0.0f;
        else
            v.targetDeviation += (d * randomUnipolar() * (speedSpread + 1.0f) - v.targetDeviation) * speedCoefficient;
    }
    if (v.deviation != 0.0f || v.targetDeviation != 0.0f)
        v.deviation += (v.targetDeviation - v.deviation) * static_cast<float>(samples) / v.smoothingLength;
    v.renderDeviation = v.deviation;
    v.timingCounter += samples;
    if (v.timingCounter > v.timingPeriod)
    {
        v.timingCounter -= v.timingPeriod;
        v.targetDelay = v.timing == 0.0f ? 0.0f : v.timing * (0.99f * randomUnipolar() + 0.01f) * sampleRate;
    }
}

float VocalDoubler::readRing(float delay, float deviation) const noexcept
{
    const float c = std::clamp(delay, 0.0f, static_cast<float>(ringSize - 1));
    const auto whole = static_cast<std::int32_t>(c);
    std::int32_t i = writePosition + whole;
    if (i > ringSize)
        i -= ringSize + 1;
    const float phi = c - static_cast<float>(whole);
    // A kernel as wide as the head moves per sample; its weights sum to 2.
    const float width = 0.5f + 0.5f * deviation;
    const float* x = ring.get();
    if (phi + width <= 1.0f)
        return 2.0f * (x[i] + (x[i + 1] - x[i]) * (phi + 0.5f * width));
    return x[i] * (1.0f - phi) + x[i + 1] * (2.0f - width) + x[i + 2] * (width + phi - 1.0f);
}

void VocalDoubler::backwardJump(Voice& v, float b) noexcept
{
    float next = v.head1 + trackedPeriod + b;
    for (int extra = 0; extra < 3 && next < v.targetDelay; ++extra)
        next += trackedPeriod;
    float length = crossfadeLength;
    if (b > 0.0f && v.head1 < b * crossfadeLength)
        length = v.head1 / b * 0.9f;
    length = std::max(length, 1.0f);
    const auto last = static_cast<float>(ringSize - 1);
    while (next < 2.0f * length * b && next < last)
        next += trackedPeriod;
    v.head2 = std::min(next, last);
    v.crossfadeStep = v.crossfadePosition = 1.0f / length;
}

void VocalDoubler::renderVoice(Voice& v, float& left, float& right) noexcept
{
    const float b = v.renderDeviation;
    const float T = v.targetDelay;
    const auto last = static_cast<float>(ringSize - 1);
    v.head1 -= b;
    v.crossfadePosition += v.crossfadeStep;
    auto takeSecondHead = [&]() noexcept {
        v.head1 = v.head2 - b;
        v.crossfadeStep = 0.0f;
        v.crossfadePosition = 1.0f;
    };
    float g = 0.0f;
    if (v.side == 1)
    {
        if (v.head1 < 0.0f || (v.crossfadeStep > 0.0f && v.crossfadePosition >= 1.0f))
            takeSecondHead();
        g = readRing(v.head1, b);
        if (v.crossfadeStep == 0.0f && (v.head1 < T || (b > 0.0f && v.head1 < (0.01f + b) * crossfadeLength)))
            backwardJump(v, b);
        const float slack = std::max({0.01f * sampleRate, trackedPeriod, sinceCrossing});
        if (v.crossfadeStep == 0.0f && v.head1 > T + slack)
        {
            const float amount = std::max(trackedPeriod, sinceCrossing);
            float next = v.head1 - amount + b;
            for (int extra = 0; extra < 3 && next > T + slack; ++extra)
                next -= amount;
            v.head2 = std::max(next, 0.0f);
            v.crossfadeStep = v.crossfadePosition = 1.0f / crossfadeLength;
        }
    }
    else
    {
        if ((v.crossfadeStep > 0.0f && v.crossfadePosition >= 1.0f) || v.head1 > last)
            takeSecondHead();
        if (v.crossfadeStep == 0.0f && v.head1 >= T)
        {
            float next = v.head1 - trackedPeriod + b;
            for (int extra = 0; extra < 3 && next >= T; ++extra)
                next -= trackedPeriod;
            if (next <= 0.0f)
                next = minimumPeriod;
            v.head2 = next;
            v.crossfadeStep = v.crossfadePosition = 1.0f / crossfadeLength;
        }
        if (v.crossfadeStep == 0.0f && v.head1 < T)
            backwardJump(v, b);
        g = readRing(v.head1, b);
    }
    if (v.crossfadeStep > 0.0f && v.crossfadePosition < 1.0f)
    {
        v.head2 -= b;
        const float h = readRing(v.head2, b);
        g = smooth(1.0f - v.crossfadePosition) * (g - h) + h;
    }

    if (v.fadeStep != 0.0f)
    {
        v.fadeLevel += v.fadeStep;
        if (v.fadeLevel >= 1.0f || v.fadeLevel <= 0.0f)
        {
            v.fadeLevel = std::clamp(v.fadeLevel, 0.0f, 1.0f);
            v.fadeStep = 0.0f;
        }
    }
    v.gain[0] += (v.gainTarget[0] - v.gain[0]) * 0.1f;
    v.gain[1] += (v.gainTarget[1] - v.gain[1]) * 0.1f;
    left += v.gain[0] * v.fadeLevel * g;
    right += v.gain[1] * v.fadeLevel * g;
}

void VocalDoubler::loadLanes(Lanes* lanes) const noexcept
{
    const std::int32_t groups = (activeCount + 3) / 4;
    for (std::int32_t i = 0; i < 4 * groups; ++i)
    {
        Lanes& l = lanes[i / 4];
        const int k = i % 4;
        if (i >= activeCount)
        {
            // A lane without a double reads the newest sample and is never added in.
            l.head1[k] = l.head2[k] = l.crossfadePosition[k] = l.crossfadeStep[k] = 0.0f;
            l.fadeLevel[k] = l.fadeStep[k] = l.gainLeft[k] = l.gainRight[k] = 0.0f;
            l.deviation[k] = l.targetDelay[k] = l.width[k] = l.halfWidth[k] = l.twoLessWidth[k] = 0.0f;
            l.backwardLimit[k] = l.gainTargetLeft[k] = l.gainTargetRight[k] = 0.0f;
            l.ahead[k] = l.active[k] = 0;
            continue;
        }
        const Voice& v = voices[i];
        const float b = v.renderDeviation;
        const float width = 0.5f + 0.5f * b;
        l.head1[k] = v.head1;
        l.head2[k] = v.head2;
        l.crossfadePosition[k] = v.crossfadePosition;
        l.crossfadeStep[k] = v.crossfadeStep;
        l.fadeLevel[k] = v.fadeLevel;
        l.fadeStep[k] = v.fadeStep;
        l.gainLeft[k] = v.gain[0];
        l.gainRight[k] = v.gain[1];
        l.deviation[k] = b;
        l.targetDelay[k] = v.targetDelay;
        l.width[k] = width;
        l.halfWidth[k] = 0.5f * width;
        l.twoLessWidth[k] = 2.0f - width;
        l.backwardLimit[k] = (0.01f + b) * crossfadeLength;
        l.gainTargetLeft[k] = v.gainTarget[0];
        l.gainTargetRight[k] = v.gainTarget[1];
        l.ahead[k] = v.side == 1 ? -1 : 0;
        l.active[k] = -1;
    }
}

void VocalDoubler::storeLanes(const Lanes* lanes) noexcept
{
    for (std::int32_t i = 0; i < activeCount; ++i)
    {
        const Lanes& l = lanes[i / 4];
        const int k = i % 4;
        Voice& v = voices[i];
        v.head1 = l.head1[k];
        v.head2 = l.head2[k];
        v.crossfadePosition = l.crossfadePosition[k];
        v.crossfadeStep = l.crossfadeStep[k];
        v.fadeLevel = l.fadeLevel[k];
        v.fadeStep = l.fadeStep[k];
        v.gain[0] = l.gainLeft[k];
        v.gain[1] = l.gainRight[k];
    }
}

/** The lanes of one run held in registers, four doubles to a register, and their steps. */
template <int Groups>
struct VocalDoubler::HeldLanes
{
    // What moves per sample.
    Quad head1[Groups], head2[Groups], position[Groups], level[Groups], fadeStep[Groups];
    Quad gainLeft[Groups], gainRight[Groups];
    // What holds still until an event: the lanes' wander and the bounds their heads
    // stay within while no double jumps (side 1 also below the target plus the slack).
    Quad b[Groups], bCross[Groups], crossing[Groups], step[Groups], width[Groups], halfWidth[Groups],
        twoLessWidth[Groups], low[Groups], high[Groups], highTarget[Groups], positionLimit[Groups], targetLeft[Groups],
        targetRight[Groups];
    bool fading = false;
    bool gliding = false;

    // The lanes loaded, and the bounds worked out from them; last is the farthest delay.
    [[gnu::always_inline]] void take(const Lanes* lanes, Quad last) noexcept
    {
        const Quad zero;
        const Quad one(1.0f);
        const Quad tenth(0.1f);
        const Quad infinity(std::numeric_limits<float>::infinity());
        fading = gliding = false;
        for (int g = 0; g < Groups; ++g)
        {
            const Lanes& l = lanes[g];
            head1[g] = Quad::loadAligned(l.head1);
            head2[g] = Quad::loadAligned(l.head2);
            position[g] = Quad::loadAligned(l.crossfadePosition);
            level[g] = Quad::loadAligned(l.fadeLevel);
            fadeStep[g] = Quad::loadAligned(l.fadeStep);
            // A gain gliding to 0 ends as the smallest subnormal, where the glide stalls:
            // it is taken as 0, which it stands for, rather than multiplied ever after.
            gainLeft[g] = flushSubnormal(Quad::loadAligned(l.gainLeft));
            gainRight[g] = flushSubnormal(Quad::loadAligned(l.gainRight));
            b[g] = Quad::loadAligned(l.deviation);
            step[g] = Quad::loadAligned(l.crossfadeStep);
            width[g] = Quad::loadAligned(l.width);
            halfWidth[g] = Quad::loadAligned(l.halfWidth);
            twoLessWidth[g] = Quad::loadAligned(l.twoLessWidth);
            targetLeft[g] = Quad::loadAligned(l.gainTargetLeft);
            targetRight[g] = Quad::loadAligned(l.gainTargetRight);
            const Quad T = Quad::loadAligned(l.targetDelay);
            const Quad ahead = Quad::fromBits(Ints::loadAligned(l.ahead));
            const Quad active = Quad::fromBits(Ints::loadAligned(l.active));
            const Quad still = equalTo(step[g], zero);
            // Between events a crossfade never reaches its end, so a stepping lane crossfades.
            crossing[g] = greaterThan(step[g], zero);
            bCross[g] = onlyWhere(crossing[g], b[g]);
            const Quad minusInfinity = zero - infinity;
            const Quad limit = selectBySign(greaterThan(b[g], zero), Quad::loadAligned(l.backwardLimit), minusInfinity);
            const Quad aheadLow = selectBySign(still, max(max(zero, T), limit), zero);
            const Quad behindLow = selectBySign(still, infinity, minusInfinity);
            low[g] = selectBySign(active, selectBySign(ahead, aheadLow, behindLow), minusInfinity);
            high[g] = selectBySign(active, selectBySign(ahead, infinity, last), infinity);
            highTarget[g] = selectBySign(ahead & still & active, T, infinity);
            positionLimit[g] = selectBySign(crossing[g] & active, one, infinity);
            fading = fading || anyOf(notEqualTo(fadeStep[g], zero));
            // A gain whose next step leaves it where it is stays there.
            const Quad nextLeft = gainLeft[g] + (targetLeft[g] - gainLeft[g]) * tenth;
            const Quad nextRight = gainRight[g] + (targetRight[g] - gainRight[g]) * tenth;
            const Ints same =
                equalTo(bitsOf(nextLeft), bitsOf(gainLeft[g])) & equalTo(bitsOf(nextRight), bitsOf(gainRight[g]));
            gliding = gliding || !allOf(same);
        }
    }

    // What moved stored back into the lanes.
    [[gnu::always_inline]] void give(Lanes* lanes) const noexcept
    {
        for (int g = 0; g < Groups; ++g)
        {
            Lanes& l = lanes[g];
            head1[g].storeAligned(l.head1);
            head2[g].storeAligned(l.head2);
            position[g].storeAligned(l.crossfadePosition);
            level[g].storeAligned(l.fadeLevel);
            fadeStep[g].storeAligned(l.fadeStep);
            gainLeft[g].storeAligned(l.gainLeft);
            gainRight[g].storeAligned(l.gainRight);
        }
    }

    // The lanes whose next sample is an event: a head leaving its bounds, a crossfade ending.
    [[gnu::always_inline]] int events(Quad slack) const noexcept
    {
        int found = 0;
        for (int g = 0; g < Groups; ++g)
        {
            const Quad next = head1[g] - b[g];
            const Quad high_ = min(high[g], highTarget[g] + slack);
            const Quad out = lessThan(next, low[g]) | greaterThan(next, high_);
            found |= laneBits(out | greaterOrEqual(position[g] + step[g], positionLimit[g]));
        }
        return found;
    }

    // One sample of every double with no event: the heads stepped and read, the crossfades,
    // fades and gains moved; left and right summed into lanes 0 and 1.
    [[gnu::always_inline]] Quad addDoubles(const RingLanes& taps) noexcept
    {
        const Quad zero;
        const Quad one(1.0f);
        const Quad tenth(0.1f);
        // The doubles are summed in order, as one after the other would add them.
        Quad sum = zero;
        for (int g = 0; g < Groups; ++g)
        {
            head1[g] = head1[g] - b[g];
            position[g] = position[g] + step[g];
            head2[g] = head2[g] - bCross[g];
            const Quad first = readRingLanes(taps, head1[g], width[g], halfWidth[g], twoLessWidth[g]);
            // A lane not crossfading reads its first head twice rather than a stale second.
            const Quad second = readRingLanes(taps, selectBySign(crossing[g], head2[g], head1[g]), width[g],
                                              halfWidth[g], twoLessWidth[g]);
            const Quad w = one - position[g];
            const Quad s = (Quad(3.0f) - Quad(2.0f) * w) * w * w;
            const Quad mixed = selectBySign(crossing[g], s * (first - second) + second, first);
            if (fading)
            {
                const Quad moving = notEqualTo(fadeStep[g], zero);
                const Quad moved = level[g] + fadeStep[g];
                const Quad ended = moving & (greaterOrEqual(moved, one) | lessOrEqual(moved, zero));
                level[g] = selectBySign(moving, selectBySign(ended, max(zero, min(one, moved)), moved), level[g]);
                fadeStep[g] = exceptWhere(ended, fadeStep[g]);
            }
            if (gliding)
            {
                gainLeft[g] = gainLeft[g] + (targetLeft[g] - gainLeft[g]) * tenth;
                gainRight[g] = gainRight[g] + (targetRight[g] - gainRight[g]) * tenth;
            }
            const Quad sumsLeft = gainLeft[g] * level[g] * mixed;
            const Quad sumsRight = gainRight[g] * level[g] * mixed;
            // Left and right side by side: lanes 0 and 1 of sum.
            const Quad early = interleaveLow(sumsLeft, sumsRight);
            const Quad late = interleaveHigh(sumsLeft, sumsRight);
            sum = sum + early;
            sum = sum + highHalves(early, early);
            sum = sum + late;
            sum = sum + highHalves(late, late);
        }
        return sum;
    }
};

// The samples of one run between two ticks, four doubles to an SSE register, with the
// heads, fades and gains held in registers. A sample where a double would jump or hand
// over to its second head (renderVoice's events) is taken by renderVoice, the lanes
// stored before and loaded after. The lanes beyond activeCount add nothing.
template <int Groups>
void VocalDoubler::renderRun(Lanes* lanes, const float* inL, const float* inR, float* outL, float* outR, std::int64_t n,
                             std::int64_t end) noexcept
{
    const float lastDelay = static_cast<float>(ringSize - 1);
    float* const x = ring.get();
    RingLanes taps{x, Ints(writePosition), Ints(ringSize), Ints(ringSize + 1), Quad(lastDelay)};
    HeldLanes<Groups> held;
    held.take(lanes, taps.last);

    float bandLow = s1;
    float bandHigh = s2;
    float band = q;
    float period = trackedPeriod;
    float since = sinceCrossing;
    std::int32_t write = writePosition;
    float lead = leadVolume.value;
    float doubles = doublesVolume.value;
    float panLeft = leadPan[0];
    float panRight = leadPan[1];
    const float panTargetLeft = leadPanTarget[0];
    const float panTargetRight = leadPanTarget[1];
    // A pan whose next step leaves it where it is stays there.
    const bool panning = panLeft + (panTargetLeft - panLeft) * 0.1f != panLeft ||
                         panRight + (panTargetRight - panRight) * 0.1f != panRight;
    const float coefficient = bandCoefficient;
    const float shortest = minimumPeriod;
    const float slackFloor = 0.01f * sampleRate;
    for (; n < end; ++n)
    {
        const float xL = inL[n];
        const float xR = inR[n];
        const float u = (finiteOrZero(xL) + finiteOrZero(xR)) * 0.5f;

        // Pitch periods: upward zero crossings of the band-passed sum.
        const float v = u + 1e-8f - bandLow - bandHigh;
        bandLow += coefficient * v;
        bandHigh += coefficient * bandLow;
        const float bandNew = band + (v - band) * coefficient;
        if (band < 0.0f && bandNew > 0.0f && since > shortest)
        {
            const float f = band / (band - bandNew);
            period = since + f;
            since = -f;
        }
        band = bandNew;
        since += 1.0f;

        if (--write < 0)
        {
            write = ringSize;
            x[ringSize + 1] = x[0];
            x[ringSize + 2] = x[1];
        }
        x[write] = u;
        taps.write = Ints(write);

        const int events = held.events(Quad(std::max({slackFloor, period, since})));
        float left = 0.0f;
        float right = 0.0f;
        if (events != 0)
        {
            held.give(lanes);
            storeLanes(lanes);
            trackedPeriod = period;
            sinceCrossing = since;
            writePosition = write;
            for (std::int32_t i = 0; i < activeCount; ++i)
                renderVoice(voices[i], left, right);
            loadLanes(lanes);
            held.take(lanes, taps.last);
        }
        else
        {
            const Quad sum = held.addDoubles(taps);
            left = lane<0>(sum);
            right = lane<1>(sum);
        }
        if (panning)
        {
            panLeft += (panTargetLeft - panLeft) * 0.1f;
            panRight += (panTargetRight - panRight) * 0.1f;
        }

        outL[n] = left * doubles + panLeft * lead * xL;
        outR[n] = right * doubles + panRight * lead * xR;
        lead += leadVolume.step;
        doubles += doublesVolume.step;
    }
    held.give(lanes);
    s1 = bandLow;
    s2 = bandHigh;
    q = band;
    trackedPeriod = period;
    sinceCrossing = since;
    writePosition = write;
    leadVolume.value = lead;
    doublesVolume.value = doubles;
    leadPan[0] = panLeft;
    leadPan[1] = panRight;
}

void VocalDoubler::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(ring != nullptr && "setStreamInfo comes before the first process");
    if (!updateSilenceTail(flags, numSamples))
    {
        leadVolume.settle();
        doublesVolume.settle();
        return;
    }
    if (pendingCount >= 0 && !decreasing)
    {
        for (std::int32_t i = pendingCount; i < activeCount; ++i)
            voices[i].fadeStep = -fadeRate;
        decreasing = true;
    }
    leadVolume.startBlock(smoothingStep);
    doublesVolume.startBlock(smoothingStep);

    const auto [inL, inR, outL, outR] = io.stereo();
    Lanes lanes[maxVoices / 4];
    std::int64_t n = 0;
    while (n < numSamples)
    {
        // Between two ticks the doubles' wander holds still: they run as lanes.
        if (tickCountdown <= 0)
        {
            tickCountdown = controlTick;
            for (std::int32_t i = 0; i < activeCount; ++i)
                updateVoice(voices[i], controlTick);
        }
        const std::int64_t runEnd = std::min<std::int64_t>(numSamples, n + tickCountdown);
        tickCountdown -= static_cast<std::int32_t>(runEnd - n);
        loadLanes(lanes);
        assert(activeCount <= 8 && "two groups of lanes hold the most doubles the menu offers");
        if (activeCount <= 4)
            renderRun<1>(lanes, inL, inR, outL, outR, n, runEnd);
        else
            renderRun<2>(lanes, inL, inR, outL, outR, n, runEnd);
        n = runEnd;
        storeLanes(lanes);
    }
    if (decreasing && voices[activeCount - 1].fadeStep == 0.0f)
    {
        activeCount = pendingCount;
        pendingCount = -1;
        decreasing = false;
    }
}

} // namespace Fenn::Q7M
