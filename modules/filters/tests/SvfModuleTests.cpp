/*
 * Exercises the two-pole and four-pole state variable filter modules, from their parameter tables
 * and texts down to the filter state inside a voice. Control takes two routes: a test sets
 * parameters or settings on the module and renders a block through it, or it fetches the global
 * voice, calls setModulation() on it and renders that voice directly. Settings reach a voice in
 * two steps, a notice first and the change itself at the voice's next block, so a test renders
 * before it reads the effect. A new accuracy needs rebuilt voices instead, because it selects
 * their C++ type. The expected glide and cutoff numbers assume a rate of 44100 Hz.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/ZntSvf12.h"
#include "modules/filters/ZntSvf24.h"
#include "modules/filters/svf/ZntSvfVoice.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

using namespace KindTests;
using Znt::Filter::ZntSvf;
using Znt::Filter::ZntSvf12;
using Znt::Filter::ZntSvf24;

namespace {

// K is the value of the accuracy setting: accuracy 2 is expected to build a TwoPoleVoice<2>. Core
// and K are both part of the type, so one dynamic_cast checks the pole count and the accuracy
// together.
template <int K>
using TwoPoleVoice = ZntSvf::Voice<ZntSvf12::Core, K>;
template <int K>
using FourPoleVoice = ZntSvf::Voice<ZntSvf24::Core, K>;

// Level 1 gives a module with one global voice that runs without notes; level 0 is for voices
// started by noteOn(). The same level has to be passed again when a test rebuilds the module.
class SvfModuleTest : public FilterTests::FilterRackFixture
{
protected:
    ZntSvf12* addTwoPole(int level = 1) { return add<ZntSvf12>("@SVF", level); }
    ZntSvf24* addFourPole(int level = 1) { return add<ZntSvf24>("@SVF2", level); }

    /** Renders one block of io through the module, parameter changes applied first. */
    static void renderBlock(Znt::ZntPlugin& module, Stereo& io)
    {
        module.controlBlockTick();
        // Input and output are the same buffers, so io holds the filtered signal afterwards. A
        // test that still needs the input must copy it first or generate it again.
        module.renderReplacing(io.channels(), io.channels(), 0, static_cast<int>(io.left.size()));
    }

    // The channels run at different rates, 0.2 and 0.7 radians per sample, so equal outputs cannot
    // come from equal inputs. The phase restarts at 0 on every call: consecutive blocks do not
    // join into one continuous sine.
    static Stereo sineBlock(int frames, float amplitude, float rightAmplitude)
    {
        Stereo io(frames);
        for (int i = 0; i < frames; ++i)
        {
            io.left[static_cast<std::size_t>(i)] = amplitude * std::sin(0.2f * static_cast<float>(i));
            io.right[static_cast<std::size_t>(i)] = rightAmplitude * std::cos(0.7f * static_cast<float>(i));
        }
        return io;
    }
};

} // namespace

TEST_F(SvfModuleTest, BothModulesAreMadeByIdentifierWithElevenParametersAndTheirDefaults)
{
    ZntSvf* modules[] = {addTwoPole(), addFourPole()};
    const char* paths[] = {"@SVF", "@SVF2"};
    const char* names[] = {"2-pole SVF multi", "4-pole SVF multi"};
    for (int m = 0; m < 2; ++m)
    {
        ZntSvf* module = modules[m];
        // A failed creation has to end the test here, since the lines below dereference the
        // module.
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getPath(), paths[m]);
        EXPECT_EQ(module->getPluginName(), names[m]);
        EXPECT_EQ(module->getPluginInfo().flags, 0x1eu);
        ASSERT_EQ(module->getNumParameters(), 11);
        const char* parameterNames[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Cutoff",
                                        "Rez",    "Mode",       "Low",        "Band",    "High"};
        // Low, Band and High are stored on a 0 to 1 scale but are bipolar, so the defaults 1, 0, 0
        // stand for the weights 1, -1, -1. They count in manual mode.
        const float defaults[] = {1, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1, 0, 0};
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ(module->getParameterName(i), parameterNames[i]) << i;
            EXPECT_EQ(module->getParameterDefaultValue(i), defaults[i]) << i;
            EXPECT_EQ(module->isParameterBipolar(i), i >= ZntSvf::Low) << i;
        }
        // Runs one index past the last parameter on purpose: index 11 must answer false like the
        // others outside Cutoff to High.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(module->affectsResponse(i), i >= ZntSvf::Cutoff && i <= ZntSvf::High) << i;
        EXPECT_EQ(module->getDataVersion(), 1) << "a new module's response is already due";
    }
}

