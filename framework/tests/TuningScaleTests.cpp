/*
 * Checks the mapping between notes and frequencies, inside and outside the table for notes 0 to
 * 127, and the ways a scale is replaced: Scala text, Scala files, JSON state and a new reference.
 * A scale is a list of ratios from 1.0 up to its period, anchored by a base note and a base
 * frequency, and the tests compute the expected hertz from those three. Input that is refused must
 * leave the old ratios and table working.
 */
#include "framework/tuning/TuningScale.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Tamber::TuningScale;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// picojson::parse returns an error text that is empty on success. A failure is recorded but does
// not stop the test, so the caller still gets a value.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    EXPECT_EQ(picojson::parse(value, text), "") << text;
    return value;
}

// The period-by-period definition the scale's one-step shift must agree with.
float steppedNoteToFrequency(const TuningScale& scale, float note, int degrees, float period)
{
    // With three degrees and a period of 3, note -4 steps to -1 and then to 2, so the table value
    // at 2 is divided by 3 twice.
    if (note < 0.0f)
        return steppedNoteToFrequency(scale, note + static_cast<float>(degrees), degrees, period) / period;
    if (note > 127.0f)
        return steppedNoteToFrequency(scale, note - static_cast<float>(degrees), degrees, period) * period;
    return scale.noteToFrequency(note);
}

TEST(TuningScale, DefaultIsEqualTemperamentAtA440)
{
    const TuningScale scale;
    EXPECT_EQ(scale.getName(), "Equal Temperament");
    EXPECT_EQ(scale.getDescription(), "A440");
    EXPECT_EQ(scale.getBaseNote(), 69u);
    EXPECT_FLOAT_EQ(scale.getBaseFrequency(), 440.0f);
    // Twelve degrees plus the leading 1.0. The last ratio is the period, not a further degree.
    ASSERT_EQ(scale.getRatios().size(), 13u);
    EXPECT_FLOAT_EQ(scale.getRatios().front(), 1.0f);
    EXPECT_FLOAT_EQ(scale.getRatios().back(), 2.0f);

    struct Case
    {
        float note;
        float hz;
        float tolerance;
    };
    for (const auto& c : {Case{69, 440.0f, 1e-3f}, Case{81, 880.0f, 1e-3f}, Case{60, 261.63f, 5e-3f},
                          Case{127, 12543.85f, 5e-2f}, Case{0, 8.18f, 5e-3f}})
        EXPECT_NEAR(scale.noteToFrequency(c.note), c.hz, c.tolerance) << "note " << c.note;

    // Compares addresses: both calls must return the same shared object.
    EXPECT_EQ(&TuningScale::defaultScale(), &TuningScale::defaultScale());
    EXPECT_FLOAT_EQ(TuningScale::defaultScale().noteToFrequency(69), 440.0f);
}

TEST(TuningScale, FractionalNotesAreLinearInHzAndNotesBelowTheTableDropByPeriods)
{
    const TuningScale scale;
    // The midpoint is taken in hertz, not in pitch: between 440 and 466.16 Hz it is 453.08 Hz,
    // while a true half semitone would be 452.89 Hz.
    const float halfway = 0.5f * (scale.noteToFrequency(69) + scale.noteToFrequency(70));
    EXPECT_FLOAT_EQ(scale.noteToFrequency(69.5f), halfway);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(-12), 0.5f * scale.noteToFrequency(0));
    EXPECT_FLOAT_EQ(scale.noteToFrequency(139), 2.0f * scale.noteToFrequency(127));
}

TEST(TuningScale, FrequencyToNoteInvertsTheTable)
{
    const TuningScale scale;
    EXPECT_NEAR(scale.frequencyToNote(440.0f), 69.0f, 1e-4f);
    EXPECT_EQ(scale.frequencyToNote(0.0f), TuningScale::noPitchNote);
    EXPECT_EQ(scale.frequencyToNote(scale.noteToFrequency(127)), 127.0f);
    // Outside the table the answer is shifted by whole periods.
    EXPECT_NEAR(scale.frequencyToNote(scale.noteToFrequency(0) / 8.0f), -36.0f, 1e-3f);
    // Two octaves above note 127 is 127 + 24 = 151, as three octaves below note 0 is -36.
    EXPECT_NEAR(scale.frequencyToNote(scale.noteToFrequency(127) * 4.0f), 151.0f, 1e-3f);
}

