/*
 * Sends constant stereo pairs through the mono folder and the pan effect and compares the last
 * output of each side with gains worked out by hand. Parameters and settings go to the module, and
 * the voice takes them up when a block is rendered or the voices are rebuilt. Where a value must
 * get past the module's limits, or a glide must be seen under way, the test turns to the active
 * voice itself.
 */
#include "EffectTestSupport.h"

#include "modules/effects/level/MonoEffect.h"
#include "modules/effects/level/PanEffect.h"

using namespace EffectTests;
using Znt::MonoEffect;
using Znt::PanEffect;

namespace {

class LevelEffectsTest : public EffectsFixture
{
protected:
    // One block of the constant pair (left, right) through the module; answers the last outputs.
    static std::pair<float, float> renderPair(Znt::ZntEffect& module, float left, float right)
    {
        // The module works in place on these buffers. Reading the last of 16 samples lets a change
        // settle within the block, but a glide longer than that is still under way.
        Stereo io(16);
        std::fill(io.left.begin(), io.left.end(), left);
        std::fill(io.right.begin(), io.right.end(), right);
        tickAndRender(module, io);
        return {io.left.back(), io.right.back()};
    }

    // The mode value that selects a mode.
    static float modeValue(MonoEffect::FoldMode mode) { return static_cast<float>(mode) / 6.0f; }
};

} // namespace

