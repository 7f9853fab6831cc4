/*
 * Mixes a block of audio into the send buses and then into one output destination, using gains
 * that glide instead of jumping. Parameter changes recompute target gains, while the current gains
 * hold what was last applied. process() moves current towards target and carries the result into
 * the next block; snap() closes the gap at once. setup() has to supply the stream manager first,
 * because process() mixes nothing without it.
 */
#include "dsplib/patch/patch/Q7SendAndOutput.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/patch/patch/Q7StreamManager.h"

namespace Fenn::Q7M {

namespace {

constexpr float sqrtTwo = 1.4142137f;
// Each block covers only a share of the remaining distance, so a ramp needs this cut-off to land
// exactly on its target and let process() take the constant-gain path.
constexpr float snapDistance = 0.0001f;
constexpr std::int32_t outputBusSteps = 32; // "Patch", "Out 1" .. "Out 32"

/** The gain of channel c (0-based) of up to eight: left, right, then the surround pair,
    centre and LFE, and the further pair. */
enum Side
{
    Left,
    Right,
    Centre
};
// Indexed by channel number in process(), so numRoles must not exceed the eight entries. Channels
// 4 and 5 take the centre gain, which pan does not affect.
constexpr Side sideOfChannel[8] = {Left, Right, Left, Right, Centre, Centre, Left, Right};

bool isOn(float value) noexcept
{
    return value >= 0.5f;
}

} // namespace

Q7SendAndOutput::Q7SendAndOutput() noexcept
{
    update();
}

void Q7SendAndOutput::setup(Q7StreamManager* streams, std::uint8_t* flag, float step) noexcept
{
    streamManager = streams;
    outputFlag = flag;
    smoothingStep = step;
    update();
    // A newly attached instance starts at its targets rather than ramping from gains left over
    // from before.
    snap();
}

void Q7SendAndOutput::snap() noexcept
{
    currentLeft = targetLeft;
    currentCentre = targetCentre;
    currentRight = targetRight;
    for (std::int32_t k = 0; k < numSends; ++k)
        currentSend[k] = targetSend[k];
}

void Q7SendAndOutput::update() noexcept
{
    // Only the output targets drop to zero here; the send targets keep their last values.
    if (!outputsEnabled)
    {
        targetLeft = targetCentre = targetRight = 0.0f;
        return;
    }
    const bool sharedInput = streamManager && streamManager->getUseSharedInput();
    float e = gain * extraGain * masterVolume;
    // The destination decides which gain stages apply. With a flag, bus 0 takes gain alone, bus 1
    // adds extraGain, and higher buses use all three factors.
    if (outputFlag)
    {
        if (outputBus == 0)
            e = gain;
        else if (outputBus == 1)
            e = gain * extraGain;
    }
    else if (outputBus == 0 || (outputBus == 1 && sharedInput))
    {
        e = gain;
    }
    // Constant power: both sides at e in the middle, √2 × e on one side at the ends.
    const float a = pan;
    // At a = 0.5, f is 0.25 × 0.8284 = 0.2071, so each side gets 0.7071 × √2 × e, about e. At a =
    // 0, f vanishes and left gets √2 × e, right nothing.
    const float f = (a - a * a) * 0.8284f;
    targetLeft = (1.0f - a + f) * sqrtTwo * e;
    targetRight = (a + f) * sqrtTwo * e;
    targetCentre = e;
    for (std::int32_t k = 0; k < numSends; ++k)
    {
        // A pre send does not depend on gain, so its target stays as updateSend() left it.
        if (sendPre[k])
            continue;
        targetSend[k] = (sendOn[k] && sendsEnabled) ? sendLevel[k] * gain * (outputFlag ? extraGain : 1.0f) : 0.0f;
    }
}

void Q7SendAndOutput::updateSend(std::int32_t k) noexcept
{
    targetSend[k] = (sendOn[k] && sendsEnabled) ? (sendPre[k] ? sendLevel[k] : sendLevel[k] * gain) : 0.0f;
}

float Q7SendAndOutput::getSendGain(std::int32_t k) noexcept
{
    // An index out of range reads as silence. A valid one also rewrites the stored target that
    // process() ramps towards.
    if (k < 0 || k >= numSends)
        return 0.0f;
    updateSend(k);
    return targetSend[k];
}

void Q7SendAndOutput::setParameter(std::int32_t control, float value) noexcept
{
    if (control >= Send1On && control < SendsEnabled)
    {
        // Three consecutive controls belong to each send: on, pre, level. Send1On + 4 gives k = 1
        // and remainder 1, the pre switch of the second send.
        const std::int32_t k = (control - Send1On) / 3;
        switch ((control - Send1On) % 3)
        {
        case 0: sendOn[k] = isOn(value); break;
        case 1: sendPre[k] = isOn(value); break;
        default: sendLevel[k] = value; break;
        }
        updateSend(k);
        return;
    }
    switch (control)
    {
    case Gain: gain = value; break;
    case Pan: pan = std::clamp(value, 0.0f, 1.0f); break;
    case OutputBus:
    {
        if (outputBus == auxMasterBus)
            return;
        // Adding 0.5 rounds to the nearest step: 0.5 gives 16.5, hence bus 16, and 1.0 gives bus
        // 32. Negative values and NaN fail the comparison and select bus 0.
        const float p = static_cast<float>(outputBusSteps) * value + 0.5f;
        outputBus = p >= 0.0f ? std::min(static_cast<std::int32_t>(p), outputBusSteps) : 0;
        update();
        // A new destination starts at full gain: ramping would fade in a silent bus.
        currentLeft = targetLeft;
        currentCentre = targetCentre;
        currentRight = targetRight;
        return;
    }
    case SendsEnabled:
        sendsEnabled = isOn(value);
        // update() skips pre sends, so this switch has to refresh every send itself.
        for (std::int32_t k = 0; k < numSends; ++k)
            updateSend(k);
        return;
    case OutputsEnabled: outputsEnabled = isOn(value); break;
    case ExtraGain: extraGain = value; break;
    case MasterVolume: masterVolume = value; break;
    default: return;
    }
    update();
}

void Q7SendAndOutput::process(float* const* channels, std::int32_t n, std::int32_t offset, std::int32_t channelCount,
                              float* const* outputs) noexcept
{
    assert(channelCount >= 0 && channelCount <= Q7StreamManager::numRoles);
    channelCount = std::clamp(channelCount, 0, Q7StreamManager::numRoles);
    if (channelCount == 0 || n <= 0 || streamManager == nullptr || channels == nullptr)
    {
        // With nothing to mix there is no ramp to run, so the next audible block begins at the
        // targets.
        snap();
        return;
    }
    const std::int32_t end = offset + n;

    for (std::int32_t k = 0; k < numSends; ++k)
    {
        const float target = targetSend[k];
        const float current = currentSend[k];
        if (target == 0.0f && current == 0.0f)
            continue;
        float** bus = streamManager->getBusBuffers(k, channelCount);
        if (target == current)
        {
            for (std::int32_t c = 0; c < channelCount; ++c)
                for (std::int32_t i = offset; i < end; ++i)
                    bus[c][i] += current * channels[c][i];
            continue;
        }
        // The step is fixed for the block: from 0 to 1 with smoothingStep 0.01, 50 samples reach
        // 0.5, and the next 50 reach 0.75.
        const float step = (target - current) * smoothingStep;
        float g = current;
        for (std::int32_t c = 0; c < channelCount; ++c)
        {
            // Every channel restarts from the same gain so that all follow an identical ramp; the
            // last one leaves the end value for the next block.
            g = current;
            for (std::int32_t i = offset; i < end; ++i)
            {
                bus[c][i] += g * channels[c][i];
                g += step;
            }
        }
        currentSend[k] = std::fabs(target - g) < snapDistance ? target : g;
    }

    // Sends are already mixed by now, so this return skips only the output stage.
    if (outputBus == 0 && outputFlag == nullptr)
        return;
    float* const* destination = nullptr;
    if (outputBus == 0)
        destination = outputs ? outputs : streamManager->getChannelSet(Q7StreamManager::Scratch0);
    else
        destination = streamManager->getStreamBuffers(outputBus == auxMasterBus ? 0 : outputBus - 1, channelCount);
    if (outputFlag)
        *outputFlag = 1;

    const bool steady = targetLeft == currentLeft && targetCentre == currentCentre && targetRight == currentRight;
    if (steady)
    {
        // Testing the sides is enough: with pan within 0 to 1 their sum is zero only when e is
        // zero, and then the centre is zero too.
        if (currentLeft + currentRight == 0.0f)
            return;
        const float gains[3] = {currentLeft, currentRight, currentCentre};
        for (std::int32_t c = 0; c < channelCount; ++c)
        {
            const float g = gains[sideOfChannel[c]];
            for (std::int32_t i = offset; i < end; ++i)
                destination[c][i] += g * channels[c][i];
        }
        return;
    }
    // The order must match Side, whose values index both arrays.
    const float starts[3] = {currentLeft, currentRight, currentCentre};
    const float steps[3] = {(targetLeft - currentLeft) * smoothingStep, (targetRight - currentRight) * smoothingStep,
                            (targetCentre - currentCentre) * smoothingStep};
    for (std::int32_t c = 0; c < channelCount; ++c)
    {
        const Side side = sideOfChannel[c];
        float g = starts[side];
        for (std::int32_t i = offset; i < end; ++i)
        {
            destination[c][i] += g * channels[c][i];
            g += steps[side];
        }
    }
    // Advances the stored gains once per block, after all channels have used the same start
    // values.
    auto advance = [n](float current, float step, float target) {
        const float next = current + step * static_cast<float>(n);
        return std::fabs(target - next) < snapDistance ? target : next;
    };
    currentLeft = advance(currentLeft, steps[Left], targetLeft);
    currentRight = advance(currentRight, steps[Right], targetRight);
    currentCentre = advance(currentCentre, steps[Centre], targetCentre);
}

void Q7SendAndOutput::peakMeter(const float* samples, std::int32_t frames, float& meter) noexcept
{
    if (samples == nullptr || frames < 3)
        return;
    // Samples only indices 2, 4, 8 and so on, a sparse estimate: 16 frames read 2, 4 and 8. The
    // meter only rises here, so the caller has to lower it.
    for (std::int32_t i = 2; i < frames; i *= 2)
        meter = std::max(meter, std::fabs(samples[i]));
}

} // namespace Fenn::Q7M
