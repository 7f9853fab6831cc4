/*
 * Runs the SH101 filter module inside the filter rack and checks it from its parameter texts down
 * to the state of its voices. The tests set parameters, call controlBlockTick to hand them to the
 * voices, render blocks of 32 samples and then read either the output or the smoothers and core of
 * the first voice. Settings choose which voice class is built, so casts to DefaultVoice hold only
 * for settings that keep two steps and the approximated cutoff. Noise comes from a generator state
 * shared outside the module, which matters wherever exact silence is expected.
 */
#include "modules/filters/tests/AnalogFilterTestSupport.h"

#include "dspblocks/random/RandomState.h"
#include "modules/filters/ZntSh101Filter.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using Fenn::Q7M::SH101::Sh101Filter;
using FilterTests::renderConstant;
using Znt::Filter::ZntSh101Filter;
using Settings = ZntSh101Filter::ZntSh101FilterSettings;

namespace {

template <class Core>
using Sh101Voice = ZntSh101Filter::Voice<Core>;
using DefaultVoice = Sh101Voice<ZntSh101Filter::StereoCore<2, true>>;

class Sh101FilterTest : public FilterTests::FilterRackFixture
{
protected:
    // With the default level the tests can fetch a voice or render without starting a note
    // themselves; the one test that passes 0 calls noteOn first.
    ZntSh101Filter* makeFilter(int level = 1) { return add<ZntSh101Filter>("@SH101F", level); }
};

} // namespace

TEST_F(Sh101FilterTest, ItIsMadeByIdentifierWithItsParametersSettingsAndVoiceClasses)
{
    ZntSh101Filter* module = makeFilter();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPluginName(), "SH101 Filter");
    EXPECT_EQ(module->getPluginInfo().category, "Filters\\LP");
    EXPECT_EQ(module->getNumParameters(), 8);
    // Both tables start at Cutoff, not at parameter 0, and need one entry for each parameter from
    // there to NumParameters. A new parameter without an entry would make the loop read past their
    // ends.
    const char* names[] = {"Cutoff", "Rez", "12dB"};
    const char* texts[] = {"641 Hz", "50 %", "0 %"};
    for (int i = ZntSh101Filter::Cutoff; i < ZntSh101Filter::NumParameters; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i - ZntSh101Filter::Cutoff]);
        EXPECT_EQ(module->getParameterDisplay(i, module->getParameterDefaultValue(i)),
                  texts[i - ZntSh101Filter::Cutoff]);
    }

    Settings settings;
    ASSERT_TRUE(settings.setState(std::string(R"({"rezSmoothingTimeMs": 5})")));
    EXPECT_EQ(settings.xfadeSmoothingTimeMs, 20.0f) << "a missing key keeps its default";
    EXPECT_EQ(settings.rezSmoothingTimeMs, 5.0f);

    struct Case
    {
        // The expected form is the number of steps per sample, then whether the cutoff is
        // approximated.
        const char* settings;
        std::pair<int, bool> form;
    };
    // The step count is two to the power of "oversample": 0, 1 and 2 give 1, 2 and 4. The empty
    // object gives {2, true}, the defaults. The value 3 matches no form and is expected as {0,
    // false}; it has to stay last, because the check after the loop relies on the module having no
    // voices.
    const Case cases[] = {
        {R"({"oversample": 0, "cutoffApproximation": true})", {1, true}},
        {R"({"oversample": 0, "cutoffApproximation": false})", {1, false}},
        {R"({"oversample": 1, "cutoffApproximation": false})", {2, false}},
        {R"({"oversample": 2, "cutoffApproximation": true})", {4, true}},
        {R"({"oversample": 2, "cutoffApproximation": false})", {4, false}},
        {R"({})", {2, true}},
        {R"({"oversample": 3})", {0, false}},
    };
    for (const auto& c : cases)
    {
        loadSettingsAndRebuild(*module, c.settings);
        EXPECT_EQ((FilterTests::subStepFormOf<Sh101Voice, Sh101Filter, VSimd<float, 2>>(*module)), c.form)
            << c.settings;
    }
    EXPECT_FALSE(Znt::ZntPlugin::Reader(module)) << "\"oversample\" 3 builds no voices";
}

