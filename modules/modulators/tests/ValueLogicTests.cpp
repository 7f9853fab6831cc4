/*
 * Checks the arithmetic of the small value modules: adder, differentiator, multiplier, pulse,
 * selector and smoother. In most tests a parameter is set on the module, a control tick passes it
 * to the voice, and the voice's output is compared with a number worked out by hand; the selector
 * is asked directly for its outputs. Several modules carry state from tick to tick, so the order
 * of steps within a test is part of what is tested. Settings arrive as JSON and can change the
 * number of outputs, the way of fading and the text a parameter shows.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "modules/modulators/ZntSmoother.h"
#include "modules/modulators/ZntValueAdder.h"
#include "modules/modulators/ZntValueDifferentiator.h"
#include "modules/modulators/ZntValueMultiplier.h"
#include "modules/modulators/ZntValuePulse.h"
#include "modules/modulators/ZntValueSelector.h"

#include <cmath>
#include <string>
#include <vector>

using KindTests::ProbeFilter;
using Znt::ZntSmoother;
using Znt::ZntValueAdder;
using Znt::ZntValueDifferentiator;
using Znt::ZntValueMultiplier;
using Znt::ZntValuePulse;
using Znt::ZntValueSelector;

namespace {

// The block size set here fixes the length of a control tick: at 44100 samples per second and 128
// samples per block there are about 344.5 ticks per second, the rate behind the smoother's
// expected coefficients.
class ValueLogicTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        project.controlBlockSize = 128;
    }

    /** The selector's outputs for v, in output order. */
    static std::vector<float> outputsOf(ZntValueSelector& module, float v)
    {
        std::vector<float> values;
        for (int i = 0; i < module.getNumSteps(); ++i)
            values.push_back(module.outputFor(static_cast<unsigned>(i), v));
        return values;
    }

    Znt::Testing::Owned<ZntValueSelector> makeSelector(const std::string& settings)
    {
        auto module = make<ZntValueSelector>("Selector", 1);
        EXPECT_TRUE(module->getSettings()->setState(settings));
        return module;
    }
};

} // namespace

TEST_F(ValueLogicTest, TheAdderSumsItsValuesLimitedOrAroundTheMiddle)
{
    auto module = make<ZntValueAdder>("Adder", 1);
    auto* voice = voiceOf<ZntValueAdder::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    struct Case
    {
        bool bipolar;
        float values[4];
        float expected;
        const char* why;
    };
    // Unipolar, the result is the sum limited to 1. Bipolar, it is 0.5 plus the sum of the
    // distances from 0.5, that sum being limited to ±0.5: 0.7 and 0.4 contribute +0.2 and -0.1 and
    // give 0.6, while four zeros contribute -2, limited to -0.5, and give 0.
    const Case cases[] = {
        {false, {0.4f, 0.4f, 0.4f, 0.0f}, 1.0f, "a sum above 1 is limited"},
        {false, {0.1f, 0.2f, 0.3f, 0.0f}, 0.6f, "below 1 the plain sum"},
        {false, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "all 0"},
        {true, {0.5f, 0.5f, 0.5f, 0.5f}, 0.5f, "every value at its middle"},
        {true, {1.0f, 1.0f, 0.5f, 0.5f}, 1.0f, "a distance of 1 is limited to 0.5 above the middle"},
        {true, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "and to 0.5 below it"},
        {true, {0.7f, 0.5f, 0.4f, 0.5f}, 0.6f, "each value adds its distance from 0.5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // One module serves all cases, so each case sets the mode and all four values and nothing
        // is left over from the case before. Value1 + k relies on the four value parameters having
        // consecutive indices.
        module->setParameter(ZntValueAdder::Bipolar, c.bipolar ? 1.0f : 0.0f);
        for (int k = 0; k < 4; ++k)
            module->setParameter(ZntValueAdder::Value1 + k, c.values[k]);
        module->controlBlockTick();
        EXPECT_NEAR(voice->getOutputValue(0), c.expected, 1e-6f);
        EXPECT_EQ(module->isParameterBipolar(ZntValueAdder::Value1), c.bipolar);
    }
    // This relies on the last case having left the module bipolar. The text is then the distance
    // from the middle in hundredths, so 1.0 reads 50 and not 100.
    EXPECT_EQ(module->getParameterDisplay(ZntValueAdder::Value1, 0.5f), "0") << "bipolar: from the middle";
    EXPECT_EQ(module->getParameterDisplay(ZntValueAdder::Value1, 1.0f), "50");
    module->setParameter(ZntValueAdder::Bipolar, 0.0f);
    EXPECT_EQ(module->getParameterDisplay(ZntValueAdder::Value1, 0.5f), "50");
    // 0.125 is exactly 12.5 hundredths, a true tie in binary floating point, so the rounding rule
    // alone decides between 12 and 13.
    EXPECT_EQ(module->getParameterDisplay(ZntValueAdder::Value1, 0.125f), "12") << "halves round to even";
    EXPECT_EQ(module->getParameterDisplay(ZntValueAdder::Bipolar, 1.0f), "ON");
}

TEST_F(ValueLogicTest, TheDifferentiatorReportsTheDirectionAndTheSizeOfEachChange)
{
    auto module = make<ZntValueDifferentiator>("Diff", 1);
    auto* voice = voiceOf<ZntValueDifferentiator::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(module->getModulationOutputName(ZntValueDifferentiator::Trend), "Trend");
    EXPECT_EQ(module->getModulationOutputName(ZntValueDifferentiator::Delta), "Delta");
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(ZntValueDifferentiator::Delta), 0.5f) << "no change after the start";

    struct Step
    {
        float value;
        float boost;
        float delta;
        float trend;
        const char* why;
    };
    // The steps form one sequence, each change being measured from the value before it. Delta is
    // (1 + change × factor) / 2 limited to 0..1, so 0.5 means no change: a fall of 0.8 gives 0.2 /
    // 2 = 0.1. The factor is 1 at Boost 0 and 1000 at Boost 1. Trend is 1 after a rise and 0 after
    // a fall, and an unchanged value leaves it alone.
    const Step steps[] = {
        {0.2f, 0.0f, 0.1f, 0.0f, "a fall of 0.8"},
        {0.3f, 0.0f, 0.55f, 1.0f, "0.2 to 0.3: half of 1.1"},
        {0.3f, 0.0f, 0.5f, 1.0f, "no change keeps the trend"},
        {0.4f, 1.0f, 1.0f, 1.0f, "Boost 1 makes 0.1 a change of 100, limited"},
        {0.35f, 1.0f, 0.0f, 0.0f, "and -0.05 one of -50"},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.why);
        module->setParameter(ZntValueDifferentiator::Boost, s.boost);
        module->setParameter(ZntValueDifferentiator::Value, s.value);
        module->controlBlockTick();
        EXPECT_NEAR(voice->getOutputValue(ZntValueDifferentiator::Delta), s.delta, 1e-5f);
        EXPECT_EQ(voice->getOutputValue(ZntValueDifferentiator::Trend), s.trend);
    }
}

