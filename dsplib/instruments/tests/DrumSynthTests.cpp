// The drum synthesizer as a patch plays it: its parameters and macros, model presets
// and content from its own content folder, notes and voices, and the hit cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/tests/DrumTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using DrumTests::ContentFolder;
using DrumTests::DrumBench;
using DrumTests::presetText;
using TestSupport::Q7InstrumentBench;
namespace Signals = TestSupport::Q7Signals;

namespace {

/** A kick alone: the 909 kick (which is never cached) and every other module off. */
const std::string kickOnly = presetText({{DrumSynth::KOn, 1.0f}});

/** The bench with the test folder's content and the first Kick model loaded. */
struct DrumSynthTest : ::testing::Test
{
    // The model files are written before the bench is pointed at the content and loads the model,
    // since the load reads them from disk. A failed ASSERT in here leaves this helper but not the
    // test that called it, so the test's own checks still run.
    void load(const std::string& preset, const std::string& map = std::string())
    {
        folder.model("Kick", "Eighty", preset, map);
        bench.useContent();
        bench.loadModel();
        ASSERT_TRUE(bench.drum().isPresetLoaded());
    }

    DrumSynth& drum() { return bench.drum(); }
    Q7InstrumentBench& play() { return bench.bench; }

    // Members are destroyed in reverse order, so the bench and its drum go before the folder they
    // read from. Keep the folder first.
    ContentFolder folder;
    DrumBench bench;
};

std::string pitchTextOf(DrumSynth& drum)
{
    std::size_t size = 0;
    const auto* text = static_cast<const char*>(drum.getData(DrumSynth::PitchTextKey, &size));
    return text ? std::string(text, size > 0 ? size - 1 : 0) : std::string("<none>");
}

} // namespace

// --- Parameters

TEST(DrumSynthRegistry, ItIsCreatedByNameAsAnInstrument)
{
    // The instruments have to be registered before the lookup, as the registry is shared and is
    // not filled by this test's includes alone.
    InstrumentTests::registerInstruments();
    const Q7Registry::Row* row = Q7Registry::shared().findCreatable("DrumSynth");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, Q7Registry::Instrument);
}