TEST_F(Sh101FilterTest, FullResonanceSingsOnSilenceAndNoResonanceStaysSilent)
{
    struct Case
    {
        float rez;
        bool sings;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, true, "the noise excites the core and the loop sustains it"},
        {0.0f, false, "no resonance, no noise: silence"},
    };
    ZntSh101Filter* singing = nullptr;
    for (const auto& c : cases)
    {
        ZntSh101Filter* module = makeFilter();
        if (c.sings)
            singing = module;
        module->setParameter(ZntSh101Filter::Rez, c.rez);
        module->controlBlockTick();
        // 3000 blocks are 96000 samples of silence, time for the oscillation to build up from the
        // noise. The peak is then taken from a fresh run of 10 blocks, so the build-up does not
        // count.
        renderConstant(*module, 0.0f, 0.0f, 3000);
        const float peak = FilterTests::peakOf(renderConstant(*module, 0.0f, 0.0f, 10));
        if (c.sings)
            EXPECT_GT(peak, 0.01f) << c.why;
        else
            EXPECT_EQ(peak, 0.0f) << c.why;
    }
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*singing);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getRezSmoother().getTarget(), 0.828f) << "Rez 1 is 0.9 × 0.92 in the core";
    EXPECT_FLOAT_EQ(voice->getNoiseLevel(), 0.001f);
}

TEST_F(Sh101FilterTest, EachSampleDrawsOneNoiseValueFromTheSharedGenerator)
{
    ZntSh101Filter* module = makeFilter();
    // Read after the module is made, so that draws during construction cannot shift the count. The
    // loop below replays 32 steps from here, one block's worth; a draw per channel would end 64
    // steps on and fail.
    const std::uint64_t before = Tamber::randomState.load();
    renderConstant(*module, 0.0f, 0.0f, 1);
    std::uint64_t expected = before;
    for (int i = 0; i < 32; ++i)
        expected = Tamber::nextRandomState(expected);
    EXPECT_EQ(Tamber::randomState.load(), expected) << "one step per sample, for both channels";
}

TEST_F(Sh101FilterTest, TheSlopeMixGlidesOrJumpsWithItsOwnTime)
{
    ZntSh101Filter* module = makeFilter();
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(ZntSh101Filter::TwelveDb, 1.0f);
    module->controlBlockTick();
    EXPECT_FALSE(voice->getMixSmoother().isSettled()) << "20 ms of glide by default";
    // 100 blocks are 3200 samples, enough for the glide to finish. The smoother has to land
    // exactly on its target, as the comparison allows no tolerance.
    renderConstant(*module, 0.1f, 0.1f, 100);
    EXPECT_EQ(voice->getMixSmoother().getCurrent(), 1.0f);

    loadSettingsAndRebuild(*module, R"({"xfadeSmoothingTimeMs": 0})");
    // The rebuild replaces the voices, so the earlier pointer must not be used again and the voice
    // is fetched anew.
    voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(ZntSh101Filter::TwelveDb, 0.25f);
    module->controlBlockTick();
    EXPECT_TRUE(voice->getMixSmoother().isSettled()) << "no glide time: the mix jumps when it is set";
    EXPECT_EQ(voice->getMixSmoother().getCurrent(), 0.25f);
}

TEST_F(Sh101FilterTest, DryWetZeroPassesTheInputWhileTheCoreRuns)
{
    ZntSh101Filter* module = makeFilter();
    module->setParameter(Znt::ZntEffect::DryWet, 0.0f);
    // The two channels get different values, so a swap or a mix between them would show in the
    // last sample of the block.
    const KindTests::Stereo io = renderConstant(*module, 0.3f, -0.6f, 4);
    EXPECT_EQ(io.left[31], 0.3f);
    EXPECT_EQ(io.right[31], -0.6f);
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_NE(voice->getCore().getFeedbackState()[0], 0.0f) << "the core kept filtering";
}