TEST_F(SvfModuleTest, CutoffTextsFollowTheCubicNoteMappingOfTheDefaultScale)
{
    struct Case
    {
        float value;
        float hz;
        const char* text;
    };
    // Texts below 1 kHz are rounded to whole hertz (211.62 gives 212 Hz); from there on they show
    // kilohertz with two decimals (2218.36 gives 2.22 kHz).
    const Case cases[] = {
        {0.0f, 14.31f, "14 Hz"},         {0.25f, 211.62f, "212 Hz"},     {0.5f, 2218.36f, "2.22 kHz"},
        {0.75f, 11687.96f, "11.69 kHz"}, {1.0f, 21951.74f, "21.95 kHz"},
    };
    ZntSvf12* module = addTwoPole();
    for (const Case& c : cases)
    {
        // The tolerance is 0.01 % of the frequency plus 0.01 Hz, which for 2218.36 Hz allows about
        // 0.23 Hz. The fixed part keeps the lowest case from becoming tighter than its two written
        // decimals.
        EXPECT_NEAR(ZntSvf::cutoffFrequency(c.value), c.hz, 0.01f * c.hz / 100.0f + 0.01f) << c.value;
        EXPECT_EQ(module->getParameterDisplay(ZntSvf::Cutoff, c.value), c.text) << c.value;
    }
}

TEST_F(SvfModuleTest, ModeTextsNameTheTruncatedRowAndTheOthersArePercentages)
{
    struct Case
    {
        const char* why;
        int index;
        float value;
        const char* text;
    };
    // The Mode rows fit the value times 4, truncated and held within 0 to 4: 0.2499 gives 0.9996
    // and row 0, 0.999 gives 3.996 and row 3, and it takes 1 to reach row 4. The bipolar texts are
    // (2v - 1) times 100, so 0.5 reads 0 %.
    const Case cases[] = {
        {"0 is the low-pass", ZntSvf::Mode, 0.0f, "LowPass"},
        {"just below a quarter is still the low-pass", ZntSvf::Mode, 0.2499f, "LowPass"},
        {"a quarter is the high-pass", ZntSvf::Mode, 0.25f, "HiPass"},
        {"a half is the band-pass", ZntSvf::Mode, 0.5f, "BandPass"},
        {"three quarters is the notch", ZntSvf::Mode, 0.75f, "Notch"},
        {"0.999 truncates to the notch", ZntSvf::Mode, 0.999f, "Notch"},
        {"only exactly 1 is the peak", ZntSvf::Mode, 1.0f, "Peak"},
        {"a script's value below 0 shows the first row", ZntSvf::Mode, -3.0f, "LowPass"},
        {"a script's value above 1 shows the last row", ZntSvf::Mode, 4.0f, "Peak"},
        {"Low is bipolar: the middle is 0", ZntSvf::Low, 0.5f, "0 %"},
        {"Low at 0 is -100", ZntSvf::Low, 0.0f, "-100 %"},
        {"High at 1 is 100", ZntSvf::High, 1.0f, "100 %"},
        {"Rez is a plain percentage", ZntSvf::Rez, 0.5f, "50 %"},
    };
    ZntSvf24* module = addFourPole();
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
}

TEST_F(SvfModuleTest, SettingsSaveEveryKeyAndLoadStartsFromTheDefaults)
{
    ZntSvf12* module = addTwoPole();
    picojson::value saved;
    module->getSettings()->getState(saved);
    // Comparing the whole text pins the set of keys as well as their defaults, so adding a setting
    // or changing a default means updating this string. The keys come out in alphabetical order.
    EXPECT_EQ(saved.serialize(), R"({"accuracy":0,"cutoffDezipperTime":20,"internalClipping":true,"manualMode":false,)"
                                 R"("modeDezipperTime":100,"monoInput":false,"rezDezipperTime":20})");
    // The text shows 0 and 20 alike as whole numbers, so the stored types are checked separately:
    // an integer for accuracy, a double for the times.
    ASSERT_TRUE(saved.get("accuracy").is<std::int64_t>());
    ASSERT_TRUE(saved.get("cutoffDezipperTime").is<double>());

    applySettings(*module, R"({"accuracy":3,"monoInput":true,"cutoffDezipperTime":5})");
    EXPECT_EQ(module->getAccuracy(), 3);
    // This load names manualMode alone. Accuracy 3, the mono input and the 5 ms from the load
    // before must not survive it, which they would if loading merged into the current values.
    applySettings(*module, R"({"manualMode":true})");
    EXPECT_TRUE(module->isManualMode());
    EXPECT_EQ(module->getAccuracy(), 0) << "absent keys take their defaults";
    EXPECT_FALSE(module->isMonoInput());
    EXPECT_EQ(module->getCutoffDezipperTime(), 20.0f);
    applySettings(*module, "{}");
    EXPECT_FALSE(module->isManualMode());
    EXPECT_TRUE(module->isInternalClipping());
    EXPECT_EQ(module->getModeDezipperTime(), 100.0f);
}

