#pragma once

#include "framework/display/SampleProvider.h"

#include <array>
#include <cstdint>

namespace Tamber {

// The curve of a staged envelope for an editor display: Delay, Attack, Decay1,
// Decay2, a sustain plateau and Release laid out across the width in proportion
// to their times, each timed stage bent by its own curve. The module's provider
// supplies the stage times, the two levels and the stage curve; this base lays
// them out when the module's data version moves and answers the points. Made,
// read and destroyed on the UI thread; it keeps no pointer to a voice.
class EnvelopeSampleProvider : public SampleProvider
{
public:
    /** The stages in the order they are drawn. */
    enum Stage
    {
        Delay = 0,
        Attack = 1,
        Decay1 = 2,
        Decay2 = 3,
        Sustain = 4,
        Release = 5
    };

    /** Seconds of the timed stages; a negative sustain width is sized from the others. */
    struct StageTimes
    {
        float delay = 0.0f;
        float attack = 0.0f;
        float decay1 = 0.0f;
        float decay2 = 0.0f;
        float release = 0.0f;
        float sustainWidth = -1.0f;
    };

    /** A provider of points values (none below 1). */
    explicit EnvelopeSampleProvider(int points);

    std::uint64_t getNumSamples() override { return static_cast<std::uint64_t>(points); }
    /** The envelope at x = index / (points − 1) of the width. */
    float getSample(std::uint64_t index) override;
    /** Envelope levels lie in 0..1. */
    int getValueKind() override { return ZeroToOne; }
    /** Reads times and levels anew, lays the stages out, then the base's notice. */
    void onDataChanged() override;

    /** The end of each stage as a fraction of the width (Delay … Sustain; Release ends at 1). */
    const std::array<float, 5>& getStageEnds() const noexcept { return stageEnds; }

protected:
    /** The stage times to draw. */
    virtual StageTimes getStageTimes() = 0;
    /** The held level. */
    virtual float getSustainLevel() = 0;
    /** The level Decay1 ends on. */
    virtual float getDecay1Level() = 0;
    /** The stage's shape at u (0..1 through the stage), from 0 at its start to 1 at its end. */
    virtual float getStageCurve(Stage stage, float u) = 0;

private:
    int points;
    std::array<float, 5> stageEnds{};
    float sustainLevel = 0.0f;
    float decay1Level = 0.0f;
};

} // namespace Tamber
