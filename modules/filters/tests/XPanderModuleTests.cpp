/*
 * Tests the filter module through its public surface and through the voices it builds. The fixture
 * makes a module, and settings arrive as JSON and take effect in two ways: the voice class is
 * picked when voices are rebuilt, while glide times are picked up by a running voice at its next
 * block. Parameters go in either through the module, followed by a control tick and a render, or
 * straight into a voice, whose targets, rows and filter stages are then read back. Expected
 * numbers assume 44.1 kHz unless a test changes the rate.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "engine/modules/filters/FilterResponseProvider.h"
#include "modules/filters/XPanderFilterEffect.h"
#include "modules/filters/xpander/XPanderVoice.h"
#include "platform/FloatingPointModeGuard.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

using namespace KindTests;
using Tamber::Dsp::XPanderFilter;
using Znt::XPanderFilterEffect;

namespace {

// The first argument is the oversampling factor, 2 or 4; the second follows
// cutoffApproximationMode and the third distortionModel, each 0 to 2. That gives 2 x 3 x 3 = 18
// distinct types, which a dynamic_cast can tell apart.
template <int O, int A, int D>
using XVoice = XPanderFilterEffect::Voice<XPanderFilter<O, A, D>>;
using DefaultVoice = XVoice<2, 0, 0>;

// The floating-point guard is a member, so its mode is in force before a test body starts and
// until the fixture is destroyed.
class XPanderModuleTest : public FilterTests::FilterRackFixture
{
protected:
    XPanderFilterEffect* add(int level = 1) { return FilterRackFixture::add<XPanderFilterEffect>("@XPANDF", level); }

    // Answers null when the reader is empty, and a dynamic_cast of null is null again, so a module
    // without voices fails the expectation instead of crashing. The pointer outlives the reader
    // that found it: fetch it anew after each rebuild, as the tests do.
    static Tamber::IVoice* voiceOf(Znt::ZntPlugin& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        return manager ? manager->getActiveVoice(0) : nullptr;
    }

    /** Settings applied as a state read applies them, then the voices rebuilt (the class is chosen there). */
    void rebuildWith(XPanderFilterEffect& module, const char* json)
    {
        applySettings(module, json);
        // The level is fixed at 1 here, matching the default of add(). A test that adds its module
        // at level 0 has to call rebuild with 0 itself afterwards.
        rebuild(module, 1);
    }

    // Renders in place: the same channels are input and output, so io holds the result afterwards
    // and the input is gone. A test that needs the input must copy it first.
    static void renderBlock(Znt::ZntPlugin& module, Stereo& io)
    {
        // The tick comes before the render, the order in which a block's parameter changes are
        // meant to be seen by the voices.
        module.controlBlockTick();
        module.renderReplacing(io.channels(), io.channels(), 0, static_cast<int>(io.left.size()));
    }

    // Repeatable test signal: the same seed gives the same block, which lets two modules be fed
    // alike. The channels differ, so swapped or shared channel state would show.
    static Stereo noiseBlock(int frames, int seed)
    {
        Stereo io(frames);
        for (int i = 0; i < frames; ++i)
        {
            io.left[static_cast<std::size_t>(i)] = 0.6f * std::sin(0.37f * static_cast<float>(i + seed));
            // Thirteen levels from -0.6 to 0.6 in steps of 0.1. With seed 1, frame 0 gives 1 and
            // so -0.5, frame 1 gives 8 and so 0.2, frame 2 gives 15 % 13 = 2 and so -0.4. The seed
            // must not be negative, or the remainder could be too and the level would fall below
            // -0.6.
            io.right[static_cast<std::size_t>(i)] = ((i * 7 + seed) % 13) * 0.1f - 0.6f;
        }
        return io;
    }

    // The core relies on the engine's flush-to-zero: the tests set it as the engine does.
    Platform::FloatingPointModeGuard flushToZero;
};

} // namespace

