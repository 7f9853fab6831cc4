/*
 * Sets the lengths, lines and gains that the header's per-frame code reads, and instantiates both
 * allpass forms here so that other sources link against one copy.
 */
#include "dsplib/effects/reverb/StereoDiffuser.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

namespace {

// At least one sample, because runStage reads before it writes and asks for the length minus one;
// 1.7 ms at 48 kHz is 81.6, so 82.
std::int32_t stageSamples(float seconds, float sampleRate) noexcept
{
    return std::max(1, static_cast<std::int32_t>(std::lround(seconds * sampleRate)));
}

} // namespace

template <AllpassForm Form>
void StereoDiffuser<Form>::prepare(const DiffuserStage* times, int count, float sampleRate)
{
    stageCount = std::clamp(count, 0, maxStages);
    for (int s = 0; s < stageCount; ++s)
    {
        Stage& stage = stages[static_cast<std::size_t>(s)];
        stage.leftDelay = stageSamples(times[s].left, sampleRate);
        stage.rightDelay = stageSamples(times[s].right, sampleRate);
        stage.line.prepare(std::max(stage.leftDelay, stage.rightDelay));
    }
}

template <AllpassForm Form>
void StereoDiffuser<Form>::clear() noexcept
{
    for (int s = 0; s < stageCount; ++s)
        stages[static_cast<std::size_t>(s)].line.clear();
}

template <AllpassForm Form>
void StereoDiffuser<Form>::setGain(float g) noexcept
{
    // Stages beyond stageCount get the gain too, so it holds if a later prepare raises the count.
    for (Stage& stage : stages)
        stage.gain = Frame(g);
}

template <AllpassForm Form>
void StereoDiffuser<Form>::setAlternatingGain(float g) noexcept
{
    for (std::size_t s = 0; s < stages.size(); ++s)
        stages[s].gain = Frame(s % 2 == 0 ? g : -g);
}

template class StereoDiffuser<AllpassForm::StoreFirst>;
template class StereoDiffuser<AllpassForm::GiveFirst>;

} // namespace Fenn::Q7M
