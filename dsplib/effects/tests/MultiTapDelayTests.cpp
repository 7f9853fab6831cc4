// The five-tap delays: the stereo one and the five-channel one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/delay/MultiTapDelay.h"
#include "dsplib/effects/delay/MultiTapSurround.h"

using Fenn::Q7M::MultiTapDelay;
using Fenn::Q7M::MultiTapSurround;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// Bytes beyond the last whole float are dropped, and no bytes give no values.
std::vector<float> floatsOf(const std::vector<std::uint8_t>& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// Counts changes of Delay alone. The count is held by reference and must outlive the observer.
class DelayEvents : public Fenn::Q7M::kxObserver
{
public:
    explicit DelayEvents(int& count) : count_(count) {}
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        if (kind == Fenn::Q7M::kxEventParameterChanged && index == MultiTapSurround::Delay)
            ++count_;
    }

private:
    int& count_;
};

// Frames after the dry sample where a channel carries more than a trace of the click.
std::vector<std::int64_t> echoesIn(const std::vector<float>& channel)
{
    std::vector<std::int64_t> at;
    // Skipping frame 0 leaves out the click itself, so an index is a delay only when the click
    // sits there. An echo smeared over two loud frames gives two entries and fails the exact
    // comparisons.
    for (std::size_t i = 1; i < channel.size(); ++i)
        if (std::abs(channel[i]) > 0.05f)
            at.push_back(static_cast<std::int64_t>(i));
    return at;
}

} // namespace

TEST(MultiTapDelay, PresetRecordsHoldTheTapValuesOfTheChosenLayout)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapDelay>();
    delay.setParameter(MultiTapDelay::Preset, 0.25f); // item 4 of 17, "L-C-R"
    // Five taps of four floats make 80 bytes. The comparison is exact, so the record must hold
    // these very floats.
    const std::vector<float> lcr = {1, 0.333f, 1, 0, 1, 0.667f, 1, 0.5f, 1, 1, 1, 1, 0, 1, 1, 0.5f, 0, 1, 1, 0.5f};
    const auto bytes = bench.readData(28);
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(floatsOf(bytes), lcr);
    EXPECT_TRUE(bench.readData(29).empty());
}

TEST(MultiTapDelay, MixLawAndTheFullWetFactor)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapDelay>();
    // Mix goes to 1 before 0, so the zeros at the end must come from the second change. No audio
    // runs: the targets have to follow setParameter at once.
    delay.setParameter(MultiTapDelay::Mix, 1.0f);
    EXPECT_EQ(delay.dryTarget(), 0.0f);
    EXPECT_FLOAT_EQ(delay.wetFactor(), 0.6675f);
    delay.setParameter(MultiTapDelay::Mix, 0.0f);
    EXPECT_EQ(delay.dryTarget(), 1.0f);
    EXPECT_EQ(delay.wetFactor(), 0.0f);
    EXPECT_FLOAT_EQ(delay.tapGains(0)[0], 0.0f) << "the taps follow the wet factor";
}

TEST(MultiTapDelay, SyncedTimesHalveBeyondFourSecondsAndSayWhetherTheyFitted)
{
    struct Case
    {
        double bpm;
        bool fits;
        const char* why;
    };
    // Both cases end at 4 s, 176400 samples at 44.1 kHz: 8 beats last 8 s at 60 BPM and are
    // halved, but last 4 s at 120 BPM and are kept. Key 31 tells them apart, with data when the
    // time fitted and none when it was halved.
    for (const Case c : {Case{60.0, false, "8 beats at 60 BPM: 8 s halved to 4 s"}, Case{120.0, true, "4 s fit"}})
    {
        Q7EffectBench bench;
        auto& delay = bench.create<MultiTapDelay>();
        delay.setParameter(MultiTapDelay::Delay, 1.0f);
        // The tempo comes after Delay, so the tempo change itself has to recompute the time.
        bench.setTempo(c.bpm);
        EXPECT_FLOAT_EQ(delay.masterTime(), 176400.0f) << c.why;
        EXPECT_EQ(!bench.readData(31).empty(), c.fits) << c.why;
    }
}