TEST_F(SvfModuleTest, AccuracyPicksTheVoiceVariantAndAnyOtherValueBuildsNoVoices)
{
    ZntSvf12* twoPole = addTwoPole();
    ZntSvf24* fourPole = addFourPole();
    // A Reader converts to false when the module has no voices, and the result is then null. The
    // returned pointer outlives the Reader, so it is examined at once, before the next build
    // replaces the voice.
    const auto voiceOf = [](Znt::ZntPlugin& module) -> Tamber::IVoice* {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? manager->getActiveVoice(0) : nullptr;
    };
    // Applying the settings is not enough here: the accuracy is a template argument, so an
    // existing voice cannot take a new one and the voices have to be made again.
    const auto build = [this](Znt::ZntPlugin& module, const char* settings) {
        applySettings(module, settings);
        rebuild(module, 1);
    };
    build(*twoPole, R"({"accuracy":0})");
    build(*fourPole, R"({"accuracy":0})");
    EXPECT_NE(dynamic_cast<TwoPoleVoice<0>*>(voiceOf(*twoPole)), nullptr);
    EXPECT_NE(dynamic_cast<FourPoleVoice<0>*>(voiceOf(*fourPole)), nullptr);
    // Between them the two modules go through all five accuracies: the two-pole takes 0, 2 and 4,
    // the four-pole 0, 3 and 1.
    build(*twoPole, R"({"accuracy":2})");
    build(*fourPole, R"({"accuracy":3})");
    EXPECT_NE(dynamic_cast<TwoPoleVoice<2>*>(voiceOf(*twoPole)), nullptr);
    EXPECT_NE(dynamic_cast<FourPoleVoice<3>*>(voiceOf(*fourPole)), nullptr);
    build(*twoPole, R"({"accuracy":4})");
    build(*fourPole, R"({"accuracy":1})");
    EXPECT_NE(dynamic_cast<TwoPoleVoice<4>*>(voiceOf(*twoPole)), nullptr);
    EXPECT_NE(dynamic_cast<FourPoleVoice<1>*>(voiceOf(*fourPole)), nullptr);

    // 5 and -1 are the nearest values on either side of the valid range 0 to 4.
    for (const char* settings : {R"({"accuracy":5})", R"({"accuracy":-1})"})
    {
        build(*twoPole, settings);
        build(*fourPole, settings);
        for (Znt::ZntPlugin* module : {static_cast<Znt::ZntPlugin*>(twoPole), static_cast<Znt::ZntPlugin*>(fourPole)})
        {
            EXPECT_FALSE(static_cast<bool>(Znt::ZntPlugin::Reader(module))) << settings;
            Stereo io(32, 0.25f);
            renderBlock(*module, io); // renders nothing and does not crash
            // Without voices these two calls have nothing to work on and must simply return.
            module->resetAllVoices();
            module->notifyVoicesSettingsChanged();
        }
    }
}

TEST_F(SvfModuleTest, AGlobalLevelHoldsExactlyOneVoice)
{
    ZntSvf24* module = addFourPole(1);
    Znt::ZntPlugin::Reader manager(module);
    ASSERT_TRUE(manager);
    // No note was started: the voice of a global level is active from the beginning, and the pool
    // has no room for a second.
    EXPECT_EQ(manager->getPool().getCapacity(), 1u);
    EXPECT_EQ(manager->getNumActiveVoices(), 1u);
}

