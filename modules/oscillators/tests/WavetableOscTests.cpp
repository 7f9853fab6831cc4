/*
 * Checks how a wavetable oscillator finds, loads, shares and shows its wavetable files, and how
 * its parameters and settings are read and printed. A test that needs files first calls
 * loadProject with expansion files and, where wanted, user files, then adds an oscillator and
 * gives it a path through selectWavetable, a program state or the select parameter. The outcome is
 * read back from the path, the installed set and the number of alerts. Sine and cosine files serve
 * as markers: their first samples, 0 and 1, tell which file was really loaded. A parameter change
 * may only arm a load, which then needs tick() to run.
 */
#include "modules/oscillators/WavetableOsc.h"
#include "modules/oscillators/WavetableOscVoice.h"
#include "modules/oscillators/tests/OscillatorTestRack.h"

#include <sys/stat.h>

#include <thread>

using namespace OscillatorTests;
using Znt::Osc::WavetableDataRegistry;
using Znt::Osc::WavetableOsc;

namespace {

// Rows of one cycle of a cosine (the first table starts at +1), or of a sine (starts at 0).
std::string cosineWavetable(int rows, int length)
{
    SampleFixtures::WavOptions mono;
    mono.channels = 1;
    // The lambda ignores the row, so all rows are alike, and phase 0 gives cos(0) = 1 as the first
    // sample of each.
    return SampleFixtures::makeWav(
        wavetableRows(rows, length, [](int, double phase) { return std::cos(2.0 * std::numbers::pi * phase); }), mono);
}

// The helpers fix one small shape for settings and files alike: a file of 16 × 512 samples loads
// only while the oscillator's settings ask for that shape.
class WavetableOscTest : public OscillatorFixture
{
protected:
    /** A wavetable oscillator with the small test shape (16 rows of 512 samples). */
    WavetableOsc* addWavetable(const std::string& settings = smallWavetableSettings)
    {
        // Settings go in before any file is selected, because the set is built in the shape they
        // give. A failed add skips them and returns null, which leaves the caller to report it.
        auto* osc = add<WavetableOsc>("@WTOSC");
        if (osc != nullptr)
            applySettings(*osc, settings);
        return osc;
    }

    /** Reads a program state with "sample" and the small shape's settings. */
    static void readStateNaming(WavetableOsc& osc, const std::string& sample)
    {
        // The path is pasted into the JSON text unescaped, so it must hold no quotes or
        // backslashes. The ASSERTs leave only this helper when they fail; the calling test runs
        // on.
        picojson::value state;
        ASSERT_EQ(Tamber::parseJson(
                      state, R"({"sample":")" + sample + R"(","pluginSettings":)" + smallWavetableSettings + "}"),
                  "");
        ASSERT_TRUE(osc.readState(state, true));
    }

    /** The first sample of the first table of row 0 of the installed set. */
    static float firstSample(const WavetableOsc& osc)
    {
        // Without a set the result is -99, far outside the -1 to 1 of a waveform, so a missing set
        // fails a comparison with 0 as well as one with 1 and no null pointer is read.
        const auto& set = osc.getWavetableSet();
        return set != nullptr ? (*set)[0]->getFirstTable()->samples[0] : -99.0f;
    }
};

} // namespace

TEST_F(WavetableOscTest, SystemWavetablesAreTheZntsFilesUnderTheWavetablesFolderByteSorted)
{
    // Three of the six files qualify. The others each break one condition: the extension in
    // capitals, another extension, or a folder other than wavetables. Listed names are relative to
    // that folder and keep their subfolder.
    loadProject({{"wavetables/b.znts", sineWavetable(16, 512)},
                 {"wavetables/a.znts", sineWavetable(16, 512)},
                 {"wavetables/sub/c.znts", sineWavetable(16, 512)},
                 {"wavetables/upper.ZNTS", "x"},
                 {"wavetables/notes.txt", "x"},
                 {"samples/d.znts", "x"}});
    auto* osc = addWavetable();
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->getSystemWavetables(), (std::vector<std::string>{"a.znts", "b.znts", "sub/c.znts"}));
    // The selector spreads n files evenly over 0 to 1, file i sitting at i / (n - 1). With three
    // files b has index 1, so 1 / 2 = 0.5. The display drops the extension.
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::WavetableSelect, 0.0f), "a");
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::WavetableSelect, 0.5f), "b");
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::WavetableSelect, 1.0f), "sub/c");
    EXPECT_EQ(osc->findSystemWavetable("b.znts"), 0.5f);
    // -1 lies outside the parameter's range, so it cannot be confused with the position of a file.
    EXPECT_EQ(osc->findSystemWavetable("missing.znts"), -1.0f);
}

