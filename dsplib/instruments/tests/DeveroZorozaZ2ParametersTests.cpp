// DeveroZorozaZ2's parameter set: the table, the mapping, the dynamic descriptors and the
// step modulators' ".lfo" preset files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dsplib/patch/testing/Q7InstrumentBench.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Parameters.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModernAnalogOscillator.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryFolder.h"

using namespace Fenn::Q7M;
using Z2 = DeveroZorozaZ2Parameters;

namespace {

/** The parameter set without a host: no patch, no listener. */
struct Fixture
{
    Z2 dsp{nullptr, nullptr};

    // The size counts the terminating zero, so the text arrives as a complete C string.
    void setText(std::uint32_t key, const std::string& text) { dsp.setData(key, text.c_str(), text.size() + 1); }
    void createUserFile(std::uint32_t key, std::int32_t slot) { dsp.setData(key, &slot, sizeof slot); }
    /** Chooses preset item of modulator m, then lets idle read it and process apply it. */
    void choosePreset(std::int32_t m, std::int32_t item)
    {
        // Item 0 is "Custom", so files start at item 1, which is 1/16. All three calls are needed
        // in this order: the first records the choice, idle reads the file, and only the last
        // writes the rows.
        dsp.setParameter(Z2::modRow(m, ModLfoParams::Preset), static_cast<float>(item) / 16.0f);
        dsp.idle();
        dsp.applyPendingPresets();
    }
};

// The text lives in one static buffer that the next call overwrites, so a result has to be
// compared before another is asked for.
const char* typeText(const kxParameterInfo* info, float value)
{
    static char text[64];
    info->type->getDisplayText(value, text, sizeof text);
    return text;
}

} // namespace

TEST(DeveroZorozaZ2ParametersTest, TheTableHoldsTheNamedRowsInOrder)
{
    const kxParameterInfo* table = Z2::staticTable();
    struct Row
    {
        std::int32_t index;
        const char* name;
        const char* label;
        float defaultValue;
    };
    // The row helpers count modulators, envelopes and steps from zero while the names count from
    // one: modRow(1, shapeIndex(15)) is "Mod2Step16Shape".
    const Row rows[] = {
        {Z2::Macro1, "Macro1", "Macro 1", 0.5f},
        {Z2::O1_P1, "O1_P1", "O1_P1", 1.0f},
        {Z2::Sub1On, "Sub1On", "Sub11On", 1.0f},
        {Z2::Level1, "Level1", "Level1", 0.7f},
        {Z2::Filter2Input, "Filter2Input", "Filter1Input", 0.44f},
        {Z2::envelopeRow(1, 4), "Env2Sus", "Env2 Sustain", 1.0f},
        {Z2::Mod1NumSteps, "Mod1NumSteps", "Mod1 LoopEnd", 0.2f},
        {Z2::Mod2NumSteps, "Mod2NumSteps", "Mod2 LoopEnd", 0.2f},
        {Z2::modRow(1, ModLfoParams::shapeIndex(15)), "Mod2Step16Shape", "Mod2 Step16Shape", 0.0f},
        {Z2::randRow(0, 6), "Rand1Smooth", "Rand1 Smnooth", 0.1f},
        {Z2::randRow(1, 7), "Rand2Global", "Random 2 Global", 0.0f},
        {Z2::MMOn1to5 + 2, "MMOn11to20", "Mod On 1", 1.0f},
        {Z2::MM2On1to5 + 62, "MM2Depth20", "MM 2 Depth 20", 0.5f},
        {Z2::MM2On1to5 + 122, "MM2CtrlMod20", "Mod Ctrl Mod 20", 0.5f},
        {Z2::VibShape, "VibShape", "Vib Fade", 0.0f},
        {Z2::Polyphonie, "Polyphonie", "Polyphonie", 1.0f},
        {Z2::FirstSpare + 6, "Rsrvd15", "-", 1.0f},
        {Z2::MacroName1 + 3, "MacroName4", "MacroName4", 0.0f},
        {Z2::NumParameters - 1, "Rsrvd49", "-", 1.0f},
    };
    for (const Row& r : rows)
    {
        const kxParameterInfo& info = table[r.index];
        EXPECT_STREQ(info.name, r.name) << r.index;
        EXPECT_STREQ(info.label, r.label) << r.index;
        // A row's stored index must equal its place in the array, since callers use the same
        // number for both.
        EXPECT_EQ(info.index, r.index);
        EXPECT_FLOAT_EQ(info.defaultValue, r.defaultValue) << r.name;
    }
    Fixture f;
    EXPECT_EQ(f.dsp.getNumParameters(0), 578);
    EXPECT_EQ(f.dsp.getNumParameters(1), 578);
    std::int32_t destinations = 0;
    // Called only for the count it writes through the pointer; the returned list is not needed.
    table[Z2::MMOn1to5 + 63].type->getStringList(&destinations);
    EXPECT_EQ(destinations, 69) << "the matrix destination menu";
    std::int32_t names = 0;
    table[Z2::MacroName1].type->getStringList(&names);
    EXPECT_EQ(names, 112);
}