TEST_F(SvfModuleTest, EveryCutoffSetRaisesTheResponseVersionAndDryWetDoesNot)
{
    ZntSvf12* module = addTwoPole();
    const std::int32_t before = module->getDataVersion();
    module->setParameter(ZntSvf::Cutoff, 0.3f);
    module->setParameter(ZntSvf::Cutoff, 0.3f);
    EXPECT_EQ(module->getDataVersion(), before + 2) << "every set counts, changed value or not";
    // Dry/Wet lies outside the Cutoff to High range that affectsResponse() reports, so a displayed
    // curve stays valid. High, set next, is the last parameter inside it.
    module->setParameter(ZntSvf::DryWet, 0.2f);
    EXPECT_EQ(module->getDataVersion(), before + 2);
    module->setParameter(ZntSvf::High, 0.2f);
    EXPECT_EQ(module->getDataVersion(), before + 3);
}

TEST_F(SvfModuleTest, MonoInputCopiesTheFirstOutputExactlyWhateverTheSecondInputHolds)
{
    for (ZntSvf* module : {static_cast<ZntSvf*>(addTwoPole()), static_cast<ZntSvf*>(addFourPole())})
    {
        applySettings(*module, R"({"monoInput":true})");
        module->setParameter(ZntSvf::Mode, 0.5f);
        module->setParameter(ZntSvf::Cutoff, 0.3f); // a glide in progress
        Stereo io = sineBlock(32, 0.3f, 5.0f);
        renderBlock(*module, io);
        // The first input repeats while the second goes from amplitude 5 to -7, far above the
        // first, so a right channel fed from its own input would differ plainly from the left.
        Stereo again = sineBlock(32, 0.3f, -7.0f);
        renderBlock(*module, again);
        // Exact equality is meant: the right channel must hold the very same floats as the left,
        // not a separately filtered signal that is merely close.
        EXPECT_EQ(io.left, io.right);
        EXPECT_EQ(again.left, again.right);
        for (const float y : again.left)
            EXPECT_LT(std::fabs(y), 1.0f) << "the second input plays no part";
    }
}

TEST_F(SvfModuleTest, DryWetZeroReturnsTheInputAndOneTheClippedFilterAlone)
{
    for (ZntSvf* module : {static_cast<ZntSvf*>(addTwoPole()), static_cast<ZntSvf*>(addFourPole())})
    {
        // Full resonance and an amplitude of 4 make the wet signal very unlike the input, so any
        // trace of it would show. With a weight of 0 the blend (y - x) * 0 + x is exactly x, hence
        // the exact comparison.
        module->setParameter(ZntSvf::DryWet, 0.0f);
        module->setParameter(ZntSvf::Rez, 1.0f);
        Stereo io = sineBlock(64, 4.0f, 0.001f);
        const Stereo original = io;
        renderBlock(*module, io);
        EXPECT_EQ(io.left, original.left);
        EXPECT_EQ(io.right, original.right);

        module->setParameter(ZntSvf::DryWet, 1.0f);
        // The input peaks at 4 and 6 and the bound holds from the first block, so the new Dry/Wet
        // must act at once: a partly dry blend would exceed 1. Twenty blocks are 1280 samples,
        // longer than the 882 of the default resonance glide.
        for (int block = 0; block < 20; ++block)
        {
            io = sineBlock(64, 4.0f, 6.0f);
            renderBlock(*module, io);
            for (std::size_t i = 0; i < io.left.size(); ++i)
            {
                // Within 1, give or take the rounding of the blend (y − x)·1 + x.
                ASSERT_LE(std::fabs(io.left[i]), 1.000001f) << "with internal clipping the wet signal stays within 1";
                ASSERT_LE(std::fabs(io.right[i]), 1.000001f);
            }
        }
    }
}

