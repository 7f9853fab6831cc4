// Scala and AnaMark tuning files turned into the tuning table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dsplib/patch/tuning/Q7TuningTable.h"

using namespace Fenn::Q7M;

namespace {

// The size is passed on its own and leaves out the string's closing zero, so the reader gets just
// the bytes a file would hold.
Q7TuningTable scala(const std::string& text)
{
    return readScalaFile(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

Q7TuningTable anamark(const std::string& text)
{
    return readTunFile(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

} // namespace

TEST(ScalaFileTest, AnEqualTemperedScaleHasNoOffsets)
{
    // Lines that start with ! are comments, so the first other line is the description and the
    // next the count. The loop writes degrees 1 to 11 and 2/1 closes the octave as degree 12.
    std::string text = "! equal.scl\n!\n12 tone equal\n 12\n";
    for (int cents = 100; cents <= 1100; cents += 100)
        text += std::to_string(cents) + ".0\n";
    text += "2/1\n";
    const Q7TuningTable t = scala(text);
    EXPECT_EQ(t.count, 12);
    EXPECT_STREQ(t.name, "12 tone equal");
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(t.offsets[i], 0.0f, 1e-4f) << i;
}

TEST(ScalaFileTest, PitchLinesAreRatiosCentsOrWholeRatios)
{
    // Six lines in cents come first, so 3/2 lands on degree 7 and 2 on degree 8. An offset is the
    // pitch in semitones minus the key number: 7.01955 - 7 = 0.01955 and 12 - 8 = 4.
    std::string text = "ratios\n8\n";
    for (int i = 1; i < 7; ++i)
        text += std::to_string(i * 100) + ".\n";
    text += "3/2\n2\n";
    const Q7TuningTable t = scala(text);
    EXPECT_NEAR(t.offsets[7], 0.0196f, 1e-4f) << "a fifth of 701.955 cents against 7 semitones";
    EXPECT_NEAR(t.offsets[8], 12.0f - 8.0f, 1e-4f) << "a plain 2 is the ratio 2/1: 12 semitones";
    EXPECT_NEAR(t.offsets[1], 0.0f, 1e-5f) << "100. is in cents";
}

TEST(ScalaFileTest, DamagedFilesGiveTablesWithinTheirRange)
{
    const std::string longName(300, 'n');
    const Q7TuningTable named = scala(longName + "\n1\n1/1\n");
    EXPECT_EQ(std::string(named.name).size(), 127u) << "the description is cut to 127 characters";

    EXPECT_EQ(scala("x\n100000\n").count, 127) << "a count past the table is held to it";
    EXPECT_EQ(scala("x\n-5\n").count, 0);
    const Q7TuningTable bad = scala("x\n3\n0/1\n-3/2\n1/0\n");
    for (const float o : bad.offsets)
        EXPECT_TRUE(std::isfinite(o)) << "ratios without a pitch store nothing";
    // If the last line were read, degree 2 would be 700 cents and its offset 7 - 2 = 5.
    const Q7TuningTable unterminated = scala("x\n2\n100.0\n700.0");
    EXPECT_NEAR(unterminated.offsets[2], 0.0f, 1e-6f) << "a last line without a line feed is not read";
    EXPECT_EQ(scala("").count, 0);
}

TEST(AnaMarkFileTest, NoteLinesGiveAPeriodicTable)
{
    std::string text;
    for (int n = 0; n <= 12; ++n)
        text += "note " + std::to_string(n) + "=" + std::to_string(n * 100) + "\r\n";
    // Neither line may leave a trace: key 128 is past the 128 entries, and 20000 cents on key 20
    // would give an offset of 200 - 20 = 180.
    text += "note 128=0\nnote 20=20000\n";
    const Q7TuningTable t = anamark(text);
    EXPECT_EQ(t.count, 12);
    for (const float o : t.offsets)
        EXPECT_NEAR(o, 0.0f, 1e-4f);
}

TEST(AnaMarkFileTest, ABaseFrequencyShiftsTheNotesThatFollow)
{
    // Key 0 comes before the new base and keeps offset 0. 440 Hz lies 69 semitones above 8.1758
    // Hz, so key 1 sounds at 69 + 1 and its offset is 70 - 1 = 69.
    const Q7TuningTable t = anamark("note 0=0\nbasefreq=440\nnote 1=100\nnote 127=12700\n");
    EXPECT_NEAR(t.offsets[0], 0.0f, 1e-4f);
    EXPECT_NEAR(t.offsets[1], 12.0f * std::log2(440.0f / 8.175799f), 1e-3f);
}

TEST(AnaMarkFileTest, CommentsNameTheTableInTheirOrder)
{
    EXPECT_STREQ(anamark(";Long A\n;x\n;Long B\n").name, "Long B") << "long, short, long: the second";
    EXPECT_STREQ(anamark(";Long A\n;Long B\n").name, "Long A") << "two long ones: the first";
    EXPECT_STREQ(anamark("; x\n").name, "") << "a short one names nothing";
}