TEST_F(XPanderModuleTest, IsMadeByIdentifierWithTenParametersTheirNamesDefaultsAndRanges)
{
    XPanderFilterEffect* module = add();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPath(), "@XPANDF");
    EXPECT_EQ(module->getPluginName(), "XPander Filter");
    EXPECT_EQ(module->getPluginInfo().category, "Filters\\Multi");
    EXPECT_EQ(module->getPluginInfo().flags, 0x1eu);
    // Fatal on a mismatch, because the loop below indexes ten names and ten defaults.
    ASSERT_EQ(module->getNumParameters(), 10);
    const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Cutoff", "Rez", "Mode", "", ""};
    const float defaults[] = {1, 0, 0, 1, 0, 0.5f, 0.5f, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i]) << i;
        EXPECT_EQ(module->getParameterDefaultValue(i), defaults[i]) << i;
        EXPECT_FALSE(module->isParameterBipolar(i)) << i;
        // Cutoff is left out since its range is in Hz, not percent; it is checked on its own
        // below.
        if (i != XPanderFilterEffect::Cutoff)
        {
            EXPECT_EQ(module->getParameterRange(i), std::make_pair(0.0f, 100.0f)) << i;
        }
    }
    // Runs one index past the last parameter: 10 must answer false as well. Dry/Wet and the
    // switches do not shape the response either.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(module->affectsResponse(i), i >= XPanderFilterEffect::Cutoff && i <= XPanderFilterEffect::Morph) << i;
    const auto range = module->getParameterRange(XPanderFilterEffect::Cutoff);
    EXPECT_NEAR(range.first, 8.1758f, 1e-4f) << "note 0";
    EXPECT_EQ(range.second, 18000.0f);
    // The scale is linear in notes: value x 134 is the note. 392 Hz is note 67, and 67 / 134 =
    // 0.5.
    EXPECT_NEAR(module->toNormalizedValue(XPanderFilterEffect::Cutoff, 392.0f), 0.5f, 1e-4f);
    // Frequencies above the 18 kHz cap map to the same value as the cap itself.
    EXPECT_EQ(module->toNormalizedValue(XPanderFilterEffect::Cutoff, 20000.0f),
              module->toNormalizedValue(XPanderFilterEffect::Cutoff, 18000.0f));
    auto provider = module->getWaveformProvider(0, 0, 1);
    EXPECT_NE(dynamic_cast<Znt::FilterResponseProvider*>(provider.get()), nullptr)
        << "the filter base's default display";
}

TEST_F(XPanderModuleTest, DisplaysShowTheCappedCutoffAndTheNearestOfTheTwelveRows)
{
    struct Case
    {
        const char* why;
        int index;
        float value;
        const char* text;
    };
    // 999.6 Hz is about note 83.21, so the value is about 0.621. It lies just under 1000 Hz, where
    // the text is still in Hz: rounding gives "1000 Hz" and must not switch to the kHz form.
    const float almostThousand = Tamber::TuningScale::defaultScale().frequencyToNote(999.6f) / 134.0f;
    // A mode's row is the value x 11, rounded and held within 0 to 11: 0.04 gives 0.44 and row 0,
    // 0.05 gives 0.55 and row 1, 0.5 gives 5.5 and row 6, 10/11 gives row 10.
    const Case cases[] = {
        {"the default cutoff is note 67", XPanderFilterEffect::Cutoff, 0.5f, "392 Hz"},
        {"999.6 Hz rounds to 1000 Hz", XPanderFilterEffect::Cutoff, almostThousand, "1000 Hz"},
        {"note 134 is capped at 18 kHz", XPanderFilterEffect::Cutoff, 1.0f, "18.00 kHz"},
        {"0 is the first row", XPanderFilterEffect::Mode, 0.0f, "LP1"},
        {"0.04 is still the first row", XPanderFilterEffect::Mode, 0.04f, "LP1"},
        {"0.05 rounds to the second row", XPanderFilterEffect::Mode, 0.05f, "LP2"},
        {"a half is row 6", XPanderFilterEffect::Mode, 0.5f, "HP1"},
        {"1 is the last row", XPanderFilterEffect::Mode, 1.0f, "Phaser"},
        {"the second mode shows the same names", XPanderFilterEffect::SecondMode, 10.0f / 11.0f, "Notch"},
        {"a script's value below 0 names the first row", XPanderFilterEffect::Mode, -3.0f, "LP1"},
        {"a script's value above 1 names the last row", XPanderFilterEffect::SecondMode, 9.0f, "Phaser"},
        {"the morph is a percentage", XPanderFilterEffect::Morph, 0.25f, "25 %"},
        {"so is Rez", XPanderFilterEffect::Rez, 0.5f, "50 %"},
    };
    XPanderFilterEffect* module = add();
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
}

