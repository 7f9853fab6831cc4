#include "modules/effects/drive/GranularShifterEffect.h"

#include "framework/display/ValueTexts.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Znt {

// Module -----------------------------------------------------------------------------------------------

GranularShifterEffect::GranularShifterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

GranularShifterEffect::~GranularShifterEffect() = default;

std::string GranularShifterEffect::getParameterName(int index)
{
    switch (index)
    {
        case FadeRange: return "Fade Range";
        case DelaySize: return "Delay Size";
        case FourTaps: return "4 Taps";
        default: return ZntEffect::getParameterName(index);
    }
}

float GranularShifterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
        case FadeRange:
        case DelaySize: return 0.5f;
        case FourTaps: return 1.0f;
        default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string GranularShifterEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
        case DelaySize: return Tamber::formatTime(delaySeconds(value));
        case FourTaps: return Tamber::formatOnOff(value);
        default: return ZntEffect::getParameterDisplay(index, value);
    }
}

// Voice ------------------------------------------------------------------------------------------------

GranularShifterEffect::Voice::Voice(GranularShifterEffect* module) : StereoVoice(module), shifter(module)
{
    sizeBuffer();
}

void GranularShifterEffect::Voice::sizeBuffer()
{
    const auto frames = static_cast<std::size_t>(std::max(shifter->getSampleRate(), 2.0f));
    if (frames == buffer.size())
        return;
    buffer.assign(frames, Frame{});
    delaySize = std::min<std::uint32_t>(delaySize, static_cast<std::uint32_t>(frames - 1));
    restartIndices();
}

void GranularShifterEffect::Voice::restartIndices() noexcept
{
    writeIndex = delaySize - 1;
    taps[0] = 0;
    taps[1] = delaySize / 4;
    taps[2] = delaySize / 2;
    taps[3] = 3 * static_cast<std::uint64_t>(delaySize) / 4;
}

void GranularShifterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntVoice::setParameter(index, value, previous);
    if (index == FadeRange)
    {
        fadeRange = fadeRangeFor(value);
    }
    else if (index == DelaySize)
    {
        const float frames = delaySeconds(value) * shifter->getSampleRate();
        const auto longest = static_cast<std::uint32_t>(buffer.size() - 1);
        // Not beyond the buffer, and at least one frame, so that the region never wraps by zero.
        delaySize = frames >= static_cast<float>(longest) ? longest
                    : frames >= 1.0f                      ? static_cast<std::uint32_t>(frames)
                                                          : 1u;
        restartIndices();
    }
}

void GranularShifterEffect::Voice::applyAllParameters()
{
    sizeBuffer();
    ZntVoice::applyAllParameters();
}

void GranularShifterEffect::Voice::reset()
{
    std::fill(buffer.begin(), buffer.end(), Frame{});
}

GranularShifterEffect::Voice::Tap GranularShifterEffect::Voice::readTap(std::uint64_t& tap,
                                                                        std::uint32_t fadeLength) const noexcept
{
    const Frame& a = buffer[tap];
    const Frame& b = buffer[next(tap)];
    tap = next(next(tap));
    std::uint64_t distance = tap > writeIndex ? tap - writeIndex : writeIndex - tap;
    if (distance >= delaySize / 2)
        distance = delaySize - distance;
    const float gain = distance < fadeLength ? static_cast<float>(distance) / static_cast<float>(fadeLength) : 1.0f;
    return {(a.left + b.left) * gain, (a.right + b.right) * gain};
}

bool GranularShifterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    assert(delaySize >= 1 && delaySize < buffer.size());
    const float mix = getWorkingValue(DryWet);
    const bool fourTaps = getWorkingValue(FourTaps) > 0.5f;
    const auto fadeLength = static_cast<std::uint32_t>(static_cast<float>(delaySize) * fadeRange);
    for (int i = offset; i < offset + frames; ++i)
    {
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        buffer[writeIndex] = Frame{left, right};
        writeIndex = next(writeIndex);

        float wetLeft, wetRight;
        if (fourTaps)
        {
            const Tap t1 = readTap(taps[0], fadeLength);
            const Tap t2 = readTap(taps[1], fadeLength);
            const Tap t3 = readTap(taps[2], fadeLength);
            const Tap t4 = readTap(taps[3], fadeLength);
            wetLeft = (t1.left + t2.left + t3.left + t4.left) * 0.25f;
            wetRight = (t1.right + t2.right + t3.right + t4.right) * 0.25f;
        }
        else
        {
            // Taps 2 and 4 keep moving unheard, so that switching to four taps keeps the spacing.
            taps[1] = next(next(taps[1]));
            taps[3] = next(next(taps[3]));
            const Tap t1 = readTap(taps[0], fadeLength);
            const Tap t3 = readTap(taps[2], fadeLength);
            wetLeft = (t3.left + t1.left) * 0.5f;
            wetRight = (t3.right + t1.right) * 0.5f;
        }
        outputs[0][i] = left + (wetLeft - left) * mix;
        outputs[1][i] = right + (wetRight - right) * mix;
    }
    return true;
}

} // namespace Znt
