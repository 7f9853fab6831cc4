#include "dspblocks/delay/CrossfadeDelay.h"

#include "dspblocks/simd/VSimd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Fenn::Q7M {

void CrossfadeDelay::setup(float sampleRate, float seconds)
{
    const double samples = std::trunc(static_cast<double>(seconds) * static_cast<double>(sampleRate));
    // A request beyond what an int counts (or NaN) gives no line rather than a wrapped size.
    const bool valid = samples > 0.0 && samples <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
    length_ = valid ? static_cast<std::int32_t>(samples) : 0;
    if (length_ > 0 && length_ != capacity_)
    {
        buffer_ = std::make_unique<float[]>(static_cast<std::size_t>(length_));
        capacity_ = length_;
    }
    if (length_ > 0)
        std::fill_n(buffer_.get(), length_, 0.0f);
    writeIndex_ = 0;
    // The first process call starts a crossfade at once (see clear).
    position_ = 1.0f;
    step_ = sampleRate > 0.0f ? 1.0f / (sampleRate * 0.02f) : 1.0f;
    currentDelay_ = targetDelay_;
}

void CrossfadeDelay::clear() noexcept
{
    if (buffer_)
        std::fill_n(buffer_.get(), capacity_, 0.0f);
    // A full position makes the next sample begin a crossfade towards the delay it
    // asks for; a position of 0 would hold the old tap for 20 ms before fading.
    position_ = 1.0f;
    currentDelay_ = targetDelay_;
}

void CrossfadeDelay::processFour(CrossfadeDelay* lines, float* const* samples, std::int32_t count,
                                 const float* delays) noexcept
{
    constexpr std::int32_t longestRun = 64;
    if (count <= 0)
        return;
    // The common case: every line settled on a zero delay (each reads x itself) and no
    // fade restarting within the run. The four fade positions then move on as the lanes
    // of one register, each by its own additions in order.
    bool settled = count <= longestRun;
    for (int v = 0; v < 4 && settled; ++v)
    {
        const CrossfadeDelay& line = lines[v];
        settled = line.length_ > 0 && line.length_ <= (1 << 24) && line.previousDelay_ == line.currentDelay_ &&
                  line.currentDelay_ == 0.0f;
    }
    alignas(16) float positions[longestRun][4];
    if (settled)
    {
        using Quad = VSimd<float, 4>;
        Quad position(lines[0].position_, lines[1].position_, lines[2].position_, lines[3].position_);
        const Quad step(lines[0].step_, lines[1].step_, lines[2].step_, lines[3].step_);
        const Quad one(1.0f);
        Quad restarts;
        for (std::int32_t i = 0; i < count; ++i)
        {
            position = position + step;
            restarts = restarts | greaterThan(position, one);
            position.storeAligned(positions[i]);
        }
        settled = !anyOf(restarts);
    }
    if (!settled)
    {
        for (int v = 0; v < 4; ++v)
            lines[v].process(samples[v], count, delays[v]);
        return;
    }
    for (int v = 0; v < 4; ++v)
    {
        CrossfadeDelay& line = lines[v];
        float* const buffer = line.buffer_.get();
        float* const run = samples[v];
        const std::int32_t length = line.length_;
        std::int32_t write = line.writeIndex_;
        for (std::int32_t i = 0; i < count; ++i)
        {
            const float x = run[i];
            const float position = positions[i][v];
            buffer[static_cast<std::size_t>(write)] = x;
            run[i] = (1.0f - position) * x + position * x;
            if (++write >= length)
                write = 0;
        }
        line.targetDelay_ = delays[v];
        line.position_ = positions[count - 1][v];
        line.writeIndex_ = write;
    }
}

} // namespace Fenn::Q7M