TEST_F(XPanderModuleTest, SettingsPickOneOfTheEighteenVoiceClasses)
{
    XPanderFilterEffect* module = add();
    // The extra parentheses around the cast are needed: without them the preprocessor would split
    // the macro's arguments at the commas of the template list.
    EXPECT_NE((dynamic_cast<XVoice<2, 0, 0>*>(voiceOf(*module))), nullptr) << "the defaults";
    rebuildWith(*module, R"({"oversample":2})");
    EXPECT_NE((dynamic_cast<XVoice<4, 0, 0>*>(voiceOf(*module))), nullptr);
    rebuildWith(*module, R"({"oversample":5,"distortionModel":1})");
    EXPECT_EQ(module->filterSettings().oversample, 2) << "read as 2";
    EXPECT_NE((dynamic_cast<XVoice<4, 0, 1>*>(voiceOf(*module))), nullptr);
    // distortionModel was 1 in the step before and is absent here, yet the expected class has 0: a
    // key that is missing goes back to its default and does not keep its last value.
    rebuildWith(*module, R"({"oversample":0,"cutoffApproximationMode":1})");
    EXPECT_NE((dynamic_cast<XVoice<2, 1, 0>*>(voiceOf(*module))), nullptr);
    rebuildWith(*module, R"({"distortionModel":7,"cutoffApproximationMode":3})");
    EXPECT_NE((dynamic_cast<XVoice<2, 2, 2>*>(voiceOf(*module))), nullptr)
        << "any other value is model 2 and the tangent";
    // Only the upper end is limited when the settings are read: 5 became 2 above, while -1 stays
    // -1. Choosing the class therefore has to cope with negative values.
    rebuildWith(*module, R"({"oversample":-1,"distortionModel":2})");
    EXPECT_EQ(module->filterSettings().oversample, -1) << "kept as it was read";
    EXPECT_NE((dynamic_cast<XVoice<2, 0, 2>*>(voiceOf(*module))), nullptr)
        << "a negative choice builds the two-times voices";
}

TEST_F(XPanderModuleTest, TheLegacyApproximationKeyWinsWhenPresentAndIsNeverWritten)
{
    struct Case
    {
        const char* why;
        const char* json;
        std::int64_t mode;
    };
    const Case cases[] = {
        {"true is the first approximation", R"({"cutoffApproximation":true,"cutoffApproximationMode":2})", 0},
        {"false is the tangent", R"({"cutoffApproximation":false,"cutoffApproximationMode":1})", 2},
        {"without it the mode key counts", R"({"cutoffApproximationMode":1})", 1},
        {"a legacy value of another kind is ignored", R"({"cutoffApproximation":3,"cutoffApproximationMode":1})", 1},
        {"absent keys keep the defaults", "{}", 0},
    };
    XPanderFilterEffect* module = add();
    for (const Case& c : cases)
    {
        // One module serves all cases, so the last one, with no keys, also shows that the mode
        // returns from 1 to 0.
        applySettings(*module, c.json);
        EXPECT_EQ(module->getCutoffApproximationMode(), c.mode) << c.why;
    }

    // The legacy key goes in as false and must come out only as mode 2 under the newer key. The
    // three glide times not given here are saved with their default of 20.
    applySettings(*module,
                  R"({"cutoffApproximation":false,"cutoffSmoothingTimeMs":12.5,"oversample":2,"distortionModel":1})");
    picojson::value saved;
    module->getSettings()->getState(saved);
    EXPECT_EQ(saved.serialize(),
              R"({"cutoffApproximationMode":2,"cutoffSmoothingTimeMs":12.5,"distortionModel":1,)"
              R"("dryWetSmoothingTimeMs":20,"morphSmoothingTimeMs":20,"oversample":2,"rezSmoothingTimeMs":20})");
    // The number has to be held as an integer, not a double, before it is handed to the second
    // module for the round trip.
    ASSERT_TRUE(saved.get("oversample").is<std::int64_t>());
    XPanderFilterEffect* copy = add();
    copy->getSettings()->setState(saved);
    EXPECT_EQ(copy->getSettings()->getStateString(false), module->getSettings()->getStateString(false));
}