TEST_F(WavetableOscTest, WithoutSystemWavetablesTheSelectorShowsDashesAndLoadsNothing)
{
    loadProject({});
    auto* osc = addWavetable();
    EXPECT_EQ(osc->getParameterDisplay(WavetableOsc::WavetableSelect, 0.7f), "---");
    // Loading with an empty list still sets a path, made from the dashes, but it installs no set
    // and raises no alert.
    osc->loadSelectedSystemWavetable();
    EXPECT_EQ(osc->getWavetablePath(), "wavetables/---");
    EXPECT_TRUE(osc->getWavetableSet() == nullptr);
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(WavetableOscTest, AStateNamingTheSecondOfThreeSetsSelectsItAndLoadsThatFile)
{
    // Only b holds cosines, so the first sample proves that its data was loaded, which the path
    // alone would not show.
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)},
                 {"wavetables/b.znts", cosineWavetable(16, 512)},
                 {"wavetables/c.znts", sineWavetable(16, 512)}});
    auto* osc = addWavetable();
    readStateNaming(*osc, "wavetables/b.znts");
    // Reading the state also moves the select parameter to the file's place: index 1 of 0 to 2
    // gives 0.5.
    EXPECT_EQ(osc->getParameter(WavetableOsc::WavetableSelect), 0.5f);
    EXPECT_EQ(osc->getWavetablePath(), "wavetables/b.znts");
    ASSERT_NE(osc->getWavetableSet(), nullptr);
    EXPECT_EQ(osc->getWavetableSet()->size(), 16u);
    EXPECT_NEAR(firstSample(*osc), 1.0f, 1e-3f) << "b holds cosines";

    // The path has to survive a round trip, so the state is written into an empty object and must
    // name the same file.
    picojson::value written{picojson::object{}};
    osc->writeState(written, true);
    EXPECT_EQ(Tamber::Json::stringOr(written, "sample"), "wavetables/b.znts");
}

TEST_F(WavetableOscTest, ASingleSystemWavetableIsPickedByAnySelectValueAndAStateNamingItSetsZero)
{
    loadProject({{"wavetables/only.znts", sineWavetable(16, 512)}});
    auto* osc = addWavetable();
    // With one file there are no steps between files, so 0.8 still resolves to index 0.
    osc->setParameter(WavetableOsc::WavetableSelect, 0.8f);
    osc->loadSelectedSystemWavetable();
    EXPECT_EQ(osc->getWavetablePath(), "wavetables/only.znts");
    auto* other = addWavetable();
    // The parameter starts away from 0 so that the 0 expected below can only come from reading the
    // state.
    other->setParameter(WavetableOsc::WavetableSelect, 0.3f);
    readStateNaming(*other, "wavetables/only.znts");
    EXPECT_EQ(other->getParameter(WavetableOsc::WavetableSelect), 0.0f);
}

TEST_F(WavetableOscTest, ASecondOscillatorOnThePathSharesTheSetUntilEveryHolderHasLeftIt)
{
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}, {"wavetables/b.znts", cosineWavetable(16, 512)}});
    auto* first = addWavetable();
    auto* second = addWavetable();
    first->selectWavetable("wavetables/a.znts");
    second->selectWavetable("wavetables/a.znts");
    ASSERT_NE(first->getWavetableSet(), nullptr);
    EXPECT_TRUE(second->getWavetableSet() == first->getWavetableSet()) << "one copy for both";

    // The same file built with another tablesPerOctave gives different tables, so sharing depends
    // on the build shape as well as on the path.
    auto* otherShape = addWavetable(R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":1})");
    otherShape->selectWavetable("wavetables/a.znts");
    ASSERT_NE(otherShape->getWavetableSet(), nullptr);
    EXPECT_TRUE(otherShape->getWavetableSet() != first->getWavetableSet()) << "another build shape, another set";

    // A weak pointer watches the set without holding it. A shared pointer here would count as a
    // holder itself, and the set could not expire.
    std::weak_ptr<const Znt::Osc::WavetableSet> shared = first->getWavetableSet();
    first->selectWavetable("wavetables/b.znts");
    EXPECT_FALSE(shared.expired()) << "the second oscillator still holds it";
    second->selectWavetable("wavetables/b.znts");
    EXPECT_TRUE(shared.expired()) << "nobody holds it: it is gone";
    EXPECT_TRUE(second->getWavetableSet() == first->getWavetableSet());

    // The old set is gone, so this select has to build a new one. A first sample of 0 shows the
    // sines of a, not the cosines of b.
    first->selectWavetable("wavetables/a.znts");
    ASSERT_NE(first->getWavetableSet(), nullptr) << "selected again, the file is loaded again";
    EXPECT_NEAR(firstSample(*first), 0.0f, 1e-3f);
}

