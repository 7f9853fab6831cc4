// The modulation matrix: rows, amount and time curves, column types, and the routines
// voices run for a row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/patch/synth/ModRoute.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using M = ModMatrix;

namespace {

// The matrix is addressed by one flat index, row by row with five columns to a row. The
// destination of row 15 is 15 * 5 + 3 = 78, and 80 is the first index past the sixteen rows.
constexpr std::int32_t entry(int row, M::Column column)
{
    return row * M::numColumns + column;
}

// Reads value and unit together, as in "+12.00 semi"; the next two helpers read each part alone.
// All three return a string, so the text outlives the local buffer.
std::string display(const kxParameterType* type, float x)
{
    char text[kxParameterTextSize];
    type->getDisplayText(x, text, sizeof text);
    return text;
}

std::string valueText(const kxParameterType* type, float x)
{
    char text[kxParameterTextSize];
    type->valueToText(x, text, sizeof text);
    return text;
}

std::string unitText(const kxParameterType* type, float x)
{
    char text[kxParameterTextSize];
    type->getUnitText(x, text, sizeof text);
    return text;
}

/** A route of one routine over a voice's values. */
struct RouteFixture : ::testing::Test
{
    float source = 0.0f;
    float second = 0.0f;
    float destination = 0.0f;
    ModRoute route;

    // Points the route at the fixture's own values, so a test may still change them after this
    // call. It leaves state1 and state2 as the last routine left them, so a test whose routine
    // reads them has to set them afterwards.
    void use(ModRoute::Routine routine, float p, float amount, float base = 0.0f)
    {
        route.kind = routine;
        route.source = &source;
        route.modifier = &second;
        route.destination = &destination;
        route.a = p;
        route.b = amount;
        route.base = base;
    }

    /** One tick of an additive route from a destination of 0. */
    float add(float s)
    {
        source = s;
        destination = 0.0f;
        route.run();
        return destination;
    }

    /** One tick of a gain route on a destination of 1. */
    float scale(float s)
    {
        source = s;
        destination = 1.0f;
        route.run();
        return destination;
    }
};

} // namespace

TEST(ModMatrix, AnAmountOfOneHalfGivesNoModulationOnEveryDestination)
{
    ModMatrix matrix;
    for (std::int32_t d = M::NoDestination; d < M::numDestinations; ++d)
    {
        // A choice goes in the integer argument and a continuous value in the float one, with 0
        // for the other. The destination comes first, so the amount is then read through that
        // destination's curve.
        matrix.setParameter(entry(0, M::DestinationColumn), d, 0.0f);
        matrix.setParameter(entry(0, M::AmountColumn), 0, 0.5f);
        EXPECT_EQ(matrix.row(0).amountCoefficient, 0.0f) << "destination " << d;
    }
}

TEST(ModMatrix, AmountCurvesReachTheirDestinationsRanges)
{
    struct Case
    {
        std::int32_t destination;
        float top;
        const char* reason;
    };
    const Case cases[] = {
        {M::Pitch, std::log(2.0f), "an octave in natural-log units"},
        {M::Cutoff, std::log(2000.0f), "2000 times the cutoff"},
        {M::Lfo3Rate, std::log(10.0f), "ten times the rate"},
        {M::Lfo4Rate, std::log(10.0f), "ten times the rate"},
        {M::Amp, 1.0f, "plain bipolar"},
        {M::BusB, 1.0f, "plain bipolar"},
    };
    // An amount of 0 has to mirror an amount of 1 around the neutral 0.5. The log destinations use
    // the coefficient as an exponent: e^log(2) = 2, so full Pitch doubles the frequency and the
    // bottom halves it.
    for (const Case& c : cases)
    {
        EXPECT_NEAR(M::amountCoefficient(c.destination, 1.0f), c.top, 1e-4f) << c.reason;
        EXPECT_NEAR(M::amountCoefficient(c.destination, 0.0f), -c.top, 1e-4f) << c.reason;
    }
    // 0.75 lies 0.25 from the centre, which gives 0.0625 * 2.7725887, about 0.173. The constant is
    // 4 log(2), so the same product for a distance of 0.5 is log(2), the top of Pitch above.
    EXPECT_NEAR(M::curveSShape(0.75f), 0.25f * 0.25f * 2.7725887f, 1e-6f);
    EXPECT_NEAR(M::curveCubic(0.75f), (0.5f + 0.0625f) * 3.80045f, 1e-5f);
}

