/*
 * Checks a pair of modules: a compressor that passes its key through and writes one gain per
 * sample into a buffer, and a gain module that finds the compressor by uid and multiplies its own
 * audio by those gains. The compressor has to render a block before the gain module renders the
 * same block, or the gains read are older ones. The link is made by setSource or by loading a
 * state, and the tests follow it through unknown uids, removal and destruction. Feeding ones to
 * the gain module makes its output equal to the gain it applied.
 */
#include "EffectTestSupport.h"

#include "framework/json/JsonMembers.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/dynamics/SidechainCompressorEffect.h"
#include "modules/effects/dynamics/SidechainGainEffect.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using namespace EffectTests;
using Znt::SidechainCompressorEffect;
using Znt::SidechainGainEffect;

namespace {

// A sidechain compressor and a gain module in the stand-in instrument's rack, with the
// instrument's answer to a removal (announce, take out of the rack, destroy).
class SidechainTest : public EffectsFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because add works on the rack and instrument that the
        // fixture provides. A fatal failure below keeps the test body from running, so tests may
        // use both pointers unchecked.
        EffectsFixture::SetUp();
        compressor = add<SidechainCompressorEffect>("@SidechainCompressor");
        gain = add<SidechainGainEffect>("@SidechainGain");
        ASSERT_NE(compressor, nullptr);
        ASSERT_NE(gain, nullptr);
    }

    /** The module of uid is announced as removed, leaves the rack and is destroyed. */
    void remove(const std::string& uid)
    {
        // The pointer is fetched while the uid is still registered, since the steps that follow
        // take the module away. Listeners hear of the removal before the module is destroyed, so
        // they can still let go of it in time.
        Tamber::InternalPlugin* module = instrument->getRegistry()->get(uid, nullptr);
        hub.moduleRemoved.fire(uid);
        rack->detachPlugin(uid);
        if (module != nullptr)
            module->destroy();
    }

    /** The gain module's saved "sidechainUid". */
    std::string savedUid()
    {
        picojson::value state;
        gain->getState(state);
        // The fallback text tells a missing key from one saved as an empty string; the tests
        // expect the empty string when there is no source.
        return Tamber::Json::stringOr(state, "sidechainUid", "(absent)");
    }

    /** Reads a gain state naming uid, as a preset does, then the preset's second pass. */
    void loadGainState(const std::string& uid)
    {
        picojson::value state{
            picojson::object{{"uid", picojson::value(gain->getUID())}, {"sidechainUid", picojson::value(uid)}}};
        ASSERT_TRUE(gain->setState(state));
        // Reading the state only notes the uid. The link is made in these later calls, when the
        // modules that a preset creates are there to be looked up.
        gain->cachePresetParameters(0);
        gain->cachePresetParameters(1);
    }

    /** The gains the compressor wrote for its last sub-block. */
    std::vector<float> gains() const
    {
        // Copied out because the next render of the compressor writes over its buffer.
        const float* buffer = compressor->getGainBuffer();
        return {buffer, buffer + compressor->getGainBufferSize()};
    }

    /** Ones through the gain module in one control block (at offset): what it applied. */
    Stereo applied(int offset = 0)
    {
        // The buffer is longer by offset, so the samples ahead of the rendered part stay at 1 and
        // show whether they were touched.
        Stereo io(static_cast<int>(controlBlock) + offset, 1.0f);
        gain->controlBlockTick();
        gain->renderReplacing(io.channels(), io.channels(), offset, static_cast<int>(controlBlock));
        return io;
    }

    // Plain pointers to modules that live in the rack. A test that destroys one sets its pointer
    // to null so that nothing later goes through it.
    SidechainCompressorEffect* compressor = nullptr;
    SidechainGainEffect* gain = nullptr;
};

} // namespace

