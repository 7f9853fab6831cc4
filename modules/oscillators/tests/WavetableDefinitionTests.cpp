/*
 * Checks how a wavetable definition turns samples, WAV files or JSON into a spectrum of amplitudes
 * and phases, and that spectrum into one table or a set chosen by note. Storing a spectrum with
 * setFromSamples builds no tables, so the tests call rebuildTables next, or use a call that
 * rebuilds by itself, such as loadFromWavFile or copyFrom. Rendering scales a table to a peak of
 * 1, so expected waveforms are compared at that scale. Entry 0 of the spectrum is the constant
 * part, and a silent entry holds amplitude 0 and phase 0.5.
 */
#include "modules/oscillators/wavetable/WavetableDefinition.h"
#include "modules/oscillators/wavetable/WavetableObserver.h"
#include "modules/sampler/tests/SampleFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using Znt::Osc::WavetableDefinition;

namespace {

// The wave starts at its peak and fits whole periods into the length, so the frame repeats without
// a step. With a length of 256 and 3 periods, the energy sits in harmonic 3 alone.
std::vector<float> cosineCycle(std::size_t length, int periods = 1)
{
    std::vector<float> samples(length);
    for (std::size_t i = 0; i < length; ++i)
        samples[i] = static_cast<float>(
            std::cos(2.0 * std::numbers::pi * periods * static_cast<double>(i) / static_cast<double>(length)));
    return samples;
}

// A band-limited definition over a table length of 2048, as the oscillator makes them.
std::unique_ptr<WavetableDefinition> bandLimited(int tablesPerOctave, bool fixedSize = true)
{
    auto definition = std::make_unique<WavetableDefinition>(2048, 1024, 0);
    definition->setBandLimited(true, false);
    // The options are, in order, tables per octave, fixed table size, ripple removal and removal
    // of the constant part. They are set before rebuildTables because the rebuild is what applies
    // them.
    definition->setOptions(tablesPerOctave, fixedSize, false, true);
    definition->rebuildTables();
    return definition;
}

// Lists the notes at which the table index changes, so a shared table appears once, under its
// lowest note. Testing n == 0 first also keeps the lookup from being asked for note -1.
std::vector<int> firstNotesOfTables(const WavetableDefinition& definition)
{
    std::vector<int> notes;
    for (int n = 0; n < WavetableDefinition::numNotes; ++n)
        if (n == 0 || definition.getTableIndexForNote(n) != definition.getTableIndexForNote(n - 1))
            notes.push_back(n);
    return notes;
}

} // namespace

TEST(WavetableDefinitionTest, TwelveTablesPerOctaveShareTheLowNotesAndFollowTheLimitAbove)
{
    const auto owned = bandLimited(12);
    const WavetableDefinition& definition = *owned;
    // Notes 0 to 16 use table 0, which leaves 87 tables for the 110 notes from 17 to 126. Some
    // neighbouring notes therefore share a table even at twelve tables per octave.
    EXPECT_EQ(definition.getNumTables(), 88u);
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(definition.getTableIndexForNote(n), 0u) << "below note 17 the limit is still 1024: " << n;
    EXPECT_EQ(definition.harmonicLimit(16), 1024u);
    EXPECT_EQ(definition.harmonicLimit(17), 1010u);
    EXPECT_EQ(definition.getTableIndexForNote(17), 1u) << "note 17 gets its own table of 1010 harmonics";
    EXPECT_EQ(definition.getTableIndexForNote(127), definition.getTableIndexForNote(126));
    EXPECT_EQ(definition.getTableIndexForNote(126), definition.getNumTables() - 1);
    EXPECT_EQ(definition.harmonicLimit(126), 1u) << "the last table holds one harmonic";
    EXPECT_EQ(definition.getTableIndexForNote(300), definition.getTableIndexForNote(127)) << "notes clamp to 127";
    // The low end behaves like note 0, so a negative note still yields a valid index.
    EXPECT_EQ(definition.getTableIndexForNote(-5), 0u);
}

