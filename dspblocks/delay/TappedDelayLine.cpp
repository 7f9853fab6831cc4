/*
 * Moves the write place, the read place and the four tap places on together, one sample per
 * process call, so their distances hold until a setter shifts one. Distances are not stored but
 * worked out from the indices. A changed distance starts a countdown, during which process writes
 * zeros and ignores its inputs.
 */
#include "dspblocks/delay/TappedDelayLine.h"

#include <algorithm>
#include <cmath>

namespace Znt {

TappedDelayLine::TappedDelayLine() : buffer(length, 0.0f) {}

float TappedDelayLine::process(float s, float a1, float a2, float& o1, float& o2) noexcept
{
    // The filters are not stepped while muted, so they resume from the state they had before.
    if (muteCountdown != 0)
    {
        --muteCountdown;
        writeIndex = (writeIndex + 1) & mask;
        buffer[writeIndex] = 0.0f;
        for (Tap* tap : {&inputTap1, &inputTap2, &outputTap1, &outputTap2})
            tap->index = (tap->index + 1) & mask;
        readIndex = (readIndex + 1) & mask;
        return 0.0f;
    }

    const float input = inputFilter.step(s) * inputGain;
    // The main input overwrites the oldest sample, so it must come before the taps' additions: an
    // input tap at distance 0 shares this place and would be erased.
    writeIndex = (writeIndex + 1) & mask;
    buffer[writeIndex] = input;

    const float added1 = inputTap1.filter.step(a1) * inputTap1.gain;
    inputTap1.index = (inputTap1.index + 1) & mask;
    buffer[inputTap1.index] += added1;
    const float added2 = inputTap2.filter.step(a2) * inputTap2.gain;
    inputTap2.index = (inputTap2.index + 1) & mask;
    buffer[inputTap2.index] += added2;

    outputTap1.index = (outputTap1.index + 1) & mask;
    o1 += outputTap1.filter.step(buffer[outputTap1.index]) * outputTap1.gain;
    outputTap2.index = (outputTap2.index + 1) & mask;
    o2 += outputTap2.filter.step(buffer[outputTap2.index]) * outputTap2.gain;

    readIndex = (readIndex + 1) & mask;
    return buffer[readIndex];
}

void TappedDelayLine::setDelay(float samples) noexcept
{
    const std::uint32_t old = mainDistance();
    // This mutes for the old delay plus one; the countdown set below replaces that, so going from
    // 131071 to 1000 mutes 1001 samples.
    setDistance(readIndex, samples);
    // The mute only has to erase what the new read window can see: after a shorter
    // delay that is the new window, not the old one. Muting for the old length would
    // silence a line freshly set from its full length (131071 samples) for 3 s.
    if (const std::uint32_t now = mainDistance(); now != old)
        muteCountdown = std::min(old, now) + 1;
}

float TappedDelayLine::getDelay() const noexcept
{
    return static_cast<float>(mainDistance());
}

void TappedDelayLine::setDistance(std::uint32_t& index, float samples) noexcept
{
    const std::uint32_t requested = wholeDistance(samples);
    const std::uint32_t old = distanceOf(index);
    if (old != requested)
        muteCountdown = mainDistance() + 1;
    // index + old is the write index, so the result lies requested places behind it: write index
    // 10 and distance 15 give 131067.
    index = (index + old - requested) & mask;
}

std::uint32_t TappedDelayLine::wholeDistance(float samples) noexcept
{
    // fmod keeps the sign, so -3.7 becomes -3 here and 131069 below.
    double wrapped = std::isfinite(samples) ? std::fmod(std::trunc(static_cast<double>(samples)), double(length)) : 0.0;
    if (wrapped < 0.0)
        wrapped += double(length);
    return static_cast<std::uint32_t>(wrapped) & mask;
}

void TappedDelayLine::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

std::uint32_t nextNoiseWord(std::uint32_t& x, std::uint32_t& y, std::uint32_t& z) noexcept
{
    // Formed before the words shift, as it needs all three old values.
    const std::uint32_t next = ((x + 0xC381943Au) ^ z) + (y >> 1);
    z = y;
    y = x;
    x = next;
    return next;
}

} // namespace Znt
