/*
 * Drives the pwm, sync and clip deformers through drags and compares the value each gives at one
 * position. The curve under test is a ramp that returns its own input and notes it, so a test can
 * tell a moved time axis from a changed height. Gestures go in through start and move, in that
 * order, before apply reads the curve.
 */
#include "framework/display/ICurveDisplayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tamber::ICurveDisplayer;

// A ramp that records where it was read: what a deformer asks of the curve shows
// how it moved the time axis.
struct RecordingRamp
{
    float operator()(float x)
    {
        reads.push_back(x);
        return x;
    }
    std::vector<float> reads;
};

struct Gesture
{
    float startX, startY, moveX, moveY;
};

} // namespace

TEST(CurveDeformers, EachDeformerReshapesTheCurveAsItsDragSays)
{
    struct Case
    {
        const char* reason;
        // A factory and not an instance, so no drag state passes from one case to another.
        std::function<std::unique_ptr<ICurveDisplayer::Deformer>()> make;
        std::vector<Gesture> gestures; // none: the deformer as created
        float x;
        float expectedValue;
        float expectedRead; // where the curve was read; -1: not checked
    };
    const auto pwm = [] { return std::make_unique<ICurveDisplayer::PwmDeformer>(); };
    const auto sync = [] { return std::make_unique<ICurveDisplayer::SyncDeformer>(); };
    const auto clip = [] { return std::make_unique<ICurveDisplayer::ClipDeformer>(); };
    // For pwm, left of the pivot the read position is x * anchor / pivot, and right of it anchor +
    // (x - pivot) * (1 - anchor) / (1 - pivot). With anchor 0.4 and pivot 0.6, x 0.3 reads 0.2 and
    // x 0.8 reads 0.4 + 0.2 * 0.6 / 0.4 = 0.7. For sync, x 0.75 with the point at 0.5 reads 0.25 /
    // 0.5 = 0.5. For clip, only the vertical end of the drag sets the level.
    const Case cases[] = {
        {"a new pwm deformer (anchor 0, pivot 0.5) reads the start for the first half", pwm, {}, 0.25f, 0.0f, 0.0f},
        {"and stretches the second half over the whole curve", pwm, {}, 0.75f, 0.5f, 0.5f},
        {"the grabbed point moves to the pivot", pwm, {{0.4f, 0.0f, 0.6f, 0.0f}}, 0.6f, 0.4f, 0.4f},
        {"left of the pivot the curve is stretched linearly", pwm, {{0.4f, 0.0f, 0.6f, 0.0f}}, 0.3f, 0.2f, 0.2f},
        {"right of the pivot too", pwm, {{0.4f, 0.0f, 0.6f, 0.0f}}, 0.8f, 0.7f, 0.7f},
        {"a vertical drag raises a bump of its height over the grabbed point",
         pwm,
         {{0.5f, 0.1f, 0.5f, 0.4f}},
         0.5f,
         0.5f + 0.3f,
         0.5f},
        {"the bump is half as high 0.05 away", pwm, {{0.5f, 0.1f, 0.5f, 0.4f}}, 0.55f, 0.55f + 0.15f, 0.55f},
        {"a drag to exactly 1 keeps the pivot", pwm, {{0.4f, 0.0f, 1.0f, 0.0f}}, 0.75f, 0.7f, 0.7f},
        {"the result is clamped to -1..1", pwm, {{0.5f, -1.0f, 0.5f, 1.0f}}, 0.5f, 1.0f, 0.5f},
        {"a new sync deformer restarts at 0: the curve is unchanged", sync, {}, 0.3f, 0.3f, 0.3f},
        {"before the sync point the curve is unchanged", sync, {{0.0f, 0.0f, 0.5f, 0.9f}}, 0.25f, 0.25f, 0.25f},
        {"after it the whole curve replays compressed", sync, {{0.0f, 0.0f, 0.5f, 0.9f}}, 0.75f, 0.5f, 0.5f},
        {"a new clip deformer clips at 0", clip, {}, 0.7f, 0.0f, -1.0f},
        {"a positive level limits from above", clip, {{0.0f, 0.0f, 0.2f, 0.4f}}, 0.7f, 0.4f, -1.0f},
        {"values below the level pass", clip, {{0.0f, 0.0f, 0.2f, 0.4f}}, 0.3f, 0.3f, -1.0f},
        {"a negative level limits from below", clip, {{0.0f, 0.0f, 0.9f, -0.5f}}, 0.3f, 0.3f, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        auto deformer = c.make();
        for (const Gesture& g : c.gestures)
        {
            deformer->start(g.startX, g.startY);
            deformer->move(g.moveX, g.moveY);
        }
        RecordingRamp ramp;
        // std::ref makes the deformer call this very ramp; a plain argument would be copied into
        // the curve and the reads would be lost with the copy.
        const float value = deformer->apply(std::ref(ramp), c.x);
        EXPECT_NEAR(value, c.expectedValue, 1e-5f);
        ASSERT_EQ(ramp.reads.size(), 1u) << "the curve is read exactly once";
        if (c.expectedRead >= 0.0f)
        {
            EXPECT_NEAR(ramp.reads[0], c.expectedRead, 1e-5f);
        }
    }
}

// The ramp above does not go below 0 in the table, so raising needs a curve of its own: -0.9 lies
// under the level -0.5 and comes out as -0.5. The level is set by move alone, without a start.
TEST(CurveDeformers, ANegativeClipLevelRaisesTheCurveToIt)
{
    ICurveDisplayer::ClipDeformer clip;
    clip.move(0.5f, -0.5f);
    EXPECT_EQ(clip.apply([](float) { return -0.9f; }, 0.5f), -0.5f);
}

TEST(CurveDeformers, AnEmptyCurveIsRefusedWithTheStandardError)
{
    ICurveDisplayer::SyncDeformer sync;
    // The curve is a std::function, and calling an empty one throws this exception; apply lets it
    // through.
    EXPECT_THROW(sync.apply(ICurveDisplayer::Curve{}, 0.5f), std::bad_function_call);
}
