/*
 * Sizes and silences the two rings; setup ends in clear, so a new rate or length never meets old
 * samples or filter state.
 */
#include "dsplib/effects/pitch/PitchTrackRings.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

namespace {

constexpr std::int32_t guard = 2;

} // namespace

void PitchTrackRings::setup(float sampleRate, float seconds)
{
    const float samples = std::trunc(seconds * sampleRate);
    // NaN fails the test and also gives 8, which leaves the quarter-rate ring 2 samples, never a
    // zero length to wrap by.
    fullLength_ = samples >= 8.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 8;
    decimatedLength_ = fullLength_ / 4;
    // At 0.5 s and 48000 Hz the lengths are 24000 and 6000, the capacities 48002 and 12002.
    if (2 * fullLength_ + guard != fullCapacity_)
    {
        fullCapacity_ = 2 * fullLength_ + guard;
        full_ = std::make_unique<float[]>(static_cast<std::size_t>(fullCapacity_));
    }
    if (2 * decimatedLength_ + guard != decimatedCapacity_)
    {
        decimatedCapacity_ = 2 * decimatedLength_ + guard;
        decimated_ = std::make_unique<float[]>(static_cast<std::size_t>(decimatedCapacity_));
    }
    highPass_ = Q7Effect::onePoleCoefficient(25.0f / sampleRate);
    lowPass_ = Q7Effect::onePoleCoefficient(1200.0f / (0.25f * sampleRate));
    clear();
}

void PitchTrackRings::clear() noexcept
{
    if (full_)
        std::fill_n(full_.get(), fullCapacity_, 0.0f);
    if (decimated_)
        std::fill_n(decimated_.get(), decimatedCapacity_, 0.0f);
    // An index kept from a longer ring could overrun a shorter one.
    fullWrite_ = decimatedWrite_ = 0;
    h1_ = h2_ = d1_ = d2_ = sum_ = 0.0f;
    phase_ = 0;
}

} // namespace Fenn::Q7M
