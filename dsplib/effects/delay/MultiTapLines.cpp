#include "dsplib/effects/delay/MultiTapLines.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

// A crossfade step that ends the fade exactly at the block's end when the block is long enough.
float blockStep(float smoothingStep, float position, std::int64_t n)
{
    if (smoothingStep * static_cast<float>(n) + position > 1.0f)
        return (1.0f - position) / static_cast<float>(n);
    return smoothingStep;
}

// A block ramp's per-sample step; a step too small to hear snaps the value to its target.
float rampStep(float& current, float target, float smoothingStep)
{
    const float step = (target - current) * smoothingStep;
    if (std::abs(step) < 1e-6f)
    {
        current = target;
        return 0.0f;
    }
    return step;
}

} // namespace

template <int Gains>
void MultiTapLines<Gains>::prepare(std::int32_t samples)
{
    samples = std::max(samples, 0);
    if (samples != lineLength || !feedbackLine)
    {
        feedbackLine.reset();
        cleanLine.reset();
        feedbackLine = std::make_unique<float[]>(static_cast<std::size_t>(std::max(samples, 1)));
        cleanLine = std::make_unique<float[]>(static_cast<std::size_t>(std::max(samples, 1)));
        lineLength = samples;
    }
    std::fill_n(feedbackLine.get(), std::max(lineLength, 1), 0.0f);
    std::fill_n(cleanLine.get(), std::max(lineLength, 1), 0.0f);
    writeIndex = 0;
    inputHigh = inputLow = feedbackHigh = feedbackLow = 0.0f;
}

template <int Gains>
void MultiTapLines<Gains>::settle(float writeGain_) noexcept
{
    fromCurrent = fromNext = fromTarget;
    toCurrent = toNext = toTarget;
    routePosition = 0.0f;
    feedback = feedbackTarget;
    dry = dryTarget;
    writeGain = writeGain_;
    for (Tap& t : taps)
    {
        if (t.pending >= 0)
        {
            t.offset = t.next = t.pending;
            t.gains = t.targetGains = t.pendingGains;
            t.pending = -1;
        }
        else
        {
            t.offset = t.next;
            t.gains = t.targetGains;
        }
        t.position = 0.0f;
    }
}

template <int Gains>
void MultiTapLines<Gains>::process(const float* const* inputs, float* const* outputs, int channels,
                                   std::int64_t offset, std::int64_t numSamples, float smoothingStep) noexcept
{
    if (numSamples <= 0 || lineLength <= 0)
        return;
    const std::int32_t start = writeIndex;
    const float dryStep = rampStep(dry, dryTarget, smoothingStep);
    const float feedbackStep = rampStep(feedback, feedbackTarget, smoothingStep);
    float writeGainStep = (1.0f - writeGain) * smoothingStep;
    if (std::abs(writeGainStep) < 1e-6f)
    {
        writeGain = 1.0f;
        writeGainStep = 0.0f;
    }

    // From and To move together by a crossfade of the feedback read and injection.
    const bool rerouting = fromTarget != fromCurrent || toTarget != toCurrent || routePosition != 0.0f;
    float routeStep = 0.0f;
    if (rerouting)
    {
        if (routePosition == 0.0f)
        {
            fromNext = fromTarget;
            toNext = toTarget;
        }
        routeStep = blockStep(smoothingStep, routePosition, numSamples);
    }

    float* fbLine = feedbackLine.get();
    float* clean = cleanLine.get();
    const float kHC = highCutCoefficient;
    const float kLC = lowCutCoefficient;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const std::int64_t frame = offset + i;
        dry += dryStep;
        float sum = 1e-8f;
        for (int c = 0; c < channels; ++c)
        {
            const float x = inputs[c][frame];
            outputs[c][frame] = dry * x;
            sum += x;
        }

        // A broken input sample must not stay in the filters for good.
        inputHigh += (Q7Effect::finiteOrZero(sum) - inputHigh) * kHC;
        inputLow += (inputHigh - inputLow) * kLC;
        writeGain += writeGainStep;
        const float y = writeGain * (inputHigh - inputLow);
        fbLine[writeIndex] = y;
        clean[writeIndex] = y;

        float tapped;
        if (rerouting)
        {
            routePosition += routeStep;
            const float old = read(fbLine, writeIndex + fromCurrent);
            tapped = old + (read(fbLine, writeIndex + fromNext) - old) * routePosition;
        }
        else
        {
            tapped = read(fbLine, writeIndex + fromCurrent);
        }
        feedbackHigh += (tapped + 1e-8f - feedbackHigh) * kHC;
        feedbackLow += (feedbackHigh - feedbackLow) * kLC;
        const float injected = (feedbackHigh - feedbackLow) * feedback;
        auto slot = [this](std::int64_t index) { return index >= lineLength ? index - lineLength : index; };
        if (rerouting)
        {
            fbLine[slot(writeIndex + toCurrent)] += injected * (1.0f - routePosition);
            fbLine[slot(writeIndex + toNext)] += injected * routePosition;
        }
        else
        {
            fbLine[slot(writeIndex + toCurrent)] += injected;
        }
        feedback += feedbackStep;

        writeIndex = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
    }
    if (rerouting && routePosition > 0.99f)
    {
        fromCurrent = fromNext;
        toCurrent = toNext;
        routePosition = 0.0f;
    }

    for (Tap& t : taps)
        runTap(t, outputs, channels, offset, numSamples, start, smoothingStep);
}

template <int Gains>
void MultiTapLines<Gains>::runTap(Tap& t, float* const* outputs, int channels, std::int64_t offset, std::int64_t n,
                                  std::int32_t start, float smoothingStep) noexcept
{
    const int used = std::min(channels, Gains);
    // Only taps after the injection point carry the repeats.
    const float* line = t.offset > toCurrent ? feedbackLine.get() : cleanLine.get();
    auto at = [this, start](std::int64_t delay, std::int64_t i) {
        std::int64_t index = start + delay - i;
        if (index < 0)
            index += lineLength;
        else if (index >= lineLength)
            index -= lineLength;
        return index;
    };

    if (t.pending < 0 && t.position == 0.0f)
    {
        bool silent = true;
        for (int c = 0; c < used; ++c)
            silent = silent && t.gains[static_cast<std::size_t>(c)] == 0.0f;
        if (silent)
            return;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const float value = line[at(t.offset, i)];
            for (int c = 0; c < used; ++c)
                outputs[c][offset + i] += t.gains[static_cast<std::size_t>(c)] * value;
        }
        return;
    }

    if (t.position == 0.0f)
    {
        t.next = t.pending;
        t.pending = -1;
        t.targetGains = t.pendingGains;
    }
    const float step = blockStep(smoothingStep, t.position, n);
    float p = t.position;
    for (std::int64_t i = 0; i < n; ++i)
    {
        p += step;
        const float old = line[at(t.offset, i)];
        const float value = old + (line[at(t.next, i)] - old) * p;
        for (int c = 0; c < used; ++c)
        {
            const auto k = static_cast<std::size_t>(c);
            outputs[c][offset + i] += (t.gains[k] + (t.targetGains[k] - t.gains[k]) * p) * value;
        }
    }
    t.position = p;
    if (p > 0.99f)
    {
        t.offset = t.next;
        t.gains = t.targetGains;
        t.position = 0.0f;
    }
}

template class MultiTapLines<2>;
template class MultiTapLines<5>;

} // namespace Fenn::Q7M