TEST(TuningScale, OneStepPeriodShiftAgreesWithSteppingPeriodByPeriod)
{
    TuningScale scale;
    // Four ratios make three degrees with a period of 3, which are the last two arguments of the
    // stepped reference below. The uneven steps show up a shift by a wrong number of degrees.
    picojson::value state = parse(R"({"tunings":[1.0,1.5,1.75,3.0]})");
    ASSERT_TRUE(scale.setState(state));

    // The step of 0.73 lands mostly between whole notes, and the range leaves the table by many
    // periods on both sides.
    for (float note = -150.0f; note < 300.0f; note += 0.73f)
    {
        const float expected = steppedNoteToFrequency(scale, note, 3, 3.0f);
        // The tolerance is relative because the frequencies span many powers of ten.
        EXPECT_NEAR(scale.noteToFrequency(note), expected, std::fabs(expected) * 1e-4f) << "note " << note;
    }

    const TuningScale equal;
    for (float note = -150.0f; note < 300.0f; note += 0.73f)
        EXPECT_NEAR(equal.frequencyToNote(equal.noteToFrequency(note)), note, 2e-3f) << "note " << note;
}

TEST(TuningScale, SemitonesToRatioFollowsTheScale)
{
    const TuningScale scale;
    EXPECT_FLOAT_EQ(scale.semitonesToRatio(12), 2.0f);
    EXPECT_FLOAT_EQ(scale.semitonesToRatio(-12), 0.5f);
    EXPECT_FLOAT_EQ(scale.semitonesToRatio(0), 1.0f);
    // The seventh degree is 2^(7/12), about 1.4983, and not the pure fifth of 1.5.
    EXPECT_NEAR(scale.semitonesToRatio(7), std::exp2(7.0f / 12.0f), 1e-5f);
}

TEST(TuningScale, NonFiniteAndFarOffInputGivesFiniteAnswersAtOnce)
{
    const TuningScale scale;
    // The largest values are close to the float limit, where a shift by whole periods would
    // overflow or take endless steps if done one by one.
    for (const float note : {notANumber, infinity, -infinity, 1e30f, -1e30f, 3.4e38f, -3.4e38f})
    {
        const float hz = scale.noteToFrequency(note);
        EXPECT_TRUE(std::isfinite(hz)) << "note " << note;
        EXPECT_GE(hz, 0.0f) << "note " << note;
    }
    // 1200 notes are 100 octaves, and 2^-100 is still well within the range of a float, so the
    // exact value can be asked for rather than just a finite one.
    EXPECT_FLOAT_EQ(scale.noteToFrequency(-1200.0f), scale.noteToFrequency(0) * std::exp2(-100.0f));

    EXPECT_EQ(scale.frequencyToNote(notANumber), TuningScale::noPitchNote);
    EXPECT_EQ(scale.frequencyToNote(-infinity), TuningScale::noPitchNote);
    for (const float hz : {infinity, 3.4e38f, 1e-3f})
        EXPECT_TRUE(std::isfinite(scale.frequencyToNote(hz))) << "hz " << hz;
    // The largest float is close to 2^128, which gives a note near 1499.6.
    EXPECT_NEAR(scale.frequencyToNote(std::numeric_limits<float>::max()),
                69.0f + 12.0f * std::log2(3.4028235e38f / 440.0f), 1e-2f);

    int note = 60;
    float cents = 0.0f;
    scale.transpose(note, cents, infinity);
    EXPECT_GT(note, 127);
    // transpose writes its result into note and cents, so the note has to be put back before the
    // next call.
    note = 60;
    scale.transpose(note, cents, notANumber);
    EXPECT_EQ(note, -512);
}

TEST(TuningScale, TransposeSplitsThePitchIntoNoteAndCents)
{
    const TuningScale scale;
    int note = 60;
    float cents = 50.0f;
    scale.transpose(note, cents, 2.0f);
    // Note 60 plus 50 cents is 60.5, and a ratio of 2 adds 12. The sum is compared, not the parts,
    // because rounding may carry a hair's breadth into the neighbouring note: 68.0 may come out as
    // 67 and 99.99 cents.
    EXPECT_NEAR(static_cast<float>(note) + cents / 100.0f, 72.5f, 1e-3f);
    EXPECT_GE(cents, 0.0f);
    EXPECT_LT(cents, 100.0f);

    note = 69;
    cents = 0.0f;
    scale.transpose(note, cents, std::exp2(-1.0f / 12.0f));
    EXPECT_NEAR(static_cast<float>(note) + cents / 100.0f, 68.0f, 1e-3f);
}

TEST(TuningScale, ReferenceMovesTheWholeTable)
{
    TuningScale scale;
    scale.setReferenceFrequency(432.0f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(69), 432.0f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(57), 216.0f);
    scale.setReference(60, 256.0f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(60), 256.0f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(72), 512.0f);
    // Only the note changes here. The 256 Hz set by the call before stay and now belong to note
    // 48.
    scale.setReferenceNote(48);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(48), 256.0f);
}

