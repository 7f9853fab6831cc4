/*
 * Runs the compressor on steady levels, noise and single frames, and compares its gain, displays,
 * settings, control outputs and drawn curve with known values. Parameters and settings go in
 * through the module, while coefficients, make-up and detector state are read from its active
 * voice. A changed parameter reaches that voice with a control tick or a voice rebuild, so the
 * tests do one of these before reading the voice. Rendering works in place, which is why the level
 * loops fill their buffers again before each block. One test holds the voice's block rendering to
 * its frame-by-frame function.
 */
#include "EffectTestSupport.h"

#include "framework/modulation/ModulationLinksModel.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/level/GainEffect.h"

#include <limits>

using namespace EffectTests;
using Znt::CompressorEffect;

namespace {

// Holds the steps the tests share: adding a module, reaching its voice and measuring a settled
// gain. The helpers hand out plain pointers that the tests do not delete.
class CompressorTest : public EffectsFixture
{
protected:
    // Returns null when the module could not be added; the settings are then left unread.
    CompressorEffect* make(const std::string& settings = {})
    {
        auto* module = add<CompressorEffect>("@Compressor");
        // Empty settings are skipped rather than loaded, since loading a partial state can itself
        // change a default: JSON without legacyRatio turns the legacy direction of the ratio on.
        if (module != nullptr && !settings.empty())
            readSettings(*module, settings);
        return module;
    }

    // Ask for the voice again after setAll, which rebuilds the voices; a pointer taken earlier may
    // belong to a voice that is gone.
    static CompressorEffect::Voice* voiceOf(CompressorEffect& module)
    {
        return activeVoice<CompressorEffect::Voice>(module);
    }

    // Sets parameters and starts the voice again with them, as after a preset.
    static void setAll(CompressorEffect& module, std::initializer_list<std::pair<int, float>> values)
    {
        for (const auto& [index, value] : values)
            module.setParameter(index, value);
        // Without the restart, values that glide would still be on their way from the old setting.
        // The block-form test asserts that ratio and make-up are settled right after this call.
        module.rebuildVoices(false, true);
    }

    // The gain change in dB once the detector has settled on a steady stereo level in
    // dB, measured on the output with the make-up gain off.
    static float steadyGainDb(CompressorEffect& module, float levelDb)
    {
        module.setParameter(CompressorEffect::Autogain, 0.0f);
        // The detector adds the power of both channels, so each gets half of it: -6 dB is a power
        // of 0.251, which makes x = sqrt(0.251 / 2) = 0.354.
        const float x = std::sqrt(std::pow(10.0f, levelDb / 10.0f) / 2.0f);
        Stereo io(32);
        // The division is in whole numbers: 132300 / 32 gives 4134 blocks, just under three
        // seconds at 44.1 kHz.
        for (int block = 0; block < 3 * 44100 / 32; ++block)
        {
            // The buffer still holds the previous block's output. Without writing the level again
            // the compressor would be fed its own result, and the level would not be steady.
            std::fill(io.left.begin(), io.left.end(), x);
            std::fill(io.right.begin(), io.right.end(), x);
            tickAndRender(module, io);
        }
        // The last frame is the most settled one, and x still has the input level that rendering
        // replaced in the buffer.
        return 20.0f * std::log10(io.left.back() / x);
    }
};

} // namespace