TEST_F(WavetableOscTest, AFileThatIsNotAWavetableRaisesOneAlertAndKeepsThePreviousSet)
{
    SampleFixtures::WavOptions mono;
    mono.channels = 1;
    // Each bad file misses the 16 × 512 = 8192 mono frames by one property: stereo.wav has 8192
    // frames but in two channels, short.wav has 8191 frames.
    loadProject({}, {{"good.wav", sineWavetable(16, 512)},
                     {"stereo.wav", SampleFixtures::makeWav(std::vector<std::int32_t>(2 * 16 * 512, 100), {})},
                     {"short.wav", SampleFixtures::makeWav(std::vector<std::int32_t>(16 * 512 - 1, 100), mono)}});
    auto* osc = addWavetable();
    osc->selectWavetable("good.wav");
    // This copy keeps the set alive for the whole test, so the pointer comparison in the loop
    // cannot match a new set that reuses a freed address.
    const auto good = osc->getWavetableSet();
    ASSERT_NE(good, nullptr);

    struct Case
    {
        const char* path;
        const char* reason;
    };
    for (const Case& c : {Case{"stereo.wav", "two channels"}, Case{"short.wav", "one frame short"}})
    {
        SCOPED_TRACE(c.reason);
        // Alerts add up over the cases, so each case counts from its own starting point.
        const std::size_t before = alerts.count();
        osc->selectWavetable(c.path);
        ASSERT_EQ(alerts.count(), before + 1);
        EXPECT_EQ(alerts.alerts().back().title, "Error");
        EXPECT_EQ(alerts.alerts().back().message, "This file is not a wavetable");
        EXPECT_TRUE(osc->getWavetableSet() == good) << "the previous sound keeps playing";
        osc->selectWavetable(c.path);
        EXPECT_EQ(alerts.count(), before + 1) << "the same path again does nothing";
    }
}

TEST_F(WavetableOscTest, PathsFromAStateReachOnlyRegularFilesInsideTheUsersFolder)
{
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}}, {{"good.wav", sineWavetable(16, 512)}});
    // Opening a pipe for reading waits until some process opens it for writing. None does here, so
    // a loader that opened it would hang the test; it has to check the file type first.
    ASSERT_EQ(::mkfifo(folder.file("user/pipe.wav").c_str(), 0600), 0);
    // The file has a valid shape and lies one level above the user folder, so its location is the
    // only ground for refusing it.
    folder.write("outside.wav", sineWavetable(16, 512));
    auto* osc = addWavetable();
    struct Case
    {
        // The path is a std::string because folder.file() builds one of the paths at run time, and
        // the case has to own that text.
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"../outside.wav", "a parent component"},
        {folder.file("outside.wav"), "an absolute path"},
        {"pipe.wav", "a pipe would block the reader"},
        {"missing.wav", "no such file"},
        {"good.txt", "another extension"},
        {"<XXXX>:wavetables/missing.znts", "an expansion the project does not have, and a file no expansion holds"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        readStateNaming(*osc, c.path);
        EXPECT_TRUE(osc->getWavetableSet() == nullptr);
    }
    EXPECT_EQ(alerts.count(), 0u) << "files that cannot be read load nothing, silently";
    readStateNaming(*osc, "good.wav");
    EXPECT_TRUE(osc->getWavetableSet() != nullptr) << "a regular file of the user's folder loads";
    readStateNaming(*osc, "");
    EXPECT_TRUE(osc->getWavetableSet() != nullptr) << "an empty path keeps the installed set";
}

TEST_F(WavetableOscTest, AnExpansionPrefixNamesTheExpansionAndWrongShapesLoadSilently)
{
    // odd.znts holds 8 × 512 = 4096 samples, half of what the 16-row shape needs.
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}, {"wavetables/odd.znts", sineWavetable(8, 512)}});
    auto* osc = addWavetable();
    osc->selectWavetable("<MAIN>:wavetables/a.znts");
    EXPECT_TRUE(osc->getWavetableSet() != nullptr);
    auto* unknown = addWavetable();
    unknown->selectWavetable("<XXXX>:wavetables/a.znts");
    EXPECT_TRUE(unknown->getWavetableSet() != nullptr)
        << "an expansion the project lacks: the expansion of the current preset (the first) holds the file";
    auto* other = addWavetable();
    other->selectWavetable("wavetables/odd.znts");
    EXPECT_TRUE(other->getWavetableSet() == nullptr);
    EXPECT_EQ(alerts.count(), 0u) << "an expansion sample of the wrong shape raises no alert";
}

