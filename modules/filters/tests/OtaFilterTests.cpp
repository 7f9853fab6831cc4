/*
 * Exercises a stereo filter module through the rack fixture: its parameter texts, the voice class
 * its settings select, smoothing, the displayed response and allocations. Parameters set on the
 * module become targets of the voice at a controlBlockTick, and the voice glides towards them
 * while blocks are rendered. Settings take another path: loadSettingsAndRebuild can replace the
 * voice class, while notifyVoicesSettingsChanged keeps the voice, which picks the change up at its
 * next block. Tests that hold a voice pointer therefore stay with the second way and the default
 * class.
 */
#include "modules/filters/tests/AnalogFilterTestSupport.h"

#include "framework/json/JsonValueSerializer.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/ZntOtaFilter.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using FilterTests::renderConstant;
using Tamber::Dsp::DualSvfOutputs;
using Tamber::Dsp::DualSvfWithFeedback;
using Znt::Filter::ZntOtaFilter;

namespace {

// OtaVoice leaves the core open because subStepFormOf takes it as a template and reports the
// core's arguments, such as (2, true). DefaultVoice matches the class built from default settings,
// so it does not fit a module rebuilt into another form.
template <class Core>
using OtaVoice = ZntOtaFilter::Voice<Core>;
using DefaultVoice = OtaVoice<DualSvfWithFeedback<float, 2, true>>;

class OtaFilterTest : public FilterTests::FilterRackFixture
{
protected:
    // Level 1 gives one global voice that renders without notes; the allocation test passes 0 and
    // plays notes.
    ZntOtaFilter* makeFilter(int level = 1) { return add<ZntOtaFilter>("@OTAF", level); }
};

} // namespace

