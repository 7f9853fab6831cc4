#include "dsplib/effects/reverb/StereoDiffuser.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

namespace {

std::int32_t stageSamples(float ms, float sampleRate) noexcept
{
    return std::max(1, static_cast<std::int32_t>(std::lround(ms * 0.001f * sampleRate)));
}

} // namespace

void StereoDiffuser::prepare(const StageTimes* times, int count, float sampleRate)
{
    stageCount = std::clamp(count, 0, maxStages);
    for (int s = 0; s < stageCount; ++s)
    {
        Stage& stage = stages[static_cast<std::size_t>(s)];
        stage.leftDelay = stageSamples(times[s].leftMs, sampleRate);
        stage.rightDelay = stageSamples(times[s].rightMs, sampleRate);
        stage.line.prepare(std::max(stage.leftDelay, stage.rightDelay));
    }
}

void StereoDiffuser::clear() noexcept
{
    for (int s = 0; s < stageCount; ++s)
        stages[static_cast<std::size_t>(s)].line.clear();
}

} // namespace Fenn::Q7M