TEST(WavetableDefinitionTest, OneTablePerOctaveStartsTablesAnOctaveApartOnceTheLimitMoves)
{
    const auto owned = bandLimited(1);
    const WavetableDefinition& definition = *owned;
    // Table 0 serves 17 notes because the harmonic limit does not move before note 17. From there
    // the starts lie 12 notes apart, and the table begun at 125 also serves 126 and 127.
    EXPECT_EQ(firstNotesOfTables(definition), (std::vector<int>{0, 17, 29, 41, 53, 65, 77, 89, 101, 113, 125}));
    // Note 12 is an octave above note 0 but opens no table: its limit is still 1024, so a new
    // table would hold the same harmonics.
    for (int n = 12; n <= 16; ++n)
        EXPECT_EQ(definition.getTableIndexForNote(n), 0u) << n;
}

TEST(WavetableDefinitionTest, TablesOfHighNotesShrinkByAnOctavePerTwelveNotesUnlessTheSizeIsFixed)
{
    struct Case
    {
        bool fixedSize;
        int note;
        std::size_t length;
        const char* reason;
    };
    // A table halves for each whole octave above note 36. Note 60 is two octaves up, so 2048 / 4 =
    // 512. Note 126 is 90 notes up, which is seven whole octaves, so 2048 / 128 = 16.
    const Case cases[] = {
        {false, 0, 2048, "low notes keep the full size"},
        {false, 60, 512, "two octaves above note 36"},
        {false, 126, 16, "seven octaves: the shortest table"},
        {true, 60, 2048, "fixed size"},
        {true, 126, 2048, "fixed size at the top"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        const auto owned = bandLimited(12, c.fixedSize);
        const WavetableDefinition& definition = *owned;
        const std::vector<int> starts = firstNotesOfTables(definition);
        // The expected lengths hold for a note that starts a table. A note that shares one would
        // return the table of a lower note, whose length may belong to another octave.
        ASSERT_NE(std::find(starts.begin(), starts.end(), c.note), starts.end())
            << "a table is made at note " << c.note;
        ASSERT_NE(definition.getTableForNote(c.note), nullptr);
        EXPECT_EQ(definition.getTableForNote(c.note)->length, c.length);
    }
}

TEST(WavetableDefinitionTest, OneFullBandTableServesEveryNoteUnlessBandLimited)
{
    // Without a call to setBandLimited the rebuild makes a single table of the constructor's
    // length. The third argument is a user value that analysis and rebuild leave as it was.
    WavetableDefinition definition(256, 128, 7);
    const auto cosine = cosineCycle(256, 3);
    ASSERT_TRUE(definition.setFromSamples(cosine.data(), 256));
    definition.rebuildTables();
    ASSERT_EQ(definition.getNumTables(), 1u);
    EXPECT_EQ(definition.getFirstTable()->length, 256u);
    for (int n : {0, 64, 127})
        EXPECT_EQ(definition.getTableIndexForNote(n), 0u);
    EXPECT_EQ(definition.getUserValue(), 7);
}

TEST(WavetableDefinitionTest, OneCosineCycleAnalysesToUnitAmplitudeAtPhaseOneHalfAndRendersBack)
{
    WavetableDefinition definition(512, 256, 0);
    const auto cosine = cosineCycle(512);
    ASSERT_TRUE(definition.setFromSamples(cosine.data(), 512));
    // A cosine of peak 1 gives amplitude 1, and its phase is stored as 0.5 rather than 0. The
    // other entries hold rounding noise from the analysis, hence a small bound instead of an exact
    // zero.
    EXPECT_NEAR(definition.getAmplitudes()[1], 1.0f, 1e-6f);
    EXPECT_NEAR(definition.getPhases()[1], 0.5f, 1e-6f);
    for (std::size_t k = 2; k < 256; ++k)
        EXPECT_LT(definition.getAmplitudes()[k], 1e-5f) << k;
    EXPECT_LT(definition.getAmplitudes()[0], 1e-5f);
    definition.rebuildTables();
    const auto* table = definition.getFirstTable();
    ASSERT_NE(table, nullptr);
    float peak = 0.0f;
    for (std::size_t i = 0; i < 512; ++i)
    {
        EXPECT_NEAR(table->samples[i], cosine[i], 2e-5f) << i;
        peak = std::max(peak, std::fabs(table->samples[i]));
    }
    // Exact equality fits here because the table is scaled by its largest magnitude, so that one
    // sample becomes 1 even where others differ from the source by rounding.
    EXPECT_EQ(peak, 1.0f);
}

TEST(WavetableDefinitionTest, ASilentSpectrumRendersSilenceAndFramesOfOtherLengthsAreRefused)
{
    WavetableDefinition definition(256, 128, 0);
    // A new definition has no amplitude at all, so the peak that rendering scales by is 0. The
    // result has to be zeros, not the NaN that 0 / 0 would give.
    definition.rebuildTables();
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(definition.getFirstTable()->samples[i], 0.0f);
    const std::vector<float> odd(300, 0.25f);
    // The nonzero entry makes a refusal visible: an import that cleared the spectrum before
    // checking the length would lose it.
    definition.setAmplitude(3, 0.5f);
    EXPECT_FALSE(definition.setFromSamples(odd.data(), 300)) << "no power of two";
    EXPECT_EQ(definition.getAmplitudes()[3], 0.5f) << "the spectrum stays";
    // Zero passes the usual bit test for a power of two, since 0 & (0 - 1) is 0, so it is a case
    // of its own.
    EXPECT_FALSE(definition.setFromSamples(odd.data(), 0));
}

TEST(WavetableDefinitionTest, ShortFramesAnalyseTheBinsTheyHave)
{
    // More harmonics than the frame has bins: the rest stay silent instead of reading past the frame.
    WavetableDefinition definition(256, 256, 0);
    // The frame is half as long as the table, which is accepted: its length must be a power of two
    // but need not match. Two periods land on harmonic 2 whatever the table length is.
    const auto cosine = cosineCycle(128, 2);
    ASSERT_TRUE(definition.setFromSamples(cosine.data(), 128));
    EXPECT_NEAR(definition.getAmplitudes()[2], 1.0f, 1e-6f);
    for (std::size_t k = 128; k < 256; ++k)
    {
        EXPECT_EQ(definition.getAmplitudes()[k], 0.0f);
        EXPECT_EQ(definition.getPhases()[k], 0.5f);
    }
}

TEST(WavetableDefinitionTest, RippleRemovalTapersTheUpperHalfOfEightHarmonicsAndLeavesFourAlone)
{
    struct Case
    {
        std::size_t harmonics;
        std::vector<float> factors;
    };
    const float w = 3.1415927f;
    // The taper starts at the middle harmonic and runs 0.54 + 0.46 cos(angle) from angle 0 to pi.
    // For eight harmonics, entries 4 to 7 get the angles 0, pi/3, 2pi/3 and pi, so entry 4 still
    // has factor 1 and entry 7 ends at 0.54 - 0.46 = 0.08. With four harmonics there is no taper.
    const Case cases[] = {
        {4, {1.0f, 1.0f, 1.0f, 1.0f}},
        {8, {1, 1, 1, 1, 1.0f, 0.54f + 0.46f * std::cos(w / 3.0f), 0.54f + 0.46f * std::cos(2.0f * w / 3.0f), 0.08f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.harmonics);
        WavetableDefinition definition(128, c.harmonics, 0);
        // Ripple removal is on and removal of the constant part is off, so entry 0 stays in the
        // rendered table and takes part in the comparison.
        definition.setOptions(12, true, true, false);
        for (std::size_t k = 0; k < c.harmonics; ++k)
        {
            definition.setAmplitude(k, 0.1f * static_cast<float>(k + 1));
            definition.setPhase(k, 0.1f * static_cast<float>(k));
        }
        definition.rebuildTables();

        std::vector<float> re(128, 0.0f), im(128, 0.5f);
        for (std::size_t k = 0; k < c.harmonics; ++k)
        {
            // The amplitudes are read after the rebuild and multiplied by the factors here. This
            // matches only if the rebuild tapers a copy and leaves the stored spectrum as it was;
            // tapering in place would apply the factors twice.
            re[k] = definition.getAmplitudes()[k] * c.factors[k];
            im[k] = definition.getPhases()[k];
        }
        // The expected table goes through the same renderer, so its scaling to peak 1 affects both
        // sides equally and the factors are what is compared.
        WavetableDefinition::Table expected(128);
        WavetableDefinition::renderSpectrum(&expected, re.data(), im.data(), c.harmonics);
        for (std::size_t i = 0; i < 128; ++i)
            EXPECT_NEAR(definition.getFirstTable()->samples[i], expected.samples[i], 1e-5f) << i;
    }
    // The cosines of pi/3 and 2pi/3 are 0.5 and -0.5, which gives 0.54 + 0.23 = 0.77 and 0.54 -
    // 0.23 = 0.31.
    EXPECT_NEAR(0.54f + 0.46f * std::cos(w / 3.0f), 0.77f, 0.005f);
    EXPECT_NEAR(0.54f + 0.46f * std::cos(2.0f * w / 3.0f), 0.31f, 0.005f);
}

TEST(WavetableDefinitionTest, NamedSpectralOperationsClearAndFadeTheirRangeOnly)
{
    struct Case
    {
        const char* name;
        std::size_t first, end;
        std::vector<float> amplitudes;
    };
    // The end is exclusive: 1 to 3 clears entries 1 and 2. Entry 0 counts as even. Ripple removal
    // here fades with 0.5 + 0.5 cos(pi k / 4), so k = 1 gives 0.853553 and k = 3 gives 0.146447,
    // unlike the taper of a rebuild. An empty range (3 to 3) or a reversed one (4 to 2) changes
    // nothing.
    const Case cases[] = {
        {"Clear all", 1, 3, {1, 0, 0, 1, 1}},   {"Clear odds", 0, 4, {1, 0, 1, 0, 1}},
        {"Clear evens", 0, 4, {0, 1, 0, 1, 1}}, {"Remove ripples", 0, 4, {1.0f, 0.853553f, 0.5f, 0.146447f, 1}},
        {"Clear all", 3, 3, {1, 1, 1, 1, 1}},   {"Remove ripples", 4, 2, {1, 1, 1, 1, 1}},
    };
    const WavetableDefinition::SpectralProcessors processors;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.first) + ".." + std::to_string(c.end));
        WavetableDefinition definition(128, 5, 0);
        for (std::size_t k = 0; k < 5; ++k)
        {
            definition.setAmplitude(k, 1.0f);
            definition.setPhase(k, 0.2f);
        }
        // The lookup gives an optional pointer to a member function. In the call below, one star
        // unwraps the optional and the other belongs to the member access, so the ASSERT has to
        // come first.
        const auto operation = processors.find(c.name);
        ASSERT_TRUE(operation.has_value());
        (definition.**operation)(c.first, c.end);
        for (std::size_t k = 0; k < 5; ++k)
        {
            EXPECT_NEAR(definition.getAmplitudes()[k], c.amplitudes[k], 1e-5f) << k;
            // Clearing an entry also resets its phase to 0.5, while fading lowers the amplitude
            // and keeps the phase of 0.2.
            const bool cleared = c.amplitudes[k] == 0.0f;
            EXPECT_EQ(definition.getPhases()[k], cleared ? 0.5f : 0.2f) << k;
        }
    }
    EXPECT_FALSE(processors.find("Clear nothing").has_value());
    const WavetableDefinition::WaveformProcessors waveforms;
    EXPECT_TRUE(waveforms.find("WarpX").has_value());
    EXPECT_TRUE(waveforms.find("WarpY").has_value());
}

