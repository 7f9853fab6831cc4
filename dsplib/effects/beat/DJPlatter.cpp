/*
 * Records the input into a stereo 16-bit ring and, while switched on, plays it back through a read
 * head whose speed runs down to zero. Parameter changes set rates and mode values; a switch-on
 * from a fully faded state leaves a pending trigger, which process takes up before its sample
 * loop. That loop computes the speed and gain targets per sample, and the smoothed speed and gain
 * follow them. setStreamInfo has to run first, because it takes the rings and derives the
 * per-sample steps from the sample rate.
 */
#include "dsplib/effects/beat/DJPlatter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/beat/StepMath.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::onOffType;
const kxParameterTypeString djPlatterModeMenu("Backspin|Stop", -1);
const kxParameterTypeString beatsMenu("Beats 1/4|Beats 1/2|Beats 1|Beats 2|Beats 4|Beats 8", -1);
const kxParameterTypeString spinupMenu("Slow|Mid|Fast", -1);
const kxParameterTypeBiPercent curveType;
const kxParameterTypeFloat startSpeedType("%.0f", "%", 100.0f, 800.0f);
const kxParameterTypeFloat highPassType("%.0f", "Hz", 20.0f, 80.0f);
const kxParameterTypeString djPlatterNoneMenu("--", -1);

// The rows follow the order of the Parameter enum: the constructor picks the StartSpeed row by its
// enum value.
const kxParameterInfo platterParameters[DJPlatter::NumParameters] = {
    {"On", "On", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Mode", "Mode", &djPlatterModeMenu, nullptr, 1, 0, 0.0f, 0},
    {"Beats", "Beats", &beatsMenu, nullptr, 2, 0, 0.5f, 0},
    {"Spinup", "Spinup", &spinupMenu, nullptr, 3, 0, 0.0f, 0},
    {"Curve", "Curve", &curveType, nullptr, 4, 0, 0.5f, 0},
    {"StartSpeed", "StartSpeed", &startSpeedType, nullptr, 5, 0, 0.1428f, 0},
    {"HP", "HP", &highPassType, nullptr, 6, 0, 0.5f, 0},
};

// Both tables are indexed by menu item, so order and size have to match beatsMenu and spinupMenu
// and the clamps in applyParameter.
constexpr float beatsOfItem[6] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
constexpr float spinupSecondsOfItem[3] = {0.7f, 0.3f, 0.1f};
constexpr std::int32_t backspin = 0; // the other mode, 1, stops the platter

// The longest ring taken, in samples: 18.5 s at 384 kHz.
constexpr float maxRingFrames = DJPlatter::ringSeconds * 384000.0f;

/** A sample as the 16-bit rings hold it: beyond +-10 it saturates instead of wrapping. */
std::int16_t toRing(float x) noexcept
{
    const float scaled = x * DJPlatter::sampleScale;
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it is stored
    // as silence.
    if (std::isnan(scaled))
        return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -32767.0f, 32767.0f));
}

} // namespace

DJPlatter::DJPlatter(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), startSpeedDescriptor(platterParameters[StartSpeed])
{
    // The copy differs from the table row in its type alone, so the name and default stay the same
    // when "--" is shown.
    startSpeedDescriptor.type = &djPlatterNoneMenu;
    initParameters(platterParameters, numMainParameters, NumParameters);
}

DJPlatter::~DJPlatter() = default;

bool DJPlatter::hasDynamicDescriptor(std::int64_t index)
{
    return index == StartSpeed;
}

const kxParameterInfo* DJPlatter::getParameterInfo(std::int64_t index)
{
    // Only what is shown changes: StartSpeed keeps its 100..800 % mapping.
    if (index == StartSpeed && values != nullptr && getParameter(Mode) > 0.5f)
        return &startSpeedDescriptor;
    return kxDSP::getParameterInfo(index);
}