TEST(ModMatrix, TheActiveCountFollowsTheLastRowWithADestination)
{
    ModMatrix matrix;
    EXPECT_EQ(matrix.getActiveRowCount(), 0);
    // Rows 2 and 9 leave a gap between them: the count is the index of the last used row plus one,
    // here 10, and not the number of rows in use, here 2.
    matrix.setParameter(entry(2, M::DestinationColumn), M::Cutoff, 0.0f);
    matrix.setParameter(entry(9, M::DestinationColumn), M::Pan, 0.0f);
    EXPECT_EQ(matrix.getActiveRowCount(), 10);
    matrix.setParameter(entry(5, M::DestinationColumn), M::Amp, 0.0f);
    EXPECT_EQ(matrix.getActiveRowCount(), 10) << "a row before the last changes nothing";
    matrix.setParameter(entry(9, M::DestinationColumn), M::NoDestination, 0.0f);
    EXPECT_EQ(matrix.getActiveRowCount(), 6) << "past the empty rows 6..8";
    matrix.setParameter(entry(5, M::DestinationColumn), M::NoDestination, 0.0f);
    matrix.setParameter(entry(2, M::DestinationColumn), M::NoDestination, 0.0f);
    EXPECT_EQ(matrix.getActiveRowCount(), 0);
}

TEST(ModMatrix, IndicesOutsideTheMatrixAreIgnored)
{
    ModMatrix matrix;
    const auto counter = matrix.getChangeCounter();
    // Sixteen rows of five columns end at index 79, so 80 and -1 are the nearest indices outside.
    // The counter read before the loop shows that a refused index does not count as a change.
    for (const std::int32_t index : {80, 84, 1000, -1})
    {
        matrix.setParameter(index, M::Pitch, 1.0f);
        EXPECT_EQ(matrix.getParameterType(index), nullptr) << index;
    }
    EXPECT_EQ(matrix.getChangeCounter(), counter);
    EXPECT_EQ(matrix.getActiveRowCount(), 0);
    matrix.setParameter(entry(15, M::DestinationColumn), M::Pitch, 0.0f);
    EXPECT_EQ(matrix.getActiveRowCount(), 16) << "the last row is entry 78";
    EXPECT_EQ(matrix.getChangeCounter(), counter + 1);
}

TEST(ModMatrix, ModesFollowTheModifierAndOnAmpThePolarityOfTheSources)
{
    struct Case
    {
        std::int32_t source;
        std::int32_t via;
        std::int32_t destination;
        std::int32_t mode;
        const char* reason;
    };
    // A mode is the modifier's own number for an additive routine, with 256 added for the unipolar
    // gain form and 512 for the bipolar one. On Amp without a modifier, modes 1 and 2 name the
    // gain routines of that number, which the route tests below run, and 0 is the plain form.
    const Case cases[] = {
        {M::Lfo1, M::NoSource, M::Pitch, 0, "plain"},
        {M::Lfo1, M::Smooth, M::Pitch, M::Smooth, "a modifier runs its additive routine"},
        {M::Lfo1, M::ModWheel, M::Cutoff, 0, "a second source off the Amp destination is plain"},
        {M::Velocity, M::Scale, M::Amp, 256 + M::Scale, "unipolar source: the unipolar gain form"},
        {M::Lfo1, M::Scale, M::Amp, 512 + M::Scale, "bipolar source: the bipolar gain form"},
        {M::Key, M::Drive, M::Amp, 512 + M::Drive, "a centred source counts as bipolar"},
        {M::Velocity, M::NoSource, M::Amp, 2, "unipolar: gain routine 2"},
        {M::Lfo2, M::ModWheel, M::Amp, 1, "bipolar: gain routine 1"},
        {M::Lfo2, M::Key, M::Amp, 1, "bipolar and centred together: routine 1"},
        {M::PitchBend, M::NoSource, M::Amp, 0, "a centred source alone is plain"},
    };
    for (const Case& c : cases)
    {
        ModMatrix matrix;
        matrix.setParameter(entry(3, M::SourceColumn), c.source, 0.0f);
        matrix.setParameter(entry(3, M::ViaColumn), c.via, 0.0f);
        matrix.setParameter(entry(3, M::DestinationColumn), c.destination, 0.0f);
        EXPECT_EQ(matrix.row(3).mode, c.mode) << c.reason;
    }
}

