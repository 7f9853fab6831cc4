/*
 * Checks a tape echo with several playback heads by reading the quantities it derives from its
 * parameters (feedback per head, tape rate, loop length, base time) and, where timing or silence
 * matters, by running audio through it. Times are counted in tape samples, which differ from
 * stream samples at high rates, and the tape speed converts between the two. The loop holds four
 * seconds, and that limit shapes the free and synced times alike. Head parameters lie in equal
 * groups, one per head, and the preset record read back as data has the same grouping.
 */
#include "dsplib/effects/delay/TapeDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/random/RandomSources.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::TapeDelay;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

void setEveryHead(TapeDelay& tape, std::int32_t field, float value)
{
    // The heads' groups follow one another from On1 on, so a head's parameter is found by skipping
    // whole groups; `field` counts from the head's own switch at 0.
    for (int head = 0; head < TapeDelay::numHeads; ++head)
        tape.setParameter(TapeDelay::On1 + head * TapeDelay::headParameters + field, value);
}

} // namespace

TEST(TapeDelay, TheHeadsShareALoopGainOfSeventyPercentAndQ7zzHoldsEachToAQuarter)
{
    struct Case
    {
        bool allHeadsFull;
        float expected[TapeDelay::numHeads];
        const char* why;
    };
    const Case cases[] = {
        {true, {0.175f, 0.175f, 0.175f, 0.175f}, "four heads at +100 %: 0.7 / 4 each"},
        {false, {0.0f, 0.0f, 0.0f, 0.7f}, "the default head 4 alone takes all 0.7"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& tape = bench.create<TapeDelay>();
        if (c.allHeadsFull)
            setEveryHead(tape, 4, 1.0f);
        // Feedback is a total that the heads share, so turning it up raises four full heads to
        // only 0.175 each.
        tape.setParameter(TapeDelay::Feedback, 1.0f);
        for (int head = 0; head < TapeDelay::numHeads; ++head)
            EXPECT_NEAR(tape.headFeedback(head), c.expected[head], 1e-6f) << c.why;

        // The command acts at once on feedback that is already set. It is a ceiling, not a new
        // share: 0.175 stays as it is, while the lone head falls from 0.7 to 0.25.
        EXPECT_TRUE(bench.writeData(kxFourCC("Q7zz"), nullptr, 0));
        for (int head = 0; head < TapeDelay::numHeads; ++head)
            EXPECT_NEAR(tape.headFeedback(head), std::min(c.expected[head], 0.25f), 1e-6f) << c.why << ", after Q7zz";
    }
    Q7EffectBench bench;
    bench.create<TapeDelay>();
    EXPECT_FALSE(bench.writeData(kxFourCC("Q7zy"), nullptr, 0));
}

TEST(TapeDelay, FastStreamsRunTheTapAtHalfTheirRateSoTheLoopStillHoldsFourSeconds)
{
    struct Case
    {
        float rate;
        float tapeRate;
        float speed; // tape samples per output sample at 15 ips
    };
    for (const Case c : {Case{44100.0f, 44100.0f, 1.0f}, Case{88200.0f, 44100.0f, 0.5f}, Case{96000.0f, 48000.0f, 0.5f},
                         Case{192000.0f, 48000.0f, 0.25f}})
    {
        Q7BenchSettings settings;
        settings.sampleRate = c.rate;
        Q7EffectBench bench(settings);
        auto& tape = bench.create<TapeDelay>();
        EXPECT_EQ(tape.tapeRate(), c.tapeRate) << c.rate;
        // Four seconds at the tape's own rate: 176400 samples at 44.1 kHz and 192000 at 48 kHz.
        // The length therefore stays the same when the stream rate doubles.
        EXPECT_EQ(tape.tapeLength(), static_cast<std::int32_t>(4.0f * c.tapeRate)) << c.rate;
        // The speed is the tape rate over the stream rate, for instance 48000 / 192000 = 0.25, so
        // an echo keeps its time in seconds.
        EXPECT_FLOAT_EQ(tape.speedTarget(), c.speed) << c.rate;
    }
}

TEST(TapeDelay, AHeadAtFullDistanceEchoesAtTheSetTimeAndSlowerTapeStretchesIt)
{
    for (const float speed : {1.0f, 0.5f})
    {
        // A fixed seed makes the random sources on this thread repeat, so each run gives the same
        // echo.
        Fenn::Q7M::seedThreadRandom(11u);
        Q7EffectBench bench;
        auto& tape = bench.create<TapeDelay>();
        tape.setParameter(TapeDelay::Speed, speed);
        tape.setParameter(TapeDelay::Feedback, 0.0f);
        tape.setParameter(TapeDelay::Flutter, 0.0f);
        // The changed settings get a second of running tape before the impulse is recorded.
        bench.run(silence(44100));
        const auto result = bench.run(impulse(4 * 44100, 0, 0.5f));
        const auto& out = result.output.channel(0);
        // Default time 0.25 normalised: (0.001 + 3.999 / 16) s, less 3 samples, plus the head's 1.
        const float expected = ((0.001f + 3.999f * 0.0625f) * 44100.0f - 2.0f) / speed;
        // The search skips the first 1000 samples, where the direct impulse would win as the
        // largest peak. The echo is expected near sample 11064 at full speed and 22129 at half
        // speed, each within one percent.
        const auto echo = std::max_element(out.begin() + 1000, out.end(),
                                           [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                          out.begin();
        EXPECT_NEAR(static_cast<float>(echo), expected, 0.01f * expected) << "speed " << speed;
    }
}

TEST(TapeDelay, AStoppedTapeNeverReportsSilence)
{
    for (const float speed : {0.0f, 1.0f})
    {
        Q7EffectBench bench;
        auto& tape = bench.create<TapeDelay>();
        tape.setParameter(TapeDelay::Speed, speed);
        bench.run(noise(44100, 0.5f, 5));
        // Twelve seconds are three times the length of the loop. The run at full speed is the
        // control: it must report silence in at least one block, or the stopped case would prove
        // nothing.
        const auto rest = bench.runSilence(12 * 44100);
        bool reported = false;
        for (std::size_t block = 0; block < rest.blockFlags.size(); ++block)
            reported = reported || rest.reportedSilent(block);
        EXPECT_EQ(reported, speed != 0.0f) << "speed " << speed;
    }
}

TEST(TapeDelay, SyncedTimesHalveToFitTheTapeAndATempoOfZeroTakesTheLongest)
{
    struct Case
    {
        double bpm;
        float expected; // base time T in tape samples
        const char* why;
    };
    // A time that exactly equals the tape's length is already too long: 4 s are 176400 samples and
    // become 88200. At 60 BPM, 352800 goes to 176400 and then to 88200. A beat at tempo 0 has no
    // finite length, which halving could never bring within the tape.
    const Case cases[] = {
        {120.0, 88200.0f - 3.0f, "8 beats at 120 BPM fill the tape exactly: halved to 2 s"},
        {60.0, 88200.0f - 3.0f, "8 s halved twice"},
        {0.0, 176400.0f - 1.0f - 3.0f, "no tempo: the longest time the tape holds, and no endless halving"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& tape = bench.create<TapeDelay>();
        tape.setParameter(TapeDelay::Sync, 1.0f);
        tape.setParameter(TapeDelay::Time, 1.0f);
        bench.setTempo(c.bpm);
        EXPECT_FLOAT_EQ(tape.baseTime(), c.expected) << c.why;
    }

    Q7EffectBench bench;
    auto& tape = bench.create<TapeDelay>();
    const float before = tape.baseTime();
    tape.tempoChanged(Fenn::Q7M::kxTransportStarted);
    bench.stream().setTempo(60.0);
    tape.tempoChanged(Fenn::Q7M::kxTransportStarted);
    EXPECT_EQ(tape.baseTime(), before) << "only a tempo change moves the heads";
}

TEST(TapeDelay, PresetRecordsHoldTheHeadValuesOfTheChosenLayout)
{
    Q7EffectBench bench;
    auto& tape = bench.create<TapeDelay>();
    tape.setParameter(TapeDelay::Preset, 0.75f); // "Chaos"
    const auto bytes = bench.readData(33);
    // Must stop the test here, since the copy below takes its length from the data and the record
    // has room for 20 floats, 80 bytes.
    ASSERT_EQ(bytes.size(), 80u);
    std::vector<float> record(20);
    std::memcpy(record.data(), bytes.data(), bytes.size());
    // Five values per head, four heads in a row: the first head is 1, 0.37, 1, 0.9, 1 and the last
    // is 1, 1, 1, 0.1, 1.
    const std::vector<float> chaos = {1, 0.37f, 1, 0.9f, 1, 1, 0.41f, 1, 0.3f, 1,
                                      1, 0.79f, 1, 0.7f, 1, 1, 1,     1, 0.1f, 1};
    EXPECT_EQ(record, chaos);
    EXPECT_TRUE(bench.readData(34).empty());
}

TEST(TapeDelay, PercentLevelsAreShownAndMappedAsPercent)
{
    Q7EffectBench decibels, percent;
    decibels.create<TapeDelay>();
    // The constructor argument selects the percent scale. The same stored 0.5 is shown as -12 dB
    // on the other one, which is a gain of 0.25, the square of the setting.
    percent.create<TapeDelay>(false);
    EXPECT_EQ(decibels.displayText("Mix2", 0.5f), "-12.0 dB");
    EXPECT_EQ(percent.displayText("Mix2", 0.5f), "50 %");
}
