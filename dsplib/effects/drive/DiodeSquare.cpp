#include "dsplib/effects/drive/DiodeSquare.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace Fenn::Q7M {

namespace {

// The held value is quantised to about 1.2e-7 around an offset, as the circuit's
// comparator would see it.
constexpr float quantiserOffset = 100.12575f;
constexpr float quantiserScale = 8385381.0f;
constexpr float quantiserStep = 1.1925516e-7f;

} // namespace

void DiodeSquare::setSampleRate(float sampleRate) noexcept
{
    rate = sampleRate;
    stage.reset();
    stage.setRouting(0);
    stage.setCutoffResonance(0.45f, 0.0f);
    updateInterval = std::max(1, static_cast<int>(0.00073f * rate));
    updateCountdown = 1;
    holdCountdown = 0.5f;
    holdPeriodLimit = rate / 440.0f;
    averageCoefficient = 100.0f / rate;
    // ln(rate / 50000): a hold of one frame up to 50 kHz, longer above.
    holdPeriodLog = -4.60517f - std::log(500.0f / rate);
    holdPeriod = std::max(1.0f, holdPeriodLog);
    for (Channel& c : channels)
        c = Channel{};
    // The square takes the low-pass output as s1, where mode 0 aims the sections' outputs.
    assert(stage.sections[0].stateIn == &stage.sections[0].s1 && stage.sections[1].stateIn == &stage.sections[1].s1);
}

void DiodeSquare::setEnvelopeSpeed(float normalised) noexcept
{
    envelopeCoefficient = 1.0f - std::exp(-std::exp(12.0f - 12.0f * normalised) / rate);
}

void DiodeSquare::rest() noexcept
{
    for (Channel& c : channels)
    {
        c.envelope = 1e-8f;
        c.lastControl = 0.0f;
    }
}

template <class States>
float DiodeSquare::square(Channel& c, States& section, float e, bool update) const noexcept
{
    c.envelope += (std::abs(e) + 1e-8f - c.envelope) * envelopeCoefficient;
    if (update)
        c.held = (std::trunc(e * quantiserScale + quantiserOffset) - quantiserOffset) * quantiserStep;
    c.average += (c.held - c.average) * averageCoefficient;
    // Essentially the negated slow average: its sign follows the integrated signal and
    // changes once per half cycle.
    const float control = c.held - c.average - e;
    const float env = c.envelope;
    float wet;
    if (!oversampling)
    {
        wet = control < 0.0f ? -env : env;
    }
    else
    {
        const float half = (c.lastControl + control) * 0.5f;
        stage.processStates(section, half < 0.0f ? -env : env);
        stage.processStates(section, control < 0.0f ? -env : env);
        // The stage's low-pass output (s1 in its routing) has a gain of 2.
        wet = section.s1 * 0.5f;
    }
    c.lastControl = control;
    return wet;
}

bool DiodeSquare::holdTick(int& countdown, float& hold, float& period) const noexcept
{
    if (--countdown <= 0)
    {
        countdown = updateInterval;
        period = std::clamp(std::exp(holdPeriodLog), 1.0f, std::max(1.0f, holdPeriodLimit));
    }
    hold -= 1.0f;
    const bool update = hold < 0.0f;
    if (update)
        hold += period;
    return update;
}

void DiodeSquare::process(float& left, float& right) noexcept
{
    const bool update = holdTick(updateCountdown, holdCountdown, holdPeriod);
    left = square(channels[0], stage.sections[0], left, update);
    right = square(channels[1], stage.sections[1], right, update);
}

DiodeSquare::Lane DiodeSquare::laneOf(int channel) const noexcept
{
    const CascadeFilter::Section& s = stage.sections[channel];
    return {channels[channel], s.inputMemory, s.s1, s.s2, s.out};
}

void DiodeSquare::keep(const Lane& lane, int channel) noexcept
{
    channels[channel] = lane;
    CascadeFilter::Section& s = stage.sections[channel];
    s.inputMemory = lane.inputMemory;
    s.s1 = lane.s1;
    s.s2 = lane.s2;
    s.out = lane.out;
}

void DiodeSquare::processBlock(float* left, float* right, int n) noexcept
{
    // Copies for the block: every store to a channel could alias the members, which the
    // compiler would then reload and store again at every frame, on the states' loops.
    Lane l = laneOf(0);
    Lane r = laneOf(1);
    int countdown = updateCountdown;
    float hold = holdCountdown;
    float period = holdPeriod;
    for (int i = 0; i < n; ++i)
    {
        const bool update = holdTick(countdown, hold, period);
        left[i] = square(l, l, left[i], update);
        right[i] = square(r, r, right[i], update);
    }
    keep(l, 0);
    keep(r, 1);
    updateCountdown = countdown;
    holdCountdown = hold;
    holdPeriod = period;
}

void DiodeSquare::flushAverages() noexcept
{
    for (Channel& c : channels)
        if (std::abs(c.average) < 1e-8f)
            c.average = 0.0f;
}

} // namespace Fenn::Q7M
