/*
 * Edits a 512-step curve with strokes, whole-curve operations, deformers and a script, and reads
 * the steps back. Horizontal positions run from 0 to 1 over the table, and direct edits take
 * effect without a control tick. Gestures have an order: a stroke or deformation starts, moves and
 * ends, and a deformer writes to the table only at its end. A data version, raised when such a
 * gesture ends, tells displays to redraw. Only the placed playhead needs ticks, because its voice
 * holds the position for one of them.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "engine/modules/script/ModuleScriptApi.h"
#include "modules/modulators/ZntFreedrawCurve.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

using Znt::ZntFreedrawCurve;
using CurveVoice = Znt::ZntFreedrawCurve::FreeDrawVoice;

namespace {

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A freedraw curve running globally in the family's fixture.
class FreedrawEditingTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        curve = make<ZntFreedrawCurve>("Curve", 1);
    }

    void TearDown() override
    {
        // The curve is released before the fixture it was made in is torn down.
        curve.reset();
        ModulatorFixture::TearDown();
    }

    // Returns a copy, so a snapshot taken before an edit can be compared with the curve
    // afterwards.
    std::vector<float> steps() const
    {
        std::vector<float> values;
        for (int i = 0; i < 512; ++i)
            values.push_back(curve->getStepValue(i));
        return values;
    }

    void fill(const std::function<float(int)>& value)
    {
        for (int i = 0; i < 512; ++i)
            curve->setStepValue(i, value(i));
    }

    // Maps a step to the position that hits it: drawing computes int(x x 511 + 0.5), so x(260)
    // lands on step 260 again.
    static float x(int step) { return static_cast<float>(step) / 511.0f; }

    Znt::Testing::Owned<ZntFreedrawCurve> curve;
};

} // namespace

TEST_F(FreedrawEditingTest, AStrokeWritesItsStartAndALineToEachMove)
{
    curve->drawStart(0.5f, 0.2f);
    EXPECT_EQ(curve->getStepValue(256), 0.2f) << "255.5 + 0.5 truncated";
    // The move covers four steps from 0.2 to 0.6, so each adds 0.1 and step 258 holds 0.4.
    curve->drawMove(x(260), 0.6f);
    for (int i = 257; i <= 260; ++i)
        EXPECT_NEAR(curve->getStepValue(i), 0.2f + 0.1f * static_cast<float>(i - 256), 1e-6f) << i;

    curve->drawMove(x(250), 0.6f);
    for (int i = 250; i < 260; ++i)
        EXPECT_NEAR(curve->getStepValue(i), 0.6f, 1e-6f) << "leftwards too: " << i;

    // Beyond 1 the line is clamped, but the next segment starts from the unclamped value.
    curve->drawStart(x(100), 0.8f);
    curve->drawMove(x(104), 1.6f);
    EXPECT_EQ(curve->getStepValue(103), 1.0f);
    EXPECT_EQ(curve->getStepValue(104), 1.0f);
    // The slope comes from the unclamped end value: (0 - 1.6) / 4 = -0.4 per step. Step 105 is
    // 1.2, clamped to 1, and the line goes on from there, so step 106 is 0.6 and not 0.8.
    curve->drawMove(x(108), 0.0f);
    EXPECT_NEAR(curve->getStepValue(105), 1.0f, 1e-6f) << "1.6 - 0.4 = 1.2 clamps to 1";
    EXPECT_NEAR(curve->getStepValue(106), 0.6f, 1e-6f) << "the running value was clamped before this step";

    const std::int32_t version = curve->getDataVersion();
    curve->drawEnd();
    EXPECT_EQ(curve->getDataVersion(), version + 1) << "the end of a stroke makes displays redraw";
}

TEST_F(FreedrawEditingTest, StepsAndStrokesOutsideTheTableOrWithoutANumberAreIgnored)
{
    // The edits below write 1 or a value that is not finite, so one that got through would show
    // against the level of 0.5.
    fill([](int) { return 0.5f; });
    struct Case
    {
        std::function<void(ZntFreedrawCurve&)> edit;
        const char* why;
    };
    const Case cases[] = {
        {[](ZntFreedrawCurve& c) { c.setStepValue(512, 1.0f); }, "an index past the last step"},
        {[](ZntFreedrawCurve& c) { c.setStepValue(-1, 1.0f); }, "a negative index"},
        {[](ZntFreedrawCurve& c) { c.setStepValue(3, notANumber); }, "a value that is no number"},
        {[](ZntFreedrawCurve& c) { c.setStepValue(3, infinity); }, "an infinite value"},
        {[](ZntFreedrawCurve& c) { c.drawStart(1.5f, 1.0f); }, "a stroke beginning right of the curve"},
        {[](ZntFreedrawCurve& c) { c.drawStart(-0.1f, 1.0f); }, "a stroke beginning left of it"},
        {[](ZntFreedrawCurve& c) { c.drawStart(notANumber, 1.0f); }, "a stroke at no position"},
        {[](ZntFreedrawCurve& c) { c.drawMove(2.0f, 1.0f); }, "a move beyond the curve"},
        {[](ZntFreedrawCurve& c) { c.drawMove(0.5f, notANumber); }, "a move to no value"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        c.edit(*curve);
        const std::vector<float> after = steps();
        // Comparing with == also catches a stored NaN, which equals nothing.
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float v) { return v == 0.5f; }));
    }
    // Reading outside the table gives 0 even though the steps hold 0.5, so an index is neither
    // wrapped nor moved to the nearest step.
    EXPECT_EQ(curve->getStepValue(512), 0.0f);
    EXPECT_EQ(curve->getStepValue(-7), 0.0f);
}

TEST_F(FreedrawEditingTest, NormalisingSmoothingAndFractalsReshapeTheWholeCurve)
{
    // Steps alternate between 0.2 and 0.6. Normalising subtracts the minimum and divides by the
    // range: (0.6 - 0.2) / 0.4 = 1.
    fill([](int i) { return 0.2f + 0.4f * static_cast<float>(i % 2); });
    curve->normalize();
    EXPECT_EQ(curve->getStepValue(0), 0.0f) << "0.2 maps to 0";
    EXPECT_NEAR(curve->getStepValue(1), 1.0f, 1e-6f) << "0.6 maps to 1";

    // A flat curve has a range of 0 and nothing to divide by, so it keeps its level, whether that
    // is 0 or not.
    for (float level : {0.0f, 0.3f})
    {
        fill([level](int) { return level; });
        curve->normalize();
        EXPECT_EQ(curve->getStepValue(7), level) << "a flat curve stays";
    }

    // A single spike at step 0 shows how smoothing spreads a value, and across the seam of the
    // table as well.
    fill([](int i) { return i == 0 ? 1.0f : 0.0f; });
    curve->smooth();
    const std::vector<float> smooth = steps();
    // The initial value 0.0 makes the sum run in double; an integer 0 would cut off the fraction
    // at each addition.
    EXPECT_NEAR(std::accumulate(smooth.begin(), smooth.end(), 0.0), 1.0, 1e-5) << "smoothing keeps the sum";
    EXPECT_GT(smooth[511], 0.0f) << "the curve is circular: the last step is the first's neighbour";
    EXPECT_EQ(smooth[511], smooth[1]) << "the spike spreads symmetrically";
    EXPECT_LT(smooth[0], 1.0f);

    fill([](int i) { return static_cast<float>(i) / 511.0f; });
    const std::vector<float> ramp = steps();
    // The ramp already spans 0 to 1, so normalising has nothing to change and exact equality can
    // be expected.
    curve->fractalize(0.0f);
    EXPECT_EQ(steps(), ramp) << "a fractal of amount 0 leaves a normalised curve as it is";
    curve->fractalize(0.5f);
    EXPECT_NE(steps(), ramp);
    const std::vector<float> fractal = steps();
    EXPECT_EQ(*std::min_element(fractal.begin(), fractal.end()), 0.0f);
    EXPECT_NEAR(*std::max_element(fractal.begin(), fractal.end()), 1.0f, 1e-6f);
}

TEST_F(FreedrawEditingTest, RandomCurvesDifferFromCallToCallAndSpanTheWholeRange)
{
    curve->randomize();
    const std::vector<float> first = steps();
    curve->randomize();
    const std::vector<float> second = steps();
    EXPECT_NE(first, second);
    for (const auto& s : {first, second})
    {
        // The minimum is exactly 0 because it is subtracted from itself. The maximum comes from a
        // division and gets a tolerance.
        EXPECT_EQ(*std::min_element(s.begin(), s.end()), 0.0f);
        EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 1.0f, 1e-6f);
    }

    // The outcome is random, so many rounds are run, and the round number is traced to identify a
    // failure.
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        curve->surpriseMe();
        const std::vector<float> s = steps();
        const float low = *std::min_element(s.begin(), s.end());
        const float high = *std::max_element(s.begin(), s.end());
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float v) { return v >= 0.0f && v <= 1.0f + 1e-6f; }));
        // A flat result cannot be stretched to 0 and 1, so for it only the range check above
        // applies.
        if (high != low)
        {
            EXPECT_EQ(low, 0.0f);
            EXPECT_NEAR(high, 1.0f, 1e-6f);
        }
    }
}

TEST_F(FreedrawEditingTest, APlacedPlayheadWrapsHoldsForOneTickAndThenRunsOn)
{
    auto* voice = voiceOf<CurveVoice>(*curve);
    ASSERT_NE(voice, nullptr);
    fill([](int i) { return static_cast<float>(i) / 511.0f; });
    // The voice moves at once, before any tick: 1.25 wraps to 0.25, and 0.25 x 512 = 128.
    curve->setPlayhead(1.25f);
    EXPECT_EQ(voice->getPosition(), 128.0) << "1.25 wraps to a quarter of the table";
    EXPECT_FLOAT_EQ(curve->getPlayhead(), 0.25f);
    EXPECT_NEAR(voice->getValue(), 128.0f / 511.0f, 1e-6f);
    curve->controlBlockTick();
    EXPECT_EQ(voice->getPosition(), 128.0) << "the tick repeats the placement instead of a step";
    curve->controlBlockTick();
    EXPECT_GT(voice->getPosition(), 128.0);

    // An accepted position would be held for the next tick. Moving on in that very tick shows that
    // the call left no placement behind.
    for (float p : {notANumber, infinity, -infinity})
    {
        const double before = voice->getPosition();
        curve->setPlayhead(p);
        curve->controlBlockTick();
        EXPECT_GT(voice->getPosition(), before) << "a playhead that is no finite number is ignored";
    }
    // Negative positions wrap from the end: -0.25 becomes 0.75, and 0.75 x 512 = 384.
    curve->setPlayhead(-0.25f);
    EXPECT_EQ(voice->getPosition(), 384.0);
}

TEST_F(FreedrawEditingTest, DeformersReshapeTheCurveOnlyAtTheEndOfTheirGesture)
{
    EXPECT_EQ(curve->getNumDeformers(), 3);
    EXPECT_EQ(curve->getDeformerName(0), "Pwm");
    EXPECT_EQ(curve->getDeformerName(1), "Sync");
    EXPECT_EQ(curve->getDeformerName(2), "Clip");
    // An index without a deformer gets the name of the first kind.
    EXPECT_EQ(curve->getDeformerName(7), "Pwm");
    curve->setCurrentDeformer(3);
    EXPECT_EQ(curve->getCurrentDeformer(), ZntFreedrawCurve::PwmKind) << "no fourth kind";

    EXPECT_FALSE(curve->deformMove(0.5f, 0.5f)) << "no gesture without a start";
    EXPECT_FALSE(curve->deformEnd(0.5f, 0.5f));
    // Outside a gesture the result is 0, whatever the passed curve returns.
    EXPECT_EQ(curve->getDeformedValue([](float) { return 0.7f; }, 0.5f), 0.0f);

    fill([](int i) { return static_cast<float>(i) / 511.0f; });
    curve->setCurrentDeformer(ZntFreedrawCurve::ClipKind);
    ASSERT_TRUE(curve->deformStart(0.3f, 0.4f));
    EXPECT_TRUE(curve->isDeforming());
    EXPECT_TRUE(curve->deformMove(0.3f, 0.4f));
    // The deformer works on the function it is given and not on the table: 0.7 is cut to the clip
    // level 0.4, the second coordinate of the move.
    EXPECT_EQ(curve->getDeformedValue([](float) { return 0.7f; }, 0.5f), 0.4f) << "a display previews its own curve";
    EXPECT_EQ(curve->getStepValue(400), 400.0f / 511.0f) << "the curve waits for the end of the gesture";
    const std::int32_t version = curve->getDataVersion();
    // The end's own coordinates do not count. The clip keeps the level of the last move, 0.4,
    // although the gesture ends at 0.
    EXPECT_TRUE(curve->deformEnd(0.0f, 0.0f));
    EXPECT_FALSE(curve->isDeforming());
    EXPECT_EQ(curve->getStepValue(400), 0.4f);
    EXPECT_EQ(curve->getDataVersion(), version + 1);

    // A clip that never moved clips at 0: the curve becomes 0.
    ASSERT_TRUE(curve->deformStart(0.5f, 0.5f));
    // The level is set by moves alone, so the 0.5 passed at the start and the end has no effect.
    curve->deformEnd(0.5f, 0.5f);
    const std::vector<float> clipped = steps();
    EXPECT_TRUE(std::all_of(clipped.begin(), clipped.end(), [](float v) { return v == 0.0f; }));

    // A sync that never moved shows the curve as a 511-point display reads it.
    fill([](int i) { return static_cast<float>(i) / 511.0f; });
    const std::vector<float> ramp = steps();
    curve->setCurrentDeformer(ZntFreedrawCurve::SyncKind);
    curve->deformStart(0.0f, 0.0f);
    curve->deformEnd(0.0f, 0.0f);
    // Step i reads position i x 512 / 511, between two steps of the old curve. Step 255 reads
    // 255.499, which on the ramp is 255.499 / 511 = 0.5.
    for (int i : {0, 1, 255, 510})
        EXPECT_NEAR(curve->getStepValue(i), ramp[static_cast<std::size_t>(i)] * 512.0f / 511.0f, 1e-5f) << i;
    EXPECT_NEAR(curve->getStepValue(511), ramp[0], 1e-5f) << "position 512 reads step 0";
}

TEST_F(FreedrawEditingTest, ScriptsEditTheCurveAndPlaceThePlayheadThroughItsClass)
{
    using namespace Platform::Script;
    auto heap = Heap::create();
    duk_context* ctx = heap->context();
    // The classes are registered and linked to their base before the curve becomes a global, which
    // lets a script reach inherited members such as numLinks.
    ASSERT_TRUE(Znt::ModuleScriptApi::registerScriptClass(ctx));
    ASSERT_TRUE(Znt::ZntModulator::registerScriptClass(ctx));
    ASSERT_TRUE((setBaseClass<Znt::ZntPlugin, Znt::ZntModulator>(ctx)));
    ASSERT_TRUE(ZntFreedrawCurve::registerScriptClass(ctx));
    // The curve is passed as a pointer to its base class, yet scripts can call the curve's own
    // methods on it.
    ASSERT_TRUE(setGlobal(ctx, "curve", static_cast<Znt::ZntPlugin*>(curve.get())));
    // A result is the text of the script's last expression. Anything but a normal value gets the
    // prefix "error: ", so failures can be told from values.
    const auto run = [ctx](const std::string& source) {
        const Evaluation result = evaluate(ctx, source);
        return result.completion == Completion::value ? result.text : "error: " + result.text;
    };

    EXPECT_EQ(run("curve.drawStart(0.5, 0.25); curve.getStepValue(256)"), "0.25");
    EXPECT_EQ(run("curve.setStepValue(3, 1.5); curve.getStepValue(3)"), "1.5") << "steps are not clamped";
    EXPECT_EQ(run("curve.clear(); curve.getStepValue(3)"), "0");
    EXPECT_EQ(run("curve.playhead = 1.25; curve.playhead"), "0.25");
    EXPECT_EQ(run("curve.numLinks"), "0") << "the modulators' members reach the curve too";
    EXPECT_EQ(run("curve.drawEnd(); typeof curve.surpriseMe"), "function");
    // rfind with position 0 matches only at the very start of the text, so this asks whether the
    // result begins with "error".
    EXPECT_NE(run("curve.setStepValue('a', 0.5)").rfind("error", 0), std::string::npos)
        << "an argument that is no number is the binding's type error";
    // The table was cleared above, so step 0 would hold 0.5 if 'a' had been taken as index 0.
    EXPECT_EQ(curve->getStepValue(0), 0.0f);
}