TEST_F(SidechainTest, TheCompressorPassesItsKeyUnchangedSampleForSample)
{
    struct Case
    {
        const char* why;
        std::initializer_list<std::pair<int, float>> parameters;
    };
    // The settings build up from case to case, since one compressor serves them all: the last case
    // still has the threshold, the upwards mode and the knee of the cases before it.
    const Case cases[] = {
        {"the defaults", {}},
        {"compressing hard at 4:1 from -36 dB",
         {{SidechainCompressorEffect::Threshold, 1.0f}, {SidechainCompressorEffect::Ratio, 1.0f}}},
        {"upwards with a soft knee",
         {{SidechainCompressorEffect::Upwards, 1.0f}, {SidechainCompressorEffect::KneeWidth, 0.5f}}},
        {"Dry/Wet is not read", {{SidechainCompressorEffect::DryWet, 0.3f}, {SidechainCompressorEffect::Ratio, 1.0f}}},
    };
    const auto left = uniformNoise(2048, 3, 0.9f);
    const auto right = uniformNoise(2048, 4, 0.9f);
    for (const Case& c : cases)
    {
        for (const auto& [index, value] : c.parameters)
            compressor->setParameter(index, value);
        const Stereo out = process(*compressor, left, right);
        // Compared exactly, not within a tolerance: the audio must not even pass through a
        // multiplication that could round it.
        EXPECT_EQ(out.left, left) << c.why;
        EXPECT_EQ(out.right, right) << c.why;
    }
}

TEST_F(SidechainTest, TheGainModuleAppliesTheCompressorsGainScaledByItsDryWet)
{
    // A loud key at -36 dB and 4:1: the gains lie well below unity.
    compressor->setParameter(SidechainCompressorEffect::Threshold, 1.0f);
    compressor->setParameter(SidechainCompressorEffect::Ratio, 1.0f);
    // Without make-up gain the values are the pure reduction, which lets the check below expect
    // them under 0.5.
    compressor->setParameter(SidechainCompressorEffect::Autogain, 0.0f);
    gain->setSource(compressor->getUID());
    ASSERT_EQ(gain->getSource(), compressor);

    struct Case
    {
        const char* why;
        float mix;
    };
    const Case cases[] = {
        {"Dry/Wet 0 renders at unity", 0.0f},
        {"0.5 applies half the change in linear terms: 1 + (gain - 1) / 2", 0.5f},
        {"1 applies the whole gain", 1.0f},
    };
    // Exactly one control block long, so the compressor renders a single sub-block and its gain
    // buffer covers the whole key.
    const std::vector<float> key(static_cast<std::size_t>(controlBlock), 0.7f);
    for (const Case& c : cases)
    {
        gain->setParameter(SidechainGainEffect::DryWet, c.mix);
        // The compressor runs before applied() so that the gain module finds this round's gains.
        process(*compressor, key, key);
        const std::vector<float> g = gains();
        ASSERT_EQ(g.size(), controlBlock);
        EXPECT_LT(g.back(), 0.5f) << "the key is compressed";
        const Stereo out = applied();
        for (std::size_t j = 0; j < controlBlock; ++j)
        {
            // The mix is linear in gain, not in decibels. For a gain of 0.2, a mix of 0.5 gives 1
            // + (0.2 - 1) × 0.5 = 0.6.
            EXPECT_FLOAT_EQ(out.left[j], 1.0f + (g[j] - 1.0f) * c.mix) << c.why << ", sample " << j;
            EXPECT_FLOAT_EQ(out.right[j], out.left[j]) << c.why;
        }
    }
}

TEST_F(SidechainTest, GainsAreAppliedFromTheStartOfTheBufferWhateverTheSubBlocksOffset)
{
    compressor->setParameter(SidechainCompressorEffect::Threshold, 1.0f);
    gain->setSource(compressor->getUID());
    std::vector<float> key(static_cast<std::size_t>(controlBlock));
    // The key rises through the block instead of staying constant, so that gains read from a
    // shifted position can show up as a mismatch.
    for (std::size_t j = 0; j < key.size(); ++j)
        key[j] = 0.02f * static_cast<float>(j);
    process(*compressor, key, key);
    const std::vector<float> g = gains();
    // The gain buffer holds only the current sub-block and has no offset of its own. Output sample
    // 16 must take gain 0; adding the offset to both indices would read from gain 16 on.
    const Stereo out = applied(16);
    for (std::size_t j = 0; j < controlBlock; ++j)
        EXPECT_FLOAT_EQ(out.left[16 + j], g[j]) << j;
    EXPECT_EQ(out.left[0], 1.0f) << "before the offset nothing is touched";
}