// Away from the knee the change is the distance from the threshold times 1/ratio - 1, which is
// -0.75 at 4:1. So 12 dB over gives -9 dB and 28 dB over gives -21 dB; upwards, 12 dB under gives
// 12 × 0.75 = +9 dB.
TEST_F(CompressorTest, TheGainComputerFollowsThresholdRatioKneeAndFloor)
{
    struct Case
    {
        const char* why;
        // A JSON text here has to state legacyRatio as false. Left out, it would load as true, and
        // Ratio 1 would mean 1:1 instead of 4:1.
        const char* settings;
        // Normalised parameter values, not decibels: a knee of 0.2 is the 6 dB knee, and a range
        // of 1 selects maxRange, which is -6 dB in the cases that set it.
        float upwards, knee, range;
        float levelDb;
        float expectedDb;
    };
    // Threshold 0.5 is -18 dB and Ratio 1 is 4:1 with the default settings.
    const Case cases[] = {
        {"downwards, hard knee: 12 dB over the threshold at 4:1 loses 9 dB", "", 0, 0, 0, -6.0f, -9.0f},
        {"downwards below the threshold leaves the level alone", "", 0, 0, 0, -24.0f, 0.0f},
        {"upwards: 12 dB under the threshold at 4:1 gains 9 dB", "", 1, 0, 0, -30.0f, 9.0f},
        {"upwards, the floor does not limit a boost", R"({"legacyRatio":false,"maxRange":-6})", 1, 0, 1, -30.0f, 9.0f},
        {"a 6 dB knee at the threshold: (r - 1) / 2 × 3² / 6", "", 0, 0.2f, 0, -18.0f, -0.5625f},
        {"the Range floor stops the reduction at -6 dB", R"({"legacyRatio":false,"maxRange":-6})", 0, 0, 1, -6.0f,
         -6.0f},
        {"at the default Range of -100 dB the floor does not act", "", 0, 0, 0, 10.0f, -21.0f},
    };
    for (const Case& c : cases)
    {
        // A module of its own for each case, so that no envelope is carried over from the level
        // before.
        auto* module = make(c.settings);
        // The shortest release: a single-precision envelope creeps onto a steady level
        // only as far as its step stays above half a float step (7e-3 dB at 155 ms).
        setAll(*module, {{CompressorEffect::Release, 0.0f},
                         {CompressorEffect::Ratio, 1.0f},
                         {CompressorEffect::Upwards, c.upwards},
                         {CompressorEffect::KneeWidth, c.knee},
                         {CompressorEffect::Range, c.range}});
        EXPECT_NEAR(steadyGainDb(*module, c.levelDb), c.expectedDb, 1e-3f) << c.why;
    }
}

TEST_F(CompressorTest, DefaultParametersDisplayTheirPhysicalValues)
{
    auto* module = make();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getNumParameters(), 14);
    struct Case
    {
        CompressorEffect::Parameter index;
        const char* name;
        const char* text;
    };
    // Ratio moves the inverse ratio evenly from 1 to 1/4. Half-way that is 0.625, and 1 / 0.625 is
    // the 1.60:1 shown. Release moves evenly in milliseconds from 10 to 300, which puts 155 in the
    // middle.
    const Case cases[] = {
        {CompressorEffect::Attack, "Attack", "0.0 ms"},     {CompressorEffect::Release, "Release", "155 ms"},
        {CompressorEffect::Window, "Window", "5.5 ms"},     {CompressorEffect::Threshold, "Threshold", "-18.0 dB"},
        {CompressorEffect::Ratio, "Ratio", "1.60:1"},       {CompressorEffect::Autogain, "Autogain", "100 %"},
        {CompressorEffect::Range, "Range", "-100.0 dB"},    {CompressorEffect::Upwards, "Upwards", "Downwards"},
        {CompressorEffect::KneeWidth, "Knee Width", "0.0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(module->getParameterName(c.index), c.name);
        EXPECT_EQ(module->getParameterDisplay(c.index, module->getParameter(c.index)), c.text) << c.name;
    }
    // OFF is kept for exactly 0. A setting of 0.4 % rounds to the text 0 %, yet it still leaves
    // the make-up gain on.
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Autogain, 0.004f), "0 %") << "not exactly 0";
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Autogain, 0.0f), "OFF");
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Release, 1.0f), "300 ms");
    // The pair lists the lower end first although the knob runs the other way: 0 is 0 dB and 1 is
    // -36 dB.
    EXPECT_EQ(module->getParameterRange(CompressorEffect::Threshold), std::make_pair(-36.0f, 0.0f));
}