TEST(DeveroZorozaZ2ParametersTest, SourceGainsFollowTheirOnSwitches)
{
    Fixture f;
    // The gain is the square of the level: 0.7 * 0.7 = 0.49.
    f.dsp.setParameter(Z2::Level1, 0.7f);
    EXPECT_FLOAT_EQ(f.dsp.settings().sourceGain[0], 0.49f);
    f.dsp.setParameter(Z2::Osc1On, 0.0f);
    EXPECT_EQ(f.dsp.settings().sourceGain[0], 0.0f);
    // Moving the level while the source is off must not bring the gain back. The level is still
    // stored, so switching on again computes 0.49 from the 0.7 set in between.
    f.dsp.setParameter(Z2::Level1, 0.9f);
    EXPECT_EQ(f.dsp.settings().sourceGain[0], 0.0f) << "whatever Level1 holds";
    f.dsp.setParameter(Z2::Level1, 0.7f);
    f.dsp.setParameter(Z2::Osc1On, 1.0f);
    EXPECT_FLOAT_EQ(f.dsp.settings().sourceGain[0], 0.49f);
}

TEST(DeveroZorozaZ2ParametersTest, RowsMapToTheValuesVoicesRead)
{
    Fixture f;
    // A reference to the live settings, so each setParameter in the loop below shows through it
    // without fetching them again.
    const Z2::Settings& s = f.dsp.settings();
    struct Row
    {
        std::int32_t index;
        float value;
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer.
        float (*read)(const Z2::Settings&);
        float expected;
        const char* why;
    };
    // Menu rows take item / (items - 1): GlideMax has items 0 to 13, so 12/13 is "24" and 1/13 is
    // "2". Polyphonie runs from 2 voices at 0 to 10 at 1. A start phase of -1 is the mark for a
    // random start, not a position.
    const Row rows[] = {
        {Z2::GlideMax, 1.0f, [](const Z2::Settings& x) { return float(x.glideMaxSemitones); }, 1089.0f, "\"Max\""},
        {Z2::GlideMax, 12.0f / 13.0f, [](const Z2::Settings& x) { return float(x.glideMaxSemitones); }, 24.0f,
         "\"24\""},
        {Z2::GlideMax, 1.0f / 13.0f, [](const Z2::Settings& x) { return float(x.glideMaxSemitones); }, 2.0f, "\"2\""},
        {Z2::Polyphonie, 0.0f, [](const Z2::Settings& x) { return float(x.voiceLimit); }, 2.0f, "0 gives 2 voices"},
        {Z2::Polyphonie, 1.0f, [](const Z2::Settings& x) { return float(x.voiceLimit); }, 10.0f, "1 gives 10"},
        {Z2::Tune1, 0.75f, [](const Z2::Settings& x) { return x.tuneRatio[0]; }, std::pow(1.0594631f, 24.0f), "+24"},
        {Z2::InitPhase1, 1.0f, [](const Z2::Settings& x) { return x.startPhase[0]; }, -1.0f, "random start"},
        {Z2::InitPhase1, 0.495f, [](const Z2::Settings& x) { return x.startPhase[0]; }, 0.5f, "half a turn"},
        {Z2::FiltFdbk, 0.5f, [](const Z2::Settings& x) { return x.feedbackGain; }, 0.0f, "feedback is off"},
        {Z2::MasterVol, 1.0f, [](const Z2::Settings& x) { return x.masterGain; }, 1.5f, "1.5 v²"},
        {Z2::Filter1Vel, 1.0f, [](const Z2::Settings& x) { return x.velocityAmount[0]; }, 7.6009f, "ln 2000"},
        {Z2::Slope1, 0.5f, [](const Z2::Settings& x) { return x.slope1Ms; }, 30100.0f, "the longest slope"},
        {Z2::Oversampling, 0.0f, [](const Z2::Settings& x) { return float(x.oversampling); }, 4.0f, "\"Auto\" is 4"},
        {Z2::UnisonVoices, 1.0f, [](const Z2::Settings& x) { return float(x.unisonVoices); }, 11.0f, "\"Smart\""},
        {Z2::Filter1Mode, 1.0f, [](const Z2::Settings& x) { return x.bellGain; }, 8.0f, "\"Inv Bell\""},
    };
    for (const Row& r : rows)
    {
        f.dsp.setParameter(r.index, r.value);
        // The tolerance is relative, about 0.011 for 1089. Where 0 is expected it is 0 too, so the
        // feedback gain has to be exactly zero.
        EXPECT_NEAR(r.read(s), r.expected, std::fabs(r.expected) * 1e-5f) << r.why;
    }
    EXPECT_EQ(f.dsp.getFirstVoice(), nullptr);
}

