#include "dsplib/effects/vocal/VocalDoubler.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/shared/EffectParameterTypes.h"
#include "dspblocks/random/RandomSources.h"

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
    std::int32_t side = 0;       // 1 reads ahead (up deviation), 0 falls behind (down)
    float deviation = 0.0f;      // smoothed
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

VocalDoubler::VocalDoubler(kxDSP_Parent* parent_, kxStreamInfo* info)
    : Q7Effect(parent_, info), voices(std::make_unique<Voice[]>(maxVoices))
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

void VocalDoubler::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (!isValidParameterIndex(index))
        return;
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
    case LeadVol:
        leadVolume.target = 2.0f * x * x;
        break;
    case DoubVol:
        doublesVolume.target = 2.0f * x * x;
        break;
    default:
        break;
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
        ring = std::make_unique<float[]>(static_cast<std::size_t>(ringSize) + 3);
        for (std::int64_t i = 0; i < NumParameters; ++i)
            setParameter(i, getParameter(i));
        crossfadeLength = 0.058f * sampleRate;
        fadeRate = 1.0f / crossfadeLength;
        bandCoefficient = 665.0f * invSampleRate;
        minimumPeriod = 0.002f * sampleRate;
        s1 = s2 = q = 0.0f;
        trackedPeriod = sinceCrossing = 500.0f;
    }
    // The doubles read as far back as the ring reaches: rest only once it holds
    // nothing but silence, or a double's last words would be cut off.
    tailLength = ringSize + 1 + static_cast<std::int64_t>(0.04f * sampleRate);
    previousRate = sampleRate;
    leadVolume.settle();
    doublesVolume.settle();
    leadPan[0] = leadPan[1] = 1.0f;
    std::fill_n(ring.get(), ringSize + 3, 0.0f);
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
    for (std::int64_t n = 0; n < numSamples; ++n)
    {
        if (--tickCountdown < 0)
        {
            tickCountdown = controlTick - 1;
            for (std::int32_t i = 0; i < activeCount; ++i)
                updateVoice(voices[i], controlTick);
        }
        const float xL = inL[n];
        const float xR = inR[n];
        const float u = (finiteOrZero(xL) + finiteOrZero(xR)) * 0.5f;

        // Pitch periods: upward zero crossings of the band-passed sum.
        const float v = u + 1e-8f - s1 - s2;
        s1 += bandCoefficient * v;
        s2 += bandCoefficient * s1;
        const float qNew = q + (v - q) * bandCoefficient;
        if (q < 0.0f && qNew > 0.0f && sinceCrossing > minimumPeriod)
        {
            const float f = q / (q - qNew);
            trackedPeriod = sinceCrossing + f;
            sinceCrossing = -f;
        }
        q = qNew;
        sinceCrossing += 1.0f;

        if (--writePosition < 0)
        {
            writePosition = ringSize;
            ring[ringSize + 1] = ring[0];
            ring[ringSize + 2] = ring[1];
        }
        ring[writePosition] = u;

        float left = 0.0f;
        float right = 0.0f;
        for (std::int32_t i = 0; i < activeCount; ++i)
            renderVoice(voices[i], left, right);
        leadPan[0] += (leadPanTarget[0] - leadPan[0]) * 0.1f;
        leadPan[1] += (leadPanTarget[1] - leadPan[1]) * 0.1f;

        outL[n] = left * doublesVolume.value + leadPan[0] * leadVolume.value * xL;
        outR[n] = right * doublesVolume.value + leadPan[1] * leadVolume.value * xR;
        leadVolume.advance();
        doublesVolume.advance();
    }
    if (decreasing && voices[activeCount - 1].fadeStep == 0.0f)
    {
        activeCount = pendingCount;
        pendingCount = -1;
        decreasing = false;
    }
}

} // namespace Fenn::Q7M