TEST(TuningScale, TableStaysWithinAudibleBounds)
{
    TuningScale scale;
    // Unbounded, note 127 would lie 127 semitones above 20000 Hz, at about 30.7 MHz, so the table
    // must stop at its upper bound. The second reference drives note 0 below the lower bound in
    // the same way.
    scale.setReference(0, 20000.0f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(127), TuningScale::maxFrequency);
    scale.setReference(127, 0.00001f);
    EXPECT_FLOAT_EQ(scale.noteToFrequency(0), TuningScale::minFrequency);
}

struct ScalaCase
{
    const char* why;
    const char* text;
    std::vector<float> ratios; // empty: the text is refused
};

TEST(TuningScale, ScalaTextIsReadOrRefused)
{
    // 700 cents as a ratio, about 1.4983. A degree with a point is read as cents and one without
    // as a ratio, so "700.0" gives this value while "3" gives 3.0. The expected lists start with
    // 1.0, which the texts themselves do not contain.
    const float fifth = std::exp2(700.0f / 1200.0f);
    const ScalaCase cases[] = {
        {"comment, description, count and a cents and a fraction degree",
         "! fifth.scl\nA fifth\n2\n700.0\n2/1\n",
         {1.0f, fifth, 2.0f}},
        {"more degrees declared than given", "! fifth.scl\nA fifth\n3\n700.0\n2/1\n", {}},
        {"more degrees given than declared", "A fifth\n1\n700.0\n2/1\n", {}},
        {"a zero denominator", "zero\n2\n3/0\n2/1\n", {}},
        {"a negative numerator", "negative\n2\n-3/2\n2/1\n", {}},
        {"a count of 0 leaves no degrees", "empty\n0\n", {}},
        {"a count of 0 before a real count", "empty\n0\n1\n2/1\n", {}},
        {"no count at all", "! only a comment\n", {}},
        {"an empty text", "", {}},
        {"a negative count", "neg\n-1\n2/1\n", {}},
        {"a count that is not a number", "words\ntwelve\n2/1\n", {}},
        {"a degree line that does not parse", "bad\n1\nfoo\n", {}},
        {"an unreadable cents value", "bad\n1\n.\n", {}},
        {"a period of exactly 1", "unison\n1\n1/1\n", {}},
        {"a period of 0 cents", "unison\n1\n0.0\n", {}},
        {"a period below 1", "falling\n1\n1/2\n", {}},
        {"a period that overflows", "huge\n1\n1e30.\n", {}},
        {"a whole-number ratio that overflows", "huge\n1\n99999999999\n", {}},
        {"whole numbers, blanks before values and trailing words", "tritave\n 2\n 3/2 fifth\n 3\n", {1.0f, 1.5f, 3.0f}},
        {"carriage returns at line ends", "dos\r\n2\r\n3/2\r\n2/1\r\n", {1.0f, 1.5f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        std::vector<float> ratios;
        std::string description;
        const bool ok = TuningScale::parseScala(c.text, ratios, description);
        EXPECT_EQ(ok, !c.ratios.empty()) << c.why;
        // Ratios are compared only when the text was both expected to be read and was read; a
        // mismatch has been reported by the line above.
        if (!ok || c.ratios.empty())
            continue;
        ASSERT_EQ(ratios.size(), c.ratios.size()) << c.why;
        for (std::size_t i = 0; i < ratios.size(); ++i)
            EXPECT_FLOAT_EQ(ratios[i], c.ratios[i]) << c.why << " degree " << i;
    }
}

TEST(TuningScale, LoadingAScalaFileReplacesRatiosNameAndDescription)
{
    TestSupport::TemporaryFolder folder;
    folder.write("fifth.scl", "! fifth.scl\nA fifth\n2\n700.0\n2/1\n");
    // Declares three degrees but gives two, so it is refused.
    folder.write("broken.scl", "! broken.scl\nA fifth\n3\n700.0\n2/1\n");

    TuningScale scale;
    EXPECT_FALSE(scale.loadScale(folder.file("missing.scl"), true));
    EXPECT_FALSE(scale.loadScale(folder.file("broken.scl"), true));
    // Neither failed load may have changed the scale.
    EXPECT_EQ(scale.getName(), "Equal Temperament");
    EXPECT_EQ(scale.getRatios().size(), 13u);

    ASSERT_TRUE(scale.loadScale(folder.file("fifth.scl"), true));
    // The name comes from the file, the description from the first line of the text that is not a
    // comment.
    EXPECT_EQ(scale.getName(), "fifth.scl");
    EXPECT_EQ(scale.getDescription(), "A fifth");
    ASSERT_EQ(scale.getRatios().size(), 3u);
    // Two degrees per octave: note 71 is an octave above the base, 70 a fifth.
    EXPECT_FLOAT_EQ(scale.noteToFrequency(71), 880.0f);
    EXPECT_NEAR(scale.noteToFrequency(70), 440.0f * std::exp2(700.0f / 1200.0f), 1e-3f);
}

TEST(TuningScale, ScaleWithMoreDegreesThanTheTableAnswersOutsideNotes)
{
    // 200 steps of 6 cents reach 1200 cents, so one period is longer than the whole table.
    // Shifting note -1 up by a period gives 199, which has jumped over the table instead of
    // landing in it.
    std::string text = "wide\n200\n";
    for (int i = 1; i <= 200; ++i)
        text += std::to_string(i * 6) + ".0\n";
    TestSupport::TemporaryFolder folder;
    folder.write("wide.scl", text);

    TuningScale scale;
    ASSERT_TRUE(scale.loadScale(folder.file("wide.scl"), true));
    for (const float note : {-1.0f, -500.0f, 128.0f, 700.0f})
        EXPECT_TRUE(std::isfinite(scale.noteToFrequency(note))) << note;
    for (const float hz : {1e-3f, 1e6f})
        EXPECT_TRUE(std::isfinite(scale.frequencyToNote(hz))) << hz;
}

TEST(TuningScale, StateRoundTripsThroughJson)
{
    TuningScale scale;
    picojson::value fifth = parse(
        R"({"name":"fifth.scl","description":"A fifth","baseNote":60,"baseFrequency":261.5,"tunings":[1,1.5,2]})");
    ASSERT_TRUE(scale.setState(fifth));
    // Two degrees per octave put note 62 one octave above the base note 60: 2 * 261.5 = 523.
    EXPECT_FLOAT_EQ(scale.noteToFrequency(62), 523.0f);

    picojson::value saved;
    scale.getState(saved);
    // Guards the get below, since picojson keeps integers and doubles apart and fails on a get of
    // the wrong type.
    ASSERT_TRUE(saved.get("baseNote").is<std::int64_t>());
    EXPECT_EQ(saved.get("baseNote").get<std::int64_t>(), 60);
    EXPECT_EQ(saved.get("name").get<std::string>(), "fifth.scl");
    ASSERT_EQ(saved.get("tunings").get<picojson::array>().size(), 3u);

    TuningScale restored;
    // Goes through text this time, so the written JSON must be readable as well as the value in
    // memory.
    ASSERT_TRUE(restored.setState(Tamber::Serializable::toJsonText(saved, false)));
    EXPECT_EQ(restored.getDescription(), "A fifth");
    EXPECT_FLOAT_EQ(restored.noteToFrequency(61), scale.noteToFrequency(61));
}

TEST(TuningScale, AOneDegreeScaleFromAScalaFileRestoresFromItsState)
{
    TestSupport::TemporaryFolder folder;
    folder.write("tritave.scl", "Tritave only\n1\n3/1\n");
    TuningScale scale;
    ASSERT_TRUE(scale.loadScale(folder.file("tritave.scl"), true));
    EXPECT_FLOAT_EQ(scale.noteToFrequency(70), 1320.0f);

    TuningScale restored;
    ASSERT_TRUE(restored.setState(scale.getStateString(false)));
    // The ratios are 1 and 3, the shortest list that is accepted. From 440 Hz at note 69, one note
    // up triples the frequency and one note down divides it by 3.
    ASSERT_EQ(restored.getRatios().size(), 2u);
    EXPECT_FLOAT_EQ(restored.noteToFrequency(68), 440.0f / 3.0f);
}

TEST(TuningScale, UnusableTuningsAreRefusedButEarlierMembersStay)
{
    // In turn: no period after the 1, a text among the numbers, a period of exactly 1, a period
    // below 1, and no array at all.
    const char* refused[] = {
        R"({"name":"short","tunings":[1]})",      R"({"name":"text","tunings":[1,"1.5",2]})",
        R"({"name":"flat","tunings":[1,1.5,1]})", R"({"name":"falling","tunings":[1,0.9,0.5]})",
        R"({"name":"not an array","tunings":2})",
    };
    for (const char* text : refused)
    {
        TuningScale scale;
        picojson::value state = parse(text);
        EXPECT_FALSE(scale.setState(state)) << text;
        EXPECT_EQ(scale.getRatios().size(), 13u) << text;
        // The name is taken over before the tunings are found unusable, so a setState that returns
        // false can still have changed the scale. Only the ratios and the table are sure to be the
        // old ones.
        EXPECT_NE(scale.getName(), "Equal Temperament") << text;
        EXPECT_FLOAT_EQ(scale.noteToFrequency(81), 880.0f) << text;
    }
}

} // namespace