TEST(DeveroZorozaZ2ParametersTest, RowsPastTheTableAreIgnoredValueArrayIncluded)
{
    Fixture f;
    // The first index past the end, one far past it and a negative one: the write is dropped, and
    // reading gives 0 and no descriptor.
    f.dsp.setParameter(Z2::NumParameters, 0.3f);
    f.dsp.setParameter(1000, 0.3f);
    f.dsp.setParameter(-1, 0.3f);
    EXPECT_EQ(f.dsp.getParameter(Z2::NumParameters), 0.0f);
    EXPECT_EQ(f.dsp.getParameterInfo(Z2::NumParameters), nullptr);
    // The last real row still holds its default, so the write just past it did not land there.
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::NumParameters - 1), 1.0f);
}

TEST(DeveroZorozaZ2ParametersTest, ChoosingAShapeSetsItsDefaultsOutsideABulkUpdate)
{
    Fixture f;
    // Writing the shape row also writes that oscillator's other rows with the shape's defaults,
    // and changes its labels and whether its phase is shown.
    f.dsp.setParameter(Z2::Shape1, 12.0f / 19.0f); // Poly-Saw
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::O1_P2), 0.2f);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Wide1), 1.0f);
    EXPECT_FALSE(f.dsp.settings().phaseShown[0]);
    EXPECT_STREQ(f.dsp.oscillatorParameterLabel(0, 0), "Voices");
    EXPECT_EQ(f.dsp.oscillatorParameterLabel(2, 0), nullptr);

    // 0.9 differs from the 0.2 set by Poly-Saw, so an overwrite during the bulk update would show.
    // A state load writes the rows one by one, and defaults set by the shape row would replace
    // values already restored.
    f.dsp.setParameter(Z2::O1_P2, 0.9f);
    f.dsp.setBulkUpdate(true);
    f.dsp.setParameter(Z2::Shape1, 15.0f / 19.0f); // Electric, as a state load applies it
    f.dsp.setBulkUpdate(false);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::O1_P2), 0.9f) << "a bulk update keeps the stored values";
    EXPECT_TRUE(f.dsp.destinationRefresh) << "a change to Electric refreshes the destinations";

    // Cleared by hand, so the next check proves that leaving Electric raises the flag again and
    // does not just see the earlier one.
    f.dsp.destinationRefresh = false;
    f.dsp.setParameter(Z2::Shape1, 12.0f / 19.0f);
    EXPECT_TRUE(f.dsp.destinationRefresh) << "so does a change away from it by automation";
}

TEST(DeveroZorozaZ2ParametersTest, AStepChangeSwitchesThePresetToCustomOutsideABulkUpdate)
{
    Fixture f;
    const std::int32_t step3Shape = Z2::modRow(0, ModLfoParams::shapeIndex(2));
    f.dsp.setParameter(Z2::Mod1Preset, 1.0f / 16.0f);
    // Inside the bulk update a step write leaves the preset row alone, so a stored preset survives
    // a state load together with its steps.
    f.dsp.setBulkUpdate(true);
    f.dsp.setParameter(step3Shape, 0.5f);
    f.dsp.setBulkUpdate(false);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1Preset), 1.0f / 16.0f);
    // The same row outside a bulk update counts as an edit: the steps no longer match the file, so
    // the preset falls back to item 0. The value 0.25 becomes shape number 7.
    f.dsp.setParameter(step3Shape, 0.25f);
    EXPECT_EQ(f.dsp.getParameter(Z2::Mod1Preset), 0.0f) << "\"Custom\"";
    EXPECT_EQ(f.dsp.modParams[0].shapes[2], 7);
}