TEST_F(XPanderModuleTest, TheVoiceMapsCutoffToTheCappedFrequencyAndModesToRows)
{
    XPanderFilterEffect* module = add();
    auto& voice = globalVoice<DefaultVoice>(*module);
    // The target is in cycles per sample: 391.995 / 44100 is about 0.00889.
    EXPECT_NEAR(voice.getCutoff().getTarget(), 391.995f / 44100.0f, 1e-7f) << "note 67";
    EXPECT_EQ(voice.getRowA(), XPanderFilterEffect::modeTable[0]);
    EXPECT_EQ(voice.getRowB(), XPanderFilterEffect::modeTable[0]);
    // 1.0 is note 134, about 18.8 kHz, so the 18 kHz cap decides: 18000 / 44100 = 0.40816.
    voice.setModulation(XPanderFilterEffect::Cutoff, 1.0f);
    EXPECT_NEAR(voice.getCutoff().getTarget(), 0.40816f, 1e-5f) << "18 kHz at 44.1 kHz";

    struct Case
    {
        float value;
        int row;
    };
    const Case rows[] = {{0.5f, XPanderFilterEffect::HP1},
                         {1.0f, XPanderFilterEffect::Phaser},
                         {0.04f, 0},
                         {0.05f, 1},
                         // Values a script stores directly stay within the table.
                         {7.0f, XPanderFilterEffect::Phaser},
                         {-3.0f, XPanderFilterEffect::LP1}};
    // Both mode parameters get the same value, so the two rows prove to use the same rounding and
    // limits.
    for (const Case& c : rows)
    {
        voice.setParameter(XPanderFilterEffect::Mode, c.value, 0.0f);
        voice.setParameter(XPanderFilterEffect::SecondMode, c.value, 0.0f);
        EXPECT_EQ(voice.getRowA(), XPanderFilterEffect::modeTable[static_cast<std::size_t>(c.row)]) << c.value;
        EXPECT_EQ(voice.getRowB(), XPanderFilterEffect::modeTable[static_cast<std::size_t>(c.row)]) << c.value;
    }

    // At 32 kHz 18 kHz lies above 0.49 of the rate: the cutoff stops there.
    processAt(32000.0f);
    // 0.99 is note 132.66, about 17.4 kHz or 0.544 of the rate. That is under the 18 kHz cap, so
    // here only the limit of 0.49 can act, and the exact comparison holds because the limit itself
    // is stored.
    voice.setModulation(XPanderFilterEffect::Cutoff, 0.99f);
    EXPECT_EQ(voice.getCutoff().getTarget(), 0.49f);
}

TEST_F(XPanderModuleTest, ChangedRowsAreMixedAtTheNextBlockOrPerSampleWhileTheMorphMoves)
{
    XPanderFilterEffect* module = add();
    auto& voice = globalVoice<DefaultVoice>(*module);
    Stereo io(32, 0.1f);
    voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(voice.getMixedRow(), XPanderFilterEffect::modeTable[0]);

    // Setting a mode only picks the row and raises the flag. The mix is done by the render, which
    // clears the flag again when the morph stands still.
    voice.setModulation(XPanderFilterEffect::Mode, 0.5f);
    EXPECT_TRUE(voice.areRowsChanged());
    EXPECT_EQ(voice.getMixedRow(), XPanderFilterEffect::modeTable[0]) << "nothing mixes before the block";
    voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_FALSE(voice.areRowsChanged());
    EXPECT_EQ(voice.getMixedRow(), XPanderFilterEffect::modeTable[XPanderFilterEffect::HP1]);

    // A morph towards the phaser: the rows mix per sample from the morph's glided value.
    voice.setModulation(XPanderFilterEffect::SecondMode, 1.0f);
    voice.setModulation(XPanderFilterEffect::Morph, 1.0f);
    voice.render(io.channels(), io.channels(), 0, 32);
    // The coefficient is about 0.9929 per sample, so 32 samples cover 1 - 0.9929^32, about 0.204
    // of the way.
    const float position = voice.getMorph().getCurrent();
    EXPECT_GT(position, 0.0f);
    EXPECT_LT(position, 0.25f) << "one block of a 20 ms glide";
    const auto& a = XPanderFilterEffect::modeTable[XPanderFilterEffect::HP1];
    const auto& b = XPanderFilterEffect::modeTable[XPanderFilterEffect::Phaser];
    // The morph read after the block is the value its last sample was mixed with, so the stored
    // row must be the straight line between both rows at that position.
    EXPECT_FLOAT_EQ(voice.getMixedRow()[2], a[2] + (b[2] - a[2]) * position);
    EXPECT_TRUE(voice.areRowsChanged()) << "the moving morph leaves the flag for the block after the glide";
}

