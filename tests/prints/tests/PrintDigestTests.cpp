/*
 * Checks digests on a small hand-made render whose levels can be worked out by hand, first alone
 * and then through a digest file on disk. The digest tests cover the levels, the text and its way
 * back, the tolerance, renders of another shape and damaged texts. The file tests wrap the same
 * render in prints, write and check them in a temporary folder, and change what a print renders to
 * reach each outcome of a check.
 */
#include "tests/prints/DigestFile.h"
#include "tests/prints/PrintDigest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Two windows of 8 blocks of 4 frames, 2 control blocks each, with one modulation output:
// left a steady 0.5, right ±0.25 with one NaN in the second window, the output 0.1 then 0.2.
PrintRender smallRender()
{
    PrintRender render;
    render.blockSize = 4;
    render.ticksPerBlock = 2;
    render.outputs = 1;
    // 2 * 8 * 4 = 64 frames, so the first window is frames 0 to 31 and the second 32 to 63.
    for (int i = 0; i < 2 * PrintDigest::blocksPerWindow * 4; ++i)
    {
        render.left.push_back(0.5f);
        render.right.push_back(i % 2 == 0 ? 0.25f : -0.25f);
    }
    // Frame 40 falls in the second window and replaces a 0.25, which leaves 31 finite values of
    // magnitude 0.25 there.
    render.right[40] = std::numeric_limits<float>::quiet_NaN();
    // 2 * 8 * 2 = 32 control blocks; the output steps from 0.1 to 0.2 at the 17th, exactly where
    // the second window starts, so neither window mixes the two values.
    for (int t = 0; t < 2 * PrintDigest::blocksPerWindow * 2; ++t)
        render.modulation.push_back(t < PrintDigest::blocksPerWindow * 2 ? 0.1f : 0.2f);
    return render;
}

// EXPECT_TRUE does not stop the test, so a failed parse hands back an empty digest rather than
// reading an optional that holds none.
PrintDigest parsed(const std::string& text)
{
    std::string error;
    const auto digest = PrintDigest::parse(text, error);
    EXPECT_TRUE(digest.has_value()) << error;
    return digest.value_or(PrintDigest{});
}

} // namespace

TEST(PrintDigest, EachWindowHoldsThePeakRmsAndNonFiniteCountOfEveryColumn)
{
    const PrintDigest digest = PrintDigest::of(smallRender());
    ASSERT_EQ(digest.columns(), (std::vector<std::string>{"left", "right", "output0"}));
    // Asserted rather than expected, because the lines below index the second window and its
    // columns.
    ASSERT_EQ(digest.windows().size(), 2u);
    const auto& second = digest.windows()[1];
    EXPECT_DOUBLE_EQ(second[0].peak, 0.5);
    EXPECT_DOUBLE_EQ(second[0].rms, 0.5);
    EXPECT_EQ(second[1].nonFinite, 1) << "the NaN is counted";
    EXPECT_DOUBLE_EQ(second[1].rms, 0.25) << "and left out of the RMS";
    // The expected value goes through float as the render does: 0.1f widened to double is not 0.1,
    // and the gap is larger than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(digest.windows()[0][2].peak, static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(second[2].rms, static_cast<double>(0.2f));
}

TEST(PrintDigest, ItsTextReadsBackAsItselfOneLinePerWindow)
{
    const PrintDigest digest = PrintDigest::of(smallRender());
    const std::string text = digest.text("@Small");
    EXPECT_NE(text.find("columns left right output0\n"), std::string::npos);
    EXPECT_NE(text.find("\n1: 5.000000e-01 5.000000e-01 0 | 2.500000e-01 2.500000e-01 1 | "), std::string::npos);
    const PrintDigest read = parsed(text);
    // The text keeps seven significant digits, so 0.1f comes back about 1.5e-9 away; the bound of
    // 1e-7 leaves room for that rounding and for little else.
    EXPECT_TRUE(read.differencesFrom(digest, {0.0, 1e-7}).empty());
    // Writing what was read gives the same text, so a digest that is read and written again causes
    // no change in the file.
    EXPECT_EQ(read.text("@Small"), text);
}