// The argument 0 asks for the public parameters and 1 for the whole table. Saved states and model
// files refer to entries by name or number, so both the positions and the names are pinned here.
TEST_F(DrumSynthTest, ItHas282DescriptorsOfWhichSixteenArePublic)
{
    EXPECT_EQ(drum().getNumParameters(0), 16);
    EXPECT_EQ(drum().getNumParameters(1), 282);
    const kxParameterInfo* table = DrumSynth::descriptors();
    for (std::int32_t i = 0; i < 282; ++i)
    {
        EXPECT_EQ(table[i].index, i) << table[i].name;
        // A lookup gives one index per name. If two entries shared a name, one of them would get
        // the other's index back and fail.
        EXPECT_EQ(drum().findParameter(table[i].name, 0), i) << table[i].name << " is unique";
    }
    struct Case
    {
        std::int32_t index;
        std::int32_t group;
        const char* label;
    };
    // Samples from every group, 0 to 10. Some labels differ from the parameter's own name:
    // MKt2Hold shows "MKtHold". Code that needs a particular parameter must therefore search by
    // name and not by label.
    const Case cases[] = {
        {DrumSynth::Model, 0, "Model"},
        {DrumSynth::Velo2Target, 0, "Velocity 2 Target"},
        {DrumSynth::Macro3, 0, "Parameter 3"},
        {DrumSynth::Instrument, 0, "Instrument"},
        {DrumSynth::KOn, 1, "Kick On"},
        {DrumSynth::KAttack, 1, "Kick Attach"},
        {DrumSynth::MKtOn, 1, "MKtOn"},
        {DrumSynth::MKtHarmDamp, 2, "MKtHarmDecay"},
        {DrumSynth::MKtHarmonizeSpeed, 2, "Harmonize Speed"},
        {DrumSynth::MGnWidth, 3, "MGnLevel"},
        {DrumSynth::MKt2On, 4, "MKt2On"},
        {DrumSynth::MKt2Hold, 4, "MKtHold"},
        {DrumSynth::MGn2Width, 5, "MGn2Level"},
        {DrumSynth::MSm1FilterReso, 6, "MSm2FilterReso"},
        {DrumSynth::MSm2On, 7, "MSm2On"},
        {DrumSynth::MSm3ClipLPReso, 8, "MSm31ClipLPReso"},
        {DrumSynth::MRmReserved6, 9, "MRmReserved5"},
        {DrumSynth::MK9PostSatUnbalanced, 10, "MK9PostSatUnbalanced"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(table[c.index].group, c.group) << table[c.index].name;
        EXPECT_STREQ(table[c.index].label, c.label) << table[c.index].name;
    }
}

// The cents are 1200 times the base-2 logarithm of the frequency over its nearest note. For 56 Hz
// against A at 55 Hz this gives 31.2, shown as +31, and for 54 Hz it gives -31.8, shown as -32.
// Zero cents are left out, and a frequency of 0, which has no logarithm, gives an empty text.
TEST(DrumSynthPitchText, AFrequencyIsNamedByItsNearestNoteAndCents)
{
    struct Case
    {
        float frequency;
        const char* text;
    };
    const Case cases[] = {
        {55.0f, "55Hz (A)"},
        {56.0f, "56Hz (A+31)"},
        {54.0f, "54Hz (A-32)"},
        {440.0f, "440Hz (A)"},
        {261.6256f, "262Hz (C)"},
        {52.0f, "52Hz (Ab+3)"},
        {0.0f, ""},
    };
    for (const Case& c : cases)
    {
        char text[64];
        DrumSynth::formatPitchText(c.frequency, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.frequency;
    }
}

TEST_F(DrumSynthTest, TheMacroMapsPitchParameterIsShownAsAPitchText)
{
    // The kick's body pitch at 0.5 is 55 Hz; the map names it (17 + 5) the pitch parameter.
    load(presetText({{DrumSynth::KOn, 1.0f}, {DrumSynth::KFreq, 0.5f}}), "ParamOffset\t16\nPitch\t5\n");
    // A map counts its targets from 1 plus its offset, so this line means 1 + 16 + 5.
    EXPECT_EQ(drum().getPitchParameter(), DrumSynth::KFreq);
    drum().idle();
    EXPECT_EQ(pitchTextOf(drum()), "55Hz (A)");
    // The text is built by idle(), not by the setter, so a second idle() is needed before the new
    // value can be read.
    bench.set(DrumSynth::KFreq, 0.52f);
    drum().idle();
    EXPECT_EQ(pitchTextOf(drum()), "56Hz (A+31)") << "a change of the parameter renews the text";
}

// The map gives no offset, so the line points at 1 + 281 = 282 while the table ends at 281. It is
// the first value that must be refused. A pitch parameter of 0 then means that there is none, and
// idle() produces no text.
TEST_F(DrumSynthTest, APitchLineOutsideTheTableIsIgnored)
{
    load(kickOnly, "Pitch\t281\n");
    EXPECT_EQ(drum().getPitchParameter(), 0) << "1 + 281 lies beyond the last parameter";
    drum().idle();
    EXPECT_EQ(pitchTextOf(drum()), "<none>");
}

// The lowest value is a switch as well as a time: it reads "Off" instead of "0 ms" and the drum
// turns gliding off altogether.
TEST_F(DrumSynthTest, GlideTimeAtZeroShowsOffAndDisablesGlide)
{
    const kxParameterType* type = drum().getParameterInfo(DrumSynth::GlideTime)->type;
    char text[kxParameterTextSize];
    type->getDisplayText(0.0f, text, sizeof text);
    EXPECT_STREQ(text, "Off");
    type->getDisplayText(1.0f, text, sizeof text);
    EXPECT_STREQ(text, "2000 ms");
    bench.set(DrumSynth::GlideTime, 0.0f);
    EXPECT_TRUE(drum().isGlideOff());
    bench.set(DrumSynth::GlideTime, 0.3f);
    EXPECT_FALSE(drum().isGlideOff());
}

// A curve first bends the knob position x and then scales it into the range from 0.2 to 0.8. The
// square curve uses 1 - (1 - x)², so x = 0.25 becomes 0.4375 and gives 0.2 + 0.6 * 0.4375 =
// 0.4625. An unknown curve number gives plain 0, not the minimum.
TEST(DrumMacro, EachCurveMovesItsTargetBetweenMinimumAndMaximum)
{
    DrumMacro m;
    m.count = 1;
    m.min[0] = 0.2f;
    m.max[0] = 0.8f;
    struct Case
    {
        std::int32_t curve;
        float values[5]; // at x = 0, 0.25, 0.5, 0.75, 1
        const char* why;
    };
    const Case cases[] = {
        {DrumMacro::Linear, {0.2f, 0.35f, 0.5f, 0.65f, 0.8f}, "straight"},
        {DrumMacro::FirstHalf, {0.2f, 0.5f, 0.8f, 0.8f, 0.8f}, "the maximum at the middle, then held"},
        {DrumMacro::SecondHalf, {0.2f, 0.2f, 0.2f, 0.5f, 0.8f}, "held at the minimum until the middle"},
        {DrumMacro::Square, {0.2f, 0.4625f, 0.65f, 0.7625f, 0.8f}, "fast first"},
        {7, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, "an unknown curve gives 0"},
    };
    for (const Case& c : cases)
    {
        m.curve[0] = c.curve;
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(m.valueAt(0, 0.25f * static_cast<float>(k)), c.values[k], 1e-6f) << c.why << ", x " << k;
    }
}

TEST_F(DrumSynthTest, AMacroKnobMovesItsTargetsAndOnlyThenShowsItsDescriptor)
{
    // The fields after Param are the target, minimum, maximum and curve, and after Def come the
    // default and the name. The second line leaves its default empty and has to be dropped as a
    // whole, without harm to the first.
    const std::string map =
        "ParamOffset\t16\n"
        "Macro\t0\tParam\t5\t0.0\t1.0\t1\tDef\t0.25\tTune\n"
        "Macro\t1\tParam\t6\t0.0\t1.0\t0\tDef\t\tBroken\n";
    load(kickOnly, map);
    EXPECT_EQ(drum().getMacro(0).count, 1);
    EXPECT_EQ(drum().getMacro(1).count, 0) << "a line without its default is ignored";
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Macro1), 0.25f) << "the knob takes the map's default";
    // Loading the map already moves the target. Curve 1 reaches its maximum at the middle, so a
    // knob at 0.25 stands for 0.5 of the range.
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::KFreq), 0.5f) << "curve 1 at 0.25 is half way";
    bench.set(DrumSynth::Macro1, 0.5f);
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::KFreq), 1.0f) << "and at its maximum from the middle on";

    EXPECT_STREQ(drum().getParameterInfo(DrumSynth::Macro1)->name, "Macro1");
    const kxParameterInfo* unassigned = drum().getParameterInfo(DrumSynth::Macro2);
    EXPECT_STREQ(unassigned->label, "") << "a knob without a target shows nothing";
    // A knob without a target changes its label and flags but keeps its name, because the name is
    // the key by which a saved state is restored.
    EXPECT_EQ(unassigned->flags, 3);
    EXPECT_STREQ(unassigned->name, "Macro2") << "but a saved state still finds it by name";
    EXPECT_EQ(drum().findParameter("Macro2", 0), DrumSynth::Macro2);
    std::size_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(drum().getData(DrumSynth::MacroNameKey, &size)), "Tune");
    // Four letters and the terminating zero.
    EXPECT_EQ(size, 5u);
}