TEST_F(ValueLogicTest, TheMultiplierAndThePulseComputeFromTheirValues)
{
    auto multiplier = make<ZntValueMultiplier>("Mul", 1);
    auto* product = voiceOf<ZntValueMultiplier::Voice>(*multiplier);
    EXPECT_EQ(product->getOutputValue(0), 1.0f) << "defaults 1 × 1";
    multiplier->setParameter(ZntValueMultiplier::Value1, 0.5f);
    multiplier->setParameter(ZntValueMultiplier::Value2, 0.5f);
    multiplier->controlBlockTick();
    EXPECT_EQ(product->getOutputValue(0), 0.25f);

    auto pulse = make<ZntValuePulse>("Pulse", 1);
    auto* voice = voiceOf<ZntValuePulse::Voice>(*pulse);
    // The render is called for its effect on the pulse, not for sound, so a single null channel
    // pointer is passed as both input and output.
    float* silence[1] = {nullptr};
    pulse->renderReplacing(silence, silence, 0, 0);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f) << "a render ends a pulse";
    pulse->setParameter(ZntValuePulse::Value, 0.7f);
    pulse->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 0.7f);
    pulse->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 0.7f) << "until the next render";
    pulse->renderReplacing(silence, silence, 0, 0);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f);
    // These calls go straight to the voice, without a control tick. Above, a second tick with an
    // unchanged parameter left the pulse standing; handing the voice 0.7 again is different and
    // takes the pulse back to 0 before any render.
    voice->setParameter(ZntValuePulse::Value, 0.7f, 0.0f);
    voice->setParameter(ZntValuePulse::Value, 0.7f, 0.7f);
    EXPECT_EQ(voice->getOutputValue(0), 0.0f) << "the same value twice before a render cancels it";
}