TEST_F(SvfModuleTest, ModeOrLowBandAndHighSetTheWeightsByTheModeSetting)
{
    ZntSvf24* module = addFourPole();
    // The reference is used to the end of the test and so relies on applySettings() leaving the
    // voice in place. FourPoleVoice<0> matches the default accuracy.
    auto& voice = globalVoice<FourPoleVoice<0>>(*module);
    const auto weights = [&voice]() {
        const auto& stage = voice.getFilter().getLead();
        return std::vector<float>{stage.getMixLow(), stage.getMixBand(), stage.getMixHigh()};
    };
    EXPECT_EQ(weights(), (std::vector<float>{1, 0, 0})) << "Mode 0, the low-pass";
    // The weights are read straight after setModulation(), with no render between: unlike Cutoff
    // and Rez they do not wait for a block.
    voice.setModulation(ZntSvf::Mode, 1.0f);
    EXPECT_EQ(weights(), (std::vector<float>{-1, 0, 1}));
    EXPECT_EQ(voice.getFilter().getFollower().getMixLow(), -1.0f) << "both stages take the weights";
    // The values are ignored for now but remembered. Once manual mode is on they appear as 2v - 1:
    // 0.25 gives -0.5, 0.75 gives 0.5, and High, still at its default 0, gives -1.
    voice.setModulation(ZntSvf::Low, 0.25f);
    voice.setModulation(ZntSvf::Band, 0.75f);
    EXPECT_EQ(weights(), (std::vector<float>{-1, 0, 1})) << "Low, Band and High do nothing outside manual mode";
    voice.setModulation(ZntSvf::Mode, 7.0f);
    EXPECT_EQ(weights(), (std::vector<float>{-1, 0, 1})) << "a value that names no row keeps the weights";

    applySettings(*module, R"({"manualMode":true})");
    Stereo io(32, 0.1f);
    // The render is needed because the voice takes up manual mode at the start of a block.
    renderBlock(*module, io);
    EXPECT_EQ(weights(), (std::vector<float>{-0.5f, 0.5f, -1.0f})) << "manual mode brings in Low, Band and High";
    voice.setModulation(ZntSvf::Mode, 0.5f);
    EXPECT_EQ(weights(), (std::vector<float>{-0.5f, 0.5f, -1.0f})) << "Mode does nothing in manual mode";
    voice.setModulation(ZntSvf::High, 0.5f);
    EXPECT_EQ(weights(), (std::vector<float>{-0.5f, 0.5f, 0.0f}));
}

// A settings change (a preset, a script) arrives on the UI thread while the audio
// thread may be rendering: the voice only notes it and applies it at its next block.
TEST_F(SvfModuleTest, ASettingsChangeReachesTheVoiceAtTheStartOfItsNextBlock)
{
    ZntSvf12* module = addTwoPole();
    auto& voice = globalVoice<TwoPoleVoice<0>>(*module);
    Stereo io = sineBlock(32, 0.5f, 0.5f);
    renderBlock(*module, io);
    const float ringing = voice.getFilter().getState(1);
    // The state must be nonzero here, or the later check that the block cleared it would prove
    // nothing.
    ASSERT_NE(ringing, 0.0f);

    // The settings are stored and the notice sent by hand, so that the voice can be looked at
    // between the notice and its next block.
    module->getSettings()->setState(std::string(R"({"manualMode":true})"));
    module->notifyVoicesSettingsChanged();
    EXPECT_TRUE(voice.hasPendingSettingsChange());
    EXPECT_EQ(voice.getFilter().getState(1), ringing) << "nothing of the voice changes outside its render";
    EXPECT_EQ(voice.getFilter().getMixLow(), 1.0f);

    // The block starts from silence with the manual weights, as a fresh voice would.
    Stereo silence(32);
    // With silence as input, any output could come only from what the filter still held.
    renderBlock(*module, silence);
    EXPECT_FALSE(voice.hasPendingSettingsChange());
    EXPECT_EQ(voice.getFilter().getMixLow(), 1.0f) << "Low 1 is weight 1";
    // Mode 0 gives Band and High the weight 0; their defaults of 0 mean -1 in manual mode. These
    // two weights therefore show that the switch took place.
    EXPECT_EQ(voice.getFilter().getMixBand(), -1.0f);
    EXPECT_EQ(voice.getFilter().getMixHigh(), -1.0f);
    for (const float y : silence.left)
        EXPECT_LT(std::fabs(y), 1e-20f) << "the states were cleared before the block";
}