TEST_F(OtaFilterTest, ItIsMadeByIdentifierWithItsParametersAndDisplays)
{
    ZntOtaFilter* module = makeFilter();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPluginName(), "Vododar Filter");
    EXPECT_EQ(module->getPluginInfo().category, "Filters\\Multi");
    EXPECT_EQ(module->getPluginInfo().flags, 0x1eu);
    EXPECT_EQ(module->getNumParameters(), 9);
    EXPECT_EQ(module->getDataVersion(), 1);
    const char* names[] = {"Cutoff", "Rez", "12dB", "Mode"};
    const char* defaultTexts[] = {"641 Hz", "50 %", "OFF", "LP"};
    // Both arrays are indexed from Cutoff, so a parameter added before NumParameters needs an
    // entry in each, or the loop reads past their ends.
    for (int i = ZntOtaFilter::Cutoff; i < ZntOtaFilter::NumParameters; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i - ZntOtaFilter::Cutoff]);
        EXPECT_EQ(module->getParameterDisplay(i, module->getParameterDefaultValue(i)),
                  defaultTexts[i - ZntOtaFilter::Cutoff]);
    }
    EXPECT_EQ((FilterTests::subStepFormOf<OtaVoice, DualSvfWithFeedback, float>(*module)), std::make_pair(2, true))
        << "two sub-steps with polynomial sines by default";

    struct Case
    {
        int index;
        float value;
        const char* text;
        const char* why;
    };
    // The three modes sit at 0, 0.5 and 1 and a value takes the nearest: 0.24 doubles to 0.48 and
    // rounds to mode 0, 0.25 doubles to 0.5 and rounds up to mode 1.
    const Case cases[] = {
        {ZntOtaFilter::Mode, 0.24f, "LP", "rounds down below a quarter"},
        {ZntOtaFilter::Mode, 0.25f, "HP", "and up from it"},
        {ZntOtaFilter::Mode, 0.74f, "HP", ""},
        {ZntOtaFilter::Mode, 0.75f, "BP", ""},
        {ZntOtaFilter::Mode, 1.0f, "BP", ""},
        {ZntOtaFilter::Mode, -3.0f, "LP", "a script's value below 0 selects the first mode"},
        {ZntOtaFilter::Mode, 9.0f, "BP", "and above 1 the last"},
        {ZntOtaFilter::TwelveDb, 0.5f, "OFF", "a switch is on above 0.5"},
        {ZntOtaFilter::TwelveDb, 0.51f, "ON", ""},
        {ZntOtaFilter::Cutoff, 1.0f, "25.09 kHz", "note 139"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.value << ": " << c.why;

    const auto range = module->getParameterRange(ZntOtaFilter::Cutoff);
    const auto& scale = Tamber::TuningScale::defaultScale();
    EXPECT_FLOAT_EQ(range.first, scale.noteToFrequency(12.0f));
    EXPECT_FLOAT_EQ(range.second, scale.noteToFrequency(139.0f));
    // The range is linear in notes, 127 semitones from 12 to 139, so its middle is 12 + 63.5 =
    // 75.5, the 641 Hz of the default text.
    EXPECT_NEAR(module->toNormalizedValue(ZntOtaFilter::Cutoff, scale.noteToFrequency(75.5f)), 0.5f, 1e-5f);
}

TEST_F(OtaFilterTest, TheSettingsPickOneOfSixVoiceClassesOrNone)
{
    struct Case
    {
        const char* settings;
        std::pair<int, bool> form;
    };
    // The sub-step count is 2 to the power of oversample, so 0, 1 and 2 give 1, 2 and 4. The empty
    // settings come last: they must bring back (2, true) after (4, false) instead of keeping the
    // row before.
    const Case cases[] = {
        {R"({"oversample": 0, "cutoffApproximation": true})", {1, true}},
        {R"({"oversample": 0, "cutoffApproximation": false})", {1, false}},
        {R"({"oversample": 1, "cutoffApproximation": false})", {2, false}},
        {R"({"oversample": 2, "cutoffApproximation": true})", {4, true}},
        {R"({"oversample": 2, "cutoffApproximation": false})", {4, false}},
        {R"({})", {2, true}},
    };
    ZntOtaFilter* module = makeFilter();
    for (const auto& c : cases)
    {
        loadSettingsAndRebuild(*module, c.settings);
        EXPECT_EQ((FilterTests::subStepFormOf<OtaVoice, DualSvfWithFeedback, float>(*module)), c.form) << c.settings;
    }
}

TEST_F(OtaFilterTest, WithoutVoicesSuspendTransportAndProgramChangesLeaveTheSignalAlone)
{
    ZntOtaFilter* module = makeFilter();
    loadSettingsAndRebuild(*module, R"({"oversample": 3})");
    EXPECT_FALSE(Znt::ZntPlugin::Reader(module)) << "an unknown sub-step count builds no voices";
    module->suspend();
    module->resume();
    module->transportStarted();
    module->transportStopped();
    module->resetAllVoices();
    module->notifyVoicesSettingsChanged();
    picojson::value state{picojson::object{}};
    module->writeState(state, true);
    ASSERT_TRUE(module->setStateFromString(Tamber::JsonValueSerializer::toString(state)));
    module->setSampleRate(48000.0f);
    // With no voice to process it, the block must come back bit for bit, hence the exact
    // comparisons.
    const KindTests::Stereo io = renderConstant(*module, 0.25f, -0.5f, 3);
    EXPECT_EQ(io.left[7], 0.25f);
    EXPECT_EQ(io.right[7], -0.5f);
}

TEST_F(OtaFilterTest, ACutoffJumpGlidesWithTheSmoothingCoefficientAndSnapsWhenClose)
{
    ZntOtaFilter* module = makeFilter();
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_NEAR(voice->getCutoffSmoother().getCoefficient(), 0.997155f, 1e-6f)
        << "exp(-2 pi / 2205): 50 ms at 44100 Hz";
    module->setParameter(ZntOtaFilter::Cutoff, 0.8f);
    module->controlBlockTick();
    const float target = module->cutoffToFrequency(0.8f) / 44100.0f;
    EXPECT_FLOAT_EQ(voice->getCutoffSmoother().getTarget(), target);
    int blocks = 0;
    while (!voice->getCutoffSmoother().isSettled() && blocks < 1000)
    {
        renderConstant(*module, 0.0f, 0.0f, 1);
        ++blocks;
    }
    EXPECT_EQ(voice->getCutoffSmoother().getCurrent(), target);
    // The distance left shrinks by the coefficient at each sample, so 0.2 % remains after 2205 *
    // ln(500) / 2 pi, about 2181 samples or 49.5 ms. Counting whole blocks of 32 rounds that up to
    // 69 blocks, about 50.1 ms, which the tolerance of 1 ms covers.
    EXPECT_NEAR(blocks * 32 / 44.1, 49.5, 1.0) << "0.2 % of the jump is left after ln(500) / 2 pi of 50 ms";

    // Negative glide times from a settings file act as no glide at all.
    ASSERT_TRUE(
        module->getSettings()->setState(std::string(R"({"cutoffSmoothingTimeMs": -30, "rezSmoothingTimeMs": -1})")));
    module->notifyVoicesSettingsChanged();
    module->setParameter(ZntOtaFilter::Cutoff, 0.2f);
    module->controlBlockTick();
    // The voice takes new settings at the start of a block, so the coefficient is read after this
    // render, not straight after the notification.
    renderConstant(*module, 0.1f, 0.1f, 1);
    EXPECT_EQ(voice->getCutoffSmoother().getCoefficient(), 0.0f);
    EXPECT_TRUE(voice->getCutoffSmoother().isSettled());
    EXPECT_EQ(voice->getCutoffSmoother().getCurrent(), module->cutoffToFrequency(0.2f) / 44100.0f);
}

TEST_F(OtaFilterTest, TheSteepSlopeScalesTheResonanceAndASlopeChangeNeverGlidesIt)
{
    ZntOtaFilter* module = makeFilter();
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(ZntOtaFilter::Rez, 1.0f);
    module->controlBlockTick();
    // Gives the resonance time to finish its glide; the checks below compare its end value. Rez 1
    // counts as 0.7 on the steep slope, so the damping is 2 - 1.4 = 0.6.
    renderConstant(*module, 0.0f, 0.0f, 100);
    EXPECT_FLOAT_EQ(voice->getRezSmoother().getCurrent(), 0.7f) << "24 dB: 0.7 of Rez";
    EXPECT_FLOAT_EQ(voice->getCore().getDamping(), 2.0f - 2.0f * 0.7f);

    module->setParameter(ZntOtaFilter::TwelveDb, 1.0f);
    // No block is rendered after this tick, so a resonance already at 1.0 can only have jumped
    // there from 0.7.
    module->controlBlockTick();
    EXPECT_TRUE(voice->isTwelveDb());
    EXPECT_TRUE(voice->getRezSmoother().isSettled()) << "the resonance jumps with the slope";
    EXPECT_EQ(voice->getRezSmoother().getCurrent(), 1.0f);
}

TEST_F(OtaFilterTest, DryWetZeroPassesTheInputAndMonoCopiesTheLeftChannel)
{
    ZntOtaFilter* module = makeFilter();
    module->setParameter(Znt::ZntEffect::DryWet, 0.0f);
    KindTests::Stereo io = renderConstant(*module, 0.3f, -0.7f, 2);
    EXPECT_EQ(io.left[31], 0.3f);
    EXPECT_EQ(io.right[31], -0.7f);

    module->setParameter(Znt::ZntEffect::DryWet, 1.0f);
    loadSettingsAndRebuild(*module, R"({"monoInput": true})");
    io = renderConstant(*module, 0.3f, -0.7f, 2);
    EXPECT_EQ(io.left, io.right) << "the right input is not read";
    EXPECT_NE(io.left[31], 0.3f);
}

TEST_F(OtaFilterTest, AModeBeyondTheListStillFiltersAndKeepsTheGlobalVoice)
{
    ZntOtaFilter* module = makeFilter();
    module->setParameter(ZntOtaFilter::Mode, 7.0f); // a script's value: band-pass
    const KindTests::Stereo io = renderConstant(*module, 0.5f, 0.5f, 200);
    Znt::ZntPlugin::Reader manager(module);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->getNumActiveVoices(), 1u) << "the voice renders and is not released";
    EXPECT_LT(std::fabs(io.left[31]), 0.05f) << "band-pass: a constant dies away";
}