TEST_F(ValueLogicTest, TheSelectorRoutesValueToOneOutputOrFadesBetweenNeighbours)
{
    struct Case
    {
        const char* settings;
        float value;
        std::vector<float> expected;
        const char* why;
    };
    // Stepped mode takes trunc(v × count), held to the last output: 0.2 gives trunc(0.8) = 0 and
    // 1.0 would give 4, so it is held to 3. Linear mode places the value at v × (count - 1): 0.5
    // gives 1.5, half each for the outputs at index 1 and 2. With one output there is no neighbour
    // to fade to, and the output is 1 in each mode tested.
    const Case cases[] = {
        {"{}", 0.2f, {1, 0, 0, 0}, "stepped: 0.2 × 4 selects V1"},
        {"{}", 0.25f, {0, 1, 0, 0}, "0.25 selects V2"},
        {"{}", 1.0f, {0, 0, 0, 1}, "1 selects the last"},
        {R"({"interpolationMode": 1})", 0.5f, {0, 0.5f, 0.5f, 0}, "linear: halfway between V2 and V3"},
        {R"({"interpolationMode": 1})", 0.0f, {1, 0, 0, 0}, "linear at 0"},
        {R"({"interpolationMode": 3})", 0.5f, {0, 0, 0, 0}, "an unknown mode gives 0 everywhere"},
        {R"({"nsteps": 0, "interpolationMode": 1})", 0.3f, {1}, "nsteps 0 is one output, which takes it all"},
        {R"({"nsteps": 1, "interpolationMode": 2})", 0.8f, {1}, "also with constant power"},
        {R"({"nsteps": -5})", 0.8f, {1}, "a negative count is one output"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        auto module = makeSelector(c.settings);
        const std::vector<float> outputs = outputsOf(*module, c.value);
        ASSERT_EQ(outputs.size(), c.expected.size());
        for (std::size_t i = 0; i < outputs.size(); ++i)
            EXPECT_NEAR(outputs[i], c.expected[i], 1e-6f) << i;
        EXPECT_EQ(module->outputFor(static_cast<unsigned>(outputs.size()), c.value), 0.0f) << "past the last output";
    }

    auto powered = makeSelector(R"({"interpolationMode": 2})");
    // With four outputs 0.5 / 3 lies at position 0.5, halfway between the first two. Constant
    // power means that the squares of the two gains add up to 1, so each is √0.5 ≈ 0.7071, where
    // linear mode would give 0.5.
    const float midpoint = 0.5f / 3.0f;
    EXPECT_NEAR(powered->outputFor(0, midpoint), 0.7071f, 0.002f) << "constant power at a midpoint";
    EXPECT_NEAR(powered->outputFor(1, midpoint), 0.7071f, 0.002f);
    EXPECT_EQ(powered->getNumModulationOutputs(), 4);
    EXPECT_EQ(powered->getModulationOutputName(2), "V3");
}

TEST_F(ValueLogicTest, TheSelectorsValueCanShowTheOutputItPointsAt)
{
    auto module = makeSelector(R"({"displayCurrentOutput": true})");
    // The index shown is trunc(0.2 × 3 + 0.5) = 1, counted from 0, hence the second name.
    EXPECT_EQ(module->getParameterDisplay(ZntValueSelector::Value, 0.2f), "V2") << "0.6 + 0.5 truncated";
    picojson::object state;
    // Names are matched to outputs by position. The empty first entry is there so that "Filter"
    // lands on index 1, the output that 0.2 shows.
    state["customOutputs"] = picojson::value(picojson::array{picojson::value(""), picojson::value("Filter")});
    state["uid"] = picojson::value("Selector");
    picojson::value saved(state);
    ASSERT_TRUE(module->setState(saved));
    // The state just loaded contains no settings, so the option is set again and the check does
    // not depend on what the load left of it.
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"displayCurrentOutput": true})")));
    EXPECT_EQ(module->getParameterDisplay(ZntValueSelector::Value, 0.2f), "Filter") << "a renamed output";
    EXPECT_EQ(module->getOutputName(1), "Filter");
    ASSERT_TRUE(module->getSettings()->setState(std::string("{}")));
    EXPECT_EQ(module->getParameterDisplay(ZntValueSelector::Value, 0.2f), "20 %");
}

