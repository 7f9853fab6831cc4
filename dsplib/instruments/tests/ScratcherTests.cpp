// The scratch player: the curve texts it reads and writes (whatever the C locale), the
// factory patterns, the generated descriptors, a pattern that plays its sample, and
// curves replaced while their pattern plays.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/scratcher/ScratchCurve.h"
#include "dsplib/instruments/scratcher/Scratcher.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

namespace {

// Each note owns three consecutive keys: the position text, the fader text and the name. Note 60
// starts at FirstCurve + 180, so its fader text is at + 181 and its name at + 182.
std::uint32_t positionKey(std::int32_t note)
{
    return static_cast<std::uint32_t>(Scratcher::FirstCurve + 3 * note);
}

struct ScratcherTest : ::testing::Test
{
    ScratcherTest() : bench("Scratcher", benchFor(256))
    {
        files.add("/scratch/loop.wav", InstrumentTests::sineWave(440.0, true));
    }

    Scratcher& scratcher() { return bench.as<Scratcher>(); }
    bool setText(std::uint32_t key, const std::string& text)
    {
        // The size handed over includes the terminating zero.
        return scratcher().setData(key, text.c_str(), text.size() + 1);
    }
    std::string text(std::uint32_t key)
    {
        std::size_t size = 0;
        const auto* p = static_cast<const char*>(scratcher().getData(key, &size));
        // A null answer becomes an empty string, so a note without a pattern compares equal to "".
        // The reported size is used as the length, so a terminator counted in it would show up as
        // a mismatch.
        return p ? std::string(p, size) : std::string();
    }

    // Members are built in the order of declaration: the file system exists before the bench makes
    // its instrument and is destroyed after it.
    Testing::MemoryFileSystem files;
    Q7InstrumentBench bench;
};

} // namespace

TEST(ScratchCurve, CountsOutsideOneToTenThousandAreRefusedBeforeConversion)
{
    struct Case
    {
        const char* text;
        bool taken;
        const char* why;
    };
    // Halves round upwards: 0.5 gives 1 and is taken, 10000.5 gives 10001 and is refused. Rounding
    // to even would give 0 and 10000 and swap both results. Converting 3e9, -1e30 or nan to a
    // 32-bit int is undefined in C++, so the range has to be checked on the floating-point value.
    const Case cases[] = {
        {"0.4\n", false, "rounds to 0"},
        {"0.5\n", true, "rounds to 1"},
        {"10000.4\n", true, "rounds to the largest count"},
        {"10000.5\n", false, "rounds past it"},
        {"3e9\n", false, "beyond the int range"},
        {"-1e30\n", false, "far below it"},
        {"nan\n", false, "no number"},
        {"", false, "an empty text reads 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScratchCurve::parse(c.text, std::strlen(c.text) + 1) != nullptr, c.taken) << c.text << ": " << c.why;
}

TEST(ScratchCurve, MissingPointsReadAsZeroAndLongTokensAreCut)
{
    // The count promises three points but one line follows: t = 1.5, v = 2, w = 0.25. Points 1 and
    // 2 have no text of their own.
    auto curve = ScratchCurve::parse("3\n1.5, 2, 0.25\n", 32);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->size(), 3);
    EXPECT_FLOAT_EQ(curve->point(0).v, 2.0f);
    EXPECT_FLOAT_EQ(curve->point(2).t, 0.0f) << "a text with fewer lines than its count ends with zeros";
    // 35 characters: the first 31 make one token, the rest the next.
    const std::string longToken = "1\n0.000000000000000000000000000001234, 5\n";
    curve = ScratchCurve::parse(longToken.c_str(), longToken.size() + 1);
    ASSERT_NE(curve, nullptr);
    // The cut leaves "0." and 29 zeros as the first token, so t reads 0. The remaining 1234
    // becomes v, which moves the 5 on to w.
    EXPECT_FLOAT_EQ(curve->point(0).v, 1234.0f);
    EXPECT_FLOAT_EQ(curve->point(0).w, 5.0f);
}

TEST(ScratchCurve, TextsAreTheSameInEveryNumericLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool changed = false;
    // The first installed name wins. German and French write a decimal comma, which would break a
    // parser or formatter that follows the locale; C.UTF-8 keeps the point and is the last resort.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr)
        {
            changed = true;
            break;
        }
    auto curve = ScratchCurve::parse("2\n0.25, 1.5, 0.0\r\n1.125, 0.1230, -0.5", 64);
    // Writing happens while the other locale is still set, so both directions are covered. The
    // null check is needed because the assertion comes after the locale is restored.
    const std::string written = curve ? curve->format() : std::string();
    // Restored before the first ASSERT, which returns from the test on failure and would leave the
    // changed locale to the tests that follow.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_NE(curve, nullptr);
    EXPECT_FLOAT_EQ(curve->point(0).t, 0.25f);
    // Numbers come back in their shortest form with at least one decimal: 0.1230 loses its zero,
    // 0.0 keeps one. The last line gets no line break.
    EXPECT_EQ(written, "2\n0.25, 1.5, 0.0\r\n1.125, 0.123, -0.5");
    if (!changed)
        GTEST_LOG_(INFO) << "no other locale installed: read in the C locale only";
}

TEST_F(ScratcherTest, TheFactoryPatternsSitOnNotes60And62And64)
{
    EXPECT_EQ(text(positionKey(60) + 1), "2\n0.0, 1.0, 0.0\r\n1.9592, 1.0, 0.0");
    struct Case
    {
        std::int32_t note;
        std::int32_t positions;
        std::int32_t faders;
        const char* name;
    };
    const Case cases[] = {{60, 22, 2, "Scratch 1"}, {62, 16, 43, "Scratch 2"}, {64, 19, 52, "Scratch 1"}};
    for (const Case& c : cases)
    {
        ASSERT_NE(scratcher().getCurve(c.note, 0), nullptr) << c.note;
        EXPECT_EQ(scratcher().getCurve(c.note, 0)->size(), c.positions) << c.note;
        EXPECT_EQ(scratcher().getCurve(c.note, 1)->size(), c.faders) << c.note;
        EXPECT_STREQ(static_cast<const char*>(scratcher().getData(positionKey(c.note) + 2, nullptr)), c.name);
    }
    // Index 51 is the last of the 52 points counted above.
    const ScratchCurve::Point last = scratcher().getCurve(64, 1)->point(51);
    EXPECT_EQ(last.t + last.v + last.w, 0.0f)
        << "the count line promises one point more than note 64's fader text holds";
    EXPECT_EQ(scratcher().getCurve(61, 0), nullptr);
    EXPECT_EQ(text(positionKey(61)), "");
}

TEST_F(ScratcherTest, GeneratedDescriptorsStopAt389AndKeepTheirNamePerInstance)
{
    EXPECT_EQ(scratcher().getParameterInfo(390), nullptr);
    EXPECT_EQ(scratcher().getParameterInfo(-1), nullptr);
    // Six fixed entries come first, then three for each of 128 notes: 6 + 3 * 127 + 2 = 389 is the
    // name of note 127.
    const kxParameterInfo* last = scratcher().getParameterInfo(389);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->name, "Name127");
    EXPECT_EQ(last->index, 389);
    Q7InstrumentBench other("Scratcher", benchFor(256));
    EXPECT_STREQ(other.instrument().getParameterInfo(6)->name, "Pos_000");
    EXPECT_STREQ(scratcher().getParameterInfo(389)->name, "Name127")
        << "another scratcher's query leaves this name alone";
    // 6 + 3 * 61 + 1 = 190, the fader entry of note 61.
    EXPECT_STREQ(scratcher().getParameterInfo(190)->name, "Fade061");
    EXPECT_EQ(scratcher().getNumParameters(0), 5);
    EXPECT_EQ(scratcher().getNumParameters(1), 390);
}

