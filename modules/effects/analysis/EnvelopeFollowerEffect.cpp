/*
 * Turns the level of a stereo input into one control value and leaves the audio alone. Normalised
 * parameters pass through the settings' ranges to milliseconds or decibels, and setParameter
 * stores the resulting coefficients and gain in the voice. render then rectifies, scales and
 * smooths sample by sample and publishes the envelope once per call. The display texts use the
 * same mappings as the voice, so the shown times and the applied ones agree.
 */
#include "modules/effects/analysis/EnvelopeFollowerEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/display/ValueTexts.h"
#include "modules/effects/shared/DetectorCoefficient.h"

#include <fmt/format.h>

#include <cassert>
#include <cmath>

namespace Znt {

const SettingsFields<EnvelopeFollowerEffect::EnvelopeFollowerSettings>&
EnvelopeFollowerEffect::EnvelopeFollowerSettings::fields()
{
    using S = EnvelopeFollowerSettings;
    // Built once, on the first call, and shared by all instances afterwards.
    static const SettingsFields<S> table{
        field("sourceSelection", &S::sourceSelection, 0, oneOf(LeftSource, BothSources, "source")),
        field("minAttack", &S::minAttack, 0.0f),
        field("maxAttack", &S::maxAttack, 150.0f),
        field("minRelease", &S::minRelease, 10.0f),
        field("maxRelease", &S::maxRelease, 300.0f),
        field("maxGain", &S::maxGain, 24.0f),
    };
    return table;
}

EnvelopeFollowerEffect::EnvelopeFollowerEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name), ZntQmodSource(instrument != nullptr ? &instrument->getLinkPool() : nullptr)
{
    addOutput("Env", 0.0f);
    // The mappings and render read their ranges and source through followerSettings, so a settings
    // object of exactly this type has to be in place before any of them runs.
    setSettings(std::make_unique<EnvelopeFollowerSettings>());
}

EnvelopeFollowerEffect::~EnvelopeFollowerEffect() = default;

std::string EnvelopeFollowerEffect::getParameterName(int index)
{
    switch (index)
    {
    case Attack: return "Attack";
    case Release: return "Release";
    case PreGain: return "Pre-Gain";
    default: return ZntEffect::getParameterName(index);
    }
}

float EnvelopeFollowerEffect::getParameterDefaultValue(int index)
{
    // With the default settings, 0 means an attack of 0 ms, a release of 10 ms and a gain of 0 dB.
    return index >= Attack ? 0.0f : ZntEffect::getParameterDefaultValue(index);
}

std::pair<float, float> EnvelopeFollowerEffect::getParameterRange(int index)
{
    const auto& s = followerSettings();
    switch (index)
    {
    case Attack: return {s.minAttack, s.maxAttack};
    case Release: return {s.minRelease, s.maxRelease};
    case PreGain: return {0.0f, s.maxGain};
    default: return ZntEffect::getParameterRange(index);
    }
}

std::string EnvelopeFollowerEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Attack: return Tamber::formatTime(attackMs(value) * 0.001f);
    case Release: return Tamber::formatTime(releaseMs(value) * 0.001f);
    case PreGain: return fmt::format("{:.2f} dB", preGainDb(value));
    default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float EnvelopeFollowerEffect::attackMs(float x) const noexcept
{
    const auto& s = followerSettings();
    // Linear between the two limits: with the defaults 0 and 150, x = 0.5 gives 75 ms.
    return s.minAttack + (s.maxAttack - s.minAttack) * x;
}

float EnvelopeFollowerEffect::releaseMs(float x) const noexcept
{
    const auto& s = followerSettings();
    return s.minRelease + (s.maxRelease - s.minRelease) * x;
}

float EnvelopeFollowerEffect::preGainDb(float x) const noexcept
{
    return x * followerSettings().maxGain;
}

// Voice ------------------------------------------------------------------------------------------------

bool EnvelopeFollowerEffect::Voice::render(float** inputs, float**, int offset, int frames) noexcept
{
    assert(inputs != nullptr);
    const auto source = static_cast<std::int32_t>(follower->followerSettings().sourceSelection);
    if (frames <= 0 || source < LeftSource || source > BothSources)
    {
        // The stored envelope is left as it was here; only the published value drops to 0.
        follower->setControlOutputValue(EnvelopeOutput, 0.0f);
        return true;
    }
    const float* left = inputs[0] + offset;
    const float* right = inputs[1] + offset;
    const float g = preGain;
    // Halving the gain once turns the sum of the magnitudes into their mean: with 0.5 and -0.3 at
    // gain 2, 0.8 * 1 equals the mean 0.4 times 2.
    const float halfGain = g * 0.5f;
    float e = envelope;
    for (int i = 0; i < frames; ++i)
    {
        // The offset keeps the envelope off denormals; it is added in double precision.
        float x;
        if (source == BothSources)
            x = static_cast<float>(static_cast<double>((std::fabs(left[i]) + std::fabs(right[i])) * halfGain) + 1e-25);
        else
            x = std::fabs(
                static_cast<float>(static_cast<double>((source == LeftSource ? left[i] : right[i]) * g) + 1e-25));
        // The coefficient is the share of the old distance to the input that remains, so values
        // nearer 1 move more slowly: e = 0.2, x = 1 and 0.9 give -0.8 * 0.9 + 1 = 0.28. An equal
        // input counts as release.
        e = (e - x) * coefficients[x > e ? 1 : 0] + x;
    }
    // A non-finite input would hold the envelope for the voice's life; it starts afresh instead.
    envelope = std::isfinite(e) ? e : 0.0f;
    follower->setControlOutputValue(EnvelopeOutput, static_cast<float>(static_cast<double>(e) - 1e-25));
    return true;
}

void EnvelopeFollowerEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    // Costly conversions happen here rather than per sample; the results depend on the ranges and
    // the sample rate at the time of this call.
    case Attack: coefficients[1] = detectorTimeCoefficient(follower->attackMs(value), follower->getSampleRate()); break;
    case Release:
        coefficients[0] = detectorTimeCoefficient(follower->releaseMs(value), follower->getSampleRate());
        break;
    // Decibels become a linear factor: 0 dB gives 1, 24 dB about 15.85.
    case PreGain: preGain = std::exp(follower->preGainDb(value) * 0.115129255f); break;
    default: break;
    }
}

void EnvelopeFollowerEffect::Voice::reset()
{
    // Only the running envelope is cleared; coefficients and pre-gain stay, as they follow from
    // parameters and not from the signal.
    envelope = 0.0f;
    follower->setControlOutputValue(EnvelopeOutput, 0.0f);
}

} // namespace Znt