TEST(DeveroZorozaZ2ParametersTest, DynamicDescriptorsFollowThisInstanceOnly)
{
    Fixture a, b;
    // Taken before any instance changes a mode, so comparing against it later shows whether the
    // shared table entry was swapped.
    const kxParameterType* sharedGlideShape = Z2::staticTable()[Z2::GlideShape].type;
    // This mode reduces the glide shape menu to the single item "-", in this instance's own
    // descriptor.
    a.dsp.setParameter(Z2::GlideMode, 2.0f / 3.0f); // Seq-Legato
    std::int32_t items = 0;
    const char* const* menu = a.dsp.getParameterInfo(Z2::GlideShape)->type->getStringList(&items);
    ASSERT_EQ(items, 1);
    EXPECT_STREQ(menu[0], "-");
    EXPECT_EQ(b.dsp.getParameterInfo(Z2::GlideShape)->type, sharedGlideShape) << "the other instance keeps its menu";
    EXPECT_EQ(Z2::staticTable()[Z2::GlideShape].type, sharedGlideShape) << "the shared table is never written";

    EXPECT_STREQ(typeText(a.dsp.getParameterInfo(Z2::InitPhase1), 1.0f), "Random");
    EXPECT_STREQ(typeText(a.dsp.getParameterInfo(Z2::InitPhase1), 0.495f), "180 deg");
    // Filter 2's mode decides which distortion menu its descriptor carries: here the first item
    // turns from "Overdrive" to "Soft", in this instance alone.
    a.dsp.setParameter(Z2::Filter2Mode, 1.0f);
    a.dsp.getParameterInfo(Z2::Filter2DistMode)->type->getStringList(&items);
    EXPECT_STREQ(a.dsp.getParameterInfo(Z2::Filter2DistMode)->type->getStringList(&items)[0], "Soft");
    EXPECT_STREQ(b.dsp.getParameterInfo(Z2::Filter2DistMode)->type->getStringList(&items)[0], "Overdrive");
    EXPECT_TRUE(a.dsp.isParameterDynamic(Z2::GlideTime));
    // The answer does not depend on the descriptor being replaceable: the GlideShape menu changed
    // above, yet the row is not reported as dynamic.
    EXPECT_FALSE(a.dsp.isParameterDynamic(Z2::GlideShape));
    EXPECT_TRUE(a.dsp.isParameterDynamic(Z2::Mod2Preset + 43));
}

TEST(DeveroZorozaZ2ParametersTest, ThePresetMenuFollowsTheBank)
{
    Fixture f;
    // Key 582 names the bank of the first modulator and 583 that of the second. Only the first is
    // set here, so Mod2's menu keeps its letters.
    f.setText(582, "Bank A");
    std::int32_t items = 0;
    EXPECT_STREQ(f.dsp.getParameterInfo(Z2::Mod1Preset)->type->getStringList(&items)[1], "Triangle");
    EXPECT_STREQ(f.dsp.getParameterInfo(Z2::Mod2Preset)->type->getStringList(&items)[1], "A");
}