TEST_F(DrumSynthTest, AnEighthTargetIsDroppedButStillAssignsTheMacro)
{
    std::string map = "ParamOffset\t16\n";
    // Each line has its own default, 0.1 to 0.8, so the knob's final value shows which line was
    // applied last.
    for (int q = 1; q <= 8; ++q)
        map += "Macro\t2\tParam\t" + std::to_string(q) + "\t0\t1\t0\tDef\t0." + std::to_string(q) + "\tName\n";
    load(kickOnly, map);
    // A macro holds seven targets. The eighth must not be written past the end of its arrays, yet
    // the rest of its line still counts.
    EXPECT_EQ(drum().getMacro(2).count, 7);
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Macro3), 0.8f) << "the eighth line still sets the knob";
}

// Model numbers mean something different for each instrument, so a change of instrument goes back
// to the first model. While a saved state is being restored the model may already have been set,
// and the keep request protects it from this reset.
TEST_F(DrumSynthTest, ChangingTheInstrumentResetsTheModelUnlessValuesAreKept)
{
    load(kickOnly);
    struct Case
    {
        bool keep;
        float model;
        const char* why;
    };
    const Case cases[] = {
        {false, 0.0f, "a new instrument starts at its first model"},
        {true, 0.5f, "a restored state keeps its model"},
    };
    float instrument = 0.0f;
    for (const Case& c : cases)
    {
        bench.set(DrumSynth::Model, 0.5f);
        bench.loadModel();
        // The request has to come before the instrument is changed, as the change itself decides
        // whether the model is reset.
        if (c.keep)
            drum().setData(DrumSynth::KeepValuesKey, nullptr, 0);
        // The value goes on rising, so each case selects another instrument. Setting the current
        // one again would not count as a change, as the next test shows.
        instrument += 1.0f / 7.0f;
        bench.set(DrumSynth::Instrument, instrument);
        EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Model), c.model) << c.why;
        bench.loadModel();
    }
    bench.set(DrumSynth::Instrument, 1.0f);
    // The descriptor is fetched after the instrument has changed, since its list of models is the
    // one that belongs to the current instrument.
    const kxParameterInfo* model = drum().getParameterInfo(DrumSynth::Model);
    std::int32_t items = 0;
    model->type->getStringList(&items);
    EXPECT_EQ(items, 14) << "the Model menu follows the instrument: Percussion";
}

TEST_F(DrumSynthTest, SettingTheCurrentInstrumentAgainOnlyReportsAChange)
{
    load(kickOnly);
    bench.set(DrumSynth::Model, 0.5f);
    bench.loadModel();
    std::size_t size = 0;
    // Reads the flag once to clear what the steps above have raised. The 1 below then comes from
    // the repeated instrument alone.
    drum().getData(DrumSynth::ParametersChangedKey, &size);
    bench.set(DrumSynth::Instrument, 0.0f);
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Model), 0.5f);
    const auto* changed = static_cast<const std::uint8_t*>(drum().getData(DrumSynth::ParametersChangedKey, &size));
    ASSERT_EQ(size, 1u);
    EXPECT_EQ(*changed, 1);
    changed = static_cast<const std::uint8_t*>(drum().getData(DrumSynth::ParametersChangedKey, &size));
    EXPECT_EQ(*changed, 0) << "reading the flag clears it";
}