TEST_F(XPanderModuleTest, GlidesSettleAboutTheirTimeAfterAChangeAndAnUnchangedValueDoesNotGlide)
{
    XPanderFilterEffect* module = add();
    auto& voice = globalVoice<DefaultVoice>(*module);
    // Both coefficients fit e^(-2 pi / (time x rate)): 50 ms is 2205 samples and gives 0.99716, 20
    // ms is 882 samples and gives 0.99290.
    EXPECT_NEAR(voice.getCutoff().getCoefficient(), 0.99716f, 1e-5f) << "50 ms";
    EXPECT_NEAR(voice.getRez().getCoefficient(), 0.99290f, 1e-5f) << "20 ms";
    voice.setModulation(XPanderFilterEffect::Rez, 0.5f);
    EXPECT_TRUE(voice.getRez().isSettled()) << "the value it already has";

    module->setParameter(XPanderFilterEffect::Rez, 0.0f);
    Stereo io(32, 0.01f);
    renderBlock(*module, io);
    voice.setModulation(XPanderFilterEffect::Rez, 1.0f);
    int blocks = 0;
    // The limit of 100 ends the loop if the glide never settles; the count below then fails
    // instead of the test hanging.
    for (; blocks < 100 && !voice.getRez().isSettled(); ++blocks)
        voice.render(io.channels(), io.channels(), 0, 32);
    // 882 samples / 32 = 27.56, and settling is seen at block ends, hence 28. The value must then
    // be exactly 1, not merely close to it.
    EXPECT_EQ(blocks, 28) << "20 ms is 27.6 blocks of 32";
    EXPECT_EQ(voice.getRez().getCurrent(), 1.0f);

    applySettings(*module, R"({"cutoffSmoothingTimeMs":0})");
    // This block is needed for the voice to take the new time; a cutoff set before it would still
    // be judged by the old coefficient.
    voice.render(io.channels(), io.channels(), 0, 32);
    voice.setModulation(XPanderFilterEffect::Cutoff, 0.2f);
    EXPECT_FALSE(voice.getCutoff().isSettled());
    // A single frame is enough: with a coefficient of 0 nothing of the old distance to the target
    // remains.
    voice.render(io.channels(), io.channels(), 0, 1);
    EXPECT_EQ(voice.getCutoff().getCurrent(), voice.getCutoff().getTarget()) << "on target from the first sample";
    EXPECT_TRUE(voice.getCutoff().isSettled()) << "and settled after that block";
}

TEST_F(XPanderModuleTest, ResetAndGlobalStartSilenceTheFilterWhileSettingsChangesKeepItRinging)
{
    XPanderFilterEffect* module = add();
    module->setParameter(XPanderFilterEffect::Rez, 0.9f);
    auto& voice = globalVoice<DefaultVoice>(*module);
    Stereo io = noiseBlock(32, 1);
    renderBlock(*module, io);
    // Leaves the cutoff in mid-glide. Only one block is rendered before the restart, 32 of 2205
    // samples, so the settled check there depends on the restart itself.
    voice.setModulation(XPanderFilterEffect::Cutoff, 0.9f);
    voice.setModulation(XPanderFilterEffect::Morph, 0.6f);
    // The filter has to be ringing first, or the later comparisons with 0 would prove nothing.
    ASSERT_NE(voice.getFilter().getStage(4)[0], 0.0f);

    // A settings change (UI thread) is only noted; the next block takes the new times.
    applySettings(*module, R"({"morphSmoothingTimeMs":0,"dryWetSmoothingTimeMs":5})");
    EXPECT_NEAR(voice.getMorph().getCoefficient(), 0.99290f, 1e-5f) << "nothing changes outside the render";
    Stereo next = noiseBlock(32, 2);
    voice.render(next.channels(), next.channels(), 0, 32);
    EXPECT_EQ(voice.getMorph().getCoefficient(), 0.0f);
    EXPECT_NE(voice.getFilter().getStage(4)[0], 0.0f) << "the filter keeps its state";

    voice.applyInitialModulations();
    EXPECT_EQ(voice.getFilter().getStage(1)[0], 0.0f);
    EXPECT_TRUE(voice.getCutoff().isSettled());
    EXPECT_TRUE(voice.getMorph().isSettled());
    // Fills the filter again after the restart cleared it, so that reset has state of its own to
    // clear.
    renderBlock(*module, next);
    voice.reset();
    EXPECT_EQ(voice.getFilter().getStage(4)[1], 0.0f);
    EXPECT_TRUE(voice.getRez().isSettled());
    EXPECT_TRUE(voice.isMixSettled());
}

