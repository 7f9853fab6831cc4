/*
 * Checks a stereo module that splits its input into a mid part, (L + R) / 2, and a side part, (L -
 * R) / 2, sends each through its own effect chain and joins them as mid + side and mid - side. The
 * fixture puts one processor in the rack before each test. Signal tests hang probes in the chains,
 * which apply known gains and record what reaches them, then compare the output with the input.
 * The last two tests save and load state and look up uids in the instrument's registry to see
 * which children exist.
 */
#include "modules/routing/tests/RoutingTestSupport.h"

#include "modules/routing/MidSideProcessorEffect.h"

using namespace RoutingTests;
using Znt::MidSideProcessorEffect;
using Znt::ParallelEffectChain;

namespace {

class MidSideTest : public RoutingFixture
{
protected:
    void SetUp() override
    {
        // The base set-up must run first, since it registers the creators for the processor, its
        // chains and the probe.
        RoutingFixture::SetUp();
        processor = add<MidSideProcessorEffect>("@MSPR");
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // use the pointer unchecked.
        ASSERT_NE(processor, nullptr);
    }

    MidSideProcessorEffect* processor = nullptr;
};

} // namespace

TEST_F(MidSideTest, ItHoldsAMidAndASideChainAndNoParametersOfItsOwn)
{
    EXPECT_EQ(processor->getPluginName(), "Mid-Side Processor");
    // All five are inherited from the effect base class; ProbeEffect, on the same base, numbers
    // its own from 5.
    EXPECT_EQ(processor->getNumParameters(), 5);
    EXPECT_FALSE(processor->usesBypassRamp());
    EXPECT_FALSE(processor->rendersWhenBypassed()) << "a bypassed processor's chains do not run";
    const struct
    {
        ParallelEffectChain* chain;
        const char* suffix;
        const char* instance;
    } chains[] = {{processor->getMidChain(), "_MID", "Mid Processor"},
                  {processor->getSideChain(), "_SIDE", "Side Processor"}};
    for (const auto& c : chains)
    {
        ASSERT_NE(c.chain, nullptr);
        EXPECT_EQ(c.chain->getUID(), processor->getUID() + c.suffix);
        EXPECT_EQ(c.chain->getInstanceName(), c.instance);
        EXPECT_EQ(c.chain->getParentModule(), processor);
    }
}

TEST_F(MidSideTest, AMonoInputHasNoSideAndAnOppositeOneNoMid)
{
    const struct
    {
        const char* why;
        float rightSign;
        float midPeak, sidePeak;
    } cases[] = {
        {"L = R: all mid", 1.0f, 0.5f, 0.0f},
        {"L = -R: all side", -1.0f, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Each case needs new probes, because peakInput keeps the loudest value ever seen. The uid
        // in their names keeps the two cases' probes apart in the registry.
        auto* mspr = add<MidSideProcessorEffect>("@MSPR");
        ProbeEffect* mid = addProbe(*mspr->getMidChain(), mspr->getUID() + "Mid");
        ProbeEffect* side = addProbe(*mspr->getSideChain(), mspr->getUID() + "Side");
        // The phase of a quarter turn puts sample 0 on the crest, so the peak is 0.5. From phase 0
        // the crest of 300 Hz would fall between samples, at 36.75.
        const std::vector<float> left = sine(256, 300.0, 0.5f, 1.5707963);
        std::vector<float> right = left;
        for (float& x : right)
            x *= c.rightSign;
        const Stereo out = run(*mspr, left, right);
        // With L = R = 0.5 mid is (0.5 + 0.5) / 2 = 0.5 and side is 0; with R = -0.5 the two swap.
        EXPECT_FLOAT_EQ(mid->peakInput[0], c.midPeak);
        EXPECT_FLOAT_EQ(side->peakInput[0], c.sidePeak);
        // A silent part is still rendered, and each chain runs exactly once over the 256 samples.
        EXPECT_EQ(mid->samplesRendered, 256);
        EXPECT_EQ(side->samplesRendered, 256);
        for (std::size_t n = 0; n < left.size(); n += 5)
        {
            EXPECT_NEAR(out.left[n], left[n], 1e-6f);
            EXPECT_NEAR(out.right[n], right[n], 1e-6f);
        }
    }
}

TEST_F(MidSideTest, EmptyChainsGiveTheInputWithinFloatRounding)
{
    // Empty chains make wet equal to dry, so a partial mix changes nothing either: 0.37x + 0.63x =
    // x.
    for (const float dryWet : {1.0f, 0.37f})
    {
        processor->setParameter(Znt::ZntEffect::DryWet, dryWet);
        const std::vector<float> left = sine(512, 440.0, 0.7f);
        // A different pitch, level and phase keep both parts non-zero, so swapped channels or a
        // wrong sign would show.
        const std::vector<float> right = sine(512, 1234.0, 0.4f, 0.3);
        const Stereo out = run(*processor, left, right);
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            ASSERT_NEAR(out.left[n], left[n], 1e-6f) << n;
            ASSERT_NEAR(out.right[n], right[n], 1e-6f) << n;
        }
    }
}