// Dynamic descriptors are those whose text or range depends on other parameters, so a host has to
// ask for them again. The loop covers the whole table and thus also catches a parameter that is
// wrongly reported as dynamic.
TEST_F(DrumSynthTest, TheDescriptorsThatFollowOtherParametersAreDynamic)
{
    for (std::int32_t i = 0; i < 282; ++i)
    {
        const bool dynamic = i == DrumSynth::Model || i == DrumSynth::Velo || i == DrumSynth::Velo2 ||
                             i == DrumSynth::Velo2Target || (i >= DrumSynth::Macro1 && i <= DrumSynth::Macro8) ||
                             i == DrumSynth::MKtFreq || i == DrumSynth::MKt2Freq;
        EXPECT_EQ(drum().isParameterDynamic(i), dynamic) << DrumSynth::descriptors()[i].name;
    }
    // With the switch on the range ends at 300 + 9700 = 10000 Hz. The descriptor is asked for
    // after the switch was set.
    bench.set(DrumSynth::MKtFreqX10, 1.0f);
    const kxParameterInfo* frequency = drum().getParameterInfo(DrumSynth::MKtFreq);
    char text[kxParameterTextSize];
    frequency->type->getDisplayText(1.0f, text, sizeof text);
    EXPECT_STREQ(text, "10000 Hz") << "the frequency shows the range its switch selects";
}

// --- Model presets and content

TEST_F(DrumSynthTest, AMissingPresetStillMarksThePresetLoadedSoNotesPlay)
{
    // No model file is written here. The drum has its content but has not yet tried to load a
    // model, and it ignores notes in that state.
    bench.useContent();
    ASSERT_TRUE(drum().isContentReady());
    play().noteOn(36, 100);
    play().render(256);
    EXPECT_EQ(bench.voices(), 0) << "before the first model load notes are ignored";
    // The load finds no file but still counts as done. Otherwise an instrument with a missing
    // model would stay silent for good.
    bench.loadModel();
    EXPECT_TRUE(drum().isPresetLoaded());
    EXPECT_TRUE(drum().getSound().moduleOn[DrumSound::Kick]) << "the switches stay as they were";
    play().noteOn(36, 100);
    const auto run = play().render(4410);
    EXPECT_EQ(bench.voices(), 1);
    EXPECT_GT(Signals::rms(run.left), 1e-3f) << "a kick renders";
    EXPECT_TRUE(Signals::allFinite(run.left));
    EXPECT_EQ(play().allocations(), 0u) << "midiEvent and process allocate nothing";
}

// The work is split between two threads: idle() reads the file, and the next block applies the
// result. Parameters therefore change on the audio thread alone, and between the two calls the
// drum still has its old sound.
TEST_F(DrumSynthTest, IdleReadsAModelButTheNextBlockAppliesIt)
{
    folder.model("Kick", "Eighty", presetText({{DrumSynth::MKtOn, 1.0f}}));
    bench.useContent();
    drum().idle();
    EXPECT_FALSE(drum().isPresetLoaded()) << "idle changes no parameter";
    EXPECT_TRUE(drum().getSound().moduleOn[DrumSound::Kick]);
    // A block of a single sample is enough to apply the waiting model.
    play().render(1);
    EXPECT_TRUE(drum().isPresetLoaded());
    EXPECT_FALSE(drum().getSound().moduleOn[DrumSound::Kick]) << "a preset switches off what it does not play";
    EXPECT_TRUE(drum().getSound().moduleOn[DrumSound::Tonal1]);
}

TEST_F(DrumSynthTest, KeptValuesSurviveAModelLoad)
{
    // Without an offset line the target is 1 + 21, which is KFreq. The range from 0 to 1 with a
    // straight curve makes the target equal to the knob.
    load(kickOnly, "Macro\t0\tParam\t21\t0\t1\t0\tDef\t0.25\tPitch\n");
    bench.set(DrumSynth::Macro1, 0.9f);
    bench.set(DrumSynth::Velo, 0.3f);
    // The order matters: values are set first, then the keep request is made, and then the
    // instrument is set, which starts the load that honours the request.
    drum().setData(DrumSynth::KeepValuesKey, nullptr, 0);
    bench.set(DrumSynth::Instrument, 0.0f); // restoring a state: the same instrument loads again
    bench.loadModel();
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Macro1), 0.9f);
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Velo), 0.3f);
    // The kept knob value is sent through the macro again after the load, so the target follows
    // 0.9 and not the preset.
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::KFreq), 0.9f);

    // Going to another model and back causes two more loads. The request was used up by the first
    // load above, so the map's default of 0.25 returns.
    bench.set(DrumSynth::Model, 0.5f);
    bench.loadModel();
    bench.set(DrumSynth::Model, 0.0f);
    bench.loadModel();
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Macro1), 0.25f) << "values are kept for one load only";
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::Velo), 1.0f);
}