TEST_F(SidechainTest, ASilentKeyLeavesTheMakeUpGainAloneAndBeforeAnyRenderTheGainIsUnity)
{
    gain->setSource(compressor->getUID());
    // The buffer is already filled with ones when the module starts, so a gain module that renders
    // first passes its audio unchanged.
    for (const float g : gains())
        EXPECT_EQ(g, 1.0f) << "started, not rendered yet";
    EXPECT_EQ(applied().left.back(), 1.0f);

    // Threshold -18 dB, ratio 1.60:1 and Autogain 100 %: (0.75 × -18 + 18) dB of make-up,
    // once the envelope has fallen from its start at 0 dB below the threshold.
    const std::vector<float> silence(44100, 0.0f);
    process(*compressor, silence, silence);
    for (const float g : gains())
        EXPECT_NEAR(20.0f * std::log10(g), 4.5f, 1e-4f);
}

// Two kinds of wrong uid are told apart. One that names no module leaves the present link alone,
// while one that names a module of another type clears it.
TEST_F(SidechainTest, TheSourceIsASidechainCompressorNamedByUid)
{
    auto* plain = add<Znt::CompressorEffect>("@Compressor");
    ASSERT_NE(plain, nullptr);

    gain->setSource(compressor->getUID());
    ASSERT_EQ(gain->getSource(), compressor);
    gain->setSource("Nobody");
    EXPECT_EQ(gain->getSource(), compressor) << "an unknown uid changes nothing";
    gain->setSource(plain->getUID());
    EXPECT_EQ(gain->getSource(), nullptr) << "a plain compressor has no gains to share";
    EXPECT_EQ(savedUid(), "");
    EXPECT_EQ(applied().left.back(), 1.0f) << "without a source the audio passes";
}

TEST_F(SidechainTest, AUidReadFromAStateIsLookedUpOnceThePresetsModulesExist)
{
    loadGainState(compressor->getUID());
    EXPECT_EQ(gain->getSource(), compressor);
    EXPECT_EQ(savedUid(), compressor->getUID());

    // The uid asked for and the link are kept separately: getSourceUid still answers "Later"
    // although nothing was found, while saving goes by the link and writes an empty string.
    loadGainState("Later");
    EXPECT_EQ(gain->getSource(), nullptr) << "reading a state drops the link";
    EXPECT_EQ(gain->getSourceUid(), "Later");
    EXPECT_EQ(savedUid(), "") << "a uid that never resolved is not saved";

    // This state has no sidechainUid, and reading it must also clear the "Later" left waiting from
    // the state before.
    picojson::value state{picojson::object{{"uid", picojson::value(gain->getUID())}}};
    ASSERT_TRUE(gain->setState(state));
    EXPECT_EQ(gain->getSourceUid(), "") << "no key, no source";
}

TEST_F(SidechainTest, RemovingTheSourcePassesAudioAndTheNextSaveWritesNoUid)
{
    compressor->setParameter(SidechainCompressorEffect::Threshold, 1.0f);
    loadGainState(compressor->getUID());
    const std::vector<float> key(static_cast<std::size_t>(controlBlock), 0.7f);
    process(*compressor, key, key);
    // Shows that the link works before the removal; without this the unity gain expected
    // afterwards would prove nothing.
    EXPECT_LT(applied().left.back(), 1.0f);

    // The event reaches listeners for any module, so the gain module has to compare the uid before
    // it drops its source.
    hub.moduleRemoved.fire("Somebody else");
    EXPECT_EQ(gain->getSource(), compressor) << "another module's removal";
    remove(compressor->getUID());
    compressor = nullptr;
    EXPECT_EQ(gain->getSource(), nullptr);
    // The remembered uid goes along with the link, unlike after a failed look-up, where it is
    // kept.
    EXPECT_EQ(gain->getSourceUid(), "");
    EXPECT_EQ(applied().left.back(), 1.0f);
    EXPECT_EQ(savedUid(), "");
}

TEST_F(SidechainTest, ASourceDestroyedWithoutARemovalEventIsNoLongerRead)
{
    // A rack replaced by a state destroys its modules without announcing them.
    gain->setSource(compressor->getUID());
    // The same detach and destroy as in remove(), but with no event fired. The gain module must
    // learn in another way that its source is gone, or it would read a buffer that no longer
    // exists.
    rack->detachPlugin(compressor->getUID());
    compressor->destroy();
    compressor = nullptr;
    EXPECT_EQ(gain->getSource(), nullptr);
    EXPECT_EQ(applied().left.back(), 1.0f);
}