TEST_F(LevelEffectsTest, MonoFoldsTheChannelsByItsSevenModes)
{
    struct Case
    {
        MonoEffect::FoldMode mode;
        const char* name;
        float wet;
        float left, right; // expected outputs for the inputs 0.5 and -0.25
    };
    // Each output is dry + wet * (folded - dry). For the last case the fold is (0.5 - 0.25) * 0.5
    // = 0.125, so half wet gives 0.3125 on the left and -0.0625 on the right. The decibel modes
    // scale the sum or difference by 0.707, 0.5, 1.414 and 2.
    const Case cases[] = {
        {MonoEffect::LeftOnly, "L", 1.0f, 0.5f, 0.5f},
        {MonoEffect::LeftOnly, "L", 0.0f, 0.5f, -0.25f},
        {MonoEffect::LeftOnly, "L", 0.5f, 0.5f, 0.125f},
        {MonoEffect::RightOnly, "R", 1.0f, -0.25f, -0.25f},
        {MonoEffect::SumMinus3, "L+R (-3dB)", 1.0f, 0.25f * 0.707f, 0.25f * 0.707f},
        {MonoEffect::SumMinus6, "L+R (-6dB)", 1.0f, 0.125f, 0.125f},
        {MonoEffect::DiffPlus3, "L-R (+3dB)", 1.0f, 0.75f * 1.414f, 0.75f * 1.414f},
        {MonoEffect::DiffPlus6, "L-R (+6dB)", 1.0f, 1.5f, 1.5f},
        {MonoEffect::Swapped, "Swapped", 1.0f, -0.25f, 0.5f},
        {MonoEffect::Swapped, "Swapped", 0.5f, 0.125f, 0.125f},
        {MonoEffect::SumMinus6, "L+R (-6dB)", 0.5f, 0.3125f, -0.0625f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<MonoEffect>("@Mono");
        ASSERT_NE(module, nullptr);
        module->setParameter(MonoEffect::Mode, modeValue(c.mode));
        module->setParameter(MonoEffect::DryWet, c.wet);
        EXPECT_EQ(module->getParameterDisplay(MonoEffect::Mode, modeValue(c.mode)), c.name);
        const auto [left, right] = renderPair(*module, 0.5f, -0.25f);
        EXPECT_FLOAT_EQ(left, c.left) << c.name << " wet " << c.wet;
        EXPECT_FLOAT_EQ(right, c.right) << c.name << " wet " << c.wet;
    }
}

TEST_F(LevelEffectsTest, MonoModesRoundToTheNearestPositionAndEqualInputsFoldAsExpected)
{
    auto* module = add<MonoEffect>("@Mono");
    EXPECT_EQ(module->getParameterDisplay(MonoEffect::Mode, 0.08f), "L") << "0.98 truncates to 0";
    // 0.09 * 6 + 0.5 = 1.04 truncates to 1, so the border between the first two modes lies at
    // 1/12.
    EXPECT_EQ(module->getParameterDisplay(MonoEffect::Mode, 0.09f), "R");
    const auto [left, right] = renderPair(*module, 0.3f, -0.9f);
    EXPECT_EQ(left, 0.3f) << "the kept channel is copied unchanged";
    EXPECT_FLOAT_EQ(right, 0.3f) << "the default folds the left channel";

    // Equal inputs add up, 0.8 * 0.707 = 0.4 * 1.414, and cancel to exactly 0 in the difference
    // modes.
    module->setParameter(MonoEffect::Mode, modeValue(MonoEffect::SumMinus3));
    EXPECT_FLOAT_EQ(renderPair(*module, 0.4f, 0.4f).first, 0.4f * 1.414f);
    module->setParameter(MonoEffect::Mode, modeValue(MonoEffect::DiffPlus6));
    EXPECT_EQ(renderPair(*module, 0.4f, 0.4f), std::make_pair(0.0f, 0.0f));

    // The module stores 1, the last mode. The display works on the raw 2 instead: 2 * 6 + 0.5
    // truncates to 12, which has no name and gives an empty text.
    module->setParameter(MonoEffect::Mode, 2.0f);
    EXPECT_EQ(module->getParameter(MonoEffect::Mode), 1.0f) << "the module holds its values within 0..1";
    EXPECT_EQ(module->getParameterDisplay(MonoEffect::Mode, 2.0f), "");
    // The result is not needed: this block lets the voice take up the module's own value before
    // the stray one is put over it.
    renderPair(*module, 0.7f, 0.1f);
    // A stray value reaches a voice only when it is given one straight, past the module.
    activeVoice<Znt::ZntPlugin::ZntVoice>(*module)->setModulation(MonoEffect::Mode, 2.0f);
    // Since rendering is in place, writing nothing leaves the input standing as the output.
    EXPECT_EQ(renderPair(*module, 0.7f, 0.1f), std::make_pair(0.7f, 0.1f)) << "a mode outside the seven writes nothing";
}

TEST_F(LevelEffectsTest, PanDisplaysItsPositionAsABalance)
{
    auto* module = add<PanEffect>("@Pan");
    struct Case
    {
        float value;
        const char* text;
    };
    // The text gives the left share first, (1 - value) * 100, rounded: 0.333 leaves 66.7, shown as
    // 67:33.
    for (const Case c :
         {Case{0.0f, "L"}, Case{1.0f, "R"}, Case{0.5f, "C"}, Case{0.25f, "75:25"}, Case{0.333f, "67:33"}})
        EXPECT_EQ(module->getParameterDisplay(PanEffect::Pan, c.value), c.text) << c.value;
    EXPECT_TRUE(module->isParameterBipolar(PanEffect::Pan));
    EXPECT_FALSE(module->isParameterBipolar(PanEffect::DryWet));
}

TEST_F(LevelEffectsTest, PanLawsGiveTheirGainsAtTheCentreAndTheEnds)
{
    // The two factors differ from each other and from 1, so a law that took the wrong one, or
    // none, would miss its expected gain.
    project.panCompensation = 1.25f;
    project.linearPanCompensation = 1.5f;
    struct Case
    {
        const char* why;
        const char* settings;
        float pan;
        float left, right;
    };
    // Unity centre takes the place of the project's factor and divides by the law's own gain at
    // the centre: 1 / 0.70741147 = 1.4136045 for the sine law, 1 / 0.5 = 2 for the linear one. The
    // centre then comes out at 1, and a full side rises to that same factor.
    const Case cases[] = {
        {"sine law at the centre, times the project's compensation", "{}", 0.5f, 0.70741147f * 1.25f,
         0.70741147f * 1.25f},
        {"sine law full left", "{}", 0.0f, 1.25f, 0.0f},
        {"sine law full right", "{}", 1.0f, 0.0f, 1.25f},
        {"linear law at the centre, times its own compensation", R"({"linearFade":true})", 0.5f, 0.75f, 0.75f},
        {"unity centre on the sine law", R"({"unityCenterGain":true})", 0.5f, 1.0f, 1.0f},
        {"unity centre on the sine law, full left", R"({"unityCenterGain":true})", 0.0f, 1.4136045f, 0.0f},
        {"unity centre on the linear law", R"({"unityCenterGain":true,"linearFade":true})", 0.5f, 1.0f, 1.0f},
        {"unity centre on the linear law, full left", R"({"unityCenterGain":true,"linearFade":true})", 0.0f, 2.0f,
         0.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<PanEffect>("@Pan");
        readSettings(*module, c.settings);
        module->setParameter(PanEffect::Pan, c.pan);
        // Settings and Pan are both in place before the rebuild, so the voice starts at its target
        // gains.
        module->rebuildVoices(false, true);
        const auto [left, right] = renderPair(*module, 1.0f, 1.0f);
        EXPECT_NEAR(left, c.left, 1e-6f) << c.why;
        EXPECT_NEAR(right, c.right, 1e-6f) << c.why;
    }
    auto* module = add<PanEffect>("@Pan");
    // The project's 1.25 does not show here: without unityCenterGain the module's own compensation
    // stays 1.
    EXPECT_EQ(module->getCenterCompensation(), 1.0f);
    readSettings(*module, R"({"unityCenterGain":true})");
    EXPECT_FLOAT_EQ(module->getCenterCompensation(), 1.4136045f);
    readSettings(*module, R"({"unityCenterGain":true,"linearFade":true})");
    EXPECT_EQ(module->getCenterCompensation(), 2.0f);
}

TEST_F(LevelEffectsTest, PanAtDryWetZeroPassesBothChannelsAndAChangeLandsWithinTheNextBlock)
{
    auto* module = add<PanEffect>("@Pan");
    module->setParameter(PanEffect::Pan, 0.0f);
    module->setParameter(PanEffect::DryWet, 0.0f);
    EXPECT_EQ(renderPair(*module, 0.5f, -0.5f), std::make_pair(0.5f, -0.5f));

    module->setParameter(PanEffect::DryWet, 1.0f);
    // Pan is still full left from above, so the right side drops to 0 as soon as the wet signal is
    // heard.
    EXPECT_EQ(renderPair(*module, 0.5f, -0.5f), std::make_pair(0.5f, 0.0f)) << "no glide by default";

    readSettings(*module, R"({"dezipperTime":20})");
    module->setParameter(PanEffect::Pan, 1.0f);
    // The sides swap from full left to full right, and 16 samples are too few for the glide to
    // end: the left has not yet reached 0, nor the right 1.
    const auto gliding = renderPair(*module, 1.0f, 1.0f);
    EXPECT_GT(gliding.first, 0.0f) << "with a glide time each side glides";
    EXPECT_LT(gliding.second, 1.0f);
    auto* voice = activeVoice<PanEffect::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(voice->getLeft().settled);
}