TEST(PrintDigest, TheToleranceHoldsPeaksAndRmsAndNonFiniteCountsAreExact)
{
    struct Case
    {
        const char* why;
        float change; // added to the first left sample
        int nanAt;    // a left sample made NaN, or -1
        bool within;
    };
    // At 0.5 the bound is 1e-5 + 1e-5 * 0.5, about 1.5e-5: 0.5e-5 is inside and 3e-5 outside. One
    // changed sample among 32 moves the RMS far less than the peak, so the peak decides both
    // cases.
    const Case cases[] = {
        {"a change of half the absolute bound", 0.5e-5f, -1, true},
        {"a change of three times the bound at a peak of 0.5", 3e-5f, -1, false},
        {"one more non-finite sample, whatever the levels", 0.0f, 3, false},
    };
    const PrintDigest recorded = PrintDigest::of(smallRender());
    for (const Case& c : cases)
    {
        PrintRender render = smallRender();
        render.left[0] += c.change;
        // An infinity does as well as a NaN, as both are counted as non-finite. The other 31
        // samples keep peak and RMS at 0.5, so the count is the only difference.
        if (c.nanAt >= 0)
            render.left[static_cast<std::size_t>(c.nanAt)] = std::numeric_limits<float>::infinity();
        const auto differences = PrintDigest::of(render).differencesFrom(recorded, PrintDigest::soundTolerance);
        EXPECT_EQ(differences.empty(), c.within) << c.why;
    }

    // Loud columns get the relative part: a peak of 1000 may move by 0.01.
    PrintRender loud = smallRender();
    // Raises left from 0.5 to 1000, where the bound is 1e-5 + 1e-5 * 1000 = 0.01001.
    for (float& v : loud.left)
        v *= 2000.0f;
    PrintRender louder = loud;
    louder.left[5] += 0.005f;
    EXPECT_TRUE(PrintDigest::of(louder).differencesFrom(PrintDigest::of(loud), PrintDigest::soundTolerance).empty());
    // Adds to the 0.005 already there, so the sample is now about 0.105 above 1000, some ten times
    // the bound.
    louder.left[5] += 0.1f;
    EXPECT_FALSE(PrintDigest::of(louder).differencesFrom(PrintDigest::of(loud), PrintDigest::soundTolerance).empty());
}

TEST(PrintDigest, AnotherShapeOfRenderIsOneDifferenceNamingBoth)
{
    const PrintDigest recorded = PrintDigest::of(smallRender());
    PrintRender shorter = smallRender();
    // Half of 64 frames is one window. The modulation keeps its full length, but windows are
    // counted from the frames, so its second half is not read.
    shorter.left.resize(shorter.left.size() / 2);
    shorter.right.resize(shorter.right.size() / 2);
    EXPECT_EQ(PrintDigest::of(shorter).differencesFrom(recorded, PrintDigest::soundTolerance),
              (std::vector<std::string>{"1 windows, recorded 2"}));
    PrintRender noOutputs = smallRender();
    // Without outputs the digest has no output0 column. The columns are compared before the
    // windows, so this gives the single entry about columns.
    noOutputs.outputs = 0;
    noOutputs.modulation.clear();
    EXPECT_EQ(PrintDigest::of(noOutputs).differencesFrom(recorded, PrintDigest::soundTolerance),
              (std::vector<std::string>{"columns left right, recorded left right output0"}));
}