TEST_F(CompressorTest, AnAttackOfNoTimeIsAOneSampleConstantNotAnInstantaneousOne)
{
    auto* module = make();
    auto* voice = voiceOf(*module);
    ASSERT_NE(voice, nullptr);
    // The coefficient is the series for exp(u) up to the fourth power, with u = -1 / samples. No
    // attack time counts as one sample, so u = -1 and 1 - 1 + 1/2 - 1/6 + 1/24 = 0.375, where the
    // exact exponential is 0.368.
    EXPECT_FLOAT_EQ(voice->getAttackCoefficient(), 0.375f);
    module->setParameter(CompressorEffect::Attack, 1.0f);
    // The tick carries the new Attack into the voice's coefficient.
    module->controlBlockTick();
    const float u = -1.0f / 6615.0f; // 150 ms at 44.1 kHz
    // The fourth-power term can be left out of the expected value here: it is about 2e-17, far
    // below a float's step near 1.
    EXPECT_FLOAT_EQ(voice->getAttackCoefficient(), 1.0f + u + u * u / 2.0f + u * u * u / 6.0f);
}

TEST_F(CompressorTest, TypedValuesMapBackThroughTheSettings)
{
    auto* module = make();
    // The inverse of the knob's law, worked in inverse ratios: (1 - 1/2) / (1 - 1/4) = 2/3.
    EXPECT_FLOAT_EQ(module->toNormalizedValue(CompressorEffect::Ratio, 2.0f), 2.0f / 3.0f) << "2:1 downwards";
    EXPECT_FLOAT_EQ(module->toNormalizedValue(CompressorEffect::Ratio, 0.0f), 0.0f) << "a ratio of 0 reads as 1:1";
    // -9 dB out of a span of -36 dB, counted from the 0 dB end.
    EXPECT_FLOAT_EQ(module->toNormalizedValue(CompressorEffect::Threshold, -9.0f), 0.25f);
    EXPECT_FLOAT_EQ(module->toNormalizedValue(CompressorEffect::Release, 155.0f), 0.5f);
    // Upwards a typed 0.5 is taken as 1 / 0.5 = 2:1, so it lands on the same 2/3 as the typed 2
    // above.
    module->setParameter(CompressorEffect::Upwards, 1.0f);
    EXPECT_FLOAT_EQ(module->toNormalizedValue(CompressorEffect::Ratio, 0.5f), 2.0f / 3.0f)
        << "upwards the inverse ratio is typed";

    // Both spans shrink to nothing: the attack runs from 5 to 5 ms and the threshold from 0 to 0
    // dB. The mapping must answer 0, not the infinity or NaN of a division by the span.
    readSettings(*module, R"({"minAttack":5,"maxAttack":5,"minThreshold":0})");
    EXPECT_EQ(module->toNormalizedValue(CompressorEffect::Attack, 5.0f), 0.0f) << "an empty range divides by nothing";
    EXPECT_EQ(module->toNormalizedValue(CompressorEffect::Threshold, -3.0f), 0.0f);
}

TEST_F(CompressorTest, OlderSettingsWithoutTheLegacySwitchRunTheRatioTheOtherWay)
{
    auto* module = make();
    // A reference, not a copy: the checks below see each later load through it, which needs
    // readSettings to change the module's settings in place.
    const auto& settings = module->compressorSettings();
    EXPECT_FALSE(settings.legacyRatio) << "a new module";
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Ratio, 0.0f), "1.00:1");
    // The key legacyRatio is absent, and its absence is what selects the old direction: the knob
    // then starts at the maximum ratio and ends at 1:1.
    readSettings(*module, R"({"maxRatio":4})");
    EXPECT_TRUE(settings.legacyRatio) << "a state from before the switch";
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Ratio, 0.0f), "4.00:1");
    EXPECT_EQ(module->getParameterDisplay(CompressorEffect::Ratio, 1.0f), "1.00:1");
    // Neither limit is taken as given, since both lie below 1. The settings end at 1 and 4, and
    // the stored inverse agrees with them at 1/4.
    readSettings(*module, R"({"legacyRatio":false,"minRatio":0,"maxRatio":-2})");
    EXPECT_EQ(settings.minRatio, 1.0f) << "a ratio of 0 would make the gain computer infinite";
    EXPECT_EQ(settings.maxRatio, 4.0f);
    EXPECT_EQ(settings.invMaxRatio, 0.25f);
    module->getSettings()->reset();
    EXPECT_FALSE(settings.legacyRatio);
}

