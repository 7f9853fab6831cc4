/*
 * Shifts a mono signal an octave up and an octave down at once, by sweeping read heads through a
 * short ring of recent input. Each direction crossfades two heads half a sweep apart, so one is at
 * full weight while the other jumps. prepare must come first, and process and advance share the
 * write position and both phases.
 */
#include "dsplib/effects/reverb/OctaveShifter.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

namespace {

constexpr float pi = 3.14159265f;

/** The fade of a head at sweep phase p: 0 at the ends, where the head jumps. */
float headWeight(float p) noexcept
{
    // Heads half a sweep apart get sin² and cos², which sum to one; at p = 0.25 both weigh 0.5.
    const float s = std::sin(pi * p);
    return s * s;
}

float wrapped(float p) noexcept
{
    return p >= 1.0f ? p - 1.0f : p;
}

} // namespace

void OctaveShifter::prepare(float rate)
{
    const float samples = std::round(0.05f * rate);
    windowSamples = samples >= 16.0f && samples < 1.0e7f ? static_cast<std::int32_t>(samples) : 0;
    // The longest delay reads windowSamples + 1 back and its neighbour one further, hence three
    // extra; 48 kHz gives 2400 and 2403.
    size = windowSamples > 0 ? windowSamples + 3 : 0;
    line.prepare(size, 0);
    upStep = windowSamples > 0 ? 1.0f / static_cast<float>(windowSamples) : 0.0f;
    downStep = 0.5f * upStep;
    clear();
}

void OctaveShifter::clear() noexcept
{
    if (line.data() != nullptr)
        std::fill_n(line.data(), size, 0.0f);
    write = 0;
    upPhase = 0.0f;
    downPhase = 0.0f;
}

float OctaveShifter::read(float delay) const noexcept
{
    // delay 0 is the sample just written.
    const float d = delay + 1.0f;
    // A delay of 2.25 gives d = 3.25: three back from write, blended a quarter towards the older
    // sample.
    const float whole = std::floor(d);
    const float f = d - whole;
    std::int32_t a = write - static_cast<std::int32_t>(whole);
    if (a < 0)
        a += size;
    std::int32_t b = a - 1;
    if (b < 0)
        b += size;
    const float* data = line.data();
    return data[a] + f * (data[b] - data[a]);
}

void OctaveShifter::process(float x, float& up, float& down) noexcept
{
    if (size == 0)
    {
        up = 0.0f;
        down = 0.0f;
        return;
    }
    line.data()[write] = x;
    if (++write == size)
        write = 0;

    const auto w = static_cast<float>(windowSamples);
    const float upOther = wrapped(upPhase + 0.5f);
    // The delay shrinks by one sample per call, so the head covers two samples: an octave up. The
    // down heads' delay grows by half.
    up = headWeight(upPhase) * read(w * (1.0f - upPhase)) + headWeight(upOther) * read(w * (1.0f - upOther));
    const float downOther = wrapped(downPhase + 0.5f);
    down = headWeight(downPhase) * read(w * downPhase) + headWeight(downOther) * read(w * downOther);

    upPhase = wrapped(upPhase + upStep);
    downPhase = wrapped(downPhase + downStep);
}

void OctaveShifter::advance(float x) noexcept
{
    if (size == 0)
        return;
    line.data()[write] = x;
    if (++write == size)
        write = 0;
    upPhase = wrapped(upPhase + upStep);
    downPhase = wrapped(downPhase + downStep);
}

} // namespace Fenn::Q7M