TEST(WavetableDefinitionTest, TheSpectrumTravelsThroughJsonAndShortOrMixedArraysKeepTheRest)
{
    WavetableDefinition first(128, 4, 0);
    for (std::size_t k = 0; k < 4; ++k)
    {
        // The offset keeps entry 0 away from 0, and the phases 0.3 to 0.45 stay clear of 0.5. Each
        // value thus differs from that of a new definition, so an entry that was not transferred
        // would show.
        first.setAmplitude(k, 0.125f * static_cast<float>(k) + 0.01f);
        first.setPhase(k, 0.3f + 0.05f * static_cast<float>(k));
    }
    picojson::value object;
    first.writeSpectrum(object);
    WavetableDefinition second(128, 4, 0);
    second.readSpectrum(object, true);
    // Exact comparison works because a float survives the trip through the double that picojson
    // stores.
    EXPECT_EQ(second.getAmplitudes(), first.getAmplitudes());
    EXPECT_EQ(second.getPhases(), first.getPhases());
    EXPECT_EQ(second.getNumTables(), 1u) << "rebuilt";

    picojson::value partial;
    // One document covers three cases: a number that replaces its entry, a string in a number's
    // place, and an array of two for a spectrum of four. The flag is false this time, so no
    // rebuild is requested.
    std::string error = picojson::parse(partial, R"({"levels":[0.5,"x"],"phases":7})");
    ASSERT_TRUE(error.empty());
    second.readSpectrum(partial, false);
    EXPECT_EQ(second.getAmplitudes()[0], 0.5f);
    EXPECT_EQ(second.getAmplitudes()[1], first.getAmplitudes()[1]) << "a non-number keeps its entry";
    EXPECT_EQ(second.getAmplitudes()[3], first.getAmplitudes()[3]) << "a short array keeps the rest";
    EXPECT_EQ(second.getPhases(), first.getPhases()) << "phases that are not an array stay";
}