bool DJPlatter::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (streamInfo == nullptr)
        return true;
    const float frames = ringSeconds * sampleRate;
    // Limiting before the cast keeps it in range. A NaN or tiny rate gives 0, which takes no new
    // ring; if none was ever taken, length stays 0 and process passes the input through.
    const std::int32_t n = frames >= 2.0f ? static_cast<std::int32_t>(std::min(frames, maxRingFrames)) : 0;
    if (n > 0 && n != length)
    {
        for (auto& channel : ring)
        {
            // The old buffer is released before its replacement is allocated, so a channel never
            // holds both at once.
            channel.reset();
            channel = std::make_unique<std::int16_t[]>(static_cast<std::size_t>(n));
        }
        length = n;
    }
    // The rings are cleared even when their length is unchanged, so a run cannot play sound from
    // before the reset.
    for (auto& channel : ring)
        if (channel)
            std::fill_n(channel.get(), length, std::int16_t{0});
    writeIndex = 0;
    readPosition = 0.0f;
    // At 48 kHz the 5 ms fade spans 240 samples, so mix moves by 1/240 per sample.
    mixRate = sampleRate > 0.0f ? 1.0f / (0.005f * sampleRate) : 1.0f;
    triggerPending = false;
    smoothing = onePoleCoefficient(100.0f * invSampleRate);
    speedTarget = speedNow = 1.0f;
    // This comes after mixRate is set, which On uses, and before the high-pass below, which needs
    // the cutoff.
    reapplyParameters(NumParameters);
    highPass.setHighpass(true, cutoff, sampleRate);
    // Jumps to the end state, dropping a fade that reapplying On may have begun.
    mix = on ? 1.0f : 0.0f;
    mixStep = 0.0f;
    progressValue = 0.0f;
    // The rate stays what Beats gave it: a rate of 0 would freeze every run at its
    // starting speed until the next tempo change.
    updateProgressRate();
    finalSpeed = 1.0f;
    gainTarget = gain = 1.0f;
    return true;
}

void DJPlatter::updateProgressRate() noexcept
{
    if (streamInfo == nullptr)
        return;
    const auto tempo = static_cast<float>(streamInfo->tempo);
    // No tempo, no progress: the run keeps its starting speed.
    const float seconds = tempo > 0.0f ? 60.0f / tempo * beats : 0.0f;
    const float samples = seconds * sampleRate;
    // For example, 2 beats at 120 BPM last 1 s, which at 48 kHz gives a step of 1/48000.
    progressStep = samples > 0.0f && std::isfinite(samples) ? 1.0f / samples : 0.0f;
}

void DJPlatter::tempoChanged(std::uint64_t, double)
{
    // progressValue is kept, so a tempo change during a run alters the pace of the remaining
    // slow-down without a jump.
    updateProgressRate();
}