TEST_F(MidSideTest, TheChainsShapeTheirPartsAndOnlyTheirLeftOutputsCount)
{
    // Mid doubled, side silenced: both outputs become L + R. Each chain's right gain
    // is absurd, and must not be heard.
    addProbe(*processor->getMidChain(), "Mid", 2.0f, 50.0f);
    addProbe(*processor->getSideChain(), "Side", 0.0f, 50.0f);
    const std::vector<float> left = sine(256, 300.0, 0.5f);
    const std::vector<float> right = sine(256, 700.0, 0.25f);
    const Stereo wet = run(*processor, left, right);
    for (std::size_t n = 0; n < left.size(); n += 3)
    {
        // For L = 0.5 and R = 0.25, mid is 0.375 and doubles to 0.75; with side at 0 both outputs
        // are 0.75, which is L + R.
        EXPECT_NEAR(wet.left[n], left[n] + right[n], 1e-6f) << n;
        EXPECT_NEAR(wet.right[n], left[n] + right[n], 1e-6f) << n;
    }

    processor->setParameter(Znt::ZntEffect::DryWet, 0.0f);
    const Stereo dry = run(*processor, left, right);
    // This comparison is exact, without the tolerance used above, so a fully dry output may not
    // carry rounding from the split and join.
    EXPECT_EQ(dry.left, left) << "Dry/Wet 0 is the input whatever the chains do";
    EXPECT_EQ(dry.right, right);
}

TEST_F(MidSideTest, ABypassedChainLeavesItsPartAsSplit)
{
    // Zero gain makes a chain that still runs audible: without mid, the left output would be (L -
    // R) / 2 instead of L.
    addProbe(*processor->getMidChain(), "Mid", 0.0f, 0.0f);
    processor->getMidChain()->setBypassed(true);
    // The chain fades out first; once it is bypassed its part passes unprocessed.
    const std::vector<float> left = sine(44100, 300.0, 0.5f);
    const std::vector<float> right = sine(44100, 500.0, 0.5f);
    // One second of signal gives the fade time to finish; this output is not checked.
    run(*processor, left, right);
    ASSERT_TRUE(processor->getMidChain()->isBypassed());
    const Stereo out = run(*processor, left, right);
    for (std::size_t n = 0; n < 256; n += 3)
        EXPECT_NEAR(out.left[n], left[n], 1e-6f) << n;
}

TEST_F(MidSideTest, AProgramStateGivesEveryUidAFreshPrefixAndAModuleStateKeepsThem)
{
    addProbe(*processor->getMidChain(), "MidProbe");
    addProbe(*processor->getSideChain(), "SideProbe");
    picojson::value state{picojson::object{}};
    processor->getState(state);
    // Read before the load, because the prefix expected below uses the next count: 0 here would
    // give "_1_".
    const std::uint64_t before = instrument->getCopyCount();

    auto* copy = add<MidSideProcessorEffect>("@MSPR");
    // Loading from a duplicate keeps the saved state intact for the second half of the test.
    picojson::value program = state;
    ASSERT_TRUE(copy->readState(program, false));
    const std::string prefix = "_" + std::to_string(before + 1) + "_";
    EXPECT_EQ(copy->getMidChain()->getUID(), prefix + processor->getMidChain()->getUID());
    EXPECT_EQ(copy->getSideChain()->getUID(), prefix + processor->getSideChain()->getUID());
    EXPECT_NE(moduleNamed(prefix + "MidProbe"), nullptr);
    EXPECT_NE(moduleNamed(prefix + "SideProbe"), nullptr);
    EXPECT_NE(moduleNamed("MidProbe"), nullptr) << "the original keeps its own";

    // A module state (the original gone) restores the saved uids.
    const std::string copyUid = copy->getUID();
    const std::string midUid = processor->getMidChain()->getUID();
    // The original has to leave first, or its children would still hold the uids about to be
    // restored. Its mid uid was read above because processor is not usable after this.
    rack->detachPlugin(processor->getUID())->destroy();
    picojson::value stored = state;
    // Only the top-level uid becomes the copy's own; those of the chains and probes inside stay as
    // saved.
    stored.get<picojson::object>()["uid"] = picojson::value(copyUid);
    ASSERT_TRUE(copy->setState(stored));
    EXPECT_EQ(copy->getMidChain()->getUID(), midUid);
    EXPECT_NE(moduleNamed("MidProbe"), nullptr);
    EXPECT_EQ(moduleNamed(prefix + "MidProbe"), nullptr) << "the copy's earlier children were removed";
}

TEST_F(MidSideTest, AStateWithoutSideLoadsMidLeavesSideEmptyAndReportsFailure)
{
    addProbe(*processor->getMidChain(), "MidProbe");
    addProbe(*processor->getSideChain(), "SideProbe");
    picojson::value state{picojson::object{}};
    processor->getState(state);
    state.get<picojson::object>().erase("side");
    // The load reports failure but is not rolled back: mid is filled from the state all the same.
    EXPECT_FALSE(processor->setState(state));
    // One effect, not two, shows that the loaded probe replaced the earlier one instead of joining
    // it.
    EXPECT_EQ(processor->getMidChain()->getEffects().size(), 1u);
    EXPECT_EQ(processor->getSideChain()->getEffects().size(), 0u);
    EXPECT_EQ(moduleNamed("SideProbe"), nullptr);
}
