/*
 * Turns stage times and levels into the points of an envelope drawing. onDataChanged does the
 * layout, caching the levels and the stage ends as fractions of the width; getSample then finds
 * the stage an index falls in and shapes it. New times or levels therefore show only after the
 * next onDataChanged.
 */
#include "framework/display/EnvelopeSampleProvider.h"

#include <algorithm>

namespace Tamber {

EnvelopeSampleProvider::EnvelopeSampleProvider(int count) : points(std::max(count, 1)) {}

void EnvelopeSampleProvider::onDataChanged()
{
    const StageTimes times = getStageTimes();
    sustainLevel = getSustainLevel();
    decay1Level = getDecay1Level();

    const float pre = times.delay + times.attack + times.decay1 + times.decay2;
    const float all = pre + times.release;
    // With attack 1, decay1 1, release 2 and the other times 0, all is 4, an automatic plateau
    // gets (1 + 4) * 0.2 = 1, and the ends become 0, 0.2, 0.4, 0.4 and 0.8.
    const float sustainWidth = times.sustainWidth < 0.0f ? (1.0f + all) * 0.2f : times.sustainWidth;
    const float total = all + sustainWidth;
    // Nothing to spread (every time 0 and no plateau): the whole width is the release.
    const float scale = total > 0.0f ? 1.0f / total : 0.0f;
    stageEnds = {times.delay * scale, (times.delay + times.attack) * scale,
                 (times.delay + times.attack + times.decay1) * scale, pre * scale, (total - times.release) * scale};
    SampleProvider::onDataChanged();
}

float EnvelopeSampleProvider::getSample(std::uint64_t index)
{
    const float x = points > 1 ? static_cast<float>(index) / static_cast<float>(points - 1) : 0.0f;
    // u runs from 0 to 1 through the stage that ends at stageEnds[stage].
    const auto through = [this, x](int stage) {
        const float start = stage > 0 ? stageEnds[static_cast<std::size_t>(stage - 1)] : 0.0f;
        const float end = stage < Release ? stageEnds[static_cast<std::size_t>(stage)] : 1.0f;
        // A stage of no width answers 1, its finished shape, instead of dividing by zero.
        return end > start ? std::clamp((x - start) / (end - start), 0.0f, 1.0f) : 1.0f;
    };
    if (x < stageEnds[Delay])
        return 0.0f;
    if (x < stageEnds[Attack])
        return getStageCurve(Attack, through(Attack));
    // The curve is the progress from 1 to decay1Level: at level 0.6 a curve value of 0.5 gives
    // 0.8.
    if (x < stageEnds[Decay1])
        return 1.0f + (decay1Level - 1.0f) * getStageCurve(Decay1, through(Decay1));
    if (x < stageEnds[Decay2])
        return decay1Level + (sustainLevel - decay1Level) * getStageCurve(Decay2, through(Decay2));
    if (x < stageEnds[Sustain])
        return sustainLevel;
    return (1.0f - getStageCurve(Release, through(Release))) * sustainLevel;
}

} // namespace Tamber