// The content is taken as a whole or not at all: one file fewer and none of it is ready. The
// preset then switches on modules of several kinds, and the result has to equal the tonal module
// alone.
TEST_F(DrumSynthTest, OneMissingNoiseFileSilencesTheContentModulesWhileTheTonalOnesPlay)
{
    const std::string tonal = presetText({{DrumSynth::MKtOn, 1.0f}, {DrumSynth::MKtFreq, 0.2f}});
    const std::string tonalAndContent = presetText({{DrumSynth::KOn, 1.0f},
                                                    {DrumSynth::MGnOn, 1.0f},
                                                    {DrumSynth::MSm1On, 1.0f},
                                                    {DrumSynth::MRmOn, 1.0f},
                                                    {DrumSynth::MKtOn, 1.0f},
                                                    {DrumSynth::MKtFreq, 0.2f}});
    // The reference: the tonal module alone, with all content.
    load(tonal);
    play().noteOn(36, 100);
    const auto reference = play().render(8192);

    ContentFolder partial;
    // Removes a single file before the bench reads the folder.
    partial.files.remove(DrumTests::folder + "/Noises/" + ContentFolder::numbered("RD", 5));
    partial.model("Kick", "Eighty", tonalAndContent);
    DrumBench missing;
    missing.useContent();
    EXPECT_FALSE(missing.drum().isContentReady());
    missing.loadModel();
    missing.bench.noteOn(36, 100);
    const auto run = missing.bench.render(8192);
    EXPECT_GT(Signals::rms(run.left), 1e-3f);
    // The difference must be exactly 0. KOn is on in this preset too, so the kick counts among the
    // modules that stay silent. Two separate benches can match this closely because the same note
    // gives the same samples.
    EXPECT_EQ(Signals::maxAbsDifference(run.left, reference.left), 0.0f) << "only the tonal module sounds";
    EXPECT_EQ(Signals::maxAbsDifference(run.right, reference.right), 0.0f);
}

TEST_F(DrumSynthTest, DamagedModelFilesAreReadAsFarAsTheyMakeSense)
{
    // Param numbers count from KOn, index 17, so 265 points at 282, one beyond the table. The list
    // also has values that are not finite, a negative number and a line without a value.
    std::string damaged = "Param 2: nan\nParam 3: inf\nParam 265: 0.5\nParam -4: 0.5\nParam 1:\n";
    damaged += std::string(5000, 'x') + "\n";
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. The 11 counts that byte and the line feed.
    damaged += std::string("\0\xff\x80 binary\n", 11);
    // The two good lines come last, so they take effect only if reading goes on after all the
    // damage above.
    damaged += "Param 0: 1.0\nParam 5: 7.5\n";
    // Without an offset line a target is 1 plus its number. The first is far beyond the table and
    // the one with -30 lies before it, while macro 9 does not exist, as there are eight knobs.
    std::string map = "Macro\t0\tParam\t2000000000\t0\t1\t0\tDef\t0.5\tX\n";
    map += "Macro\t9\tParam\t5\t0\t1\t0\tDef\t0.5\tX\nMacro\t0\tParam\t-30\t0\t1\t0\tDef\t0.5\tX\n";
    map += "Macro\t3\tParam\t30\t0\t1\t0\tDef\t0.5\t" + std::string(100, 'N') + "\n";
    map += "Macro\t4\tParam\t7\t0\t1\t0\tDef\t0.5\tSelf\n";
    load(damaged, map);
    EXPECT_TRUE(drum().getSound().moduleOn[DrumSound::Kick]);
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::KFreq), 1.0f) << "a value above 1 is held at 1";
    EXPECT_FLOAT_EQ(drum().getParameter(DrumSynth::KDecay), DrumSynth::descriptors()[DrumSynth::KDecay].defaultValue)
        << "NaN is no value";
    EXPECT_EQ(drum().getMacro(0).count, 0) << "targets outside the table are refused";
    std::size_t size = 0;
    EXPECT_EQ(std::strlen(static_cast<const char*>(drum().getData(DrumSynth::MacroNameKey + 3, &size))), 31u)
        << "a long name is cut to 31 characters";
    // A macro that aimed at a macro knob could set off itself or another one without end, so such
    // a target is refused.
    EXPECT_EQ(drum().getMacro(4).count, 0) << "with the default offset, 1 + 7 is the macro knob Macro1 itself";
}

