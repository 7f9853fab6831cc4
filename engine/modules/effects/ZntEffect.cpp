/*
 * Implements what effects share: the two added parameters, the bypass ramp and a voice that works
 * in whole blocks. On a ramping effect, setBypassed sets up target, step and count, the voices
 * move the gain through advanceBypassRamp, and completeBypassRamp makes the real switch once the
 * fade-out has ended. Switching back on reaches the base at once, while the gain climbs. The
 * latency voice has its own state and does not touch the ramp.
 */
#include "engine/modules/effects/ZntEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"

#include <algorithm>

namespace Znt {

namespace {

const std::string& dryWetName()
{
    static const std::string name = "Dry/Wet";
    return name;
}

const std::string& unusedName()
{
    static const std::string name = "unused";
    return name;
}

} // namespace

// At 44100 Hz the ramp is 8820 samples. The reciprocal is computed from rampLength, so rampLength
// must stay declared before it; a zero length gives a zero reciprocal instead of a division by
// zero.
ZntEffect::ZntEffect(InstrumentContext* instrument, const std::string& name)
    : ZntPlugin(instrument, name), rampLength(static_cast<std::int32_t>(0.2f * getSampleRate())),
      rampLengthReciprocal(rampLength != 0 ? 1.0f / static_cast<float>(rampLength) : 0.0f)
{
}

ZntEffect::~ZntEffect() = default;

std::string ZntEffect::getParameterName(int index)
{
    switch (index)
    {
    case DryWet: return dryWetName();
    case Unused: return unusedName();
    default: return index < NumCommonParameters ? ZntPlugin::getParameterName(index) : std::string();
    }
}

float ZntEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case DryWet: return 1.0f;
    case Unused: return 0.0f;
    default: return ZntPlugin::getParameterDefaultValue(index);
    }
}

std::string ZntEffect::getParameterDisplay(int index, float value)
{
    if (index < NumCommonParameters)
        return ZntPlugin::getParameterDisplay(index, value);
    return Tamber::InternalSynth::getParameterDisplay(index, value);
}

void ZntEffect::renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept
{
    renderAccumulating(inputs, outputs, offset, frames);
}

void ZntEffect::setBypassed(bool state)
{
    // While the instrument sets its state, the bypass switches directly and the ramp fields stay
    // as they are.
    if (!usesBypassRamp() || (instrument != nullptr && instrument->isSettingState()))
    {
        ZntPlugin::setBypassed(state);
        return;
    }
    const float target = state ? 0.0f : 1.0f;
    // The ramp already heads there, so it is not restarted. completeBypassRamp relies on this
    // path: its target is already 0, so its call goes straight to the base.
    if (target == rampTarget.load(std::memory_order_relaxed))
    {
        ZntPlugin::setBypassed(state);
        return;
    }
    rampTarget.store(target, std::memory_order_relaxed);
    if (rampLength != 0)
    {
        // Starting from the current gain avoids a jump when a ramp is reversed midway. From 1 to 0
        // over 8820 samples the step is -1/8820, and with 4410 samples left advanceBypassRamp
        // gives 0 + 4410/8820 = 0.5.
        rampStep.store((target - rampGain.load(std::memory_order_relaxed)) * rampLengthReciprocal,
                       std::memory_order_relaxed);
    }
    else
    {
        // With no ramp length the gain lands on its target here, so the check at the end bypasses
        // immediately.
        rampGain.store(target, std::memory_order_relaxed);
        rampStep.store(0.0f, std::memory_order_relaxed);
    }
    rampStepsLeft.store(rampLength, std::memory_order_release);

    // Bypassing while still audible waits for the voices to play the ramp down;
    // they switch the bypass once it has ended.
    if (rampGain.load(std::memory_order_relaxed) == 0.0f || !state)
        ZntPlugin::setBypassed(state);
}

// Leaves the bypass state itself alone; after a fade-out, completeBypassRamp still has to switch
// it.
void ZntEffect::finishBypassRamp() noexcept
{
    rampStepsLeft.store(0, std::memory_order_relaxed);
    rampStep.store(0.0f, std::memory_order_relaxed);
    rampGain.store(rampTarget.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void ZntEffect::completeBypassRamp()
{
    if (rampStepsLeft.load(std::memory_order_acquire) == 0 && rampTarget.load(std::memory_order_relaxed) == 0.0f &&
        !isBypassed())
        setBypassed(true);
}

void ZntEffect::notifyChanged()
{
    if (ModuleEvents* hub = getModuleEvents())
        hub->effectChanged.fire(this);
}

void ZntEffect::changeProcessingLevel(std::uint8_t level)
{
    setProcessingLevel(level);
    rebuildVoices(true, true);
}

// Latency voice ---------------------------------------------------------------------------------------

void ZntEffect::EffectVoiceWithLatency::setLatency(unsigned samples)
{
    if (samples == getBlockLength() && samples != 0)
        return;
    // Doubles while the result still fits: 1000 samples give 512, and 0 or 1 gives 1. The power of
    // two is what lets mask wrap ring indices.
    unsigned length = 1;
    while (length <= samples / 2)
        length *= 2;
    for (auto* ring : {&inputLeft, &inputRight, &outputLeft, &outputRight})
        ring->assign(length, 0.0f);
    mask = length - 1;
    position = 0;
}

void ZntEffect::EffectVoiceWithLatency::reset()
{
    if (inputLeft.empty())
        return;
    for (auto* ring : {&inputLeft, &inputRight, &outputLeft, &outputRight})
        std::fill(ring->begin(), ring->end(), 0.0f);
    position = 0;
}

bool ZntEffect::EffectVoiceWithLatency::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    const int length = static_cast<int>(getBlockLength());
    if (frames <= 0 || length == 0)
        return true;
    bool result = true;
    float* inputRings[2] = {inputLeft.data(), inputRight.data()};
    float* outputRings[2] = {outputLeft.data(), outputRight.data()};
    int left = frames;
    while (left > 0)
    {
        // A pass never crosses a block end: with length 512, position 500 and 64 frames, the
        // passes take 12 and then 52 samples.
        const int n = std::min(length - position, left);
        std::copy_n(inputs[0] + offset, n, inputLeft.data() + position);
        std::copy_n(inputs[1] + offset, n, inputRight.data() + position);
        // Must come after the input is copied, since the outputs may be the same buffers, and
        // before processBlock, which overwrites the previous block's result being read here.
        mixLatencyOutput(inputs, outputs, offset, n);
        position += n;
        left -= n;
        offset += n;
        if (position == length)
        {
            result = processBlock(inputRings, outputRings, static_cast<unsigned>(length));
            position = 0;
        }
        else
        {
            result = true;
        }
    }
    return result;
}

void ZntEffect::EffectVoiceWithLatency::mixLatencyOutput(float** inputs, float** outputs, int offset, int count)
{
    const float mix = getWorkingValue(DryWet);
    const float* wet[2] = {outputLeft.data(), outputRight.data()};
    for (int channel = 0; channel < 2; ++channel)
    {
        const float* in = inputs[channel] + offset;
        float* out = outputs[channel] + offset;
        for (int i = 0; i < count; ++i)
        {
            // Read before the write, so in-place buffers work. Dry 0.2, wet 0.6 and mix 0.25 give
            // 0.3.
            const float dry = in[i];
            out[i] = dry + (wet[channel][(static_cast<unsigned>(position + i)) & mask] - dry) * mix;
        }
    }
}

} // namespace Znt
