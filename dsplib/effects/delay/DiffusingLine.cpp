#include "dsplib/effects/delay/DiffusingLine.h"

#include <algorithm>
#include <cmath>

#include "dsplib/effects/delay/DelayDivisions.h"

namespace Fenn::Q7M {

void DiffusingLine::prepare(std::int32_t length, std::int32_t spare)
{
    length = std::max(length, 0);
    const std::int32_t size = length > 0 ? length + std::max(spare, 0) : 0;
    if (size != capacity)
    {
        line.reset();
        if (size > 0)
            line = std::make_unique<float[]>(static_cast<std::size_t>(size));
        capacity = size;
    }
    lineLength = length;
    if (capacity > 0)
        std::fill_n(line.get(), capacity, 0.0f);
    writeIndex = 0;
}

void DiffusingLine::setTime(float time, float sampleRate) noexcept
{
    const auto n = static_cast<float>(lineLength);
    // A division that would not fit one and a half times drops by octaves; a time without
    // end (a tempo of 0) takes the longest that fits.
    time = halvedToFit(
        time, [n](float t) { return 1.5f * t > n - 1.0f; }, std::max((n - 1.0f) / 1.5f, 0.0f));
    const auto whole = time > 0.0f ? static_cast<std::int32_t>(time) : 0;
    const auto spread = static_cast<std::int32_t>(sampleRate * 0.04f * targetAmount);
    const std::int32_t a = whole + spread;
    const std::int32_t b = whole - spread < 0 ? whole : whole - spread;
    if (a != targetA || b != targetB)
        ++changeCounter;
    targetA = a;
    targetB = b;
}

float DiffusingLine::dampingFor(float v, float sampleRate) noexcept
{
    if (v >= 0.98f || !(sampleRate > 0.0f))
        return 1.0f;
    return 1.0f - std::exp(-(95000.0f * v * v * v + 5000.0f) / sampleRate);
}

float DiffusingLine::beatLength(const kxStreamInfo* stream, float previous) noexcept
{
    const auto beatsPerSample = stream ? static_cast<float>(stream->beatsPerSample) : 0.0f;
    return beatsPerSample > 0.0f && std::isfinite(1.0f / beatsPerSample) ? 1.0f / beatsPerSample : previous;
}

void DiffusingLine::settle() noexcept
{
    appliedA = targetA;
    appliedB = targetB;
    appliedAmount = targetAmount;
    changeCounter = takenCounter = 0;
    fadingOut = returning = false;
    fade = 0.0f;
}

void DiffusingLine::beginBlock() noexcept
{
    if (lineLength <= 0)
        return;
    const float e = static_cast<float>(std::min(appliedA, appliedB)) * 0.4f * appliedAmount;
    static constexpr float stages[4] = {0.3747f, 0.2823f, 0.7309f, 1.0f};
    points[0] = writeIndex;
    for (int k = 0; k < 4; ++k)
        points[k + 1] = wrapped(static_cast<std::int64_t>(points[k]) + static_cast<std::int32_t>(stages[k] * e) + 1);
    readIndexA = wrapped(static_cast<std::int64_t>(writeIndex) + appliedA % lineLength);
    readIndexB = wrapped(static_cast<std::int64_t>(writeIndex) + appliedB % lineLength);
}

void DiffusingLine::stepRestart(float step) noexcept
{
    if (fadingOut)
    {
        fade += step;
        if (fade > 0.999f)
        {
            std::fill_n(line.get(), capacity, 0.0f);
            fade = 1.0f;
            fadingOut = false;
            returning = true;
            takenCounter = changeCounter;
            appliedAmount = targetAmount;
            appliedA = targetA;
            appliedB = targetB;
        }
    }
    else if (returning)
    {
        fade -= step;
        if (fade < 0.001f)
        {
            fade = 0.0f;
            returning = false;
        }
    }
}

} // namespace Fenn::Q7M