TEST_F(CompressorTest, AutogainFollowsThresholdAndRatioAndZeroRemovesEvenTheGainScale)
{
    auto* module = make(R"({"legacyRatio":false,"gainScale":2})");
    setAll(*module, {{CompressorEffect::Ratio, 1.0f}, {CompressorEffect::Threshold, 0.5f}});
    auto* voice = voiceOf(*module);
    // m = 0.5 at 4:1: (0.5 × -18 + 18 + 2) dB.
    EXPECT_NEAR(voice->getMakeup().target, std::pow(10.0f, 11.0f / 20.0f), 1e-4f);
    // The target must be exactly 1. If only the automatic part were dropped, the 2 dB of gainScale
    // would remain as a factor of 1.26.
    setAll(*module, {{CompressorEffect::Autogain, 0.0f}});
    EXPECT_EQ(voiceOf(*module)->getMakeup().target, 1.0f);
}

TEST_F(CompressorTest, ItPublishesItsLevelAndDeepestReductionInZeroToOne)
{
    auto* module = make(R"({"legacyRatio":false,"maxRange":-6})");
    ASSERT_EQ(module->getNumControlOutputs(), 2);
    EXPECT_EQ(module->getControlOutputName(CompressorEffect::RmsOutput), "RMS");
    EXPECT_EQ(module->getControlOutputName(CompressorEffect::GainReductionOutput), "Gain Reduction");
    EXPECT_EQ(module->getControlOutputValue(CompressorEffect::GainReductionOutput), 0.0f) << "nothing rendered yet";

    Stereo io(0);
    // A block without frames has no deepest change to publish. The output then goes to 1, the end
    // of the scale for little or no reduction, whereas 0 would report the full -100 dB.
    tickAndRender(*module, io);
    EXPECT_EQ(module->getControlOutputValue(CompressorEffect::GainReductionOutput), 1.0f) << "an empty block";

    setAll(*module, {{CompressorEffect::Threshold, 1.0f}, {CompressorEffect::Ratio, 1.0f}});
    Stereo loud(32, 0.5f);
    // 64000 frames are about 1.45 s at 44.1 kHz, more than nine times the default release of 155
    // ms.
    for (int block = 0; block < 2000; ++block)
    {
        std::fill(loud.left.begin(), loud.left.end(), 0.5f);
        std::fill(loud.right.begin(), loud.right.end(), 0.5f);
        tickAndRender(*module, loud);
    }
    // -3 dB of level, 33 dB over -36 dB at 4:1: -24.75 dB on a range of -100 to -6.
    EXPECT_NEAR(module->getControlOutputValue(CompressorEffect::GainReductionOutput), 75.25f / 94.0f, 1e-3f);
    // The level joins both channels: sqrt(0.5² + 0.5²) = sqrt(0.5), or 0.707.
    EXPECT_NEAR(module->getControlOutputValue(CompressorEffect::RmsOutput), std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(loud.left.back(), 0.5f * std::pow(10.0f, (-24.75f + 18.0f) / 20.0f), 2e-3f)
        << "the reduction, then half the threshold back as make-up at 4:1";
}

TEST_F(CompressorTest, ItsGainReductionDrivesAModulationLink)
{
    auto* compressor = make(R"({"legacyRatio":false,"maxRange":-6})");
    setAll(*compressor, {{CompressorEffect::Threshold, 1.0f}, {CompressorEffect::Ratio, 1.0f}});
    auto* gain = add<Znt::GainEffect>("@Gain");
    auto* target = activeVoice<Znt::GainEffect::Voice>(*gain);
    ASSERT_NE(target, nullptr);

    Tamber::ModulationLinksModel links;
    links.addLink();
    links.setLinkTargetParameter(0, Znt::GainEffect::Gain);
    links.setLinkSourceOutput(0, CompressorEffect::GainReductionOutput);
    links.setLinkPolarity(0, Tamber::ModulationLinkModel::Scaled);
    links.setLinkAmount(0, 1.0f);
    links.setLinkRangeMin(0, 0.0f);
    links.setLinkRangeMax(0, 1.0f);
    // The result is not kept here, so the loop below depends on the link staying attached to its
    // target.
    ASSERT_NE(Tamber::ModulationLink::create(compressor->getModulationSource(), *target, links, 0), nullptr);

    Stereo io(32);
    // 0.01 in both channels is -37 dB, just under the threshold of -36 dB: the output is 1 and
    // Gain keeps its 0.5. 0.5 in both gives 75.25 / 94 = 0.80, which takes Gain to 0.40 and so
    // under the 0.45 checked at the end.
    for (const float level : {0.01f, 0.5f})
    {
        for (int block = 0; block < 2000; ++block)
        {
            std::fill(io.left.begin(), io.left.end(), level);
            std::fill(io.right.begin(), io.right.end(), level);
            // The source runs before its target, so the gain's tick can pick up the reduction
            // published in the same round.
            tickAndRender(*compressor, io);
            tickAndRender(*gain, io);
        }
        const float reduction = compressor->getControlOutputValue(CompressorEffect::GainReductionOutput);
        EXPECT_FLOAT_EQ(target->getWorkingValue(Znt::GainEffect::Gain), 0.5f * reduction) << level;
        EXPECT_EQ(gain->getParameter(Znt::GainEffect::Gain), 0.5f) << "modulation leaves the module's own value";
    }
    EXPECT_LT(target->getWorkingValue(Znt::GainEffect::Gain), 0.45f) << "a louder input turned the gain down";
}

// With both glides settled the voice renders a block in passes over stretches of 32 frames,
// four frames to a vector register (its block form); frame by frame it is nextGain, which
// also runs while a glide moves (its frame form). However the blocks are cut and wherever
// they start in the buffer, the block form must give what nextGain gives frame by frame,
// bit for bit: the outputs, the gains the sidechain compressor takes, the control outputs
// after each block and the detector's state.
TEST_F(CompressorTest, BlocksOfAnySizeGiveWhatTheFrameFormGivesFrameByFrame)
{
    struct Case
    {
        const char* why;
        const char* settings;
        std::initializer_list<std::pair<int, float>> values;
    };
    const Case cases[] = {
        {"downwards with a hard knee: above the threshold and below it",
         "",
         {{CompressorEffect::Threshold, 0.5f}, {CompressorEffect::Ratio, 1.0f}}},
        {"a soft knee: the curved part between",
         "",
         {{CompressorEffect::Threshold, 0.4f}, {CompressorEffect::Ratio, 0.8f}, {CompressorEffect::KneeWidth, 0.5f}}},
        {"upwards: levels below the threshold raised",
         "",
         {{CompressorEffect::Upwards, 1.0f}, {CompressorEffect::Threshold, 0.2f}, {CompressorEffect::KneeWidth, 0.2f}}},
        {"the Range floor holds the deepest change",
         R"({"legacyRatio":false,"maxRange":-6})",
         {{CompressorEffect::Threshold, 1.0f}, {CompressorEffect::Ratio, 1.0f}, {CompressorEffect::Range, 1.0f}}},
        {"half wet, fast times",
         "",
         {{Znt::ZntEffect::DryWet, 0.5f},
          {CompressorEffect::Attack, 0.05f},
          {CompressorEffect::Release, 0.0f},
          {CompressorEffect::Window, 0.0f}}},
    };
    // Loud and quiet stretches, so that the envelope attacks and releases through every branch
    // of the gain computer, and a silent one, where a frame's change is none and exp is left out.
    const std::size_t length = 12000;
    std::vector<float> left = uniformNoise(length, 7, 0.9f), right = uniformNoise(length, 8, 0.6f);
    for (std::size_t i = 0; i < length; ++i)
    {
        // Stretches of 1500 frames alternate between full level and 0.05, starting loud. The last
        // 2000 frames, from 10000 on, are silent.
        const float level = i < 10000 ? ((i / 1500) % 2 == 0 ? 1.0f : 0.05f) : 0.0f;
        left[i] *= level;
        right[i] *= level;
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The sizes stay below a register of four frames, fill one, sit on both sides of a
        // 32-frame stretch and span several, so that the leftover frames after full registers and
        // stretches are covered too.
        for (const int block : {1, 3, 4, 31, 32, 33, 100, 128, 512})
        {
            SCOPED_TRACE(block);
            // The frame form, the block form, and the block form storing gains as the sidechain compressor has it.
            CompressorEffect* modules[3] = {make(c.settings), make(c.settings), make(c.settings)};
            for (CompressorEffect* module : modules)
                setAll(*module, c.values);
            CompressorEffect::Voice* frameForm = voiceOf(*modules[0]);
            CompressorEffect::Voice* blockForm = voiceOf(*modules[1]);
            CompressorEffect::Voice* gainsForm = voiceOf(*modules[2]);
            // While a glide moves, the voice runs its frame form. The comparison below would then
            // hold without having touched the block form.
            ASSERT_TRUE(blockForm->getRatio().settled && blockForm->getMakeup().settled) << "the block form runs";

            Stereo byFrames(static_cast<int>(length)), byBlocks(static_cast<int>(length));
            byFrames.left = byBlocks.left = left;
            byFrames.right = byBlocks.right = right;
            const float mix = frameForm->getWorkingValue(Znt::ZntEffect::DryWet);
            std::vector<float> sidechainGains(static_cast<std::size_t>(block));
            for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(block))
            {
                // The last block may be short: 12000 frames in blocks of 31 leave 3.
                const int frames =
                    static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), length - start));
                // Blocks that start within the buffer, as sub-blocks between events do.
                const int offset = static_cast<int>(start);
                // Starts far above the changes that occur, so the first frame replaces it.
                // renderGains gets the same start value below, which keeps the two minima
                // comparable.
                float lowest = 100000.0f;
                std::vector<float> frameGains;
                for (std::size_t i = start; i < start + static_cast<std::size_t>(frames); ++i)
                {
                    // Has no value until nextGain writes the frame's change into it. The gain
                    // itself is the return value, worked out from both channels before either is
                    // overwritten.
                    float change;
                    const float gain = frameForm->nextGain(byFrames.left[i], byFrames.right[i], change);
                    frameGains.push_back(gain);
                    // The order of operations matters, as the outputs are compared exactly: x * (1
                    // + (gain - 1) * mix) is equal on paper but rounds differently.
                    byFrames.left[i] = (byFrames.left[i] * gain - byFrames.left[i]) * mix + byFrames.left[i];
                    byFrames.right[i] = (byFrames.right[i] * gain - byFrames.right[i]) * mix + byFrames.right[i];
                    lowest = std::min(change, lowest);
                }
                // Closes the block in the frame form; the control outputs compared further down
                // depend on it.
                frameForm->finishBlock(lowest);

                // The first half of the block's gains (the sidechain's buffer may be shorter than a block).
                const int stored = (frames + 1) / 2;
                // Must come before blockForm renders, because both read the same stretch of
                // byBlocks and render overwrites it. The other way round, this detector would
                // follow audio that is already compressed.
                const float gainsLowest = gainsForm->renderGains(byBlocks.channels(), offset, frames,
                                                                 sidechainGains.data(), stored, 100000.0f);
                gainsForm->finishBlock(gainsLowest);
                ASSERT_EQ(gainsLowest, lowest) << "at " << start;
                // Only the stored half can be compared gain by gain. The lowest change above still
                // covers the whole block, which shows that the detector ran on past the stored
                // part.
                for (int j = 0; j < stored; ++j)
                    ASSERT_EQ(sidechainGains[static_cast<std::size_t>(j)], frameGains[static_cast<std::size_t>(j)])
                        << "gain at " << start + static_cast<std::size_t>(j);

                blockForm->render(byBlocks.channels(), byBlocks.channels(), offset, frames);
                for (const auto output : {CompressorEffect::RmsOutput, CompressorEffect::GainReductionOutput})
                    ASSERT_EQ(modules[1]->getControlOutputValue(output), modules[0]->getControlOutputValue(output))
                        << "output " << output << " after the block at " << start;
            }
            for (std::size_t i = 0; i < length; ++i)
            {
                ASSERT_EQ(byBlocks.left[i], byFrames.left[i]) << "left at " << i;
                ASSERT_EQ(byBlocks.right[i], byFrames.right[i]) << "right at " << i;
            }
            // A difference in the last bit of the state might show only in later audio, so the
            // state is compared as well as the output.
            for (const CompressorEffect::Voice* voice : {blockForm, gainsForm})
            {
                EXPECT_EQ(voice->getEnvelope(), frameForm->getEnvelope());
                EXPECT_EQ(voice->getRms(), frameForm->getRms());
            }
            // The module and voice pointers of this pass are not used beyond this point; the next
            // block size adds its own.
            rack.reset();
        }
    }
}

