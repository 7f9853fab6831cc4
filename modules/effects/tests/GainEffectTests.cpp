/*
 * Checks the gain effect from its decibel conversions up to rendered samples: the curve from
 * parameter value to gain, the centre derived from the settings, the blend of gain and Dry/Wet
 * into one factor, and the glide towards a new gain. Most tests read settings as JSON, set
 * parameters and render a constant block, so that the output shows the gain directly. A setting
 * absent from the JSON returns to its default or is derived again, so each reading must name
 * whatever its checks depend on.
 */
#include "EffectTestSupport.h"

#include "modules/effects/level/GainEffect.h"
#include "modules/effects/shared/Decibels.h"

using namespace EffectTests;
using Znt::GainEffect;

namespace {

class GainEffectTest : public EffectsFixture
{
protected:
    // Renders one block of a constant pair through the module and answers the outputs.
    std::pair<float, float> renderConstant(GainEffect& module, float left, float right, int frames = 32)
    {
        Stereo io(frames);
        std::fill(io.left.begin(), io.left.end(), left);
        std::fill(io.right.begin(), io.right.end(), right);
        tickAndRender(module, io);
        // The last sample is the answer, so during a glide this is the gain reached at the end of
        // the block; with one frame it is the first sample.
        return {io.left.back(), io.right.back()};
    }
};

} // namespace

TEST(Decibels, TextsAndFloorsOfTheSharedConversions)
{
    struct Case
    {
        float gain;
        const char* text;
        const char* why;
    };
    // A gain of 0.001 is 20 * log10(0.001) = -60 dB and still gets a number. This limit concerns
    // the text only: the conversions below have their own, -96 dB for a gain of zero and -150 dB
    // as the lowest number returned.
    const Case cases[] = {
        {0.001f, "-60.0 dB", "-60 dB is the quietest level with a number"},
        {0.000999f, "-oo", "below it the text is minus infinity"},
        {0.0f, "-oo", "silence"},
        {1.0f, "0.0 dB", "unity"},
        {2.0f, "6.0 dB", "double"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Znt::gainToDecibelText(c.gain), c.text) << c.why;
    EXPECT_EQ(Znt::decibelsToGain(-96.5f), 0.0f) << "below -96 dB a fader's bottom is silence";
    EXPECT_NEAR(Znt::decibelsToGain(-96.0f), 1.5849e-5f, 1e-8f);
    EXPECT_EQ(Znt::gainToDecibels(0.0f), -150.0f);
    EXPECT_EQ(Znt::gainToDecibels(-1.0f), -150.0f) << "a negative gain has no logarithm";
    EXPECT_NEAR(Znt::gainToDecibels(0.5f), -6.0206f, 1e-4f);
}

TEST_F(GainEffectTest, TheDefaultCurveIsUnityAtTheCentreSilenceAtTheBottomAndSixDecibelsAtTheTop)
{
    auto* module = add<GainEffect>("@Gain");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getNumParameters(), 6);
    EXPECT_EQ(module->getParameterName(GainEffect::Gain), "Gain");
    EXPECT_EQ(module->getParameter(GainEffect::Gain), 0.5f);
    EXPECT_EQ(module->getParameterDisplay(GainEffect::Gain, 0.5f), "0.0 dB");
    EXPECT_EQ(module->getParameterDisplay(GainEffect::Gain, 0.0f), "-oo");
    EXPECT_EQ(module->getParameterDisplay(GainEffect::Gain, 1.0f), "6.0 dB");
    // The top is 6 dB, not a doubling: 10^(6/20) = 1.99526.
    EXPECT_FLOAT_EQ(module->gainForValue(1.0f), 1.9952623f);
    EXPECT_FALSE(module->isParameterBipolar(GainEffect::Gain));

    EXPECT_EQ(renderConstant(*module, 0.3f, -0.7f), std::make_pair(0.3f, -0.7f)) << "0.5 is exactly unity";
    // Without a glide the next block is silent at once. With the default 50 ms, 32 samples would
    // close only about 9% of the distance.
    readSettings(*module, R"({"dryWetDezipperTime":0})");
    module->setParameter(GainEffect::Gain, 0.0f);
    // Negative and positive zero compare equal, so the sign of the silence is not checked.
    EXPECT_EQ(renderConstant(*module, 0.3f, -0.7f), std::make_pair(0.0f, -0.0f)) << "0 is silence";
}