TEST_F(XPanderModuleTest, DryWetZeroReturnsTheInputAndANegativeGlideTimeCountsAsNone)
{
    XPanderFilterEffect* module = add();
    module->setParameter(XPanderFilterEffect::DryWet, 0.0f);
    Stereo io(64);
    // 20 x 64 = 1280 frames, more than the 882 of the 20 ms glide, so the mix has arrived at 0
    // before the comparison.
    for (int block = 0; block < 20; ++block)
    {
        io = noiseBlock(64, block);
        renderBlock(*module, io); // Dry/Wet glides to 0 over 20 ms
    }
    io = noiseBlock(64, 3);
    const Stereo original = io;
    renderBlock(*module, io);
    // Exact equality: at 0 the dry signal must pass unchanged, without a rest of the wet one or
    // rounding from a mix.
    EXPECT_EQ(io.left, original.left);
    EXPECT_EQ(io.right, original.right);

    applySettings(
        *module,
        R"({"cutoffSmoothingTimeMs":-50,"rezSmoothingTimeMs":-1,"morphSmoothingTimeMs":-2,"dryWetSmoothingTimeMs":-3})");
    EXPECT_EQ(module->getCutoffSmoothingTimeMs(), 0.0f);
    auto& voice = globalVoice<DefaultVoice>(*module);
    module->setParameter(XPanderFilterEffect::DryWet, 1.0f);
    module->setParameter(XPanderFilterEffect::Cutoff, 0.2f);
    for (int block = 0; block < 4; ++block)
    {
        io = noiseBlock(64, block);
        renderBlock(*module, io);
    }
    // Put into the glide formula as it is, -50 ms would give e^(+0.00285), above 1, and the
    // distance to the target would grow with each sample. Counting it as 0 gives the coefficient
    // 0.
    EXPECT_EQ(voice.getCutoff().getCoefficient(), 0.0f) << "not a pole above 1";
    EXPECT_EQ(voice.getMixCoefficient(), 0.0f);
    EXPECT_TRUE(voice.getCutoff().isSettled());
    for (const float y : io.left)
        ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 4.0f);
}

// Each block runs one of seven loops: whichever it is, the input of a frame is read
// before its output is written.
TEST_F(XPanderModuleTest, InPlaceEqualsSeparateBuffersBitForBit)
{
    for (const char* settings : {R"({"oversample":1})", R"({"oversample":2,"distortionModel":2})"})
    {
        XPanderFilterEffect* inPlace = add();
        XPanderFilterEffect* separate = add();
        rebuildWith(*inPlace, settings);
        rebuildWith(*separate, settings);
        for (int block = 0; block < 40; ++block)
        {
            // Both modules get the same changes and the same tick before either renders, so that
            // the buffers are the only difference between them.
            for (XPanderFilterEffect* module : {inPlace, separate})
            {
                if (block % 8 == 1)
                    module->setParameter(XPanderFilterEffect::Cutoff, 0.1f * static_cast<float>(block % 9));
                if (block % 10 == 3)
                    module->setParameter(XPanderFilterEffect::Morph, 0.25f * static_cast<float>(block % 5));
                if (block % 12 == 5)
                    module->setParameter(XPanderFilterEffect::DryWet, 0.3f + 0.01f * static_cast<float>(block));
                if (block == 20)
                    module->setParameter(XPanderFilterEffect::SecondMode, 1.0f);
                module->controlBlockTick();
            }
            Stereo io = noiseBlock(32, block);
            const Stereo input = io;
            Stereo out(32);
            inPlace->renderReplacing(io.channels(), io.channels(), 0, 32);
            Stereo source = input;
            separate->renderReplacing(source.channels(), out.channels(), 0, 32);
            // Fatal, because the filters carry state: after a first difference the later blocks
            // would differ too and hide the block where it began.
            ASSERT_EQ(io.left, out.left) << settings << ", block " << block;
            ASSERT_EQ(io.right, out.right) << settings << ", block " << block;
            ASSERT_EQ(source.left, input.left) << "the separate input is only read";
        }
    }
}

