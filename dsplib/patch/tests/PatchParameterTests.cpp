// The patch's own parameters: what each drives, the switched descriptors each patch
// keeps for itself, and the part parameter table of sample players.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using PatchTest::TestEffect;
using TestSupport::Q7PatchBench;

namespace {

struct PatchParameterTest : ::testing::Test
{
    PatchParameterTest() { PatchTest::registerTestDsps(); }

    std::string text(Q7Patch& patch, std::int64_t index, float value)
    {
        char buffer[kxParameterTextSize];
        patch.getParameterInfo(index)->type->valueToText(value, buffer, sizeof buffer);
        return buffer;
    }

    Q7PatchBench bench;
    Q7Patch& patch = bench.patch();
};

} // namespace

TEST_F(PatchParameterTest, TheDefaultLevelAndTrimGiveUnityOutputGain)
{
    EXPECT_NEAR(patch.getSharedState().outputGain, 1.0f, 1e-3f) << "8 x (0.5 x 0.7072)²";
    EXPECT_NEAR(patch.getOutputStage().getTargetCentre(), 1.0f, 1e-3f);
    patch.setParameter(Q7Patch::MasterVolume, 0.25f);
    EXPECT_FLOAT_EQ(patch.getSharedState().masterVolumeGain, 0.25f) << "4 v²";
    patch.setParameter(Q7Patch::Mute, 1.0f);
    EXPECT_EQ(patch.getSharedState().outputGain, 0.0f);
    EXPECT_EQ(patch.getSharedState().partSendsGain, 0.0f) << "parts' sends are silenced with the patch";
}

TEST_F(PatchParameterTest, TheKeyRangeCannotCross)
{
    patch.setParameter(Q7Patch::KeyHigh, 0.5f);
    patch.setParameter(Q7Patch::KeyLow, 0.75f);
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::KeyLow), 0.5f) << "KeyLow above KeyHigh takes KeyHigh's value";
    patch.setParameter(Q7Patch::KeyHigh, 0.25f);
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::KeyHigh), 0.5f);
}

TEST_F(PatchParameterTest, TheSourceMixPicksTheOrderOfTheTwoSources)
{
    struct Case
    {
        float value;
        std::int32_t a;
        std::int32_t b;
        float mix;
        const char* text;
    };
    const Case cases[] = {{0.25f, 1, 10, 0.75f, "75:25"}, {0.75f, 10, 1, 0.75f, "25:75"}, {0.5f, 10, 1, 1.0f, "50:50"}};
    for (const Case& c : cases)
    {
        patch.setParameter(Q7Patch::Mod1Source, c.value);
        EXPECT_EQ(patch.getSharedState().mod1SourceA, c.a) << c.value;
        EXPECT_EQ(patch.getSharedState().mod1SourceB, c.b) << c.value;
        EXPECT_FLOAT_EQ(patch.getSharedState().mod1Mix, c.mix) << c.value;
        EXPECT_EQ(text(patch, Q7Patch::Mod1Source, c.value), c.text);
    }
    patch.setParameter(Q7Patch::Mod2Source, 0.25f);
    EXPECT_EQ(patch.getSharedState().mod2SourceA, 2);
    EXPECT_EQ(patch.getSharedState().mod2SourceB, 8);
}