TEST_F(GainEffectTest, SettingsReadFromAnEmptyObjectDeriveTheCentreFromTheEnds)
{
    auto* module = add<GainEffect>("@Gain");
    // A reference, so the checks below see the values of each later reading.
    const auto& settings = module->gainSettings();
    EXPECT_EQ(settings.centerGain, 0.0f) << "a new module's centre";
    readSettings(*module, "{}");
    // The ends are 0 and 1.99526 in amplitude; their mean 0.99763 is -0.0206 dB. A reading without
    // centerGain therefore moves the middle slightly off unity.
    EXPECT_NEAR(settings.centerGain, -0.0206f, 1e-4f) << "halfway between 0 and 2 in amplitude";
    EXPECT_NEAR(settings.centerGainLinear, 0.99763f, 1e-5f);

    // The mean of -12 and 6 is -3 dB. In linear mode the same ends would give the mean of 0.2512
    // and 1.9953, about +1.0 dB.
    readSettings(*module, R"({"minGain":-12,"maxGain":6,"linear":false})");
    EXPECT_FLOAT_EQ(settings.centerGain, -3.0f) << "in decibel mode the centre is the mean in dB";
    // This reading leaves out linear, which goes back to true, as the saved text below shows,
    // instead of keeping the false read before. The centre of 2 dB does not stop the parameter
    // from being bipolar.
    readSettings(*module, R"({"minGain":-12,"maxGain":12,"centerGain":2})");
    EXPECT_EQ(settings.centerGain, 2.0f);
    EXPECT_TRUE(module->isParameterBipolar(GainEffect::Gain)) << "a curve symmetric about 0 dB";

    picojson::value saved;
    module->getSettings()->getState(saved);
    // picojson keeps object keys sorted, so the text can be compared whole; adding or renaming a
    // saved setting changes it.
    EXPECT_EQ(saved.serialize(),
              R"({"centerGain":2,"dryWetDezipperTime":50,"invert":false,"linear":true,"maxGain":12,"minGain":-12})")
        << "the derived linear gains are not saved";
}