TEST_F(ScratcherTest, APatternScratchesTheSampleWhileTheGateIsOpen)
{
    bench.noteOn(60, 100);
    EXPECT_EQ(scratcher().getGate(), 0.0f) << "without a sample no pattern starts";
    const char path[] = "/scratch/loop.wav";
    ASSERT_TRUE(scratcher().setData(Scratcher::Content, path, sizeof path));
    ASSERT_TRUE(bench.noteOn(60, 100));
    EXPECT_GT(scratcher().getGate(), 0.0f);
    const auto run = bench.render(22050);
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-4f);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    EXPECT_EQ(bench.lastFlags() & kxProcessOutputSilent, 0u);
    ASSERT_TRUE(bench.noteOff(61)) << "any note off closes the gate";
    EXPECT_EQ(scratcher().getGate(), 0.0f);
    // The long render gives the level time to glide out; the flags are then read after a further
    // short one.
    bench.render(44100);
    bench.render(512);
    EXPECT_NE(bench.lastFlags() & kxProcessOutputSilent, 0u) << "silent once the level has glided out";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(ScratcherTest, ACurveReplacedWhileItsPatternPlaysLivesUntilTheNextNote)
{
    const char path[] = "/scratch/loop.wav";
    ASSERT_TRUE(scratcher().setData(Scratcher::Content, path, sizeof path));
    ASSERT_TRUE(bench.noteOn(62, 100));
    bench.render(4096);
    // Installing the new text must not delete the old curve, so it is set aside as retired.
    ASSERT_TRUE(setText(positionKey(62), "2\n0, 0, 0\r\n4, 1, 0"));
    EXPECT_TRUE(scratcher().hasRetiredCurves()) << "the playing pattern still reads the old curve";
    // Idle frees retired curves, but has to leave this one while the pattern can still read it.
    scratcher().idle();
    EXPECT_TRUE(scratcher().hasRetiredCurves());
    const auto run = bench.render(4096);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    bench.noteOn(62, 100);
    scratcher().idle();
    EXPECT_FALSE(scratcher().hasRetiredCurves()) << "freed once a note has moved the pattern on";
    EXPECT_FALSE(setText(positionKey(62), "0\n")) << "a refused text keeps the curve";
    // Two points are those of the text set above, not of the factory curve, which has 16.
    EXPECT_EQ(scratcher().getCurve(62, 0)->size(), 2);
}

TEST_F(ScratcherTest, ACurveHandedOverReplacesTheSlotAndTheTableShowsIt)
{
    auto* curve = new ScratchCurve(1);
    curve->point(0) = {0.0f, 0.5f, 0.0f};
    // Note 70, curve 1 (the fader). The table later shows this very pointer, so the curve is taken
    // over rather than copied and the test must not delete it.
    Scratcher::CurveHandOver record{70, 1, curve};
    ASSERT_TRUE(scratcher().setData(Scratcher::CurveHandOverKey, &record, sizeof record));
    std::size_t size = 0;
    const auto* table = static_cast<const ScratchCurve* const*>(scratcher().getData(Scratcher::CurveTableKey, &size));
    ASSERT_NE(table, nullptr);
    // 128 notes with two curves each make 256 pointers, 2048 bytes at 8 bytes a pointer. A slot is
    // 2 * note + curve, so note 70's fader is entry 141.
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(table[2 * 70 + 1], curve);
    EXPECT_EQ(table[2 * 60], scratcher().getCurve(60, 0));
}
