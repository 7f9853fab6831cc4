/*
 * Records a mono sum of the input in a ring buffer and draws a trace from it on request. While
 * recording, process notes where the signal last rose through zero; fillTrace starts at that
 * position and walks backwards, so the trace ends at the crossing. A request enters through
 * setData, which checks and limits it first. The ring exists once setStreamInfo has run with a
 * high enough sample rate; without it recording stops and traces are zero.
 */
#include "dsplib/effects/utility/Oscilloscope.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

Oscilloscope::Oscilloscope(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info) {}

Oscilloscope::~Oscilloscope() = default;

bool Oscilloscope::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    const auto length = static_cast<std::int32_t>(0.25f * sampleRate);
    if (length != historyLength)
    {
        history = length > 0 ? std::make_unique<float[]>(static_cast<std::size_t>(length)) : nullptr;
        historyLength = length;
    }
    if (history)
        std::fill(history.get(), history.get() + historyLength, 0.0f);
    writePosition = 0;
    // With the previous sample at 0, a positive first sample already counts as a rising crossing.
    previous = 0.0f;
    triggerPosition = 0.0f;
    return true;
}

void Oscilloscope::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    const kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (history == nullptr)
        return;
    const float* inL = io.in(0);
    const float* inR = io.in(1);
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // A broken input sample would stay in the display for a quarter second.
        const float s = finiteOrZero(inL[i] + inR[i]);
        // The second term places the crossing between two samples: from -0.25 to 0.75 it adds
        // 0.25. This has to run before the write position and the previous sample move on.
        if (s > 0.0f && s * previous <= 0.0f)
            triggerPosition = static_cast<float>(writePosition) + previous / (previous - s);
        history[static_cast<std::size_t>(writePosition)] = previous + s;
        if (++writePosition == historyLength)
            writePosition = 0;
        previous = s;
    }
}

bool Oscilloscope::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != keyTrace || size != sizeof(TraceRequest) || data == nullptr)
        return kxDSP::setData(key, data, size);
    TraceRequest request;
    // Copying the record avoids any demand on the alignment of the caller's data. A null array or
    // a count of 0 or less is accepted, but fills nothing.
    std::memcpy(&request, data, sizeof request);
    // The point store holds maxPoints: a larger request gets that many.
    if (request.points != nullptr && request.count > 0)
        fillTrace(std::min(request.count, maxPoints), request.points);
    return true;
}

// Expects a count from 1 to maxPoints, since it indexes the trace store directly.
void Oscilloscope::fillTrace(std::int32_t count, std::int16_t* points) noexcept
{
    if (history == nullptr)
    {
        std::fill(points, points + 2 * count, std::int16_t{0});
        return;
    }
    // At 44100 Hz, 20 ms are 882 samples: 441 points give a step of 0.5, two samples per point,
    // while 1000 points are held to 1, one sample each.
    const float step = std::min(1.0f, static_cast<float>(count) / (0.02f * sampleRate));
    // The cast drops the fraction, and the clamp keeps the start inside the ring.
    std::int32_t position = std::clamp(static_cast<std::int32_t>(triggerPosition), 0, historyLength - 1);
    float accumulator = 0.0f;
    float low = 10.0f;
    float high = -10.0f;
    float peak = 0.0f;
    for (std::int32_t point = count - 1; point >= 0;)
    {
        // The remainder is carried over, so uneven ratios average out: a step of 0.4 takes three
        // samples for the first point and two for the next. It stays below 1, so another sample is
        // read before the next point is stored.
        if (accumulator >= 1.0f)
        {
            trace[point][0] = low;
            trace[point][1] = high;
            --point;
            accumulator -= 1.0f;
            peak = std::max({peak, -low, high});
            low = 10.0f;
            high = -10.0f;
            continue;
        }
        const float value = history[static_cast<std::size_t>(position)];
        high = std::max(value, high);
        low = std::min(value, low);
        accumulator += step;
        if (--position < 0)
            position = historyLength - 1;
    }
    // Automatic zoom: full scale at a peak of 1, quiet signals magnified.
    const float scale = peak > 1.0f ? 32760.0f / peak : 34398.0f / (peak + 0.05f);
    // Both branches of the scale meet at 32760 for a peak of 1. A peak of 0.1 is drawn at about
    // 22932, and the added 0.05 keeps the divisor above zero in silence.
    for (std::int32_t i = 0; i < count; ++i)
        for (std::int32_t k = 0; k < 2; ++k)
            points[2 * i + k] = static_cast<std::int16_t>(std::clamp(trace[i][k] * scale, -32768.0f, 32767.0f));
}

} // namespace Fenn::Q7M