TEST_F(PatchParameterTest, DestinationAndDepthShapeTheModulatorDepth)
{
    patch.setParameter(Q7Patch::Mod1Depth, 0.75f);
    patch.setParameter(Q7Patch::Mod1Dest, 0.2f); // "Pitch"
    EXPECT_EQ(patch.getSharedState().mod1Dest, 2);
    EXPECT_NEAR(patch.getSharedState().mod1Depth, 0.25f * 0.25f * 2.7725887f, 1e-6f);
    EXPECT_EQ(patch.getParameterInfo(Q7Patch::Mod1Depth)->type->getTypeCode(), kxCodeBiSquared)
        << "a pitch depth is shown in semitones";
    patch.setParameter(Q7Patch::Mod1Dest, 0.8f); // "Amp"
    EXPECT_EQ(patch.getSharedState().mod1Dest, 5);
    EXPECT_FLOAT_EQ(patch.getSharedState().mod1Depth, 0.5f);
    EXPECT_EQ(patch.getSharedState().mod1AmpMode, 4) << "the default mix puts source 10 first";
    patch.setParameter(Q7Patch::Mod1Source, 0.25f);
    EXPECT_EQ(patch.getSharedState().mod1AmpMode, 3);
    EXPECT_EQ(patch.getParameterInfo(Q7Patch::Mod1Depth)->type->getTypeCode(), kxCodeFloat);
    patch.setParameter(Q7Patch::Mod1Sync, 1.0f);
    std::int32_t items = 0;
    EXPECT_NE(patch.getParameterInfo(Q7Patch::Mod1Rate)->type->getStringList(&items), nullptr)
        << "a synced rate shows the division menu";
    EXPECT_EQ(items, 16);
}

TEST_F(PatchParameterTest, EachPatchAnswersFromItsOwnDescriptors)
{
    Q7PatchBench other;
    other.patch().setParameter(Q7Patch::Edit1Display, 1.0f); // "Bipolar"
    patch.setParameter(Q7Patch::Edit1Display, 0.5f);         // "Percent"
    const kxParameterInfo* mine = patch.getParameterInfo(Q7Patch::Edit1);
    const kxParameterInfo* theirs = other.patch().getParameterInfo(Q7Patch::Edit1);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(text(other.patch(), Q7Patch::Edit1, 0.0f), "-100");
    EXPECT_EQ(text(patch, Q7Patch::Edit1, 0.0f), "0") << "the other patch's question changed nothing here";
    EXPECT_EQ(Q7Patch::getParameterDescriptor(Q7Patch::Edit1)->type, mine->type);
    EXPECT_EQ(Q7Patch::getParameterDescriptor(129), nullptr);
    EXPECT_EQ(patch.getParameterInfo(-1), nullptr);
}

TEST_F(PatchParameterTest, AKnobInValueDisplayShowsTheTextOfWhatItDrives)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::effectType));
    patch.setParameter(Q7Patch::Edit1Display, 0.0f); // "Value"
    patch.addAssignment(Q7Patch::SourceSmartKnob, 0, 0, TestEffect::Gain, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    bench.part<TestEffect>(0).setParameter(TestEffect::Gain, 0.75f);
    char buffer[kxParameterTextSize];
    patch.getParameterInfo(Q7Patch::Edit1)->type->getDisplayText(0.1f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "1.50 x") << "the effect's gain, not the knob's position";

    patch.addAssignment(Q7Patch::SourceSmartKnob, 1, 0, kxPartMuteCode, Q7Assignment::Direct, 0.0f, 1.0f, nullptr);
    patch.setParameter(Q7Patch::Edit2Display, 0.0f);
    patch.getParameterInfo(Q7Patch::Edit2)->type->getDisplayText(0.9f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "On") << "an unmuted part";

    ASSERT_TRUE(patch.removePart(0));
    patch.getParameterInfo(Q7Patch::Edit2)->type->getDisplayText(0.9f, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "90 %") << "without an assignment the knob is a percentage again";
}

TEST_F(PatchParameterTest, TransposeAndTuneCombineTheirSettings)
{
    patch.setParameter(Q7Patch::Octave, 0.75f);          // +2 octaves
    patch.setParameter(Q7Patch::Transpose, 0.25f);       // -6
    patch.setParameter(Q7Patch::MasterTranspose, 0.75f); // +12
    EXPECT_EQ(patch.getTransposition(), 24 - 6 + 12);
    patch.setParameter(Q7Patch::LiveTranspose, 13.0f / 24.0f); // +1
    patch.setParameter(Q7Patch::FineTune, 0.75f);              // +50 cents
    EXPECT_FLOAT_EQ(patch.getTuningOffset(), 1.5f);
}

