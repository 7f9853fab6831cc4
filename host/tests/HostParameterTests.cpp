/*
 * Checks the parameters an instance builds around its engine: meta flags, defaults, values, names
 * and texts, and the bypass switch. The tests set the engine's answers before create(), because
 * creation already asks about automation and bypass. Values are not kept apart from the engine:
 * they are read from it on demand and written through only on a real change, which the tests count
 * at the engine.
 */
#include "host/plugin/ProductInstance.h"
#include "host/tests/HostTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>
#include <set>

namespace HostTest {
namespace {

using HostParameterTest = HostAdapterTest;

TEST_F(HostParameterTest, TheProductsEngineParametersCarryExactlyTheSixtyMetaFlags)
{
    engine.effect.numParams = 150;
    auto instance = create(512, 44100.0, Znt::exposedEngineParameters());
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 150);

    std::set<int> meta;
    for (auto* parameter : parameters)
        if (parameter->isMetaParameter())
            meta.insert(parameter->getParameterIndex());

    std::set<int> expected;
    // Both ends of a range count: 8 + 14 + 4 + 10 + 14 + 6 + 2 + 2 = 60. Passing an index to
    // create() is what gives its parameter the meta flag.
    for (const auto& [first, last] :
         {std::pair{15, 22}, {35, 48}, {57, 60}, {71, 80}, {94, 107}, {117, 122}, {133, 134}, {139, 140}})
        for (int index = first; index <= last; ++index)
            expected.insert(index);
    EXPECT_EQ(expected.size(), 60u);
    EXPECT_EQ(meta, expected);
    EXPECT_FALSE(parameters[14]->isMetaParameter());
    EXPECT_FALSE(parameters[141]->isMetaParameter());
}

TEST_F(HostParameterTest, ExposedIndexesListedTwiceOrOutOfRangeChangeNothingElse)
{
    // With three parameters, indexes 7 and -1 match nothing and the repeated 1 acts once, so only
    // parameter 1 becomes meta.
    auto instance = create(512, 44100.0, {1, 1, 7, -1});
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 3);
    EXPECT_FALSE(parameters[0]->isMetaParameter());
    EXPECT_TRUE(parameters[1]->isMetaParameter());
    EXPECT_FALSE(parameters[2]->isMetaParameter());
}

TEST_F(HostParameterTest, AParametersDefaultIsTheEnginesAnswerHeldWithinTheHostRange)
{
    engine.effect.numParams = 6;
    // Index 5 has no entry and plays the engine that gives no default, which reads as 0, the same
    // as NaN and values below the range.
    engine.parameterDefaults = {{0, 0.5f}, {1, 0.25f}, {2, 1.5f}, {3, -0.5f}, {4, std::nanf("")}};
    auto instance = create();
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 6);
    struct Case
    {
        int index;
        float expected;
        const char* reason;
    };
    const Case cases[] = {
        {0, 0.5f, "the engine's default"},     {1, 0.25f, "another parameter asks for its own"},
        {2, 1.0f, "above the range, the top"}, {3, 0.0f, "below the range, the bottom"},
        {4, 0.0f, "not a number, the bottom"}, {5, 0.0f, "an engine that does not answer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameters[c.index]->getDefaultValue(), c.expected) << c.reason;
}

TEST_F(HostParameterTest, AValueWithinFloatRoundingOfTheCurrentOneDoesNotReachTheEngine)
{
    engine.parameters[0] = 0.5f;
    auto instance = create();
    auto* parameter = instance->getParameters()[0];
    struct Case
    {
        const char* reason;
        float value;
        bool reachesEngine;
    };
    // Around 0.5 one float step is about 6e-8 upwards and 3e-8 downwards, small enough to count as
    // the same value; 0.6 is not.
    const Case cases[] = {
        {"the current value", 0.5f, false},
        {"one float step above", std::nextafter(0.5f, 1.0f), false},
        {"one float step below", std::nextafter(0.5f, 0.0f), false},
        {"a real change", 0.6f, true},
    };
    for (const Case& c : cases)
    {
        // Value and counter are put back so that each case is compared with 0.5 and counted alone.
        engine.parameters[0] = 0.5f;
        engine.setParameterCalls = 0;
        parameter->setValue(c.value);
        EXPECT_EQ(engine.setParameterCalls, c.reachesEngine ? 1 : 0) << c.reason;
    }
    engine.parameters[0] = 0.25f;
    EXPECT_EQ(parameter->getValue(), 0.25f) << "values are read from the engine";
}

TEST_F(HostParameterTest, NamesAndTextsComeFromTheEngine)
{
    engine.texts[effGetParamName] = "  Cutoff Frequency ";
    engine.texts[effGetParamLabel] = "Hz";
    engine.texts[effGetParamDisplay] = "1200";
    engine.answers[effCanBeAutomated] = 0;
    auto instance = create();
    auto* parameter = instance->getParameters()[2];

    EXPECT_EQ(parameter->getName(4), "Cutoff Frequency") << "the engine's whole name, trimmed";
    EXPECT_EQ(parameter->getLabel(), "Hz");
    EXPECT_EQ(parameter->getCurrentValueAsText(), "1200");
    // The value is written out as 0.25 and cut to three characters, not rounded, while getName()
    // above ignores its limit of 4.
    EXPECT_EQ(parameter->getText(0.25f, 3), "0.2");
    EXPECT_EQ(parameter->getValueForText("about -0.5 units"), -0.5f);
    EXPECT_FALSE(parameter->isAutomatable());
    EXPECT_EQ(parameter->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_EQ(dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter)->getParameterID(), "2");
    // The engine gives the same text for every index, so the recorded index is what shows that
    // parameter 2 asked about itself.
    EXPECT_EQ(engine.callsOf(effGetParamName).back().index, 2);
}

TEST_F(HostParameterTest, BypassTextsAcceptOnOffWordsAndNumbers)
{
    engine.abilities.insert("bypass");
    auto instance = create();
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    struct Case
    {
        const char* text;
        float expected;
    };
    // Upper and lower case are both accepted, 2 counts as on although it lies above 1, and an
    // unknown word counts as off.
    const Case cases[] = {{"YES", 1.0f},  {"2", 1.0f},  {"Off", 0.0f}, {"maybe", 0.0f},
                          {"true", 1.0f}, {"no", 0.0f}, {"0", 0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(bypass->getValueForText(c.text), c.expected) << c.text;

    EXPECT_EQ(bypass->getText(0.0f, 10), "Off");
    // NaN is not equal to zero and reads as On.
    EXPECT_EQ(bypass->getText(std::nanf(""), 10), "On");
    EXPECT_EQ(bypass->getName(10), "Bypass");
    EXPECT_EQ(bypass->getNumSteps(), 2);
    EXPECT_EQ(bypass->getAllValueStrings(), juce::StringArray({"Off", "On"}));
}

TEST_F(HostParameterTest, SwitchingBypassSendsItsOpcodeOncePerChange)
{
    engine.abilities.insert("bypass");
    auto instance = create();
    auto* bypass = instance->getBypassParameter();

    // Bypass starts off, so the first 1 and the first 0 are changes; each repeat is swallowed
    // before it reaches the engine.
    bypass->setValue(1.0f);
    bypass->setValue(1.0f);
    bypass->setValue(0.0f);
    bypass->setValue(0.0f);

    std::vector<intptr_t> sent;
    for (const DispatchCall& call : engine.callsOf(effSetBypass))
        sent.push_back(call.value);
    EXPECT_THAT(sent, testing::ElementsAre(1, 0));
}

} // namespace
} // namespace HostTest