TEST(MultiTapDelay, TheFeedbackLoopHasALengthOnlyWhenFromLiesAfterTo)
{
    struct Case
    {
        float from;
        float to;
        bool loop;
        const char* why;
    };
    // To counts in fifths with 0 as the input, so 0.4 is tap 2 and 0.6 is tap 3. From goes from
    // tap 1 at 0 to tap 5 at 1. Key 30 must hold data where From lies after To.
    const Case cases[] = {
        {1.0f, 0.0f, true, "tap 5 into the input (defaults)"},
        {1.0f, 0.4f, true, "tap 5 into tap 2: the taps after tap 2 repeat"},
        {0.0f, 0.6f, false, "tap 1 into tap 3: nothing after the injection point"},
    };
    for (const auto& c : cases)
    {
        Q7EffectBench bench;
        auto& delay = bench.create<MultiTapDelay>();
        delay.setParameter(MultiTapDelay::From, c.from);
        delay.setParameter(MultiTapDelay::To, c.to);
        EXPECT_EQ(!bench.readData(30).empty(), c.loop) << c.why;
    }
}

TEST(MultiTapDelay, EveryTapEchoesAtItsShareOfTheMasterTime)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapDelay>();
    delay.setParameter(MultiTapDelay::Sync, 0.0f);
    delay.setParameter(MultiTapDelay::Delay, 0.5f); // 1 s
    delay.setParameter(MultiTapDelay::Feedback, 0.0f);
    delay.setParameter(MultiTapDelay::Mix, 1.0f);
    // The second of silence lets the new settings take hold before the click, whose run must
    // outlast 44100 frames to show the last echo.
    bench.run(silence(44100));
    const auto result = bench.run(impulse(50000));
    // Taps at 25, 37.5, 62.5, 75 and 100 % of 1 s: centre, centre, left, right, centre.
    EXPECT_EQ(echoesIn(result.output.channel(0)), (std::vector<std::int64_t>{11025, 16537, 27562, 44100}));
    // Fractions of a sample are dropped: 37.5 % is 16537.5 and lands on 16537. The right channel
    // has the 75 % tap where the left has the 62.5 % one.
    EXPECT_EQ(echoesIn(result.output.channel(1)), (std::vector<std::int64_t>{11025, 16537, 33075, 44100}));
    EXPECT_EQ(result.allocations, 0u);
}

namespace {

/** The "Four Taps" preset on bench's delay, over a master time of one second, fully wet,
    without feedback: a click then echoes once in each corner. */
void fourTapsOverOneSecond(Q7EffectBench& bench, MultiTapSurround& delay)
{
    delay.setParameter(MultiTapSurround::Preset, 1.0f); // "Four Taps"
    // The preset's values are read from key 34 once Preset is set, then written to 25 consecutive
    // parameters from Tap1 on, five per tap. A failed ASSERT ends this helper alone; the calling
    // test goes on.
    const auto preset = floatsOf(bench.readData(34));
    ASSERT_EQ(preset.size(), 25u);
    for (int i = 0; i < 25; ++i)
        delay.setParameter(MultiTapSurround::Tap1 + i, preset[static_cast<std::size_t>(i)]);
    delay.setParameter(MultiTapSurround::Sync, 0.0f);
    delay.setParameter(MultiTapSurround::Delay, 0.5f); // 1 s
    delay.setParameter(MultiTapSurround::Feedback, 0.0f);
    delay.setParameter(MultiTapSurround::Mix, 1.0f);
}

/** A click's echoes in each of the five channels, run with options and the flags asking for five. */
void expectAnEchoInEachCorner(Q7EffectBench& bench, Q7RunOptions options)
{
    options.extraFlags = MultiTapSurround::fiveChannelFlags;
    bench.run(silence(44100), options);
    // The click is 0.2 high and echoesIn listens above 0.05, so an echo must keep more than a
    // quarter of it to count. The corners fall at 25, 50, 75 and 100 % of 44100 frames; the fifth
    // channel must stay empty.
    const auto result = bench.run(impulse(50000, 0, 0.2f), options);
    const std::vector<std::int64_t> corners[5] = {{11025}, {22050}, {33075}, {44100}, {}};
    ASSERT_EQ(result.output.numChannels(), 5);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(echoesIn(result.output.channel(c)), corners[c]) << "channel " << c;
    EXPECT_NE(result.blockFlags.back() & MultiTapSurround::fiveChannelFlags, 0u);
}

} // namespace