TEST_F(DrumSynthTest, AnOverlongContentFolderIsRefused)
{
    const std::string longFolder(1500, 'a');
    // The return value reports the refusal, and the drum must not go on with a shortened path,
    // which could name some other folder.
    EXPECT_FALSE(drum().setData(DrumSynth::ContentFolderKey, longFolder.c_str(), longFolder.size() + 1));
    EXPECT_FALSE(drum().isContentReady());
    // Four characters and no terminating zero. The drum has to stop at the given size, as reading
    // on would leave the array.
    const char unterminated[4] = {'/', 'd', 'r', 'u'};
    drum().setData(DrumSynth::ContentFolderKey, unterminated, sizeof unterminated);
    EXPECT_FALSE(drum().isContentReady()) << "a text without its end is read as far as its size";
}

// --- Notes and voices

TEST_F(DrumSynthTest, KeysBelow12AndAbove60PlayTwoOctavesDownAndUp)
{
    load(kickOnly);
    struct Case
    {
        std::int32_t key;
        std::int32_t semitones;
    };
    const Case cases[] = {{0, -24}, {11, -24}, {12, -24}, {36, 0}, {48, 12}, {60, 24}, {61, 24}, {127, 24}};
    for (const Case& c : cases)
    {
        play().noteOn(c.key, 100);
        play().render(64);
        const DrumSynth::Voice* v = drum().firstDrumVoice();
        ASSERT_NE(v, nullptr);
        const float base = drum().getSound().kick.baseFrequency;
        // The target over the body frequency is the pitch factor, 2 to the power of semitones /
        // 12, so it runs from 0.25 to 4.
        EXPECT_NEAR(v->drum.kick.getTarget() / base, std::pow(2.0f, static_cast<float>(c.semitones) / 12.0f), 1e-4f)
            << "key " << c.key;
        // Cuts the note and renders long enough for its voice to end, so the first voice in the
        // next round is the new note and not a leftover.
        play().controller(120, 0);
        play().render(4096);
    }
}

TEST_F(DrumSynthTest, ANoteOnOfVelocityZeroReleasesAtOnceWhatANoteOffReleasesOnTime)
{
    load(kickOnly);
    // With one-shot on a note off does not release the voice, so it has to be off for this test.
    bench.set(DrumSynth::Oneshot, 0.0f);
    struct Case
    {
        std::uint8_t type;
        std::uint8_t velocity;
        std::int32_t stateAfter;
        const char* why;
    };
    // State 4 is a sounding voice and state 1 a released one.
    const Case cases[] = {
        {0x10, 0, 1, "a note on of velocity 0 acts at once, whatever its offset"},
        {0x90, 0, 1, "in raw MIDI too"},
        {0x20, 0, 4, "a timed note off waits for its sample"},
        {0x80, 64, 4, "a note off with a release velocity does nothing"},
    };
    for (const Case& c : cases)
    {
        play().noteOn(36, 100);
        play().render(64);
        auto record = Q7InstrumentBench::record(c.type, 36, c.velocity);
        record.time = 100;
        // Nothing is rendered between sending the record and reading the state. A change seen here
        // was made on arrival, in spite of the record's time of 100.
        play().send(record);
        ASSERT_NE(drum().firstDrumVoice(), nullptr);
        EXPECT_EQ(drum().firstDrumVoice()->state, c.stateAfter) << c.why;
        play().controller(120, 0);
        play().render(4096);
    }
}

TEST_F(DrumSynthTest, WithOneShotNoteOffsOnlyClearTheKeyHeld)
{
    load(kickOnly);
    play().noteOn(36, 100);
    play().render(64);
    play().noteOff(36);
    const DrumSynth::Voice* v = drum().firstDrumVoice();
    // The voice sounds on in state 4, but the drum still notes that the key is up.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->state, 4);
    EXPECT_FALSE(v->drum.keyHeld);
}

TEST_F(DrumSynthTest, AThirdOverlappingHitFreesOneOfTheTwoVoicesFirst)
{
    load(kickOnly);
    play().noteOn(36, 100);
    play().render(64);
    play().noteOn(38, 100);
    play().render(64);
    ASSERT_EQ(bench.voices(), 2);
    play().noteOn(40, 100);
    std::int32_t cut = 0;
    // Counted before the next block, while the cut voice is still in the list with state 0. The
    // new note thus never makes three sounding voices.
    for (const Q7Voice* v = drum().getFirstVoice(); v; v = v->nextInUser)
        cut += v->state == 0 ? 1 : 0;
    EXPECT_EQ(cut, 1) << "the voice limit of 2 cut one of the earlier hits";
    play().render(4096);
    EXPECT_LE(bench.voices(), 2);
}