TEST_F(Sh101FilterTest, SettingsResetTheVoicesAtTheirNextBlockNotWhileTheyRender)
{
    ZntSh101Filter* module = makeFilter();
    // Without resonance there is no noise, so after the reset a silent input gives exactly 0. With
    // noise running, the check on io.left[0] could not tell a reset from leftover state.
    module->setParameter(ZntSh101Filter::Rez, 0.0f);
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    renderConstant(*module, 0.8f, 0.8f, 10);
    const float held = voice->getCore().getFeedbackState()[0];
    ASSERT_NE(held, 0.0f);
    // The state is written straight into the settings without a rebuild, so the voice pointer
    // stays valid. The notification only asks for the reset; the voice carries it out when its
    // next block starts.
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"cutoffSmoothingTimeMs": -5})")));
    module->notifyVoicesSettingsChanged();
    EXPECT_EQ(voice->getCore().getFeedbackState()[0], held) << "nothing of the voice is touched from this thread";
    const KindTests::Stereo io = renderConstant(*module, 0.0f, 0.0f, 1);
    EXPECT_EQ(io.left[0], 0.0f) << "the block began with the reset";
    EXPECT_EQ(voice->getCutoffSmoother().getCoefficient(), 0.0f) << "a negative glide time is no glide";
}

TEST_F(Sh101FilterTest, TheResponseIsTheExactTwoStepCoreWithTheUnscaledResonance)
{
    ZntSh101Filter* module = makeFilter();
    // Asks for four approximated steps, yet the response is compared with a two-step exact core:
    // the curve does not follow the form of the voices. Its resonance is the plain 0.7, where a
    // voice would use 0.7 × 0.9 × 0.92 = 0.5796.
    loadSettingsAndRebuild(*module, R"({"oversample": 2, "cutoffApproximation": true})");
    module->setParameter(ZntSh101Filter::Rez, 0.7f);
    module->setParameter(ZntSh101Filter::TwelveDb, 0.4f);
    std::vector<float> response(128);
    module->computeImpulseResponse(response);

    Sh101Filter<float, 2, false> core;
    core.setCoefficients(module->cutoffToFrequency(0.5f) * module->getInverseSampleRate(), 0.7f);
    // The impulse goes in at 2.65 and comes out times 0.37735847, which is 1 / 2.65, so the level
    // cancels except for what the clipping does at that height. The core carries state from sample
    // to sample, so process must run exactly once for each index.
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_EQ(response[i], core.process(i == 0 ? 2.65f : 0.0f, 0.55f, 1.8181818f, 0.4f) * 0.37735847f) << i;
    EXPECT_EQ(module->getDataVersion(), 3);
}

TEST_F(Sh101FilterTest, NotesAutomationAndGlidesAllocateNothing)
{
    ZntSh101Filter* module = makeFilter(0);
    module->noteOn(0, 60, 100);
    KindTests::Stereo io(32);
    // Starts counting only after the module, the first note and the buffers exist, so their
    // allocations are left out.
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        // A new note every 300 blocks: b = 0, 300, ... 1800 plays keys 48 to 54.
        if (b % 300 == 0)
            module->noteOn(0, 48 + (b / 300) % 24, 90);
        // Cutoff climbs from 0.3 to about 0.7 over the run, Rez climbs to 0.999 and drops back to
        // 0 at block 1000, and the slope flips between 0 and 1 on every block, so its smoother
        // keeps getting new targets.
        module->setParameter(ZntSh101Filter::Cutoff, 0.3f + 0.0002f * static_cast<float>(b % 2000));
        module->setParameter(ZntSh101Filter::Rez, 0.001f * static_cast<float>(b % 1000));
        module->setParameter(ZntSh101Filter::TwelveDb, static_cast<float>(b % 2));
        // The phase counts on across blocks (b * 32 + i), so the sine has no jump at block
        // borders. The same buffers then serve as input and output.
        for (int i = 0; i < 32; ++i)
            io.left[static_cast<std::size_t>(i)] = io.right[static_cast<std::size_t>(i)] =
                std::sin(0.01f * (b * 32 + i));
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