TEST(WavetableDefinitionTest, CopyingTakesOptionsSpectrumAndUserValueAndRebuilds)
{
    WavetableDefinition source(256, 64, 42);
    source.setOptions(3, false, true, true);
    source.setBandLimited(true, false);
    source.setAmplitude(5, 0.75f);
    WavetableDefinition copy(256, 64, 0);
    copy.copyFrom(source);
    EXPECT_EQ(copy.getTablesPerOctave(), 3);
    EXPECT_FALSE(copy.isFixedTableSize());
    EXPECT_TRUE(copy.getRemoveRipples());
    EXPECT_TRUE(copy.getRemoveDC());
    EXPECT_FALSE(copy.isSingleTable());
    EXPECT_EQ(copy.getUserValue(), 42);
    EXPECT_EQ(copy.getAmplitudes()[5], 0.75f);
    // The source was never rebuilt and has no tables to hand over, so these come from a rebuild
    // inside copyFrom, using the copied options.
    EXPECT_GT(copy.getNumTables(), 1u);
    // Source and destination are the same object here, so a copy that emptied its own spectrum
    // before reading the source would lose entry 5.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.getAmplitudes()[5], 0.75f) << "copying itself keeps the spectrum";
}

TEST(WavetableDefinitionTest, AStereoWavImportReadsTheLeftChannelAndRepeatsItsLastFrame)
{
    TestSupport::TemporaryFolder folder;
    // A left channel that ramps up over 600 frames; the right channel is loud noise to be ignored.
    std::vector<std::int32_t> samples;
    for (int i = 0; i < 600; ++i)
    {
        // Left and right alternate in the list. The left ramp runs from -12000 to 599 * 40 - 12000
        // = 11960, so its first frame has the largest magnitude and sets the peak.
        samples.push_back(i * 40 - 12000);
        samples.push_back(i % 2 == 0 ? 32000 : -32000);
    }
    folder.write("stereo.wav", SampleFixtures::makeWav(samples, {}));
    // As many harmonics as samples: the table is the imported waveform, scaled to a peak of 1.
    WavetableDefinition definition(2048, 2048, 0);
    ASSERT_TRUE(definition.loadFromWavFile(folder.file("stereo.wav")));

    std::vector<float> expected(2048);
    // The step is 75/256, which a float holds exactly, so adding it up 2048 times brings no drift
    // into the read position.
    const float step = 600.0f / 2048.0f;
    float x = 0.0f;
    auto left = [&](int frame) { return static_cast<float>(samples[static_cast<std::size_t>(frame * 2)]) / 32768.0f; };
    float peak = 0.0f;
    for (std::size_t i = 0; i < 2048; ++i)
    {
        const int j = static_cast<int>(x);
        // Linear interpolation needs the next frame as well. At frame 599 there is none, so b
        // falls back to a and the value stays level.
        const float a = left(j), b = j + 1 < 600 ? left(j + 1) : a;
        expected[i] = a + (b - a) * (x - static_cast<float>(j));
        peak = std::max(peak, std::fabs(expected[i]));
        x += step;
    }
    for (std::size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR(definition.getFirstTable()->samples[i], expected[i] / peak, 1e-4f) << i;
    // These samples read at positions 599.71 and 599.41, both within the last frame.
    EXPECT_EQ(definition.getFirstTable()->samples[2047], definition.getFirstTable()->samples[2046])
        << "past frame 599 the last frame repeats";
}

TEST(WavetableDefinitionTest, AMissingOrEmptyWavIsRefusedWithTheSpectrumClearedAndTheTablesKept)
{
    TestSupport::TemporaryFolder folder;
    folder.write("empty.wav", SampleFixtures::makeWav({}, {}));
    struct Case
    {
        std::string path;
        const char* reason;
    };
    // The cases fail at different stages: the path does not exist, the file holds no frames, or
    // the path exists but is a directory.
    const Case cases[] = {
        {folder.file("missing.wav"), "no file"},
        {folder.file("empty.wav"), "a data chunk without frames"},
        {folder.path().string(), "a folder, not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        WavetableDefinition definition(128, 8, 0);
        definition.setAmplitude(1, 1.0f);
        definition.rebuildTables();
        const float before = definition.getFirstTable()->samples[0];
        EXPECT_FALSE(definition.loadFromWavFile(c.path));
        // Unlike a frame refused by setFromSamples, a failed load does not leave the spectrum
        // alone. Spectrum and tables disagree afterwards, and a later rebuild would render
        // silence.
        EXPECT_EQ(definition.getAmplitudes()[1], 0.0f) << "the spectrum was cleared before the file was opened";
        EXPECT_EQ(definition.getFirstTable()->samples[0], before) << "the tables stay";
    }
}

TEST(WavetableDefinitionTest, DisplaysShowTheFirstTableAtTheRequestedNumberOfPoints)
{
    WavetableDefinition definition(256, 64, 0);
    const auto cosine = cosineCycle(256);
    definition.setFromSamples(cosine.data(), 256);
    // The spectrum is already filled at this point, so the 0 shows that the display reads the
    // table and not the harmonics.
    EXPECT_EQ(definition.getWaveformProvider(0, 64, 1)->getSample(0), 0.0f)
        << "before a rebuild there is nothing to show";
    definition.rebuildTables();
    auto display = definition.getWaveformProvider(0, 64, 1);
    ASSERT_EQ(display->getNumSamples(), 64u);
    // Four samples per point: point 0 shows the largest of samples 0 to 3, the cosine's peak.
    EXPECT_NEAR(display->getSample(0), 1.0f, 1e-5f);
    // Point 32 covers samples 128 to 131, which run from -1 to about -0.997. The result is -1, so
    // the point takes the value largest in magnitude and keeps its sign.
    EXPECT_NEAR(display->getSample(32), -1.0f, 1e-5f);
    auto table = WavetableDefinition::getWavetableWaveformProvider(definition.getFirstTable(), 512, 1);
    EXPECT_EQ(table->getNumSamples(), 512u);
    // Point 1 falls halfway between samples 0 and 1. Blending them would give about 0.99985,
    // outside the tolerance, so the value of sample 0 is shown as it is.
    EXPECT_NEAR(table->getSample(1), 1.0f, 1e-5f) << "half a sample per point";
    EXPECT_EQ(WavetableDefinition::getWaveformIndirectProvider(&definition, 0, 1)->getNumSamples(), 0u);
    EXPECT_EQ(definition.getNumWaveforms(), 1);
    EXPECT_EQ(definition.getWaveformName(0), "");
}

TEST(WavetableDefinitionTest, AnObserverRebuildsTheTablesOfTheDefinitionItIsGiven)
{
    WavetableDefinition definition(128, 8, 0);
    definition.setAmplitude(1, 1.0f);
    Znt::Osc::WavetableObserver observer;
    // Nothing has called rebuildTables before this, so the table checked below comes from the
    // observer.
    observer.onWavetableChanged(&definition);
    ASSERT_EQ(definition.getNumTables(), 1u);
    EXPECT_NE(definition.getFirstTable()->samples[0], 0.0f);
    // A null definition has to be accepted and ignored; the test passes if the call returns.
    observer.onWavetableChanged(nullptr);
}
