/*
 * Runs one set of tests over both chaotic LFO modules, with the differences between them held in
 * the Expected specializations. Tests that need a single voice make the module with 1 and fetch
 * its voice; those that need several make it with 0 and strike notes. Parameters act through the
 * module's ticks, while new constants reach a running voice only when the settings change is
 * announced. Besides the outputs, the tests read the voice's system state, since clamped outputs
 * alone could hide a runaway system.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "modules/modulators/ZntLorenzLFO.h"
#include "modules/modulators/ZntRosslerLFO.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <string>

using Znt::ZntChaoticLfo;
using Znt::ZntLorenzLFO;
using Znt::ZntRosslerLFO;

namespace {

template <class T>
class ChaoticLfoTest : public ModulatorTests::ModulatorFixture
{
protected:
    using Voice = typename T::Voice;

    void SetUp() override
    {
        ModulatorFixture::SetUp();
        project.controlBlockSize = 128;
    }

    /** Applies settings text to the module and tells its voices. */
    static void applySettings(T& module, const std::string& text)
    {
        // A failed ASSERT here leaves this helper, not the test that called it, and then the
        // notice below is skipped too.
        ASSERT_TRUE(module.getSettings()->setState(text));
        module.notifyVoicesSettingsChanged();
    }

    /** True when every output of the voice is finite and within 0..1. */
    static bool outputsInRange(Voice& voice)
    {
        for (unsigned i = 0; i < 3; ++i)
        {
            const float v = voice.getOutputValue(i);
            // The condition is written as a negated range check because comparisons with NaN are
            // false: a NaN fails it, while a test for v < 0 or v > 1 would let it pass.
            if (!(v >= 0.0f && v <= 1.0f))
                return false;
        }
        return true;
    }
};

// Both systems, and what differs between them.
template <class T>
struct Expected;

// wildFirst repeats the first number in wildConstants and firstOf reads the same constant from the
// running system, so the three have to change together.
template <>
struct Expected<ZntLorenzLFO>
{
    using System = Tamber::Dsp::LorenzSystem;
    static constexpr float timeStep = 0.000516f;
    static constexpr const char* names[3] = {"V1", "V2", ""};
    static constexpr const char* wildConstants = R"({"sigma": 10000.0, "r": 10000.0, "b": -50.0})";
    static constexpr float wildFirst = 10000.0f;
    static float firstOf(const System& system) { return system.sigma; }
};

template <>
struct Expected<ZntRosslerLFO>
{
    using System = Tamber::Dsp::RosslerSystem;
    static constexpr float timeStep = 0.00150f;
    static constexpr const char* names[3] = {"v1", "v2", "v3"};
    static constexpr const char* wildConstants = R"({"a": 50.0, "b": 1000.0, "c": -1000.0})";
    static constexpr float wildFirst = 50.0f;
    static float firstOf(const System& system) { return system.a; }
};

using ChaoticModules = ::testing::Types<ZntLorenzLFO, ZntRosslerLFO>;
// Each test below is run once for each listed module type. The fixture is a dependent base class,
// which is why the tests reach its members through this-> and its member templates through
// "template".
TYPED_TEST_SUITE(ChaoticLfoTest, ChaoticModules);

} // namespace