TEST_F(XPanderModuleTest, TheResponseIsTheHostRateLadderWithTheTangentAndTheFirstSaturator)
{
    XPanderFilterEffect* module = add();
    // Chosen to differ from what the response uses: it must ignore the first approximation, the
    // third saturator and the four-times rate set here.
    applySettings(*module, R"({"cutoffApproximationMode":0,"distortionModel":2,"oversample":2})");
    module->setParameter(XPanderFilterEffect::Rez, 0.0f);
    const float t = std::tan(3.1415927f * (Tamber::TuningScale::defaultScale().noteToFrequency(67.0f) / 44100.0f));
    // The gain of one trapezoidal one-pole stage. With t about 0.02793, G is about 0.02717.
    const float G = t / (t + 1.0f);
    // Solves the feedback loop around four stages, whose gain is G^4, for a loop gain of 1, which
    // is what Rez 0 leaves here.
    const float w = 1.0f / (G * G * G * G + 1.0f);
    std::vector<float> response(64, 9.0f);
    module->computeImpulseResponse(response);
    // LP1: the drive (1 + 1)·1.5 = 3 through the first saturator, the normaliser and one stage.
    EXPECT_NEAR(Tamber::Dsp::xpanderSaturate<0>(3.0f), 0.99506f, 1e-5f);
    // 0.99506 x 0.02717 x 0.66667, with w almost 1, is about 0.01803.
    EXPECT_NEAR(response[0], 0.99506f * w * G * 0.6666667f, 1e-6f);
    EXPECT_LT(std::fabs(response[63]), std::fabs(response[1]));

    // HP1 weighs the input and the first stage, and scales the drive by 0.6666.
    module->setParameter(XPanderFilterEffect::Mode, 0.5f);
    module->computeImpulseResponse(response);
    const float v = Tamber::Dsp::xpanderSaturate<0>(3.0f * 0.6666f) * w;
    // The first stage answers v x G to the first sample, so the high-pass keeps v x (1 - G), about
    // 0.973 of v.
    EXPECT_NEAR(response[0], (v - v * G) * 0.6666667f, 1e-6f);

    // Rows a script stores out of range stay within the table; a single sample is enough.
    module->setParameter(XPanderFilterEffect::Mode, 5.0f);
    module->setParameter(XPanderFilterEffect::SecondMode, -2.0f);
    // Halfway between the rows, so both limited rows, the last and the first, enter the mix.
    module->setParameter(XPanderFilterEffect::Morph, 0.5f);
    std::vector<float> one(1);
    module->computeImpulseResponse(one);
    EXPECT_TRUE(std::isfinite(one[0]));
    std::vector<float> none;
    // No expectation follows: an empty buffer passes by returning without touching a first sample.
    module->computeImpulseResponse(none);
}

TEST_F(XPanderModuleTest, FourTimesVoicesPerNoteRunEveryLoopWithoutAllocating)
{
    XPanderFilterEffect* module = add(0);
    rebuildWith(*module, R"({"oversample":2,"cutoffApproximationMode":2,"distortionModel":1})");
    // rebuildWith has just built for level 1; this builds the voices per note that the two notes
    // below play.
    rebuild(*module, 0);
    module->noteOn(0, 60, 100);
    module->noteOn(0, 64, 100);
    Stereo io(32, 0.2f);
    // Created after the rebuild, the notes and the buffer, so that only what the loop does is
    // counted.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 48; ++block)
    {
        // Walks through the five parameters from Cutoff on, one per block, with values from 0 to
        // 0.91, so glides keep starting while others still run.
        module->setParameter(XPanderFilterEffect::Cutoff + block % 5, 0.07f * static_cast<float>(block % 14));
        if (block % 6 == 0)
            module->setParameter(XPanderFilterEffect::DryWet, 0.1f * static_cast<float>(block % 10));
        if (block % 16 == 0)
            module->notifyVoicesSettingsChanged();
        // The buffer is filled once and rendered in place, so each block takes the output of the
        // block before as its input.
        renderBlock(*module, io);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    for (const float y : io.right)
        EXPECT_TRUE(std::isfinite(y));
}