// An event for sample 50 is queued for 49, so that it takes effect before a note that starts at
// 50. The second half covers a note that is still waiting in the queue when the cut arrives.
TEST_F(DrumSynthTest, AllSoundOffIsTimedOneSampleEarlyAndAllNotesOffCutsNotesNotStartedYet)
{
    load(kickOnly);
    auto controller = Q7InstrumentBench::record(Q7MidiRecord::Controller, 123, 0);
    controller.time = 50;
    play().send(controller);
    bool found = false;
    for (std::int32_t i = 0; i < drum().getQueuedMidiCount(); ++i)
    {
        const auto* e = drum().getQueuedMidiEvent(i);
        if (e->record.type == Q7MidiRecord::Controller)
        {
            EXPECT_EQ(e->time, 49);
            found = true;
        }
    }
    // Guards the loop: with an empty queue its check would never have run.
    EXPECT_TRUE(found);
    play().render(256);

    play().send(DrumBench::noteAt(36, 100, 100));
    play().controller(120, 0);
    const auto run = play().render(512);
    EXPECT_EQ(bench.voices(), 0);
    // The threshold is 0, so not even the first sample of an attack may get out.
    EXPECT_TRUE(Signals::isSilent(run.left, 0.0f)) << "the note never started";
}

TEST_F(DrumSynthTest, TheChunkKeysAnswerAValueOfTheInstrumentWithoutAllocating)
{
    for (std::uint32_t key : {DrumSynth::chunkKey, DrumSynth::chunkAlternativeKey})
    {
        std::size_t size = 0;
        const void* first = nullptr;
        // The block ends the counting before the checks below, so it covers the two reads and
        // nothing else.
        const void* second = nullptr;
        {
            TestSupport::AllocationCounter counter;
            first = drum().getData(key, &size);
            second = drum().getData(key, &size);
            EXPECT_EQ(counter.allocations(), 0u);
        }
        ASSERT_EQ(size, 4u);
        // The same address both times shows that the answer is storage of the instrument and not a
        // new copy for each call.
        EXPECT_EQ(first, second);
        std::int32_t value = 0;
        std::memcpy(&value, first, sizeof value);
        EXPECT_EQ(value, 1089);
        EXPECT_TRUE(drum().setData(key, nullptr, 0));
    }
}

// --- The hit cache

TEST_F(DrumSynthTest, ASecondIdenticalHitPlaysTheCacheBackLikeTheLiveHit)
{
    load(kickOnly);
    play().noteOn(36, 100);
    const auto live = play().render(3 * 44100);
    ASSERT_EQ(bench.voices(), 0);
    play().render(16);
    EXPECT_TRUE(drum().isCacheComplete());

    play().noteOn(36, 100);
    ASSERT_NE(drum().firstDrumVoice(), nullptr);
    EXPECT_EQ(drum().firstDrumVoice()->drum.mode, DrumVoice::Playback);
    EXPECT_EQ(play().listener().lastStartedWord.load(), DrumSynth::playbackCost);
    const auto replay = play().render(3 * 44100);
    const float gain = 0.441f; // velocity 100 at full sensitivity, volume 0.7
    // The cache holds 16-bit values without the note's gain, so one of its steps is readScale
    // times the gain in the output. Rounding on storing may cost up to that much.
    const float step = DrumHitCache::readScale * gain;
    EXPECT_LE(Signals::maxAbsDifference(Signals::slice(live.left, 0, 44100), Signals::slice(replay.left, 0, 44100)),
              1.01f * step)
        << "equal within one step of the 16-bit cache";
    // Two silent renders would also agree, so the level is checked too.
    EXPECT_GT(Signals::rms(replay.left), 1e-3f);

    play().noteOn(38, 100);
    EXPECT_NE(drum().firstDrumVoice()->drum.mode, DrumVoice::Playback) << "another key is another pitch: recorded anew";
    EXPECT_EQ(play().allocations(), 0u);
}

// The cache covers a fixed range, and louder samples must be held at its end. If the conversion to
// 16 bits wrapped round instead, a positive peak would come back negative, as a loud crack.
TEST_F(DrumSynthTest, AHitBeyondTheCacheRangeReplaysClippedNotFlipped)
{
    // A loud cymbal: a steady recording at 0.6 played sixty-four times louder.
    ContentFolder loud(4096, [](std::int32_t, std::int32_t, std::int32_t) { return std::int16_t(20000); });
    loud.model("Kick", "Eighty",
               presetText({{DrumSynth::MSm1On, 1.0f},
                           {DrumSynth::MSm1Level, 1.0f},
                           {DrumSynth::MSm1LevelTweak, 1.0f},
                           {DrumSynth::MSm1Hold, 0.05f},
                           {DrumSynth::MSm1Decay, 0.1f}}));
    DrumBench drums;
    drums.useContent();
    drums.loadModel();
    drums.bench.noteOn(36, 100);
    const auto live = drums.bench.render(44100);
    drums.bench.render(3 * 44100);
    ASSERT_TRUE(drums.drum().isCacheComplete());
    drums.bench.noteOn(36, 100);
    ASSERT_EQ(drums.drum().firstDrumVoice()->drum.mode, DrumVoice::Playback);
    const auto replay = drums.bench.render(44100);
    const float gain = 0.441f;
    std::int32_t loudSamples = 0;
    for (std::size_t i = 0; i < live.left.size(); ++i)
    {
        // Samples within the range are skipped. Above it the replay must lie flat at 1.2 * 0.441,
        // about 0.529.
        if (live.left[i] > 1.2f * gain)
        {
            ++loudSamples;
            ASSERT_NEAR(replay.left[i], 1.2f * gain, 1e-3f) << "sample " << i << " is held at the top of the range";
        }
    }
    // Makes sure that the hit really was beyond the range for more than 1000 samples, as the loop
    // proves nothing otherwise.
    EXPECT_GT(loudSamples, 1000);
}