TEST_F(OtaFilterTest, SettingsResetTheVoicesAtTheirNextBlockNotWhileTheyRender)
{
    ZntOtaFilter* module = makeFilter();
    auto* voice = FilterTests::firstVoiceAs<DefaultVoice>(*module);
    ASSERT_NE(voice, nullptr);
    renderConstant(*module, 0.8f, 0.8f, 10);
    const auto state = voice->getCore().getState();
    // The later comparisons prove something only if the filter holds a signal at this point.
    ASSERT_NE(state[2], 0.0f);

    // A script on the UI thread changes the settings while the audio thread may be rendering.
    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"monoInput": true})")));
    module->notifyVoicesSettingsChanged();
    EXPECT_EQ(voice->getCore().getState(), state) << "nothing of the voice is touched from this thread";

    // Left is fed 0, so an exact 0 at the first sample means the stored state is gone. Right is
    // fed 0.3, which would show as a difference between the channels if the mono setting had not
    // arrived.
    const KindTests::Stereo io = renderConstant(*module, 0.0f, 0.3f, 1);
    EXPECT_EQ(io.left[0], 0.0f) << "the block began with the reset: silence out of a cleared filter";
    EXPECT_EQ(io.left, io.right) << "and with the new mono setting";
}

TEST_F(OtaFilterTest, TheResponseIsTheFourStepPolynomialCoreAtTheStoredValues)
{
    ZntOtaFilter* module = makeFilter();
    // Puts the voices on one sub-step without the polynomial, as far as the settings go from the
    // <4, true> core expected below, to show that the response does not follow the voices' form.
    loadSettingsAndRebuild(*module, R"({"oversample": 0, "cutoffApproximation": false})");
    module->setParameter(ZntOtaFilter::Mode, 0.5f);
    module->setParameter(ZntOtaFilter::TwelveDb, 1.0f);
    std::vector<float> response(64);
    module->computeImpulseResponse(response);

    DualSvfWithFeedback<float, 4, true> core;
    // The 0.5 is the default Rez unscaled, because the 12 dB slope is on; the steep slope would
    // make it 0.35.
    core.updateCoefficients(module->cutoffToFrequency(0.5f) * module->getInverseSampleRate(), 0.5f);
    for (std::size_t i = 0; i < response.size(); ++i)
        ASSERT_EQ(response[i],
                  (core.processMono<DualSvfOutputs::HighPass, DualSvfOutputs::TwelveDb>(i == 0 ? 1.0f : 0.0f)))
            << i;
    EXPECT_EQ(module->getDataVersion(), 3) << "Mode and 12dB shape the response";
    module->setParameter(Znt::ZntEffect::DryWet, 0.2f);
    EXPECT_EQ(module->getDataVersion(), 3) << "Dry/Wet does not";
}