TEST_F(SvfModuleTest, WithoutAGlideTimeAChangeLandsOnTheFirstSampleOfTheNextBlock)
{
    ZntSvf12* module = addTwoPole();
    applySettings(*module, R"({"cutoffDezipperTime":0,"rezDezipperTime":0})");
    auto& voice = globalVoice<TwoPoleVoice<0>>(*module);
    voice.setModulation(ZntSvf::Cutoff, 0.2f);
    EXPECT_TRUE(voice.isDirty());
    EXPECT_FALSE(voice.getCutoff().isSettled());
    // One frame makes the block's first sample its last as well, so a single render shows both
    // when the cutoff takes effect and when it settles.
    Stereo io(1, 0.1f);
    voice.render(io.channels(), io.channels(), 0, 1);
    // The voice holds its cutoff as a fraction of the sample rate, not in hertz.
    const float expected = ZntSvf::cutoffFrequency(0.2f) / 44100.0f;
    EXPECT_EQ(voice.getFilter().getLastCutoff(), expected) << "in effect from the block's first sample";
    EXPECT_TRUE(voice.getCutoff().isSettled()) << "and settled at that block's end";
    EXPECT_FALSE(voice.isDirty());
}

TEST_F(SvfModuleTest, GlidesFollowTheSmoothingTimeAndSettleWithinTheirThreshold)
{
    ZntSvf24* module = addFourPole();
    auto& voice = globalVoice<FourPoleVoice<0>>(*module);
    // The coefficient is exp(-2π / samples): 20 ms is 882 samples, giving about 0.9929. After
    // those 882 steps the remaining distance is e^(-2π), about 0.0019 of the start, just under the
    // 0.002 used as threshold below.
    EXPECT_NEAR(voice.getCutoff().getCoefficient(), std::exp(-6.2831855f / (0.02f * 44100.0f)), 1e-6f);
    voice.setModulation(ZntSvf::Rez, 1.0f);
    // The threshold is 0.002 of the distance to travel, here from the resonance of the default 0.5
    // to 0.999, so that small and large moves settle after about the same time.
    EXPECT_FLOAT_EQ(voice.getRez().getThreshold(), 0.002f * (0.999f - ZntSvf::resonanceFor(0.5f)));
    Stereo io(32, 0.01f);
    int blocks = 0;
    // The limit of 100 blocks ends the loop even if the glide never settles; the count check then
    // fails instead of the test hanging.
    for (; blocks < 100 && !voice.getRez().isSettled(); ++blocks)
        voice.render(io.channels(), io.channels(), 0, 32);
    // 20 ms is 882 samples, 27.6 blocks: the glide ends at the first block end after it.
    EXPECT_EQ(blocks, 28);
    voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(voice.getFilter().getLead().getLastRez(), 0.999f) << "the next block runs on the settled value";

    // A tiny change of the normalised cutoff still settles: its threshold has a floor.
    const float current = voice.getCutoff().getTarget();
    const float value = 0.5f + 1e-4f;
    voice.setModulation(ZntSvf::Cutoff, value);
    EXPECT_LT(std::fabs(voice.getCutoff().getTarget() - current), 5e-4f);
    // 0.002 of a move smaller than 5e-4 is less than 1e-6, so the floor decides here rather than
    // the distance.
    EXPECT_EQ(voice.getCutoff().getThreshold(), 1e-6f);
}

TEST_F(SvfModuleTest, ANegativeGlideTimeCountsAsNone)
{
    ZntSvf12* module = addTwoPole();
    // Unclamped, -30 ms would be -1323 samples and a coefficient of exp(0.00475), about 1.0048,
    // with which the distance to the target would grow at every step.
    applySettings(*module, R"({"cutoffDezipperTime":-30,"rezDezipperTime":-1})");
    EXPECT_EQ(module->getCutoffDezipperTime(), 0.0f);
    EXPECT_EQ(module->getRezDezipperTime(), 0.0f);
    auto& voice = globalVoice<TwoPoleVoice<0>>(*module);
    Stereo io(32, 0.1f);
    // The new times reach the voice at the start of a block, so one block runs before the
    // coefficients are read.
    renderBlock(*module, io);
    EXPECT_EQ(voice.getCutoff().getCoefficient(), 0.0f) << "not a pole above 1";
    EXPECT_EQ(voice.getRez().getCoefficient(), 0.0f);
    voice.setModulation(ZntSvf::Cutoff, 0.9f);
    // Ten blocks are 320 samples, well short of the 882 of a default glide, so the cutoff can have
    // settled only if there is no glide.
    for (int block = 0; block < 10; ++block)
        voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_TRUE(voice.getCutoff().isSettled());
    EXPECT_EQ(voice.getCutoff().getCurrent(), ZntSvf::cutoffFrequency(0.9f) / 44100.0f);
}