TEST_F(GainEffectTest, DryWetFoldsIntoTheGainAndInversionKeepsTheDisplay)
{
    struct Case
    {
        const char* why;
        const char* settings;
        float gain, dryWet;
        // The factor is 1 + dryWet * (gain - 1): a gain of 2 at half wet gives 1.5, and an
        // inverted unity of -1 at half wet gives 0.
        float expectedFactor;
    };
    // The unity cases name centerGain 0, since the derived centre of 0.99763 would miss the
    // tolerance. In the last case the derived centre is (-200 + 6) / 2 = -97 dB, already under the
    // -96 dB limit, and the value 0.2 lies below the centre.
    const Case cases[] = {
        {"Dry/Wet 0 passes at unity whatever the gain", R"({"dryWetDezipperTime":0})", 1.0f, 0.0f, 1.0f},
        {"half wet of double is 1.5", R"({"dryWetDezipperTime":0,"maxGain":6.0206})", 1.0f, 0.5f, 1.5f},
        {"inverted unity negates", R"({"dryWetDezipperTime":0,"invert":true,"centerGain":0})", 0.5f, 1.0f, -1.0f},
        {"inverted unity half wet is silence", R"({"dryWetDezipperTime":0,"invert":true,"centerGain":0})", 0.5f, 0.5f,
         0.0f},
        {"decibel mode below -96 dB is silence", R"({"dryWetDezipperTime":0,"linear":false,"minGain":-200})", 0.2f,
         1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<GainEffect>("@Gain");
        readSettings(*module, c.settings);
        module->setParameter(GainEffect::Gain, c.gain);
        module->setParameter(GainEffect::DryWet, c.dryWet);
        // As after a preset: the voices start again with the module's values.
        module->rebuildVoices(false, true);
        const auto [left, right] = renderConstant(*module, 0.5f, -0.25f);
        EXPECT_NEAR(left, 0.5f * c.expectedFactor, 1e-5f) << c.why;
        EXPECT_NEAR(right, -0.25f * c.expectedFactor, 1e-5f) << c.why;
    }
    auto* inverted = add<GainEffect>("@Gain");
    readSettings(*inverted, R"({"invert":true,"centerGain":0})");
    EXPECT_EQ(inverted->getParameterDisplay(GainEffect::Gain, 0.5f), "0.0 dB") << "the display shows the absolute gain";
    readSettings(*inverted, R"({"linear":false,"minGain":-200})");
    EXPECT_EQ(inverted->getParameterDisplay(GainEffect::Gain, 0.2f), "-oo");
}

TEST_F(GainEffectTest, AGainChangeGlidesThenSettlesOntoAPlainMultiply)
{
    auto* module = add<GainEffect>("@Gain");
    auto* voice = activeVoice<GainEffect::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // The glide keeps this share of the remaining distance per sample: 50 ms at 44.1 kHz is 2205
    // samples, and exp(-6.2832 / 2205) is about 0.99715.
    EXPECT_NEAR(voice->getGain().coefficient, std::exp(-6.2831855f / (50.0f * 0.001f * 44100.0f)), 1e-7f);

    module->setParameter(GainEffect::Gain, 1.0f);
    // After 32 samples about 0.913 of the distance from 1 to 1.9953 remains, so the gain is near
    // 1.087.
    const auto first = renderConstant(*module, 1.0f, 1.0f);
    EXPECT_GT(first.first, 1.0f);
    EXPECT_LT(first.first, 1.2f) << "50 ms of glide, not a jump";
    int blocks = 1;
    // The limit of 1000 blocks keeps a glide that does not settle from hanging the test; the
    // assertion after the loop then reports it.
    while (!voice->getGain().settled && blocks < 1000)
    {
        renderConstant(*module, 1.0f, 1.0f);
        ++blocks;
    }
    ASSERT_TRUE(voice->getGain().settled);
    // An exact comparison: settling must put the gain on the target itself, not merely near it.
    EXPECT_EQ(voice->getGain().current, voice->getGain().target);
    EXPECT_EQ(renderConstant(*module, 1.0f, 1.0f).first, module->gainForValue(1.0f))
        << "the next block runs at exactly the target";

    // centerGain is named so that 0.5 is exactly unity again; the derived centre would give
    // 0.99763.
    readSettings(*module, R"({"dryWetDezipperTime":0,"centerGain":0})");
    module->setParameter(GainEffect::Gain, 0.5f);
    EXPECT_EQ(renderConstant(*module, 1.0f, 1.0f, 1).first, 1.0f) << "no glide: the gain lands on the first sample";
}

TEST_F(GainEffectTest, ANegativeGlideTimeFromAStateJumpsInsteadOfRunningAway)
{
    auto* module = add<GainEffect>("@Gain");
    // Put into the glide formula, -50 ms gives exp(6.2832 / 2205), about 1.00285. A coefficient
    // above 1 would widen the distance to the target with every sample, so a negative time has to
    // act as no glide.
    readSettings(*module, R"({"dryWetDezipperTime":-50})");
    module->setParameter(GainEffect::Gain, 1.0f);
    const auto [left, right] = renderConstant(*module, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(left, module->gainForValue(1.0f));
    EXPECT_TRUE(std::isfinite(right));
}