TEST(ModMatrix, ColumnTypesFollowTheRowsViaAndDestination)
{
    ModMatrix matrix;
    struct Case
    {
        std::int32_t via;
        float x;
        const char* text;
        const char* unit;
        const char* reason;
    };
    // x picks list entries by position: 2 / 19 is entry 2 of a list numbered 0 to 19. The two Lag
    // rows share one type and show its switch from a number with a unit to "inf" with none.
    const Case cases[] = {
        {M::NoSource, 1.0f, "+100.0", "%", "the bipolar percent"},
        {M::Scale, 1.0f, "10.00", "x", "a factor"},
        {M::XFade, 2.0f / 19.0f, "1/3", "", "the window list"},
        {M::Quantize, 0.0f, "2", "steps", "steps from 2"},
        {M::Lag, 0.0f, "10.0", "ms", "a time"},
        {M::Lag, 0.99f, "inf", "", "the top of a time never moves"},
    };
    for (const Case& c : cases)
    {
        matrix.setParameter(entry(0, M::ViaColumn), c.via, 0.0f);
        const kxParameterType* type = matrix.getParameterType(entry(0, M::ModifierColumn));
        EXPECT_EQ(valueText(type, c.x), c.text) << c.reason;
        EXPECT_EQ(unitText(type, c.x), c.unit) << c.reason;
    }
    matrix.setParameter(entry(0, M::DestinationColumn), M::Pitch, 0.0f);
    EXPECT_EQ(display(matrix.getParameterType(entry(0, M::AmountColumn)), 1.0f), "+12.00 semi");
    matrix.setParameter(entry(0, M::DestinationColumn), M::Amp, 0.0f);
    EXPECT_EQ(display(matrix.getParameterType(entry(0, M::AmountColumn)), 0.0f), "-100.0 %");
    EXPECT_EQ(valueText(matrix.getParameterType(entry(0, M::DestinationColumn)), 1.0f), "Bus B");
    EXPECT_EQ(valueText(matrix.getParameterType(entry(0, M::SourceColumn)), 1.0f), "Random");
    EXPECT_EQ(valueText(matrix.getParameterType(entry(0, M::ViaColumn)), 1.0f), "Peak Hold");
}

TEST(ModMatrix, TimeCurvesGiveTheIncrementPerTickOfTheirTime)
{
    ModMatrix matrix;
    matrix.setControlRate(1000.0f);
    struct Case
    {
        float x;
        float seconds;
        bool knee;
        const char* reason;
    };
    // The knee curve feeds 2x - 0.25 to the plain curve below a quarter. From 0.125 that is 0,
    // hence 10 ms; from 0 it is -0.25, and 0.01 s * 10^(4 * -0.25) is 1 ms. At 0.25 both forms
    // give 0.25, so the curve has no jump.
    const Case cases[] = {
        {0.0f, 0.01f, false, "10 ms at the bottom"},
        {0.5f, 1.0f, false, "1 s in the middle"},
        {0.0f, 0.001f, true, "the knee reaches down to 1 ms"},
        {0.125f, 0.01f, true, "2x - 0.25 below a quarter"},
        {0.5f, 1.0f, true, "unchanged above"},
    };
    // The increment is one over the number of ticks: at 1000 ticks a second, 10 ms is 10 ticks and
    // so 0.1 a tick. The tolerance is a thousandth of the expected value.
    for (const Case& c : cases)
    {
        const float increment = c.knee ? matrix.curveExponentialKnee(c.x) : matrix.curveExponential(c.x);
        EXPECT_NEAR(increment, 1.0f / (c.seconds * 1000.0f), 1e-3f / (c.seconds * 1000.0f)) << c.reason;
    }
    EXPECT_EQ(matrix.curveExponential(0.991f), 0.0f) << "above 0.99 the state never moves";
    EXPECT_EQ(matrix.curveExponentialKnee(1.0f), 0.0f);

    ModMatrix other;
    other.setControlRate(2000.0f);
    EXPECT_NEAR(matrix.curveExponential(0.5f), 2.0f * other.curveExponential(0.5f), 1e-6f)
        << "each matrix keeps its own clock";
}