TEST_F(WavetableOscTest, SelectChangesOffTheUiThreadOnlyArmTheLoaderWhichRunsOnTheTimer)
{
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}, {"wavetables/b.znts", cosineWavetable(16, 512)}});
    auto* osc = addWavetable();
    // The thread plays the part of the audio thread. It is joined before anything is read, so the
    // checks do not race with it.
    std::thread audio([osc] {
        for (float v : {0.0f, 1.0f, 0.0f, 1.0f})
            osc->setParameter(WavetableOsc::WavetableSelect, v);
    });
    audio.join();
    EXPECT_TRUE(osc->getWavetableSet() == nullptr) << "nothing loads on the thread that moved the parameter";
    // The timer reads the parameter when it runs, not when the load was armed. Of the four moves
    // only the last, 1.0, counts, which is the second of two files.
    tick(2);
    EXPECT_EQ(osc->getWavetablePath(), "wavetables/b.znts") << "one load, of the last value";
    EXPECT_NEAR(firstSample(*osc), 1.0f, 1e-3f);
}

TEST_F(WavetableOscTest, WhileAStateIsAppliedTheSelectLoadsAtOnce)
{
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}, {"wavetables/b.znts", cosineWavetable(16, 512)}});
    auto* osc = addWavetable();
    // While this flag is set the load does not wait for the timer, which is why the path is
    // checked without a tick.
    instrument->setSettingState(true);
    osc->setParameter(WavetableOsc::WavetableSelect, 1.0f);
    instrument->setSettingState(false);
    EXPECT_EQ(osc->getWavetablePath(), "wavetables/b.znts");
}

TEST_F(WavetableOscTest, AStateReadAfterAnArmedChangeKeepsTheFileTheStateNames)
{
    loadProject({{"wavetables/a.znts", sineWavetable(16, 512)}}, {{"user.wav", cosineWavetable(16, 512)}});
    auto* osc = addWavetable();
    // This arms a load of a.znts. If reading the state did not cancel it, the ticks below would
    // replace the user's file with sines.
    osc->setParameter(WavetableOsc::WavetableSelect, 0.0f);
    readStateNaming(*osc, "user.wav");
    tick(3);
    EXPECT_EQ(osc->getWavetablePath(), "user.wav") << "the armed load was dropped";
    EXPECT_NEAR(firstSample(*osc), 1.0f, 1e-3f);
}