TEST(DeveroZorozaZ2ParametersTest, PresetFilesSetTheirModulatorsStepRows)
{
    TestSupport::TemporaryFolder folder;
    // A file's numbers are offsets from the modulator's NumSteps row. For Mod1 that row is 149, so
    // 60 reaches row 209, and 500 would be row 649, past the 578 rows of the table.
    folder.write("LFO/Bank A/Triangle.lfo", "Param 0: 0.75\nParam 60: 0.5\nParam 500: 0.5\n");
    // Lines with no value, a negative offset, a value outside 0 to 1 or no known form stand before
    // the last line, so the 0.125 at offset 5 proves that reading goes on after them.
    folder.write("LFO/Mine/A.lfo",
                 "Param 0: 0.25\nParam 1\nParam -2: 0.5\nParam 3: -0.5\nParam 4: 1.5\nbroken\n"
                 "Param 5: 0.125\n");
    Fixture f;
    f.setText(579, folder.path().string());
    f.setText(582, "Bank A");
    f.setText(583, "Mine");

    // Mod2 goes first: Mod1's file also writes into Mod2's rows, and choosing Mod2's preset later
    // could cover that write.
    f.choosePreset(1, 1); // Mod2: "A" in another bank
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2NumSteps), 0.25f);
    EXPECT_EQ(Z2::Mod2NumSteps, 193);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2NumSteps + 5), 0.125f);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2NumSteps + 1), 0.0f) << "no value: skipped";
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2NumSteps + 3), 0.2f) << "negative value: skipped";
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2NumSteps + 4), 0.41f) << "value above 1: skipped";
    // A step row written on its own would turn the preset to "Custom"; rows applied from a file
    // must not.
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod2Preset), 1.0f / 16.0f) << "the file's rows keep the preset";

    f.choosePreset(0, 1); // Mod1: "Triangle" in "Bank A"
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps), 0.75f);
    // Mod2's rows begin at 193, so row 209 is its offset 16.
    EXPECT_FLOAT_EQ(f.dsp.getParameter(209), 0.5f) << "offset 60 of Mod1 reaches a Mod2 step";
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1Preset), 1.0f / 16.0f);
}

TEST(DeveroZorozaZ2ParametersTest, APresetChoiceReadsNothingUntilIdleAndAppliesAtTheNextProcess)
{
    TestSupport::TemporaryFolder folder;
    folder.write("LFO/B/C.lfo", "Param 0: 0.5\n");
    Fixture f;
    // The folder is given with a trailing slash here and without one in other tests; both forms
    // must find the file.
    f.setText(579, folder.path().string() + "/");
    f.setText(582, "B");
    // Item 3 is the third letter, so this choice stands for "C.lfo".
    f.dsp.setParameter(Z2::Mod1Preset, 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps), 0.2f) << "setParameter only records the choice";
    f.dsp.idle();
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps), 0.2f) << "idle only reads";
    f.dsp.applyPendingPresets();
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps), 0.5f);
    // The bulk flag must be down again after the rows are applied, or later step edits would no
    // longer switch the preset to "Custom".
    EXPECT_FALSE(f.dsp.isBulkUpdate());
}

TEST(DeveroZorozaZ2ParametersTest, UserFilesAreCreatedOrEmptiedInTheirBank)
{
    TestSupport::TemporaryFolder folder;
    // The file already holds text, so the test can tell emptying it from leaving it alone.
    folder.write("LFO/Keep/User C.lfo", "Param 0: 0.5\n");
    Fixture f;
    f.setText(579, folder.path().string());
    f.setText(582, "Keep");
    // Slots count from zero and become letters: 2 is "User C" and 0 is "User A". Key 580 works in
    // the bank named through 582.
    f.createUserFile(580, 2);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "LFO/Keep/User C.lfo"));
    EXPECT_EQ(folder.read("LFO/Keep/User C.lfo"), "") << "emptied";
    f.createUserFile(580, 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "LFO/Keep/User A.lfo"));
    // One past the last slot and one before the first. The folder must end up with just the A and
    // C files.
    f.createUserFile(580, 8);
    f.createUserFile(580, -1);
    std::int32_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path() / "LFO/Keep"))
        ++files;
    EXPECT_EQ(files, 2) << "slots outside 0..7 create nothing";
}

TEST(DeveroZorozaZ2ParametersTest, BankNamesThatLeaveTheLfoFolderAreRefused)
{
    TestSupport::TemporaryFolder folder;
    folder.write("content/LFO/x/A.lfo", "Param 0: 0.5\n");
    folder.write("x/A.lfo", "Param 0: 0.9\n");
    folder.write("content/LFO/x/User C.lfo", "keep");
    folder.write("content/x/User C.lfo", "keep");
    // Parent steps, both kinds of separator, an absolute path and a drive prefix. A name is
    // refused whole, not cut down to its last part: "../x" shortened to "x" would read the 0.5 in
    // LFO/x and empty the user file there.
    for (const char* bank : {"../x", "..", "a/b", "a\\b", "/tmp", "C:x"})
    {
        // A fresh set for each name, so the first step row starts at its default 0.2 and any file
        // that was read would change it.
        Fixture f;
        f.setText(579, (folder.path() / "content").string() + "/");
        f.setText(582, bank);
        f.choosePreset(0, 1);
        EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps), 0.2f) << bank << " reads nothing";
        f.createUserFile(580, 2);
        EXPECT_EQ(folder.read("content/x/User C.lfo"), "keep") << bank;
        EXPECT_EQ(folder.read("content/LFO/x/User C.lfo"), "keep") << bank;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "content/LFO/User C.lfo"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "User C.lfo"));
}

