/*
 * Turns one knob position into a stereo low-pass below the centre, a high-pass above it and a dry
 * bypass around it. setPosition starts a cutoff ramp and sets the targets of three smoothers: the
 * wet mix, the output gain and the crossfade between the two filters. process then moves these
 * sample by sample, while recompute maps the ramps to table cutoffs and redesigns a filter only
 * when its cutoff or q differs from the last design. setSampleRate puts position and resonance
 * back to their starting values, so both are set again after it.
 */
#include "dspblocks/filters/DJFilter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

namespace Fenn::Q7M {

namespace {

constexpr int cutoffSteps = 128;
constexpr int qSteps = 16;

// 60 Hz rising by a constant ratio per step to 18222 Hz at step 126, then 20 kHz: the
// knob's travel is even in pitch.
const std::array<float, cutoffSteps> cutoffs = [] {
    std::array<float, cutoffSteps> table{};
    for (int i = 0; i < cutoffSteps - 1; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(std::round(60.0 * std::exp(0.0453654 * i)));
    table[cutoffSteps - 1] = DJFilter::highestCutoff;
    return table;
}();

// Rounds 0..1 to the nearest entry: x = 0.5 with 128 steps gives 63.5 + 0.5 = 64. The negated test
// also sends NaN to entry 0.
int tableIndex(float x, int steps) noexcept
{
    const float scaled = x * static_cast<float>(steps - 1) + 0.5f;
    if (!(scaled >= 0.0f))
        return 0;
    return std::min(static_cast<int>(scaled), steps - 1);
}

} // namespace

DJFilter::DJFilter() noexcept : wet(0.0f), engagedGain(0.0f), crossfade(0.0f)
{
    setSampleRate(44100.0f);
}

float DJFilter::cutoffForPosition(float position) noexcept
{
    return cutoffs[static_cast<std::size_t>(tableIndex(position, cutoffSteps))];
}

float DJFilter::qForResonance(float x) noexcept
{
    return 0.7f + static_cast<float>(tableIndex(x, qSteps)) * ((3.0f - 0.7f) / 15.0f);
}

void DJFilter::setSampleRate(float fs) noexcept
{
    sampleRate = fs > 0.0f ? fs : 44100.0f;
    wet.setSampleRate(sampleRate);
    engagedGain.setSampleRate(sampleRate);
    crossfade.setSampleRate(sampleRate);
    lowPassSide = false;
    topReached = false;
    rampLength = static_cast<std::int64_t>(0.2 * static_cast<double>(sampleRate));
    lowPassRamp = {1.0f, 1.0f, 0.0f, 0};
    highPassRamp = {0.0f, 0.0f, 0.0f, 0};
    lowPassCutoff = highestCutoff;
    highPassCutoff = lowestCutoff;
    q = 0.7f;
    designLowPass();
    designHighPass();
    engagedGain.reset(1.0f);
    wet.reset(0.0f);
    crossfade.reset(0.5f);
    bypassed = 1;
    wet.setTarget(0.0f);
    recompute();
    lowPass.clear();
    highPass.clear();
    mode = Mode::HighPassOnly;
}

void DJFilter::setPosition(float x) noexcept
{
    // Positions from 0.495 to 0.505 bypass, and so does NaN, which fails both comparisons.
    if (x > 0.505f)
        setHighPassSide(x);
    else if (x < 0.495f)
        setLowPassSide(x);
    else
        setBypassOn();
    recompute();
    // recompute reads topReached, so it is cleared only now; the recomputes that the ramps trigger
    // later see it false.
    topReached = false;
    chooseMode();
}

void DJFilter::setHighPassSide(float x) noexcept
{
    bypassed = 0;
    wet.setTarget(1.0f);
    lowPassSide = false;
    crossfade.setTarget(1.0f);
    if (x > 0.992f)
    {
        topReached = true;
        x = 0.992f;
    }
    // Position 0.75 gives 0.5, which is table entry 64 or 1094 Hz. The cap at 0.992 gives 0.984,
    // entry 125, so this ramp stops short of the 20 kHz entry.
    startRamp(highPassRamp, (x - 0.5f) * 2.0f);
}

void DJFilter::setLowPassSide(float x) noexcept
{
    bypassed = 0;
    wet.setTarget(1.0f);
    lowPassSide = true;
    crossfade.setTarget(0.0f);
    startRamp(lowPassRamp, std::max(x, 0.0f) * 2.0f);
}

void DJFilter::setBypassOn() noexcept
{
    setBypass(true);
}

void DJFilter::setBypass(bool bypass) noexcept
{
    bypassed = bypass ? 1 : 0;
    wet.setTarget(bypass ? 0.0f : 1.0f);
    // The dry signal comes back at full level: a gain faded out at the end of the
    // travel fades in with it rather than jumping up when the copy takes over.
    if (bypass)
        engagedGain.setTarget(1.0f);
}

void DJFilter::setResonance(float x) noexcept
{
    q = qForResonance(x);
    // Only the side in use is redesigned here; the other keeps its old q until recompute finds the
    // mismatch.
    if (lowPassSide)
        designLowPass();
    else
        designHighPass();
}

void DJFilter::setKeepEngaged(bool keep) noexcept
{
    keepEngaged = keep ? 1 : 0;
    recompute();
}

void DJFilter::startRamp(Ramp& ramp, float target) noexcept
{
    ramp.target = target;
    if (rampLength > 0)
    {
        // The ramp starts from wherever it stands, so a knob move in mid-glide does not make the
        // cutoff jump.
        ramp.step = (target - ramp.current) / static_cast<float>(rampLength);
        ramp.remaining = rampLength;
    }
    else
    {
        ramp.current = target;
        ramp.step = 0.0f;
        ramp.remaining = -1;
    }
}

bool DJFilter::advance(Ramp& ramp) noexcept
{
    if (ramp.remaining < 0)
        return false;
    // Counting back from the target keeps rounding from building up, and the last step, with
    // remaining 0, lands exactly on it. A negative count marks a finished ramp.
    ramp.current = ramp.target - static_cast<float>(ramp.remaining) * ramp.step;
    --ramp.remaining;
    return true;
}

float DJFilter::engagedTarget() const noexcept
{
    if (bypassed)
        return 1.0f;
    if (lowPassSide)
        return lowPassCutoff == lowestCutoff && !keepEngaged ? 0.0f : 1.0f;
    if (keepEngaged || (highPassCutoff != highestCutoff && !topReached))
        return topReached ? 0.7f : 1.0f;
    return 0.0f;
}

void DJFilter::recompute() noexcept
{
    bool changed = false;
    // During a crossfade both filters sound, so both cutoffs are followed; otherwise only the side
    // in use is.
    if (lowPassSide || !crossfade.isSettled())
    {
        const float c = cutoffForPosition(lowPassRamp.current);
        changed = changed || c != lowPassCutoff;
        lowPassCutoff = c;
    }
    if (!lowPassSide || !crossfade.isSettled())
    {
        const float c = cutoffForPosition(highPassRamp.current);
        changed = changed || c != highPassCutoff;
        highPassCutoff = c;
    }
    // A muted filter skips its designs; whatever it skipped is made up once it sounds.
    if (engagedGain.getCurrent() > 0.0f)
    {
        if (lowPassCutoff != lowPassDesignedCutoff || q != lowPassDesignedQ)
            designLowPass();
        if (highPassCutoff != highPassDesignedCutoff || q != highPassDesignedQ)
            designHighPass();
    }
    // The top of the high-pass travel mutes only when the knob's move changed a cutoff
    // there. Otherwise the gain follows the side, the bypass and keep-engaged every time,
    // so that coming back to a side whose cutoff has not moved cannot stay muted.
    if (!changed && topReached)
        return;
    engagedGain.setTarget(engagedTarget());
}

void DJFilter::design(StereoBiquad& section, float cutoff, bool highPassSection) const noexcept
{
    // Above Nyquist the tangent turns negative: at low rates the top entries are held
    // just below it.
    const float f = std::min(cutoff, 0.49f * sampleRate);
    // At 44100 Hz the bound is 21609 Hz and leaves the whole table alone; at 32000 Hz it holds the
    // 20 kHz entry at 15680 Hz.
    const auto terms = Tamber::Dsp::BilinearTerms<float>::ofPrewarped(std::tan(3.14159265f * f / sampleRate), q, 0.0f);
    section.setDesign(highPassSection ? Tamber::Dsp::bilinearHighPass(terms) : Tamber::Dsp::bilinearLowPass(terms));
}

void DJFilter::designLowPass() noexcept
{
    design(lowPass, lowPassCutoff, false);
    lowPassDesignedCutoff = lowPassCutoff;
    lowPassDesignedQ = q;
}

void DJFilter::designHighPass() noexcept
{
    design(highPass, highPassCutoff, true);
    highPassDesignedCutoff = highPassCutoff;
    highPassDesignedQ = q;
}

void DJFilter::chooseMode() noexcept
{
    // Once the crossfade has settled one filter runs alone, and the idle one keeps the states it
    // stopped with.
    if (!crossfade.isSettled())
        mode = Mode::Crossfade;
    else
        mode = lowPassSide ? Mode::LowPassOnly : Mode::HighPassOnly;
}

// process calls this once per channel, so the ramps and the crossfade step twice a frame, while
// wet and the gain step once. At 44100 Hz a ramp's 8821 steps span about 4410 frames.
float DJFilter::filter(int channel, float x) noexcept
{
    switch (mode)
    {
    case Mode::HighPassOnly:
        if (advance(highPassRamp))
            recompute();
        return highPass.process(channel, x);
    case Mode::LowPassOnly:
        if (advance(lowPassRamp))
            recompute();
        return lowPass.process(channel, x);
    case Mode::Crossfade:
    default:
    {
        // The low-pass ramp finishes before the high-pass ramp moves.
        if (advance(lowPassRamp) || advance(highPassRamp))
            recompute();
        const float low = lowPass.process(channel, x);
        const float high = highPass.process(channel, x);
        crossfade.tick();
        // When the crossfade settles, the very next call runs a single filter, even if that is the
        // right channel of the same frame.
        chooseMode();
        return low + crossfade.getCurrent() * (high - low);
    }
    }
}

void DJFilter::process(const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0);
    // With wet at rest on 0 and the gain on 1 the output equals the input, so filters and ramps
    // stand still and the block is just copied, or left as it is when processed in place.
    if (bypassed && wet.isSettled() && engagedGain.isSettled())
    {
        for (int c = 0; c < 2; ++c)
            if (inputs[c] != outputs[c])
                std::copy(inputs[c], inputs[c] + numSamples, outputs[c]);
        return;
    }
    const float* inLeft = inputs[0];
    const float* inRight = inputs[1];
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float dryLeft = inLeft[i];
        const float dryRight = inRight[i];
        const float left = filter(0, dryLeft);
        const float right = filter(1, dryRight);
        wet.tick();
        engagedGain.tick();
        const float gain = engagedGain.getCurrent();
        const float mix = wet.getCurrent();
        // The gain scales the dry part too, so at 0 the output is silent whatever the mix.
        outLeft[i] = gain * (dryLeft + mix * (left - dryLeft));
        outRight[i] = gain * (dryRight + mix * (right - dryRight));
    }
}

} // namespace Fenn::Q7M