TEST_F(RouteFixture, AdditiveModifiersShapeTheSourceBeforeTheAmount)
{
    struct Case
    {
        std::int32_t modifier;
        float p;
        float s;
        float expected;
        const char* reason;
    };
    // The amount A is 0.5 in all rows. Wrap reflects at the limit: 2.5 lies 1.5 above 1, so it
    // comes back to 1 - 1.5 = -0.5, where a plain wrap into -1..1 would give 0.5. Drive makes 10 *
    // 0.5 = 5, which is held to 1 before the amount halves it.
    const Case cases[] = {
        {M::Switch, 0.2f, 0.5f, 0.5f, "above the threshold: the amount"},
        {M::Switch, 0.2f, 0.1f, 0.0f, "below: nothing"},
        {M::Offset, 0.5f, 0.25f, 0.375f, "(s + p) A"},
        {M::Scale, 4.0f, 0.5f, 1.0f, "A s p"},
        {M::ClipAbove, 0.3f, 0.8f, 0.15f, "min(s, p) A"},
        {M::ClipBelow, -0.3f, -0.8f, -0.15f, "max(s, p) A"},
        {M::Drive, 10.0f, 0.5f, 0.5f, "clamped to 1"},
        {M::Wrap, 1.0f, 0.5f, 0.25f, "t = 101.5 mod 4 = 1.5: w = 0.5"},
        {M::Wrap, 1.0f, 2.5f, -0.25f, "t = 3.5: w = -0.5"},
        {M::Exp, 1.0f, 1.0f, (std::exp(1.0f) - 1.0f) * 0.5f, "(e^(s p) - 1) A"},
        {M::Curve, 0.0f, 0.7f, 0.35f, "p 0 is straight"},
    };
    for (const Case& c : cases)
    {
        use(ModRoute::additive(c.modifier), c.p, 0.5f);
        EXPECT_NEAR(add(c.s), c.expected, 1e-5f) << c.reason;
    }
    EXPECT_EQ(ModRoute::additive(M::Random), nullptr);
    EXPECT_EQ(ModRoute::additive(51), nullptr);
}