TEST(DeveroZorozaZ2ParametersTest, SetParameterAndTheAppliedPresetAllocateNothing)
{
    TestSupport::TemporaryFolder folder;
    folder.write("LFO/Bank A/Square.lfo", "Param 0: 0.5\nParam 7: 0.3\n");
    Fixture f;
    f.setText(579, folder.path().string());
    f.setText(582, "Bank A");
    // Created after the folder and bank are set, so the strings built for them are not counted.
    TestSupport::AllocationCounter counter;
    // Each row is written back with its own value, which runs every row's handling once without
    // changing the patch on purpose.
    for (std::int32_t i = 0; i < Z2::NumParameters; ++i)
        f.dsp.setParameter(i, f.dsp.getParameter(i));
    f.dsp.setParameter(Z2::Shape2, 0.5f);
    // Item 2 of this bank is "Square", the file written above.
    f.dsp.setParameter(Z2::Mod1Preset, 2.0f / 16.0f);
    const std::size_t beforeIdle = counter.allocations();
    f.dsp.idle(); // reading the file may allocate: it runs off the audio thread
    const std::size_t afterIdle = counter.allocations();
    f.dsp.applyPendingPresets();
    EXPECT_EQ(beforeIdle, 0u);
    EXPECT_EQ(counter.allocations(), afterIdle);
    // Confirms that the preset was really applied, so the unchanged count does not come from a
    // call that did nothing.
    EXPECT_FLOAT_EQ(f.dsp.getParameter(Z2::Mod1NumSteps + 7), 0.3f);
}

TEST(DeveroZorozaZ2ParametersTest, EveryShapeSoundsAtItsDefaults)
{
    for (std::int32_t shape = 0; shape < Z2::numShapes; ++shape)
    {
        const std::array<float, 7>& d = Z2::shapeDefaults(shape);
        ModernAnalogOscillator osc;
        // Runs at a sample rate of 44100 with a 440 Hz note and modulation off, so only the shape
        // and its defaults decide the output.
        osc.start(4, shape, 0, ModernAnalogOscillator::FmOff, false, 44100.0f, 0.0f, 440.0f, 0, false);
        osc.setShapeAmount(d[0]);
        osc.setPhaseWarp(d[1]);
        osc.setPartialRatio(d[2]);
        osc.setPartialLevel(d[3]);
        osc.setClip(d[4]);
        osc.setCrush(d[5]);
        osc.setFm(0.0f, 0.0f);
        // Both lowpasses sit at 20 kHz, near the top of the band at this rate, so they take little
        // away from the sound.
        osc.setSubLowpass(20000.0f);
        osc.setRingLowpass(20000.0f);
        ModernAnalogOscillator::Outputs o;
        double energy = 0.0;
        for (std::int32_t i = 0; i < 22050; ++i)
        {
            // Set anew for each sample, so nothing render may write to them carries over into the
            // next; the null pointers mean no FM or ring input.
            std::int32_t sync = -1;
            float remainder = 0.0f;
            const float* fm = nullptr;
            const float* ring = nullptr;
            osc.render(440.0f, sync, remainder, fm, ring, o);
            // Checked before the sum, so the test stops at the first bad sample and names the
            // shape, where a NaN would otherwise spoil the whole energy.
            ASSERT_TRUE(std::isfinite(o.main)) << shape;
            energy += static_cast<double>(o.main) * o.main;
        }
        // The sum over half a second becomes a mean square; 1e-4 is an RMS level of 0.01, so a
        // shape that is silent or nearly so fails.
        EXPECT_GT(energy / 22050.0, 1e-4) << "shape " << shape;
    }
}
