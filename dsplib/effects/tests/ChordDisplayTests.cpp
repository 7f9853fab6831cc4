// The chord display that logs what it hears.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/analysis/ChordDisplay.h"

using namespace Fenn::Q7M;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

/** Notes with six harmonics each (1/k), as a keyboard's notes are, summed. */
std::vector<float> chord(std::int64_t frames, std::initializer_list<double> hertz, double rate)
{
    // The harmonic weights 1 to 1/6 sum to 2.45, so a note peaks at no more than 0.196 and a triad
    // at no more than 0.59, below full scale. The phase is computed from the index in double
    // precision, so no error builds up over long signals.
    std::vector<float> v(static_cast<std::size_t>(frames), 0.0f);
    for (const double f : hertz)
        for (int k = 1; k <= 6; ++k)
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] += static_cast<float>(0.08 / k *
                                           std::sin(2.0 * std::numbers::pi * f * k * static_cast<double>(i) / rate));
    return v;
}

/** Collects what the library log receives while alive. */
struct LogCapture
{
    // The log callback is a plain function pointer and cannot carry an object, so the lines live
    // in static storage shared by all captures. Only one capture may be alive at a time: a second
    // would clear the first one's lines, and its end would detach the callback.
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
    static void collect(const char* text) { lines().emplace_back(text); }

    LogCapture()
    {
        // Lines left by an earlier test are dropped before the callback can add new ones.
        lines().clear();
        setLogCallback(&LogCapture::collect);
    }
    ~LogCapture() { setLogCallback(nullptr); }
};

} // namespace

TEST(ChordDisplay, TheDecimationKeepsAbout8kHz)
{
    struct Case
    {
        float rate;
        std::int32_t factor;
        const char* reason;
    };
    // The factors fit rate / 8000 rounded to the nearest whole number, with 1 as the floor: 44100
    // gives 5.51 and so 6, while 3000 gives 0.375, which would round to 0.
    const Case cases[] = {
        {44100.0f, 6, "7350 Hz"},
        {48000.0f, 6, "8000 Hz"},
        {96000.0f, 12, "8000 Hz"},
        {8000.0f, 1, "no decimation"},
        {3000.0f, 1, "below 4 kHz at least 1, never a division by 0"},
    };
    for (const Case& c : cases)
    {
        Q7BenchSettings settings;
        settings.sampleRate = c.rate;
        Q7EffectBench bench(settings);
        auto& display = bench.create<ChordDisplay>();
        EXPECT_EQ(display.getDecimationFactor(), c.factor) << c.reason;
        EXPECT_FLOAT_EQ(display.getDecimatedRate(), c.rate / static_cast<float>(c.factor)) << c.reason;
        const auto result = bench.run(chord(static_cast<std::int64_t>(c.rate), {261.63, 329.63, 392.0}, c.rate));
        EXPECT_EQ(result.allocations, 0u) << c.reason;
    }
}

TEST(ChordDisplay, SilenceLogsNothingAndTheAudioPassesUnchanged)
{
    // Declared before the bench and so destroyed after it: the callback stays in place for as long
    // as the effect exists.
    LogCapture log;
    Q7EffectBench bench;
    auto& display = bench.create<ChordDisplay>();
    // Two seconds would be enough for 14 analyses of a sounding chord, so the zero count shows
    // that silent frames are skipped and not merely left unlogged.
    const auto quiet = bench.run(silence(88200));
    EXPECT_EQ(display.getAnalysisCount(), 0);
    EXPECT_TRUE(LogCapture::lines().empty());
    EXPECT_EQ(peak(quiet.output.channel(0)), 0.0f);

    const auto input = noise(8192, 0.5f, 4);
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    // The comparisons are exact, with separate buffers and with shared ones: the display only
    // listens and may not alter a single sample.
    for (const auto& options : {Q7RunOptions{}, inPlace})
    {
        const auto result = bench.run(input, options);
        EXPECT_EQ(result.output.channel(0), input);
        EXPECT_EQ(result.output.channel(1), input);
    }
}

TEST(ChordDisplay, APlayedTriadIsNamedOnceEveryHalfFrame)
{
    struct Case
    {
        std::initializer_list<double> notes;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {{261.63, 329.63, 392.0}, " C", "C major"},
        {{220.0, 261.63, 329.63}, " Am", "A minor"},
        {{196.0, 246.94, 293.66}, " G", "G major"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Q7EffectBench bench;
        auto& display = bench.create<ChordDisplay>();
        const auto result = bench.run(chord(44100 * 2, c.notes, 44100.0));
        EXPECT_EQ(result.allocations, 0u) << c.reason;
        // 88200 samples are 14700 decimated: the frames start 1024 apart, 13 of them full.
        EXPECT_EQ(display.getAnalysisCount(), 14700 / 1024) << c.reason;
        // Each analysis logs one line. This has to be an ASSERT, since back() on an empty list
        // below would be undefined.
        ASSERT_EQ(LogCapture::lines().size(), static_cast<std::size_t>(display.getAnalysisCount())) << c.reason;
        const std::regex format("[0-9]{12} [A-G]#?m?");
        for (const auto& line : LogCapture::lines())
            EXPECT_TRUE(std::regex_match(line, format)) << c.reason << ": " << line;
        const std::string& last = LogCapture::lines().back();
        // Twelve digits come first, so substr(12) keeps the space and the chord name. Only the
        // last line's name is checked; the earlier ones are held to the format alone.
        EXPECT_EQ(last.substr(12), c.name) << c.reason << ": " << last;
    }
}

TEST(ChordDisplay, LinesWaitForIdleAndAFullQueueDropsTheNewest)
{
    LogCapture log;
    Q7EffectBench bench;
    auto& display = bench.create<ChordDisplay>();
    Q7RunOptions noIdle;
    noIdle.idleBetweenBlocks = false;
    // Four seconds are 29400 decimated samples and so about 28 frames, more than the queue holds
    // while nobody calls idle.
    bench.run(chord(44100 * 4, {261.63, 329.63, 392.0}, 44100.0), noIdle);
    EXPECT_GT(display.getAnalysisCount(), ChordDisplay::pendingLines);
    EXPECT_TRUE(LogCapture::lines().empty()) << "the audio thread never logs";
    // One idle call empties the whole queue; lines that found it full are gone and do not turn up
    // in the second call.
    display.idle();
    EXPECT_EQ(LogCapture::lines().size(), static_cast<std::size_t>(ChordDisplay::pendingLines));
    display.idle();
    EXPECT_EQ(LogCapture::lines().size(), static_cast<std::size_t>(ChordDisplay::pendingLines)) << "each line once";
}

TEST(ChordDisplay, ABrokenInputSampleDoesNotStopTheAnalysis)
{
    LogCapture log;
    Q7EffectBench bench;
    auto& display = bench.create<ChordDisplay>();
    auto input = chord(44100, {261.63, 329.63, 392.0}, 44100.0);
    // Both bad samples land in the first 1024 decimated ones (5000 / 6 is 833). Had they stayed in
    // the filter or frame memory, the second, clean chord could not be named.
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[5000] = std::numeric_limits<float>::infinity();
    bench.run(input);
    const auto before = display.getAnalysisCount();
    bench.run(chord(44100, {261.63, 329.63, 392.0}, 44100.0));
    EXPECT_GT(display.getAnalysisCount(), before);
    EXPECT_EQ(LogCapture::lines().back().substr(12), " C");
}
