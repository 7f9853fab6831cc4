/*
 * Runs a multi-tap delay on two circular lines whose write index counts down, so the sample from d
 * frames ago sits at writeIndex + d. A block first goes through one per-sample loop that writes
 * the dry signal, fills both lines and recirculates the feedback; runTap then adds the taps to the
 * outputs from the finished lines. Changes to gains, routing and tap times wait as targets or
 * pending values that process fades in, while settle makes them jump. Until prepare has given the
 * lines a length, process returns without touching the outputs.
 */
#include "dsplib/effects/delay/MultiTapLines.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

// A crossfade step that ends the fade exactly at the block's end when the block is long enough.
float blockStep(float smoothingStep, float position, std::int64_t n)
{
    // With a step of 0.01, 256 frames would run to 2.56, so the step becomes 1/256 and the fade
    // fills the block. With 64 frames it reaches 0.64, and the next block ends it at 1 with
    // 0.36/64.
    if (smoothingStep * static_cast<float>(n) + position > 1.0f)
        return (1.0f - position) / static_cast<float>(n);
    return smoothingStep;
}

// A block ramp's per-sample step; a step too small to hear snaps the value to its target.
float rampStep(float& current, float target, float smoothingStep)
{
    const float step = (target - current) * smoothingStep;
    // A gap of 0.001 at a smoothing step of 0.0005 gives 5e-7, so the value lands on its target
    // here instead of closing in by ever smaller steps.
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
        // Both old lines are released before the new ones are allocated, so the two pairs are not
        // held at once. A length of 0 still gets one element, which keeps the pointers valid for
        // the fills below.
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

// A tap with a waiting offset takes it; one without jumps to the end of any fade it is in. A
// writeGain_ below 1 makes process fade the input in, because it ramps that gain towards 1.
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
void MultiTapLines<Gains>::process(const float* const* inputs, float* const* outputs, int channels, std::int64_t offset,
                                   std::int64_t numSamples, float smoothingStep) noexcept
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
        // Targets are latched when a fade begins. One changed in mid-fade waits until
        // routePosition is back at 0, when the comparison above starts another fade.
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
    // The loop's state lives in registers for the block: the stores to the lines and
    // outputs would otherwise send it through memory every sample.
    const std::int32_t L = lineLength;
    const std::int64_t from = fromCurrent;
    const std::int64_t fromNew = fromNext;
    const std::int64_t to = toCurrent;
    const std::int64_t toNew = toNext;
    std::int32_t w = writeIndex;
    float route = routePosition;
    float dryNow = dry;
    float feedbackNow = feedback;
    float writeNow = writeGain;
    float inHigh = inputHigh;
    float inLow = inputLow;
    float fbHigh = feedbackHigh;
    float fbLow = feedbackLow;
    // With w and the offset both below L their sum stays below 2L, so one subtraction is enough to
    // wrap it.
    const auto readLine = [fbLine, L](std::int64_t index) noexcept {
        if (index >= L)
            index -= L;
        return fbLine[index];
    };
    const auto slot = [L](std::int64_t index) noexcept { return index >= L ? index - L : index; };
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        const std::int64_t frame = offset + i;
        dryNow += dryStep;
        float sum = 1e-8f;
        for (int c = 0; c < channels; ++c)
        {
            const float x = inputs[c][frame];
            outputs[c][frame] = dryNow * x;
            sum += x;
        }

        // A broken input sample must not stay in the filters for good.
        inHigh += (Q7Effect::finiteOrZero(sum) - inHigh) * kHC;
        inLow += (inHigh - inLow) * kLC;
        writeNow += writeGainStep;
        const float y = writeNow * (inHigh - inLow);
        // The input overwrites the oldest slot before the feedback is added further down. With To
        // at 0 the injection lands in this same slot, and the reverse order would erase it.
        fbLine[w] = y;
        clean[w] = y;

        float tapped;
        if (rerouting)
        {
            route += routeStep;
            const float old = readLine(w + from);
            tapped = old + (readLine(w + fromNew) - old) * route;
        }
        else
        {
            tapped = readLine(w + from);
        }
        fbHigh += (tapped + 1e-8f - fbHigh) * kHC;
        fbLow += (fbHigh - fbLow) * kLC;
        const float injected = (fbHigh - fbLow) * feedbackNow;
        if (rerouting)
        {
            // The two shares add up to one whole injection. A repeat returns after From minus To
            // samples: read at 4800 and injected at 1200, it comes round every 3600.
            fbLine[slot(w + to)] += injected * (1.0f - route);
            fbLine[slot(w + toNew)] += injected * route;
        }
        else
        {
            fbLine[slot(w + to)] += injected;
        }
        feedbackNow += feedbackStep;

        w = w == 0 ? L - 1 : w - 1;
    }
    writeIndex = w;
    routePosition = route;
    dry = dryNow;
    feedback = feedbackNow;
    writeGain = writeNow;
    inputHigh = inHigh;
    inputLow = inLow;
    feedbackHigh = fbHigh;
    feedbackLow = fbLow;
    // Rounding in the summed steps can leave the position just short of 1, so the end is taken
    // from 0.99.
    if (rerouting && routePosition > 0.99f)
    {
        fromCurrent = fromNext;
        toCurrent = toNext;
        routePosition = 0.0f;
    }

    for (Tap& t : taps)
        runTap(t, outputs, channels, offset, numSamples, start, smoothingStep);
}

// Runs once the whole block is in the lines: frame i of a tap at delay d finds its sample at start
// + d - i. This needs d plus the block length to fit in the line, or the block has already
// overwritten the slot. Beyond To, the injection into that slot was made at an earlier frame, so
// reading late gives the same result as reading sample by sample.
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
        // Channel by channel over runs that do not wrap, so that a run is one vector loop.
        for (int c = 0; c < used; ++c)
        {
            const float g = t.gains[static_cast<std::size_t>(c)];
            float* out = outputs[c] + offset;
            std::int64_t index = at(t.offset, 0);
            for (std::int64_t i = 0; i < n;)
            {
                // With index 99 and 256 frames the first run takes 100 samples down to slot 0, and
                // the second takes 156 from the top of the line.
                const std::int64_t run = std::min(n - i, index + 1);
                const float* src = line + index;
                for (std::int64_t j = 0; j < run; ++j)
                    out[i + j] += g * src[-j];
                i += run;
                index = lineLength - 1;
            }
        }
        return;
    }

    if (t.position == 0.0f)
    {
        // Emptying the pending slot lets setTap queue another change during this fade; it is taken
        // up when the position returns to 0.
        t.next = t.pending;
        t.pending = -1;
        t.targetGains = t.pendingGains;
    }
    const float step = blockStep(smoothingStep, t.position, n);
    float p = t.position;
    // Copies, so that the stores to the outputs do not reload them.
    const TapGains from = t.gains;
    const TapGains to = t.targetGains;
    for (std::int64_t i = 0; i < n; ++i)
    {
        p += step;
        const float old = line[at(t.offset, i)];
        const float value = old + (line[at(t.next, i)] - old) * p;
        for (int c = 0; c < used; ++c)
        {
            const auto k = static_cast<std::size_t>(c);
            outputs[c][offset + i] += (from[k] + (to[k] - from[k]) * p) * value;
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

// The member bodies exist in this source alone, so another gain count needs its own line here and
// a matching extern declaration in the header.
template class MultiTapLines<2>;
template class MultiTapLines<5>;

} // namespace Fenn::Q7M