TEST_F(ValueLogicTest, TheSmootherShowsItsTimeAndGlidesToAStepUntilItIsClose)
{
    auto module = make<ZntSmoother>("Smoother", 1);
    // Time follows a cubic curve from 1 to 1000 ms: 0.5 cubed is 0.125, which gives 1 + 999 ×
    // 0.125 = 125.875 ms, shown rounded. The curve leaves more of the parameter's travel to short
    // times.
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Time, 0.5f), "126 ms") << "1 + 999 × 0.125 ms";
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Time, 0.0f), "1.0 ms");
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Time, 1.0f), "1.00 s");
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Amount, 0.5f), "50 %");
    EXPECT_FALSE(module->isParameterBipolar(ZntSmoother::ModAmount));

    auto* voice = voiceOf<ZntSmoother::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    const float rate = 44100.0f / 128.0f;
    // The coefficient is the share of the remaining distance kept at each tick. 0.125875 s is
    // about 43.4 ticks, so it is exp(-6.2831855 / 43.4) ≈ 0.865. After the full time about 0.0019
    // of a jump is left, just under the 0.002 at which the glide ends.
    EXPECT_FLOAT_EQ(voice->getGlide().getCoefficient(), std::exp(-6.2831855f / (0.125875f * rate)));

    module->setParameter(ZntSmoother::Amount, 1.0f);
    std::vector<float> outputs;
    // The glide needs about 43 ticks, so 400 is merely a bound that keeps a glide which never
    // reaches its target from looping forever.
    for (int i = 0; i < 400 && (outputs.empty() || outputs.back() != 1.0f); ++i)
    {
        module->controlBlockTick();
        outputs.push_back(voice->getOutputValue(0));
    }
    ASSERT_GE(outputs.size(), 3u);
    EXPECT_EQ(outputs.back(), 1.0f) << "the target itself on the tick after the glide ends";
    // The last output is the target itself, the one before it the end of the glide, and the one
    // before that must still be at least 0.002 away; hence the demand for three outputs above.
    const float ending = outputs[outputs.size() - 2];
    EXPECT_LT(1.0f - ending, 0.002f) << "the glide ends within 0.2 % of its jump";
    EXPECT_GE(1.0f - outputs[outputs.size() - 3], 0.002f);
    for (std::size_t i = 1; i < outputs.size(); ++i)
        EXPECT_GT(outputs[i], outputs[i - 1]);

    // A note during a glide neither restarts nor changes it.
    module->setParameter(ZntSmoother::Amount, 0.0f);
    module->controlBlockTick();
    const float gliding = voice->getOutputValue(0);
    voice->noteOn(0, 60, 100);
    module->controlBlockTick();
    EXPECT_LT(voice->getOutputValue(0), gliding);
    EXPECT_GT(voice->getOutputValue(0), 0.0f);
}

TEST_F(ValueLogicTest, EqualSmootherTimesFixTheGlideAndZeroMeansAJump)
{
    auto module = make<ZntSmoother>("Smoother", 1);
    // The module's own program is written out and read back with just its settings replaced, so
    // the other fields stay valid. The same object is used again below with other times.
    picojson::value program{picojson::object{}};
    module->writeState(program, true);
    program.get<picojson::object>()["pluginSettings"] = picojson::value(
        picojson::object{{"minDelayTime", picojson::value(0.0)}, {"maxDelayTime", picojson::value(0.0)}});
    ASSERT_TRUE(module->readState(program, false));
    // Equal limits leave Time nothing to choose, so one coefficient is fixed for the module. A
    // time of 0 makes it 0: nothing of the distance is kept and the output jumps.
    EXPECT_EQ(module->getFixedCoefficient(), 0.0f);
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Time, 1.0f), "0.0 ms");

    auto* voice = voiceOf<ZntSmoother::Voice>(*module);
    // Time 0.9 is set to show that it has no say here; the jump happens all the same.
    module->setParameter(ZntSmoother::Time, 0.9f);
    module->setParameter(ZntSmoother::Amount, 0.6f);
    module->controlBlockTick();
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 0.6f) << "the new target from the next tick on";

    program.get<picojson::object>()["pluginSettings"] = picojson::value(
        picojson::object{{"minDelayTime", picojson::value(15.0)}, {"maxDelayTime", picojson::value(15.0)}});
    ASSERT_TRUE(module->readState(program, false));
    // 15 ms is about 5.17 ticks, so the coefficient is exp(-6.2831855 / 5.17) ≈ 0.30. Time 1.0
    // still shows 15.0 ms, as both ends of the range are the same.
    EXPECT_FLOAT_EQ(module->getFixedCoefficient(), std::exp(-6.2831855f / (0.015f * 44100.0f / 128.0f)));
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Time, 1.0f), "15.0 ms");
}

TEST_F(ValueLogicTest, TheSmoothersAmountCanShowItsTargetsValue)
{
    auto module = make<ZntSmoother>("Smoother", 1);
    auto target = make<ProbeFilter>("Filter", 1);
    // The target stays at 1.0 throughout, yet 0.3 reads "OFF" below: the smoother's own value is
    // put into the target parameter's wording, and the target's current value plays no part.
    target->setParameter(7, 1.0f);
    module->addModulationLink(target.get(), 7, 0);
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Amount, 0.8f), "80 %") << "displayFromTarget off";
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"displayFromTarget": true})")));
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Amount, 0.8f), "ON");
    EXPECT_EQ(module->getParameterDisplay(ZntSmoother::Amount, 0.3f), "OFF");
}