TEST_F(OtaFilterTest, NotesAutomationAndModulationAllocateNothing)
{
    ZntOtaFilter* module = makeFilter(0);
    auto modulator = make<KindTests::ValueModulator>("Mod");
    modulator->addModulationLink(module, ZntOtaFilter::Rez, 0);
    module->noteOn(0, 60, 100);
    KindTests::Stereo io(32);
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        // Runs at b = 0, 300 and so on up to 1800, starting notes 48 to 54 and ending 60 to 66.
        // The first note-off thus releases the 60 played before the loop, and the later ones name
        // notes that were not started.
        if (b % 300 == 0)
        {
            module->noteOn(0, 48 + (b / 300) % 24, 90);
            module->noteOff(0, 48 + (b / 300 + 12) % 24, 0);
        }
        modulator->setParameter(7, 0.001f * static_cast<float>(b % 1000));
        modulator->controlBlockTick();
        module->setParameter(ZntOtaFilter::Cutoff, 0.3f + 0.0002f * static_cast<float>(b % 2000));
        // Mode repeats after three blocks and the slope after two, so six blocks in a row meet
        // every pairing of them.
        module->setParameter(ZntOtaFilter::Mode, 0.5f * static_cast<float>(b % 3));
        module->setParameter(ZntOtaFilter::TwelveDb, static_cast<float>(b % 2));
        for (int i = 0; i < 32; ++i)
            io.left[static_cast<std::size_t>(i)] = io.right[static_cast<std::size_t>(i)] =
                std::sin(0.01f * (b * 32 + i));
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