TEST_F(SvfModuleTest, AGlobalStartSnapsTheGlidesAndKeepsTheStates)
{
    ZntSvf12* module = addTwoPole();
    auto& voice = globalVoice<TwoPoleVoice<0>>(*module);
    Stereo io = sineBlock(32, 0.5f, 0.5f);
    renderBlock(*module, io);
    voice.setModulation(ZntSvf::Cutoff, 0.9f);
    ASSERT_FALSE(voice.getCutoff().isSettled());
    const float state = voice.getFilter().getState(0);
    // The glide jumps to its target without a block being rendered, and the filter states stay, so
    // a ringing filter goes on ringing. Clearing them is the part of reset(), checked below.
    voice.applyInitialModulations();
    EXPECT_TRUE(voice.getCutoff().isSettled());
    EXPECT_EQ(voice.getCutoff().getCurrent(), ZntSvf::cutoffFrequency(0.9f) / 44100.0f);
    EXPECT_EQ(voice.getFilter().getState(0), state);
    voice.reset();
    EXPECT_EQ(voice.getFilter().getState(0), 0.0f);
    EXPECT_TRUE(voice.isDirty()) << "a reset voice recomputes at its next block";
}

// The same parameters on both modules, clipping off: what the four-pole voices do to a
// sine is, in dB, twice what the two-pole voices do, for every sine accuracy.
TEST_F(SvfModuleTest, FourPoleVoicesHaveTwiceTheDecibelsOfTwoPoleVoices)
{
    // Two equal stages in series multiply their gains, so their decibels add: where the two-pole
    // gives -6 dB the four-pole gives -12. This needs a linear filter, as a clipped signal has no
    // single gain.
    ZntSvf12* twoPole = addTwoPole();
    ZntSvf24* fourPole = addFourPole();
    for (const char* settings :
         {R"({"internalClipping":false,"accuracy":0})", R"({"internalClipping":false,"accuracy":4})"})
    {
        for (ZntSvf* module : {static_cast<ZntSvf*>(twoPole), static_cast<ZntSvf*>(fourPole)})
        {
            applySettings(*module, settings);
            // The accuracy changes between the rounds, so the voices are rebuilt before the
            // parameters are set.
            rebuild(*module, 1);
            module->setParameter(ZntSvf::Cutoff, 0.45f);
            module->setParameter(ZntSvf::Rez, 0.7f);
            module->setParameter(ZntSvf::Mode, 0.5f);
        }
        for (const double hz : {200.0, 900.0, 3000.0})
        {
            // Clears what the previous frequency or round left ringing, so that each gain is
            // measured from the same starting state.
            twoPole->resetAllVoices();
            fourPole->resetAllVoices();
            EXPECT_NEAR(gainDb(*fourPole, hz), 2.0 * gainDb(*twoPole, hz), 0.05) << settings << ", " << hz << " Hz";
        }
    }
}

TEST_F(SvfModuleTest, VoicesPerNoteGlideInMonoAndManualModeWithoutAllocating)
{
    for (ZntSvf* module :
         {static_cast<ZntSvf*>(add<ZntSvf12>("@SVF", 0)), static_cast<ZntSvf*>(add<ZntSvf24>("@SVF2", 0))})
    {
        applySettings(*module, R"({"monoInput":true,"manualMode":true,"accuracy":2})");
        rebuild(*module, 0);
        module->noteOn(0, 60, 100);
        module->noteOn(0, 67, 100);
        // The buffers are made before the counter, so their own allocations do not count.
        Stereo io(32, 0.1f);
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < 30; ++block)
        {
            // The cutoff moves in every block, from 0 up to 0.87, so the glides do not come to
            // rest during the run.
            module->setParameter(ZntSvf::Cutoff, 0.03f * static_cast<float>(block));
            // Low, Band and High take turns while the value steps through 0 to 1 in tenths. Cycles
            // of 3 and 11 do not line up within 30 blocks, so each weight meets many different
            // values.
            module->setParameter(ZntSvf::Low + block % 3, 0.1f * static_cast<float>(block % 11));
            // A notice in every block sends the voices through their settings change again and
            // again, and that path must not allocate either.
            module->notifyVoicesSettingsChanged();
            renderBlock(*module, io);
        }
        EXPECT_EQ(counter.allocations(), 0u);
        for (const float y : io.left)
            EXPECT_TRUE(std::isfinite(y));
    }
}