TEST_F(SidechainTest, ItsTextsAreTheCompressorsWithTheRatioReadAsTypedAndTheKneeInDecibels)
{
    struct Case
    {
        const char* why;
        float upwards;
        int index;
        float value;
        const char* text;
    };
    // The knee is linear at 30 dB for the full range: 0.2 gives 6 dB, and 0.001 gives 0.03 dB,
    // which is shown as 0.0. The threshold reaches -36 dB at 1, so 0.5 reads -18 dB. Upwards, 4:1
    // is shown as 1 / 4 = 0.25.
    const Case cases[] = {
        {"4:1 downwards", 0.0f, SidechainCompressorEffect::Ratio, 1.0f, "4.00:1"},
        {"4:1 upwards shows the inverse ratio, as it is typed", 1.0f, SidechainCompressorEffect::Ratio, 1.0f, "0.25:1"},
        {"a knee of 6 dB", 0.0f, SidechainCompressorEffect::KneeWidth, 0.2f, "6.0 dB"},
        {"a knee under 0.05 dB is a hard knee", 0.0f, SidechainCompressorEffect::KneeWidth, 0.001f, "0.0 dB"},
        {"the threshold as the compressor's", 0.0f, SidechainCompressorEffect::Threshold, 0.5f, "-18.0 dB"},
    };
    for (const Case& c : cases)
    {
        // Set before the text is asked for, because the ratio's text depends on the module's
        // current direction as well as on the value passed in.
        compressor->setParameter(SidechainCompressorEffect::Upwards, c.upwards);
        EXPECT_EQ(compressor->getParameterDisplay(c.index, c.value), c.text) << c.why;
    }
    EXPECT_EQ(compressor->getPluginName(), "Sidechain Compressor");
    EXPECT_EQ(compressor->getWaveformName(0), "Sidechain Compressor");
    EXPECT_EQ(gain->getNumParameters(), 5);
}

TEST_F(SidechainTest, ItsTransferCurveReachesTheDisplaysAndFollowsTheShapingParameters)
{
    // With 91 points, index i stands for an input of i - 90 dB, and an output of d dB is stored as
    // (90 + d) / 91. Index 84 is therefore -6 dB in, and -10.5 dB out gives 79.5 / 91. Make-up
    // gain is not part of the curve.
    auto provider = compressor->getWaveformProvider(0, 91, 1);
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(provider->getNumSamples(), 91u);
    EXPECT_EQ(provider->getValueKind(), Tamber::SampleProvider::ZeroToOne);
    // At -6 dB in, 12 dB over -18 dB: 1.60:1 leaves 7.5 dB of them (-10.5 dB out); 4:1 leaves 3.
    EXPECT_NEAR(provider->getSample(84), 79.5f / 91.0f, 1e-5f);
    compressor->setParameter(SidechainCompressorEffect::Ratio, 1.0f);
    // The provider already held is brought up to date instead of being fetched anew; true reports
    // that the curve changed. At 4:1 the output is -18 + 3 = -15 dB, hence 75 / 91.
    EXPECT_TRUE(provider->updateDataVersion(compressor->getDataVersion()));
    EXPECT_NEAR(provider->getSample(84), 75.0f / 91.0f, 1e-5f);
}

TEST_F(SidechainTest, NeitherModuleAllocatesWhileRendering)
{
    compressor->setParameter(SidechainCompressorEffect::Ratio, 1.0f);
    gain->setSource(compressor->getUID());
    gain->setParameter(SidechainGainEffect::DryWet, 0.5f);
    Stereo io(static_cast<int>(controlBlock));
    // Created after the modules, the parameters and the buffer are set up, so that their
    // allocations stay out of the count.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        fillSine(io, block * static_cast<int>(controlBlock), 220.0, 0.8f);
        // Both modules work on the same buffer. The compressor leaves the sine as it is and writes
        // the gains, which the gain module then applies, so the linked path is the one being
        // counted.
        tickAndRender(*compressor, io);
        tickAndRender(*gain, io);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