TEST(MultiTapSurround, FourTapsPutsATapInEachCorner)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapSurround>();
    bench.setChannels(5, 5);
    fourTapsOverOneSecond(bench, delay);
    expectAnEchoInEachCorner(bench, Q7RunOptions());
}

TEST(MultiTapSurround, InPlaceEveryOutputOfTheStreamIsACornerWhateverItsInputs)
{
    // A patch runs its parts in place: a stereo input with five outputs holds five channels.
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapSurround>();
    bench.setChannels(2, 5);
    fourTapsOverOneSecond(bench, delay);
    Q7RunOptions inPlace;
    inPlace.inPlace = true;
    expectAnEchoInEachCorner(bench, inPlace);
}

TEST(MultiTapSurround, AtThirtyBpmTheLongestTimeHalvesOnceWithOneEventPerHalving)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapSurround>();
    int events = 0;
    delay.setListener(new DelayEvents(events));
    bench.setTempo(30.0);
    EXPECT_EQ(events, 0) << "a tempo change announces nothing";

    // At 30 BPM a beat lasts 2 s, so four beats ask for 8 s and one halving gives 4 s, 176400
    // samples. The display keeps the requested four beats, 16 sixteenths, although the time in use
    // is half that.
    delay.setParameter(MultiTapSurround::Delay, 1.0f); // four beats, 8 s
    EXPECT_FLOAT_EQ(delay.masterTime(), 176400.0f);
    EXPECT_EQ(events, 2) << "the change itself and one halving";
    EXPECT_TRUE(bench.readData(37).empty()) << "the synced time did not fit";
    EXPECT_EQ(bench.displayText("Delay"), "16.00 /16th");

    // The observer counts Delay alone, so zero here means that choosing a preset announced no
    // change of Delay.
    events = 0;
    delay.setParameter(MultiTapSurround::Preset, 0.4f);
    EXPECT_EQ(events, 0) << "the preset is stored silently";
}

TEST(MultiTapSurround, ACallerWithTwoChannelsIsNeverReadOrWrittenPastThem)
{
    Q7EffectBench bench;
    auto& delay = bench.create<MultiTapSurround>();
    for (int tap = 0; tap < 5; ++tap)
        delay.setParameter(MultiTapSurround::Tap1Rear + 5 * tap, 1.0f);
    // Exactly two channels: any access to a third is caught by the address sanitizer.
    Q7AudioBuffer input = Q7AudioBuffer::fromSignal(noise(4096, 0.5f, 2), 2);
    Q7AudioBuffer output(2, 4096);
    // The first block offers five channels in its flags while the buffers hold two. Later blocks
    // get the flags the effect returned, less the silence bit, as in a running stream.
    std::uint64_t flags = MultiTapSurround::fiveChannelFlags;
    for (std::int64_t start = 0; start < 4096; start += 512)
        flags = bench.processBlock(input, output, start, 512, flags & ~Fenn::Q7M::kxProcessOutputSilent);
    EXPECT_TRUE(allFinite(output.channel(0)));
    EXPECT_GT(rms(output.channel(0)), 0.1f) << "the front pair still carries the dry signal";
}