TYPED_TEST(ChaoticLfoTest, TheDefaultRateGivesItsTimeStepAndItsOutputsTheirNames)
{
    auto module = this->template make<TypeParam>("Chaos", 1);
    auto* voice = this->template voiceOf<typename TestFixture::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // 0.1 + 19.9 × 0.25⁴ = 0.1777 Hz at 44100 Hz and a block of 128.
    EXPECT_NEAR(voice->getTimeStep(), Expected<TypeParam>::timeStep, Expected<TypeParam>::timeStep * 0.001f);
    // 0.1777 Hz rounded to two decimals; the text includes the multiplier, which is still at its
    // default here.
    EXPECT_EQ(module->getParameterDisplay(ZntChaoticLfo::Speed, 0.25f), "0.18 Hz");
    EXPECT_EQ(module->getParameterDisplay(ZntChaoticLfo::SpeedMultiplier, 1.0f), "x16");
    const auto range = module->getParameterRange(ZntChaoticLfo::Speed);
    EXPECT_FLOAT_EQ(range.first, 0.1f);
    EXPECT_FLOAT_EQ(range.second, 20.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(module->getModulationOutputName(i), Expected<TypeParam>::names[i]) << i;
}

TYPED_TEST(ChaoticLfoTest, RangeZeroGivesTheMiddleOfMinToMaxOnEveryOutput)
{
    auto module = this->template make<TypeParam>("Chaos", 1);
    auto* voice = this->template voiceOf<typename TestFixture::Voice>(*module);
    module->setParameter(ZntChaoticLfo::Range, 0.0f);
    module->setParameter(ZntChaoticLfo::Speed, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        // The system keeps running at full speed, but a Range of 0 takes its coordinate out of the
        // output, leaving the middle of 0 and 1.
        module->controlBlockTick();
        for (int output = 0; output < module->getNumModulationOutputs(); ++output)
            ASSERT_EQ(voice->getOutputValue(static_cast<unsigned>(output)), 0.5f) << i;
    }
    module->setParameter(ZntChaoticLfo::Range, 1.0f);
    module->setParameter(ZntChaoticLfo::Min, 1.0f);
    module->setParameter(ZntChaoticLfo::Max, 0.0f);
    module->controlBlockTick();
    // The coordinate is read after the tick, so it is the one the output was made from. A
    // coordinate of 4 gives (1 + 0.4) × 0.5 = 0.7, and with Min and Max swapped the output is 0.3.
    const float s = Expected<TypeParam>::System::coordinate(voice->getState(), 0);
    EXPECT_FLOAT_EQ(voice->getOutputValue(0), 1.0f - std::clamp((1.0f + 0.1f * s) * 0.5f, 0.0f, 1.0f))
        << "Min above Max inverts";
}

TYPED_TEST(ChaoticLfoTest, TwoVoicesWithTheSameParametersGiveTheSameCurve)
{
    auto module = this->template make<TypeParam>("Chaos", 0);
    module->setParameter(ZntChaoticLfo::Speed, 0.8f);
    auto* first = this->template strike<typename TestFixture::Voice>(*module, 60);
    for (int i = 0; i < 50; ++i)
        module->controlBlockTick();
    // The second voice starts 50 ticks behind the first. Each notifySource call advances it by one
    // tick without moving the first, so both have run equally long when the comparison begins.
    auto* second = this->template strike<typename TestFixture::Voice>(*module, 64);
    ASSERT_NE(first, second);
    for (int i = 0; i < 50; ++i)
        second->notifySource(); // catches up with the first, alone
    bool moved = false;
    for (int i = 0; i < 500; ++i)
    {
        module->controlBlockTick();
        for (unsigned output = 0; output < 3; ++output)
            ASSERT_EQ(first->getOutputValue(output), second->getOutputValue(output)) << i;
        // Guards against a pass in which both voices agree only because they stand still at the
        // middle.
        moved = moved || first->getOutputValue(0) != 0.5f;
    }
    EXPECT_TRUE(moved);
}

TYPED_TEST(ChaoticLfoTest, NoRateOrConstantsLetAnInfinityOrNaNReachTheOutputs)
{
    auto module = this->template make<TypeParam>("Chaos", 1);
    auto* voice = this->template voiceOf<typename TestFixture::Voice>(*module);
    struct Case
    {
        const char* settings;
        float speed;
        const char* why;
    };
    // In the last case both limits are equal, so the rate is −300 Hz whatever Speed is, before the
    // multiplier of 16.
    const Case cases[] = {
        {"{}", 1.0f, "the highest rate: 20 Hz × 16 would take Euler off the attractor"},
        {R"({"maxFreq": 100000.0})", 1.0f, "a rate far above any Euler step"},
        {Expected<TypeParam>::wildConstants, 0.5f, "constants whose system explodes"},
        {R"({"minFreq": -300.0, "maxFreq": -300.0})", 0.5f, "a negative rate runs the system backwards"},
    };
    // The cases share one module and voice, so each begins with the state that the previous one
    // left behind.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        this->applySettings(*module, c.settings);
        module->setParameter(ZntChaoticLfo::Speed, c.speed);
        module->setParameter(ZntChaoticLfo::SpeedMultiplier, 1.0f);
        module->setParameter(ZntChaoticLfo::Range, 1.0f);
        for (int i = 0; i < 2000; ++i)
        {
            module->controlBlockTick();
            ASSERT_TRUE(TestFixture::outputsInRange(*voice)) << i;
            // The outputs are clamped to 0..1 and could look right over an infinite state, so the
            // state is checked as well.
            const auto& s = voice->getState();
            ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z)) << i;
        }
    }
}

TYPED_TEST(ChaoticLfoTest, NewConstantsReachRunningVoicesWhenTheSettingsAreAnnounced)
{
    auto module = this->template make<TypeParam>("Chaos", 1);
    auto* voice = this->template voiceOf<typename TestFixture::Voice>(*module);
    const float before = Expected<TypeParam>::firstOf(voice->getSystem());
    // Sets the state directly instead of through applySettings, which would announce it at once.
    // The module's coefficients change immediately, while the voice keeps its own until the
    // notice.
    ASSERT_TRUE(module->getSettings()->setState(std::string(Expected<TypeParam>::wildConstants)));
    float first = 0.0f, second = 0.0f, third = 0.0f;
    module->getCoefficients(first, second, third);
    EXPECT_EQ(first, Expected<TypeParam>::wildFirst);
    EXPECT_EQ(Expected<TypeParam>::firstOf(voice->getSystem()), before) << "not before the notice";
    module->notifyVoicesSettingsChanged();
    EXPECT_EQ(Expected<TypeParam>::firstOf(voice->getSystem()), Expected<TypeParam>::wildFirst);
}

TYPED_TEST(ChaoticLfoTest, ManyVoicesRunWithoutAllocating)
{
    auto module = this->template make<TypeParam>("Chaos", 0);
    for (int note = 40; note < 48; ++note)
        this->template strike<typename TestFixture::Voice>(*module, note);
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        // Speed climbs from 0 to 0.9995, so the rate differs on each tick and its recalculation is
        // part of what must not allocate.
        module->setParameter(ZntChaoticLfo::Speed, 0.0005f * static_cast<float>(b));
        module->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
