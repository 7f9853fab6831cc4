// Pitch classes, triad templates and the chord display that logs what it hears.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/analysis/ChordDisplay.h"
#include "dsplib/effects/shared/Chromagram.h"

using namespace Fenn::Q7M;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

constexpr int C = 0, E = 4, G = 7, A = 9;

Chromagram chroma(std::initializer_list<int> classes)
{
    Chromagram c;
    for (int pc : classes)
        c.setValue(pc, 1.0f);
    return c;
}

/** Notes with six harmonics each (1/k), as a keyboard's notes are, summed. */
std::vector<float> chord(std::int64_t frames, std::initializer_list<double> hertz, double rate)
{
    std::vector<float> v(static_cast<std::size_t>(frames), 0.0f);
    for (const double f : hertz)
        for (int k = 1; k <= 6; ++k)
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] += static_cast<float>(0.08 / k * std::sin(2.0 * std::numbers::pi * f * k * static_cast<double>(i) / rate));
    return v;
}

/** Collects what the library log receives while alive. */
struct LogCapture
{
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
    static void collect(const char* text) { lines().emplace_back(text); }

    LogCapture()
    {
        lines().clear();
        setLogCallback(&LogCapture::collect);
    }
    ~LogCapture() { setLogCallback(nullptr); }
};

} // namespace

TEST(Chromagram, FrequenciesFoldOntoTheirPitchClasses)
{
    struct Case
    {
        double hertz;
        int pc;
        const char* reason;
    };
    const Case cases[] = {
        {440.0, A, "A4"},
        {261.63, C, "middle C"},
        {130.81, C, "an octave down"},
        {329.63 * 1.02, E, "a third of a semitone sharp rounds to the note"},
        {70.0, 1, "C#2 at 69.3 Hz is nearest"},
        {7.0, -1, "below 7.5 Hz there is no class"},
        {0.0, -1, "no frequency"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Chromagram::pitchClass(c.hertz), c.pc) << c.reason;
}

TEST(Chromagram, TheTemplatesNameMajorAndMinorTriads)
{
    struct Case
    {
        Chromagram chroma;
        int root;
        bool minor;
        const char* reason;
    };
    Case cases[] = {
        {chroma({C, E, G}), C, false, "C major, the root strongest"},
        {chroma({A, C, E}), A, true, "A minor: C is the first of equal maxima, template 4 scores 3"},
        {chroma({}), C, false, "nothing at all: template 0 on class 0"},
        {chroma({G, 11, 2}), G, false, "G major from its root"},
    };
    for (const Case& c : cases)
    {
        bool minor = !c.minor;
        EXPECT_EQ(c.chroma.detectChord(&minor), c.root) << c.reason;
        EXPECT_EQ(minor, c.minor) << c.reason;
        EXPECT_EQ(c.chroma.detectChord(), (c.root + 3) % 12) << c.reason << ": counted from A without the flag";
    }
    const Chromagram major = chroma({C, E, G});
    EXPECT_FLOAT_EQ(major.templateScore(0), 3.1f);
    const Chromagram minor = chroma({A, C, E});
    EXPECT_FLOAT_EQ(minor.templateScore(4), 3.0f);
}

TEST(Chromagram, NormaliseAndPeaksKeepTheShape)
{
    Chromagram c;
    c.setValue(0, 2.0f);
    c.setValue(1, 4.0f);
    c.setValue(2, 1.0f);
    c.setValue(11, 3.0f);
    EXPECT_EQ(c.normalise(), 4.0f);
    EXPECT_EQ(c.value(1), 1.0f);
    EXPECT_EQ(c.value(0), 0.5f);
    c.keepPeaks();
    EXPECT_EQ(c.value(1), 1.0f) << "above both neighbours";
    EXPECT_EQ(c.value(0), 0.0f) << "below class 1";
    EXPECT_EQ(c.value(11), 0.75f) << "above class 10 and, round the octave, class 0";

    Chromagram silent;
    EXPECT_EQ(silent.normalise(), 0.0f);
    EXPECT_EQ(silent.value(3), 0.0f);
}

TEST(ChordDisplay, TheDecimationKeepsAbout8kHz)
{
    struct Case
    {
        float rate;
        std::int32_t factor;
        const char* reason;
    };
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
    LogCapture log;
    Q7EffectBench bench;
    auto& display = bench.create<ChordDisplay>();
    const auto quiet = bench.run(silence(88200));
    EXPECT_EQ(display.getAnalysisCount(), 0);
    EXPECT_TRUE(LogCapture::lines().empty());
    EXPECT_EQ(peak(quiet.output.channel(0)), 0.0f);

    const auto input = noise(8192, 0.5f, 4);
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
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
        ASSERT_EQ(LogCapture::lines().size(), static_cast<std::size_t>(display.getAnalysisCount())) << c.reason;
        const std::regex format("[0-9]{12} [A-G]#?m?");
        for (const auto& line : LogCapture::lines())
            EXPECT_TRUE(std::regex_match(line, format)) << c.reason << ": " << line;
        const std::string& last = LogCapture::lines().back();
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
    bench.run(chord(44100 * 4, {261.63, 329.63, 392.0}, 44100.0), noIdle);
    EXPECT_GT(display.getAnalysisCount(), ChordDisplay::pendingLines);
    EXPECT_TRUE(LogCapture::lines().empty()) << "the audio thread never logs";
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
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[5000] = std::numeric_limits<float>::infinity();
    bench.run(input);
    const auto before = display.getAnalysisCount();
    bench.run(chord(44100, {261.63, 329.63, 392.0}, 44100.0));
    EXPECT_GT(display.getAnalysisCount(), before);
    EXPECT_EQ(LogCapture::lines().back().substr(12), " C");
}