TEST_F(PatchParameterTest, SoloSafeKeepsThePatchAudibleWhileAnotherIsSoloed)
{
    patch.setParameter(Q7Patch::SoloActive, 1.0f);
    EXPECT_TRUE(patch.isMuted());
    patch.setParameter(Q7Patch::SoloSafe, 1.0f);
    EXPECT_FALSE(patch.isMuted());
    const int before = bench.parentMessages(kxFourCC("Q7so"));
    patch.setParameter(Q7Patch::Solo, 1.0f);
    EXPECT_TRUE(patch.isSoloed());
    EXPECT_EQ(bench.parentMessages(kxFourCC("Q7so")), before + 1) << "the parent hears of the solo";
}

TEST_F(PatchParameterTest, SwitchingMidiOffTellsEveryPart)
{
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sourceType));
    bench.run(1);
    patch.setParameter(Q7Patch::Disabled, 1.0f);
    EXPECT_EQ(bench.part<PatchTest::TestSource>(0).midiDisabledMessages, 1);
    ASSERT_NE(bench.part<PatchTest::TestSource>(0).sharedState, nullptr);
    patch.setParameter(Q7Patch::Edit3, 0.9f);
    EXPECT_FLOAT_EQ(bench.part<PatchTest::TestSource>(0).sharedState->smartKnob[2], 0.9f)
        << "parts read the knobs through the shared state";
}

TEST(PatchSendLevelTest, TheSendLevelTypeReadsDecibelsAsGain)
{
    const kxParameterInfo* send = Q7Patch::getParameterDescriptor(Q7Patch::Send1Level);
    ASSERT_NE(send, nullptr);
    EXPECT_NEAR(send->type->textToNormalised("-6", 1.0f), 0.501f, 1e-3f);
    EXPECT_EQ(send->type->textToNormalised("-200", 1.0f), 0.0f);
}

TEST(PatchPartTableTest, SampleControlsScaleEverySamplePlayersBaseValues)
{
    PatchTest::registerTestDsps();
    // Process-wide and only for patches built afterwards.
    Q7Patch::enablePartParameterTable();
    Q7PatchBench bench;
    Q7Patch& patch = bench.patch();
    ASSERT_TRUE(bench.insertPart(0, PatchTest::samplerType, "", "<P47>0.8</P47>"));
    ASSERT_TRUE(bench.insertPart(1, PatchTest::effectType));
    bench.run(1);
    std::size_t size = 0;
    const auto* words = static_cast<const std::int32_t*>(patch.getData(Q7Patch::KeyPartParameterTable, &size));
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(size, 2u * 60u + 8u);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);

    kxDSP& sampler = *bench.partDSP(0);
    patch.setParameter(Q7Patch::SFCutoff, 0.25f);
    EXPECT_NEAR(sampler.getParameter(47), 0.4f, 1e-6f) << "a quarter halves the base value";
    patch.setParameter(Q7Patch::SFCutoff, 1.0f);
    EXPECT_NEAR(sampler.getParameter(47), 1.0f, 1e-6f);
    patch.setParameter(Q7Patch::SFCutoff, 0.5f);
    EXPECT_NEAR(sampler.getParameter(47), 0.8f, 1e-6f) << "the middle gives every part its own value back";
    EXPECT_EQ(bench.partDSP(1)->getParameter(TestEffect::Gain), 0.5f) << "other parts have no row to scale";

    // A table read from outside whose count claims more rows than it holds reads only what it has.
    struct
    {
        std::int32_t version = 1;
        std::int32_t count = 1000;
        float rows[1][15] = {};
    } hostile;
    ASSERT_TRUE(patch.setData(Q7Patch::KeyPartParameterTable, &hostile, sizeof hostile));
    patch.setParameter(Q7Patch::SFReso, 0.25f);
    EXPECT_FALSE(patch.setData(Q7Patch::KeyPartParameterTable, &hostile, 4)) << "shorter than its header";
    EXPECT_EQ(Q7Patch::getParameterDescriptor(Q7Patch::Send1Level)->flags, 0) << "the shared table is not changed";
    EXPECT_EQ(patch.getParameterInfo(Q7Patch::Send1Level)->flags, 3);
}
