#include "dsplib/effects/drive/DiodeSquare.h"

#include <algorithm>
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

float DiodeSquare::square(Channel& c, int section, float e, bool update) noexcept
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
        stage.processSection(section, half < 0.0f ? -env : env);
        stage.processSection(section, control < 0.0f ? -env : env);
        // The stage's low-pass output has a gain of 2.
        wet = *stage.sections[section].stateIn * 0.5f;
    }
    c.lastControl = control;
    return wet;
}

void DiodeSquare::process(float& left, float& right) noexcept
{
    if (--updateCountdown <= 0)
    {
        updateCountdown = updateInterval;
        holdPeriod = std::clamp(std::exp(holdPeriodLog), 1.0f, std::max(1.0f, holdPeriodLimit));
    }
    holdCountdown -= 1.0f;
    const bool update = holdCountdown < 0.0f;
    if (update)
        holdCountdown += holdPeriod;
    left = square(channels[0], 0, left, update);
    right = square(channels[1], 1, right, update);
}

void DiodeSquare::flushAverages() noexcept
{
    for (Channel& c : channels)
        if (std::abs(c.average) < 1e-8f)
            c.average = 0.0f;
}

} // namespace Fenn::Q7M