TEST(PrintDigest, ADamagedTextIsRefusedWithTheLineAndWhy)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "no \"columns\" line"},
        {"# only a comment\n0: 1 1 0\n", "line 2: a \"columns\" line comes first"},
        {"columns left\n1: 1 1 0\n", "line 2: window 0 expected"},
        {"columns left right\n0: 1 1 0 1 1 0\n", "line 2: \"|\" expected between columns"},
        {"columns left right\n0: 1 1 0 | 1 x 0\n", "line 2: a peak, an RMS and a count expected for column right"},
        {"columns left\n0: 1 1 0 | 2\n", "line 2: more values than columns"},
        {"columns left\n0: 1 1 -1\n", "line 2: a peak, an RMS and a count expected for column left"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(PrintDigest::parse(c.text, error).has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(DigestFile, APrintIsCheckedAgainstItsDigestAndAMissingOneSaysHowToRecordIt)
{
    TestSupport::TemporaryFolder temporary;
    DigestFile file((temporary.path() / "digests.txt").string());
    // The print below captures this by reference, so each new value assigned to it changes what
    // the next render gives.
    float level = 0.5f;
    const ModulePrints::Print print{"@Small", [&] {
                                        PrintRender render = smallRender();
                                        for (float& v : render.left)
                                            v = level;
                                        return render;
                                    }};

    // Nothing has been written yet: a file that does not exist means a missing digest, which fails
    // the check and puts the command to run, with the path and identifier filled in, into the
    // report.
    const auto missing = file.check(print);
    EXPECT_EQ(missing.outcome, DigestFile::Check::Missing);
    EXPECT_FALSE(missing.passed());
    EXPECT_NE(missing.report.find("vantor-module-prints digest --write " + file.path() + " --only @Small"),
              std::string::npos)
        << missing.report;

    bool stable = false;
    std::string error;
    ASSERT_TRUE(file.write(print, stable, error)) << error;
    EXPECT_TRUE(stable);
    // With a single print, the file holds exactly the digest's text and nothing around it.
    EXPECT_EQ(temporary.read("digests.txt"), PrintDigest::of(print.render()).text("@Small"));
    EXPECT_EQ(file.check(print).outcome, DigestFile::Check::Same);
    // A new DigestFile on the same path must come to the same verdict as the one that wrote it.
    EXPECT_EQ(DigestFile(file.path()).check(print).outcome, DigestFile::Check::Same);

    // Every left sample moves by 0.5e-5, so the RMS moves as far as the peak. That shows in the
    // seventh digit, which rules out Same, yet lies inside the bound of about 1.5e-5.
    level = 0.5f + 0.5e-5f;
    EXPECT_EQ(file.check(print).outcome, DigestFile::Check::Within);

    level = 0.4f;
    const auto differs = file.check(print);
    EXPECT_EQ(differs.outcome, DigestFile::Check::Differs);
    // Reports use up to seven significant digits without trailing zeros, so 0.4f appears as 0.4
    // and the recorded level as 0.5.
    EXPECT_NE(differs.report.find("window 0 left: peak 0.4, recorded 0.5"), std::string::npos) << differs.report;

    // A render that moves from one call to the next is reported, not held to the digest.
    level = 0.0f;
    // Raises level before each render, giving 0.1, then 0.2 and so on, so two renders in a row
    // differ and neither of the first two matches the recorded 0.5.
    const ModulePrints::Print drifting{"@Small", [&] {
                                           level += 0.1f;
                                           return print.render();
                                       }};
    const auto unstable = file.check(drifting);
    EXPECT_EQ(unstable.outcome, DigestFile::Check::Unstable);
    EXPECT_TRUE(unstable.passed());

    // The first line has to match the heading that text() writes, down to the 8 of
    // blocksPerWindow, for the digest to be found at all. The damage is on the third line, which
    // has a peak but no RMS or count.
    temporary.write("digests.txt",
                    "# @Small: the print's peak, RMS and count of non-finite values per column, "
                    "in windows of 8 blocks\ncolumns left\n0: 1\n");
    const auto damaged = DigestFile(file.path()).check(print);
    EXPECT_EQ(damaged.outcome, DigestFile::Check::Differs);
    EXPECT_NE(damaged.report.find("cannot be read: line 3"), std::string::npos) << damaged.report;
}

TEST(DigestFile, WritingOneDigestKeepsTheOthersInTheOrderOfTheirPrints)
{
    TestSupport::TemporaryFolder temporary;
    const std::string path = (temporary.path() / "digests.txt").string();
    // Written first but expected last, so the place in the file must come from the prints' order
    // and not from the order of writing.
    const ModulePrints::Print later{"@Zed", [] { return smallRender(); }};
    const ModulePrints::Print earlier{"@Alpha", [] {
                                          PrintRender render = smallRender();
                                          // A steady 0.25 has the peak and RMS of ±0.25, but it
                                          // also overwrites the NaN: the two digests differ only
                                          // in right's non-finite count for the second window, 0
                                          // against 1.
                                          for (float& v : render.right)
                                              v = 0.25f;
                                          return render;
                                      }};
    bool stable = false;
    std::string error;
    // Each write goes through its own DigestFile, so the second has to take the first digest from
    // disk to keep it.
    ASSERT_TRUE(DigestFile(path).write(later, stable, error)) << error;
    ASSERT_TRUE(DigestFile(path).write(earlier, stable, error)) << error;

    EXPECT_EQ(temporary.read("digests.txt"),
              PrintDigest::of(earlier.render()).text("@Alpha") + PrintDigest::of(later.render()).text("@Zed"));
    const DigestFile reread(path);
    EXPECT_EQ(reread.ids(), (std::vector<std::string>{"@Alpha", "@Zed"}));
    EXPECT_EQ(reread.check(earlier).outcome, DigestFile::Check::Same);
    EXPECT_EQ(reread.check(later).outcome, DigestFile::Check::Same);
}

TEST(DigestFile, AFileThatCannotBeReadFailsEveryCheckAndIsNotWrittenOver)
{
    const std::string digest = PrintDigest::of(smallRender()).text("@Small");
    // In both texts the digest of the print itself is present and correct, so only the state of
    // the file as a whole can make the check fail.
    const struct
    {
        std::string text;
        const char* reason;
    } cases[] = {
        {"columns left\n" + digest, "line 1: text before the first digest's heading"},
        {digest + digest, "a second digest of @Small"},
    };
    const ModulePrints::Print print{"@Small", [] { return smallRender(); }};
    for (const auto& c : cases)
    {
        TestSupport::TemporaryFolder temporary;
        temporary.write("digests.txt", c.text);
        DigestFile file((temporary.path() / "digests.txt").string());
        const auto check = file.check(print);
        EXPECT_EQ(check.outcome, DigestFile::Check::Differs);
        EXPECT_NE(check.report.find(c.reason), std::string::npos) << check.report;
        bool stable = false;
        std::string error;
        // Writing must refuse as well, since replacing a file that was not understood would lose
        // whatever else it holds; the last expectation confirms the text is unchanged.
        EXPECT_FALSE(file.write(print, stable, error));
        EXPECT_NE(error.find("not written over"), std::string::npos) << error;
        EXPECT_EQ(temporary.read("digests.txt"), c.text);
    }
}