void DJPlatter::applyParameter(std::int64_t index, float value)
{
    const float v = StepMath::unitValue(value);
    switch (index)
    {
    case On:
    {
        const bool wanted = v > 0.5f;
        if (wanted && !on)
        {
            // Switching on again within the 5 ms fade-out continues the earlier run.
            if (mix == 0.0f && mixStep == 0.0f)
                triggerPending = true;
            // The ramp starts from the present mix, so reversing it halfway causes no jump in mix.
            mixStep = mixRate;
        }
        else if (!wanted && on)
        {
            // The output turns dry at once; mix still counts down, which lets a quick switch-on
            // recognise the earlier run.
            mixStep = -mixRate;
        }
        on = wanted;
        break;
    }
    case Mode:
    {
        modeIndex = std::clamp(djPlatterModeMenu.normalisedToIndex(v), 0, 1);
        for (const std::int64_t i : {std::int64_t{Beats}, std::int64_t{StartSpeed}, std::int64_t{Spinup}})
            setParameter(i, getParameter(i));
        // The mode's own curve, reported like any parameter change.
        setParameter(Curve, modeIndex == backspin ? 0.666667f : 0.333333f);
        // Tells the listener that getParameterInfo may now return the other StartSpeed descriptor.
        if (listener != nullptr)
            listener->dspEvent(this, kxEventDescriptorChanged, StartSpeed, nullptr, 0, 0.0f);
        break;
    }
    case Beats:
        beats = beatsOfItem[std::clamp(beatsMenu.normalisedToIndex(v), 0, 5)];
        updateProgressRate();
        break;
    case Spinup:
        // For example, a start speed of 2 with 0.7 s at 48 kHz covers a span of 3 in 33600
        // samples, about 0.00009 per sample.
        spinupSeconds = spinupSecondsOfItem[std::clamp(spinupMenu.normalisedToIndex(v), 0, 2)];
        // From +1 to -start speed in the spin-up time.
        spinRate = sampleRate > 0.0f ? (startSpeed + 1.0f) / (spinupSeconds * sampleRate) : 0.0f;
        break;
    case Curve:
    {
        // The centre gives power 1, the ends 4 and 1/4. Backspin's default of 0.666667 gives about
        // 1.33, Stop's 0.333333 about 0.75.
        const float d = 2.0f * std::abs(v - 0.5f);
        const float p = 3.0f * d * d + 1.0f;
        power = v > 0.5f ? p : 1.0f / p;
        break;
    }
    case StartSpeed:
        startSpeed = startSpeedType.normalisedToValue(v) * 0.01f;
        // spinRate depends on startSpeed, so Spinup is set again to its own value.
        setParameter(Spinup, getParameter(Spinup));
        break;
    case HP: cutoff = highPassType.normalisedToValue(v); break;
    default: break;
    }
}

void DJPlatter::trigger() noexcept
{
    triggerPending = false;
    // The head starts on the slot the next input sample goes to.
    readPosition = static_cast<float>(writeIndex);
    if (modeIndex == backspin)
    {
        spin = 1.0f;
        spinningUp = true;
        finalSpeed = -startSpeed;
    }
    else
    {
        spinningUp = false;
        finalSpeed = 1.0f;
    }
    // speedNow is left alone, so the head glides to the new target from its last speed.
    speedTarget = finalSpeed;
    progressValue = 0.0f;
    gainTarget = gain = 1.0f;
    // The cap keeps the cutoff below half the sample rate; for 80 Hz it takes effect at rates
    // under about 178 Hz.
    highPass.setHighpass(true, std::min(cutoff, 0.45f * sampleRate), sampleRate);
}

bool DJPlatter::isIdle() const noexcept
{
    // Off and faded, or stopped and silent: nothing the rest could cut off.
    return (!on && mix == 0.0f && mixStep == 0.0f) || (gainTarget == 0.0f && gain < 1e-6f);
}