TEST_F(DrumSynthTest, ANewRecordingEndsAPlaybackThatHasPassedIt)
{
    load(kickOnly);
    play().noteOn(36, 100);
    play().render(3 * 44100);
    play().noteOn(36, 100);
    // Half a second into the playback, its reading position is 22050.
    play().render(22050);
    ASSERT_EQ(drum().firstDrumVoice()->drum.mode, DrumVoice::Playback);
    // The cache belongs to the settings it was recorded with, so the next hit has to record again
    // into the same memory.
    bench.set(DrumSynth::KDecay, 0.45f); // the sound changed: the cache is stale
    play().noteOn(36, 100);
    ASSERT_EQ(bench.voices(), 2);
    play().render(256);
    // After this block the new recording is 256 samples long, while the playback stands beyond
    // 22050. What it would read next no longer belongs to its own hit, so it has to stop.
    ASSERT_EQ(bench.voices(), 1) << "the playback, far past the new recording's length, ended";
    EXPECT_EQ(drum().firstDrumVoice()->drum.mode, DrumVoice::LiveAndRecord);
}

// A new hit chokes the first one after 0.1 s, when its recording is far from complete. Instead of
// being thrown away it is finished by a voice that is not heard, and later hits can then use it.
TEST_F(DrumSynthTest, AnInterruptedRecordingIsFinishedInTheBackground)
{
    load(kickOnly);
    // The reference: the hit recorded without interruption, then played back.
    DrumBench reference;
    reference.useContent();
    reference.loadModel();
    reference.bench.noteOn(36, 100);
    const auto whole = reference.bench.render(3 * 44100);

    play().noteOn(36, 100);
    play().render(4410);
    play().noteOn(36, 100);
    ASSERT_NE(drum().getBackgroundVoice(), nullptr) << "the choked recording goes on in the background";
    // The cache is still being written by the background voice, so the second hit plays live and
    // must not record as well.
    EXPECT_EQ(drum().firstDrumVoice()->drum.mode, DrumVoice::Live);
    // Leaves time for both the second hit and the background recording to end.
    play().render(6 * 44100);
    EXPECT_EQ(drum().getBackgroundVoice(), nullptr);
    EXPECT_TRUE(drum().isCacheComplete());
    play().noteOn(36, 100);
    ASSERT_EQ(drum().firstDrumVoice()->drum.mode, DrumVoice::Playback);
    const auto replay = play().render(44100);
    // The background renders in half blocks; the phases it reduces at other samples round
    // differently, by about a step of the cache.
    EXPECT_LE(Signals::maxAbsDifference(Signals::slice(whole.left, 0, 44100), replay.left),
              3.0f * DrumHitCache::readScale * 0.441f);
    // One playback is sounding, so its cost is all that may remain. Anything more would mean that
    // a finished voice still holds its share.
    EXPECT_EQ(play().listener().inUse.load(), DrumSynth::playbackCost) << "the background gave its cost back";
}

// --- What it sounds like

TEST_F(DrumSynthTest, APlainTonalHitSoundsItsFrequency)
{
    // 220 Hz, no partials, modulators or drive, no pitch drop, a long decay.
    const float t = (220.0f - 30.0f) / 970.0f;
    load(presetText({{DrumSynth::MKtOn, 1.0f},
                     {DrumSynth::MKtFreq, t},
                     {DrumSynth::MKtHarmLevel, 0.0f},
                     {DrumSynth::MKtFM, 0.0f},
                     {DrumSynth::MKtFM2, 0.0f},
                     {DrumSynth::MKtDist, 0.0f},
                     {DrumSynth::MKtPitch, 0.0f},
                     {DrumSynth::MKtDecay, 1.0f}}));
    // Key 36 plays without transposition, so the tone has to come out at 220 Hz itself.
    play().noteOn(36, 100);
    const auto run = play().render(8820);
    // Skips the first 2205 samples, or 50 ms, so that the onset does not blur the measurement.
    const auto tail = Signals::slice(run.left, 2205, 4410);
    EXPECT_GT(Signals::rms(tail), 1e-3f);
    EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 220.0, 44100.0), 220.0);
    EXPECT_EQ(play().allocations(), 0u);
}