TEST_F(RouteFixture, TheXFadeWindowTwoOfThreeIsCentredAndClosesHalfAwayFromIt)
{
    const M::XFadeEntry window = M::xFadeTable[3];
    EXPECT_EQ(window.centre, 0.5f);
    EXPECT_EQ(window.span, 2.0f);
    // A span of 2 makes p 1.236, so a source half away from the centre gives 0.5 * 1.236 = 0.618,
    // the point where the window closes. The centre itself is read from state1, set next.
    use(ModRoute::additive(M::XFade), 0.618f * window.span, 1.0f);
    route.state1 = window.centre;
    EXPECT_FLOAT_EQ(add(0.5f), 1.0f);
    // 0.618 stands for the golden ratio's inverse: the window closes to within 1e-4.
    EXPECT_NEAR(add(1.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(add(0.0f), 0.0f, 1e-4f);
    EXPECT_EQ(add(1.2f), 0.0f) << "beyond the window";
}

TEST_F(RouteFixture, QuantizeWithItsParameterAtZeroRoundsToOneStep)
{
    // o = 0: p = 0.999999, state1 = 0, and the amount is doubled by the set-up.
    use(ModRoute::additive(M::Quantize), 0.999999f, 2.0f);
    EXPECT_FLOAT_EQ(add(0.3f), 1.0f) << "floor(0.3) + 0.5, times 2";
    // floor(-0.3) is -1, and -1 + 0.5 doubled is -1. The added half puts the two steps evenly
    // around 0, so small sources of either sign reach full level.
    EXPECT_FLOAT_EQ(add(-0.3f), -1.0f);
}

TEST_F(RouteFixture, StatefulModifiersMoveTheirMemoryByTheirRate)
{
    use(ModRoute::additive(M::Lag), 0.1f, 1.0f);
    route.state1 = 0.0f;
    EXPECT_FLOAT_EQ(add(1.0f), 0.1f) << "lag: at most p a tick";
    EXPECT_FLOAT_EQ(add(1.0f), 0.2f);

    // A rate of 0.4 a tick makes a period of 2.5 ticks, so from cleared states the first and third
    // ticks take a sample and the second holds.
    use(ModRoute::additive(M::SampleAndHold), 0.4f, 1.0f);
    route.state1 = 0.0f;
    route.state2 = 0.0f;
    EXPECT_FLOAT_EQ(add(0.7f), 0.7f) << "takes a sample";
    EXPECT_FLOAT_EQ(add(0.1f), 0.7f) << "holds it";
    EXPECT_FLOAT_EQ(add(0.2f), 0.2f) << "and takes the next";

    use(ModRoute::additive(M::FadeIn), 0.25f, 1.0f);
    route.state1 = 0.0f;
    // The fade level is squared: 0.25 after one tick gives 0.0625. Ten more ticks would carry it
    // to 2.75, so the result of 1 below also shows that it stops at full level.
    EXPECT_FLOAT_EQ(add(1.0f), 0.0625f);
    for (int i = 0; i < 10; ++i)
        add(1.0f);
    EXPECT_FLOAT_EQ(add(1.0f), 1.0f) << "fully in";

    use(ModRoute::additive(M::PeakHold), 0.5f, 1.0f);
    route.state1 = 0.0f;
    EXPECT_FLOAT_EQ(add(0.8f), 0.8f);
    // The fall is proportional: half of 0.8 goes in one tick. A fall by a fixed 0.5 would leave
    // 0.3.
    EXPECT_NEAR(add(0.0f), 0.4f, 1e-6f) << "falls back by the rate";

    use(ModRoute::additive(M::Smooth), 0.0f, 1.0f);
    route.state1 = 0.3f;
    EXPECT_FLOAT_EQ(add(1.0f), 0.3f) << "a rate of 0 (the time at inf) never moves";
}

TEST_F(RouteFixture, GainRoutinesScaleTheDestinationAndNeverTurnItNegative)
{
    struct Case
    {
        std::int32_t kind;
        float p;
        float amount;
        float base;
        float s;
        float v;
        float expected;
        const char* reason;
    };
    // Kinds 1 to 4 are the forms without a modifier. Kind 3 adds up as 1 * 0.25 + (1 * 1 + 0.5) *
    // 1 + 0.25 = 2, and kind 4 as 0.5 + 0.5 + 0.5 + 0 = 1.5. The second kind 1 case comes to -1 +
    // 1 - 1 = -1 before it is held at 0.
    const Case cases[] = {
        {M::Offset, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, "(s + p) A + B"},
        {M::Offset, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, "held at 0"},
        {M::Exp, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, "exp's base is 1"},
        {M::Wrap, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.75f, "below 1: applied"},
        {M::Wrap, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f, "1 and above: the destination is left alone"},
        {M::FadeIn, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, "not faded in yet: full"},
        {1, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, "x = v p + A = 1: x s + 1 - |x|"},
        {1, 0.5f, 0.5f, 0.0f, -1.0f, 1.0f, 0.0f, "held at 0"},
        {2, 0.5f, -0.5f, 0.0f, 1.0f, 0.0f, 0.5f, "(v p + A) s + 1"},
        {3, 1.0f, 0.5f, 0.25f, 1.0f, 1.0f, 2.0f, "v s2 + (p v + A) s + B, s2 = 0.25"},
        {4, 1.0f, 0.5f, 0.0f, 1.0f, 0.5f, 1.5f, "v p s + s1 s^2 + A s + B, s1 = 0.5"},
    };
    for (const Case& c : cases)
    {
        use(ModRoute::gain(c.kind), c.p, c.amount, c.base);
        // Kinds 3 and 4 read one state each as an extra coefficient. The other state is put back
        // to 0, since use would leave the value of the case before.
        route.state1 = c.kind == 4 ? 0.5f : 0.0f;
        route.state2 = c.kind == 3 ? 0.25f : 0.0f;
        second = c.v;
        EXPECT_NEAR(scale(c.s), c.expected, 1e-5f) << c.reason;
    }
    EXPECT_EQ(ModRoute::gain(0), nullptr);
    EXPECT_EQ(ModRoute::gain(5), nullptr);
    EXPECT_NE(ModRoute::gain(M::PeakHold), nullptr);
}

TEST_F(RouteFixture, RoutesAllocateNothing)
{
    TestSupport::AllocationCounter counter;
    for (std::int32_t m = M::Switch; m <= M::PeakHold; ++m)
    {
        use(ModRoute::additive(m), 0.1f, 0.5f, 0.5f);
        for (int i = 0; i < 10; ++i)
            add(0.1f * static_cast<float>(i));
        use(ModRoute::gain(m), 0.1f, 0.5f, 0.5f);
        for (int i = 0; i < 10; ++i)
            scale(0.1f * static_cast<float>(i));
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