TEST_F(WavetableOscTest, ParameterDisplaysFollowTheirFormulas)
{
    // Empty settings keep the default 128 rows, hence the 127 in the index cases.
    auto* osc = addWavetable("{}");
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // The crossfade time is 0.1 s × value²: 0.3 gives 0.1 × 0.09 = 0.009 s, and 0.31622776, the
    // square root of 0.1 and also the default, gives 0.01 s. Detune is centred on 0.5, while
    // volume and phase are plain percentages.
    const Case cases[] = {
        {WavetableOsc::XFade, 0.3f, "9.0 ms"}, // 0.009 s: one decimal below 20 ms
        {WavetableOsc::XFade, 1.0f, "100 ms"}, // 0.1 s: whole milliseconds
        {WavetableOsc::XFade, 0.31622776f, "10.0 ms"},
        {WavetableOsc::Index, 0.5f, "64"}, // rint(127 × 0.5) = rint(63.5): ties to even
        {WavetableOsc::Index, 1.0f, "127"},
        {WavetableOsc::Detune1, 1.0f, "100 %"},
        {WavetableOsc::Detune1, 0.5f, "0 %"},
        {WavetableOsc::Volume1 + 1, 0.25f, "25 %"},
        {WavetableOsc::Phase1, 0.5f, "50 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
    EXPECT_EQ(osc->getParameterName(WavetableOsc::WavetableSelect), "WavetableSelect");
    EXPECT_EQ(osc->getParameterDefaultValue(WavetableOsc::XFade), 0.31622776f);
    // The parameters of one kind follow each other lane by lane, so Pan1 + 3 is the pan of the
    // fourth lane.
    EXPECT_TRUE(osc->isParameterBipolar(WavetableOsc::Pan1 + 3));
    EXPECT_FALSE(osc->isParameterBipolar(WavetableOsc::Volume1));
}

TEST_F(WavetableOscTest, SettingsKeepTheirDefaultsReadSizesOfEitherNumberKindAndClampTheRest)
{
    auto* osc = addWavetable("{}");
    // This is a reference, so it shows the result of each later applySettings without being
    // fetched again.
    const auto& s = osc->wavetableSettings();
    EXPECT_EQ(s.wavetableLength, 2048) << "without wavetableLengthIdx";
    EXPECT_EQ(s.numWavetables, 128);
    EXPECT_EQ(s.getTablesPerOctave(), 12);
    // A row of N samples can hold N / 2 harmonics: 2048 / 2 = 1024.
    EXPECT_EQ(s.getNumHarmonics(), 1024);
    // JSON may deliver 2.0 and 2 as different number kinds, and both must select the same size.
    // Index 0 stands for 16 rows and each step doubles that, so index 2 gives 16 × 4 = 64.
    applySettings(*osc, R"({"numWavetablesIdx":2.0})");
    EXPECT_EQ(s.numWavetables, 64);
    applySettings(*osc, R"({"numWavetablesIdx":2})");
    EXPECT_EQ(s.numWavetables, 64);

    // All values but the last are out of range and end at the nearest limit: index 40 at 256 rows,
    // -3 at 512 samples, a negative time at 0. The 3.5 is valid and passes unchanged.
    applySettings(*osc, R"({"oversampleAmount":7,"interpolation":-1,"tablesPerOctave":9,"numWavetablesIdx":40,
                            "wavetableLengthIdx":-3,"levelsDezipTimeMillis":-5.0,"phaseDezipTimeMillis":3.5})");
    EXPECT_EQ(s.oversampleAmount, 2);
    EXPECT_EQ(s.interpolation, 0);
    EXPECT_EQ(s.getTablesPerOctave(), 12);
    EXPECT_EQ(s.numWavetables, 256);
    EXPECT_EQ(s.wavetableLength, 512);
    EXPECT_EQ(s.getNumHarmonics(), 256) << "rows of 512 samples hold fewer than 1024 harmonics";
    EXPECT_EQ(s.levelsDezipTimeMillis, 0.0f);
    EXPECT_EQ(s.phaseDezipTimeMillis, 3.5f);

    // The saved state keeps the indices; the sizes follow from them when the state is read.
    picojson::value written{picojson::object{}};
    osc->getSettings()->getState(written);
    for (const char* key :
         {"oversampleAmount", "tablesPerOctave", "numWavetablesIdx", "wavetableLengthIdx", "interpolation",
          "removeRipples", "fixedTableSize", "levelsDezipTimeMillis", "phaseDezipTimeMillis", "transposeMin"})
        EXPECT_NE(Tamber::Json::member(written, key), nullptr) << key;
    EXPECT_EQ(Tamber::Json::member(written, "numWavetables"), nullptr) << "the sizes are not saved";
}

TEST_F(WavetableOscTest, TheDisplayShowsTheCurrentRowsFullTableAndStandsInForRowsTheSetLacks)
{
    loadProject({}, {{"rows.wav", sineWavetable(16, 512)}});
    auto* osc = addWavetable();
    // The provider is created before a file is loaded and used to the end, so it has to look up
    // the installed set on each read instead of keeping the one it started with.
    auto display = osc->getWaveformProvider(0, 200, 1);
    EXPECT_EQ(display->getNumSamples(), 512u);
    EXPECT_EQ(display->getSample(128), 0.0f) << "no set yet";
    osc->selectWavetable("rows.wav");
    EXPECT_NEAR(display->getSample(128), 1.0f, 1e-3f) << "a quarter into the sine";
    EXPECT_EQ(display->getSample(100000), display->getSample(511)) << "past the end reads the last sample";

    // The settings now ask for 64 rows while the installed set still has 16. Index 1.0 then means
    // row 63, which has to be limited to the set's last row when it is read.
    applySettings(*osc, R"({"numWavetablesIdx":2,"wavetableLengthIdx":0,"tablesPerOctave":0})");
    osc->setParameter(WavetableOsc::Index, 1.0f);
    EXPECT_NEAR(display->getSample(128), 1.0f, 1e-3f) << "row 63 of a 16-row set shows row 15";
    EXPECT_EQ(osc->getNumWaveforms(), 1);
    EXPECT_EQ(osc->getWaveformName(0), osc->getProgramName());
}