TEST_F(CompressorTest, AResetClearsWhatANonFiniteInputLeftInTheDetector)
{
    auto* module = make();
    auto* voice = voiceOf(*module);
    // One infinite sample is enough: the detector feeds its running level back, and infinity
    // scaled by a coefficient remains infinite.
    voice->computeGainDb(std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_FALSE(std::isfinite(voice->getRms()));
    module->resetAllVoices();
    EXPECT_EQ(voice->getRms(), 0.0f);
    EXPECT_EQ(voice->getEnvelope(), 0.0f);
    EXPECT_TRUE(std::isfinite(voice->computeGainDb(0.1f, 0.1f)));
}

TEST_F(CompressorTest, TheCurveIsTheStaticTransferAndItsRevisionFollowsTheShapingParameters)
{
    auto* module = make();
    const std::int32_t first = module->getCurveRevision();
    EXPECT_EQ(first, 1);
    module->setParameter(CompressorEffect::Attack, 0.3f);
    EXPECT_EQ(module->getCurveRevision(), first) << "times do not shape the curve";
    // Ratio 1 also gives the 4:1 slope for the points below. A point's height is its output level
    // plus 90, divided by the 91 points: -15 dB becomes 75/91.
    module->setParameter(CompressorEffect::Ratio, 1.0f);
    EXPECT_EQ(module->getCurveRevision(), first + 1);
    // 91 points from -90 dB: point i is at -90 + i dB; below -18 dB the curve is the diagonal.
    EXPECT_FLOAT_EQ(module->getCurvePoint(50, 91), 50.0f / 91.0f);
    // At -6 dB, 12 dB above the threshold at 4:1: -15 dB out.
    EXPECT_NEAR(module->getCurvePoint(84, 91), 75.0f / 91.0f, 1e-5f);
    // A curve of no points answers 0 instead of dividing by the count.
    EXPECT_EQ(module->getCurvePoint(0, 0), 0.0f);
}