void DJPlatter::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && flags != nullptr);
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(streamInfo != nullptr && "setStreamInfo must run before process");
    // A run in progress (or a read head playing older sound) goes on in silence.
    if (!isIdle())
        tailRemaining = tailLength;
    if (!updateSilenceTail(flags, numSamples))
    {
        // The recording keeps its timeline: silence is recorded as silence.
        for (std::int64_t i = 0; i < numSamples && length > 0; ++i)
        {
            ring[0][writeIndex] = ring[1][writeIndex] = 0;
            if (++writeIndex == length)
                writeIndex = 0;
        }
        return;
    }
    const auto [inL, inR, outL, outR] = io.stereo();
    // Without a ring there is nothing to index below, so the input is copied through.
    if (length == 0)
    {
        std::copy_n(inL, numSamples, outL);
        std::copy_n(inR, numSamples, outR);
        return;
    }
    if (triggerPending)
        trigger();
    // One-pole smoothing only creeps towards its target, so small remainders are snapped away once
    // per block.
    if (std::abs(speedTarget - speedNow) < 1e-6f)
        speedNow = speedTarget;
    if (std::abs(gainTarget - gain) < 1e-6f)
        gain = gainTarget;

    const float ringLength = static_cast<float>(length);
    constexpr float fromRing = 1.0f / sampleScale;
    for (std::int64_t n = 0; n < numSamples; ++n)
    {
        const float aL = inL[n];
        const float aR = inR[n];
        mix += mixStep;
        speedNow += (speedTarget - speedNow) * smoothing;
        if (mixStep > 0.0f && mix >= 1.0f)
        {
            mix = 1.0f;
            mixStep = 0.0f;
        }
        else if (mixStep < 0.0f && mix <= 0.0f)
        {
            mix = 0.0f;
            mixStep = 0.0f;
        }

        // Written before the read below, so a head that starts on this slot plays the current
        // sample.
        ring[0][writeIndex] = toRing(aL);
        ring[1][writeIndex] = toRing(aR);
        if (++writeIndex == length)
            writeIndex = 0;

        if (on)
        {
            auto j = static_cast<std::int32_t>(readPosition);
            j = std::clamp(j, 0, length - 1);
            // Slot and fraction are taken before the position moves: at 10.25, slot 10 weighs 0.75
            // and slot 11 weighs 0.25.
            const float f = readPosition - static_cast<float>(j);
            readPosition += speedNow;
            // Wrapped into the ring: a backspin past the oldest sound reaches the newest.
            if (speedNow > 0.0f && readPosition >= ringLength)
                readPosition -= ringLength;
            else if (speedNow <= 0.0f && readPosition < 0.0f)
                readPosition += ringLength;
            // Adding the ring length to a tiny negative position can round to the length itself,
            // which is one past the last slot.
            readPosition = std::clamp(readPosition, 0.0f, std::nextafter(ringLength, 0.0f));
            const std::int32_t next = j + 1 == length ? 0 : j + 1;
            const float pL = static_cast<float>(ring[0][next]) * fromRing * f +
                             static_cast<float>(ring[0][j]) * fromRing * (1.0f - f);
            const float pR = static_cast<float>(ring[1][next]) * fromRing * f +
                             static_cast<float>(ring[1][j]) * fromRing * (1.0f - f);
            float hL = 0.0f;
            float hR = 0.0f;
            highPass.processStereo(pL, pR, hL, hR);
            gain += (gainTarget - gain) * smoothing;
            // gain scales the played-back part alone, so with mix at 1 a stopped platter is silent
            // rather than dry.
            outL[n] = aL * (1.0f - mix) + gain * mix * hL;
            outR[n] = aR * (1.0f - mix) + gain * mix * hR;
        }
        else
        {
            outL[n] = aL;
            outR[n] = aR;
        }

        // The run also advances during the fade-out, so one continued by a quick switch-on has
        // moved on in its slow-down.
        if (on || mixStep != 0.0f)
        {
            if (spinningUp)
            {
                // Backspin: straight from +1 through zero to the backward speed.
                speedTarget = spin;
                spin -= spinRate;
                // The slow-down then starts near progress 0, where the target is about finalSpeed,
                // so the two phases join without a jump.
                if (spin < finalSpeed)
                    spinningUp = false;
            }
            else
            {
                progressValue += progressStep;
                if (progressValue < 1.0f)
                {
                    // Halfway through, power 0.75 leaves about 0.41 of the speed and power 1.33
                    // about 0.60, so a backspin from -2 heads for about -1.2.
                    const float left = 1.0f - std::pow(progressValue, power);
                    speedTarget = finalSpeed * left;
                    // Close to the end pow can round to 1, so the fade to silence may start just
                    // before progress reaches 1.
                    if (left == 0.0f)
                        gainTarget = 0.0f;
                }
                else
                {
                    speedTarget = 0.0f;
                    gainTarget = 0.0f;
                }
            }
        }
    }
}

} // namespace Fenn::Q7M
