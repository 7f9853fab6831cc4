/*
 * Checks how a modulator turns its parameters into an output once per control block, with
 * ValueModulator as the concrete kind. A test sets parameters or state, calls controlBlockTick,
 * then reads the result from the voice or from the modulator. Bypass, freeze and a parent voice
 * each change what a tick does to the voice, and the voice's update counter shows whether it ran.
 * The remaining tests cover the saved state, the cost figure and the absence of allocations during
 * ticks.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "tests/support/AllocationCounter.h"

using namespace KindTests;

namespace {

using ModulatorBaseTest = KindsFixture;

ValueModulator::Voice* firstVoice(ValueModulator& modulator)
{
    // The Reader lives only inside this call, while callers go on using the returned voice. That
    // works here because they do not rebuild the modulator's voices in between.
    Znt::ZntPlugin::Reader manager(&modulator);
    return manager ? static_cast<ValueModulator::Voice*>(manager->getActiveVoice(0)) : nullptr;
}

} // namespace

TEST_F(ModulatorBaseTest, AModulatorHasSevenBaseParametersAndOneOutput)
{
    auto modulator = make<ValueModulator>("Mod");
    EXPECT_EQ(modulator->getNumInputs(), 0);
    EXPECT_EQ(modulator->getNumOutputs(), 1);
    // The qualified call skips any override and so counts the base parameters alone, indices 0 to
    // 6. ValueModulator's own value parameter follows at index 7.
    EXPECT_EQ(modulator->ZntModulator::getNumParameters(), 7);
    const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Mod amount", "Freeze", "unused", "unused"};
    const float defaults[] = {1, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(modulator->getParameterName(i), names[i]) << i;
        EXPECT_FLOAT_EQ(modulator->getParameterDefaultValue(i), defaults[i]) << i;
    }
    EXPECT_EQ(modulator->getParameterDisplay(4, 0.5f), "OFF") << "exactly 0.5 does not freeze";
    EXPECT_EQ(modulator->getParameterDisplay(4, 0.6f), "ON");
    EXPECT_EQ(modulator->getParameterDisplay(3, 0.5f), "50 %");
    EXPECT_FALSE(modulator->isParameterBipolar(3));
    modulator->setBipolar(true);
    EXPECT_TRUE(modulator->isParameterBipolar(3));
    EXPECT_FALSE(modulator->isParameterBipolar(4));
    // In bipolar mode the 0 to 1 range is shown around its middle, so 0.5 reads as 0 % where the
    // unipolar display gave 50 %.
    EXPECT_EQ(modulator->getParameterDisplay(3, 0.5f), "0 %");
}

TEST_F(ModulatorBaseTest, ABypassedModulatorReportsItsNeutralOutputLevel)
{
    auto modulator = make<ValueModulator>("Mod");
    modulator->setParameter(3, 0.8f);
    modulator->controlBlockTick();
    auto* voice = firstVoice(*modulator);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getOutputLevel(), 0.8f);
    EXPECT_TRUE(voice->isActive());

    struct Case
    {
        bool bipolar;
        float level;
    };
    // Neutral means no effect on a target: the middle of the range, 0.5, when bipolar and 0 when
    // unipolar. No tick runs inside the loop, so the level has to be right as soon as the bypass
    // is set.
    for (const Case c : {Case{true, 0.5f}, Case{false, 0.0f}})
    {
        modulator->setBipolar(c.bipolar);
        modulator->setBypassed(true);
        EXPECT_FLOAT_EQ(voice->getOutputLevel(), c.level) << c.bipolar;
        EXPECT_EQ(voice->getOutputKind(), c.bipolar ? 1 : 0);
        EXPECT_FALSE(voice->isActive());
        modulator->setBypassed(false);
        EXPECT_TRUE(voice->isActive());
    }
}

TEST_F(ModulatorBaseTest, AFrozenModulatorKeepsItsLastOutputs)
{
    auto modulator = make<ValueModulator>("Mod");
    modulator->controlBlockTick();
    auto* voice = firstVoice(*modulator);
    EXPECT_FLOAT_EQ(modulator->getModulatorOutput(0), 0.75f);
    const int before = voice->updates;

    modulator->setParameter(4, 0.5f);
    modulator->controlBlockTick();
    EXPECT_EQ(voice->updates, before + 1) << "0.5 is not frozen";

    modulator->setParameter(4, 0.9f);
    // Changed while frozen, so the two ticks below must leave both the update count and the 0.75
    // output alone. The first tick after unfreezing picks up 0.2.
    modulator->setParameter(7, 0.2f);
    modulator->controlBlockTick();
    modulator->controlBlockTick();
    EXPECT_EQ(voice->updates, before + 1);
    EXPECT_FLOAT_EQ(modulator->getModulatorOutput(0), 0.75f);

    modulator->setParameter(4, 0.0f);
    modulator->controlBlockTick();
    EXPECT_FLOAT_EQ(modulator->getModulatorOutput(0), 0.2f);
}

TEST_F(ModulatorBaseTest, AVoiceUnderAParentGetsItsModulationPassFromTheParentOnly)
{
    auto host = make<ValueModulator>("Host", 0);
    // Declared before the modulator so that it is destroyed after it; the child voice never
    // outlives the parent it was started under.
    Znt::Testing::SilentVoice parent(host.get()); // stands in for a layer voice
    auto modulator = make<ValueModulator>("Mod", 0);
    auto* child = static_cast<ValueModulator::Voice*>(modulator->startVoice(60, 100, 0, &parent));
    auto* free = static_cast<ValueModulator::Voice*>(modulator->startVoice(62, 100, 0, nullptr));
    ASSERT_NE(child, nullptr);
    ASSERT_NE(free, nullptr);
    const int childBefore = child->updates;
    const int freeBefore = free->updates;
    modulator->controlBlockTick();
    EXPECT_EQ(free->updates, freeBefore + 1);
    EXPECT_EQ(child->updates, childBefore) << "its parent's pass will run it: twice would run it twice as fast";
}

TEST_F(ModulatorBaseTest, WithoutAVoiceTheOutputIsTheIdleValue)
{
    // With 0 as the second argument the modulator starts with no voice, so the output stays at 0
    // until a note starts one and a tick runs it.
    auto modulator = make<ValueModulator>("Mod", 0);
    EXPECT_FLOAT_EQ(modulator->getModulatorOutput(0), 0.0f);
    modulator->noteOn(0, 60, 100);
    modulator->controlBlockTick();
    EXPECT_FLOAT_EQ(modulator->getModulatorOutput(0), 0.75f);
}

TEST_F(ModulatorBaseTest, StateKeepsPolarityCustomNamesAndTheOMember)
{
    auto modulator = make<ValueModulator>("Mod");
    picojson::value state = picojson::value(picojson::object{});
    modulator->getState(state);
    const auto& object = state.get<picojson::object>();
    EXPECT_TRUE(object.at("links").is<picojson::array>());
    EXPECT_EQ(object.at("bp").get<std::int64_t>(), 0);
    EXPECT_EQ(object.at("o").get<std::int64_t>(), 0);
    // The key is left out altogether when there are no custom names, not written as an empty
    // array.
    EXPECT_EQ(object.count("customOutputs"), 0u);

    picojson::value bipolar = state;
    // The state was saved with bp as the integer 0, yet a JSON boolean is accepted on load too.
    bipolar.get<picojson::object>()["bp"] = picojson::value(true);
    bipolar.get<picojson::object>()["o"] = picojson::value(std::int64_t{7});
    bipolar.get<picojson::object>()["customOutputs"] =
        picojson::value(picojson::array{picojson::value("Left"), picojson::value("")});
    ASSERT_TRUE(modulator->setState(bipolar));
    EXPECT_TRUE(modulator->isBipolar());
    EXPECT_EQ(modulator->getOutputNameAt(0), "Left");
    // Two names were restored, so index 2 is past the list and gives an empty string.
    EXPECT_EQ(modulator->getOutputNameAt(2), "");
    EXPECT_EQ(modulator->getOutputName(0), "Out") << "custom names count only when the modulator says so";
    modulator->customNames = true;
    EXPECT_EQ(modulator->getOutputName(0), "Left");
    EXPECT_EQ(modulator->getOutputName(1), "") << "an empty custom name falls back to the built-in one";

    picojson::value saved = picojson::value(picojson::object{});
    modulator->getState(saved);
    EXPECT_EQ(saved.get<picojson::object>().at("o").get<std::int64_t>(), 7);
    EXPECT_EQ(saved.get<picojson::object>().at("customOutputs").serialize(), R"(["Left",""])");

    // Built from the first saved state, which has no customOutputs, so loading it also has to
    // clear the name Left.
    picojson::value unipolar = state;
    unipolar.get<picojson::object>().erase("bp");
    ASSERT_TRUE(modulator->setState(unipolar));
    EXPECT_FALSE(modulator->isBipolar()) << "a missing bp restores a unipolar modulator";
    EXPECT_EQ(modulator->getOutputNameAt(0), "");
}

TEST_F(ModulatorBaseTest, ARefusedStateLeavesNoPendingLinksOrNames)
{
    auto modulator = make<ValueModulator>("Mod");
    // An array where an object is expected makes setState return false.
    picojson::value notAnObject = picojson::value(picojson::array{});
    EXPECT_FALSE(modulator->setState(notAnObject));
    EXPECT_FALSE(modulator->hasPendingLinks());
    EXPECT_EQ(modulator->getOutputNameAt(0), "");
}

TEST_F(ModulatorBaseTest, AModulatorCostsItsWeightOncePerControlBlock)
{
    auto modulator = make<ValueModulator>("Mod");
    EXPECT_FLOAT_EQ(modulator->getCpuCostPerVoice(), 0.1f / 32.0f);
}

TEST_F(ModulatorBaseTest, ControlTicksAllocateNothing)
{
    auto modulator = make<ValueModulator>("Mod");
    // One tick runs before the counter exists, so work done only on the first tick is not counted.
    modulator->controlBlockTick();
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
    {
        // A new value on each turn, 0.0 up to 0.9, so that the ticks are not measured on an
        // unchanging parameter.
        modulator->setParameter(7, 0.1f * i);
        modulator->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
