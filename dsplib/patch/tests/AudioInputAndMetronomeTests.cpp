// The live audio input of a patch and the metronome that clicks along the song position.
#include "dsplib/patch/utility/AudioInput.h"
#include "dsplib/patch/utility/Metronome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsplib/core/kxObserver.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7PatchBench;
using TestSupport::Q7PatchBenchSettings;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;
constexpr std::int32_t block = 512;

/** Counts the data events a DSP sends. */
class DataEvents : public kxObserver
{
public:
    // The reference is kept, not a copy, so the counter has to outlive every event that is
    // delivered to this observer.
    explicit DataEvents(std::int32_t& count) : count_(count) {}
    void dspEvent(kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        // Both conditions matter: a data change under another key, or another kind of event with
        // the same index, must not raise the count.
        if (kind == kxEventDataChanged && index == AudioInput::keyMeter)
            ++count_;
    }

private:
    std::int32_t& count_;
};

/** An audio input inside a patch whose stream manager hands over the live channels. */
class AudioInputTest : public ::testing::Test
{
protected:
    // The layout has to be known when the bench is constructed, before SetUp runs, so a derived
    // fixture chooses it by passing a different number here.
    explicit AudioInputTest(std::int32_t layout = 2) : bench(settingsFor(layout)) {}

    static Q7PatchBenchSettings settingsFor(std::int32_t layout)
    {
        Q7PatchBenchSettings settings;
        settings.layout = layout;
        return settings;
    }

    void SetUp() override
    {
        input = std::make_unique<AudioInput>(&bench.patch(), &bench.stream());
        input->setStreamInfo(&bench.stream());
    }

    /** One block: live channels from the host buffers, the part's own input, in place. */
    std::uint64_t processBlock(const std::vector<float>& live, Q7AudioBuffer& buffers, std::uint64_t flags = 0)
    {
        // The host buffers are bound as the patch's input and output alike, and the live signal is
        // copied into them before process runs. The vector is copied whole into each channel, so
        // it must not be longer than one block.
        bench.streams().bindBuffers(bench.hostBuffers(), bench.hostBuffers(), block, 0);
        for (int c = 0; c < 2; ++c)
            std::copy(live.begin(), live.end(), bench.hostBuffers()[c]);
        // Constructed after the copying and read right after process, so that the test's own work
        // stays out of the count. The audio call itself must not allocate.
        TestSupport::AllocationCounter counter;
        input->process(buffers.pointers(), buffers.pointers(), block, &flags, 0);
        EXPECT_EQ(counter.allocations(), 0u);
        // The flags came in by value and process changed this local copy, so returning it is how a
        // test sees what was altered.
        return flags;
    }

    // Answers -2 when there is no data, a reading that none of the expectations below would
    // accept.
    float meter()
    {
        std::size_t size = 0;
        const auto* value = static_cast<const float*>(input->getData(AudioInput::keyMeter, &size));
        EXPECT_EQ(size, sizeof(float));
        return value ? *value : -2.0f;
    }

    // Declared before the input and therefore destroyed after it: the input is constructed with
    // pointers to this bench's patch and stream.
    Q7PatchBench bench;
    std::unique_ptr<AudioInput> input;
};

class AudioInputSurroundTest : public AudioInputTest
{
protected:
    AudioInputSurroundTest() : AudioInputTest(6) {}
};

} // namespace

TEST_F(AudioInputTest, TheLiveInputIsAddedAtItsLevelThroughTheDcBlocker)
{
    struct Case
    {
        float level;
        float gain;
        const char* reason;
    };
    // The tolerance below grows with the gain. At gain 4 the 0.25 tone must peak at 1.0 within
    // 0.2, while at gain 0 the margin shrinks to 1e-6, so the bottom position has to be
    // practically silent.
    const Case cases[] = {
        {0.5f, 1.0f, "0 dB at the middle"},
        {1.0f, 4.0f, "+12 dB at the top"},
        {0.0f, 0.0f, "silent at the bottom"},
    };
    const auto live = sine(block, 1000.0, rate, 0.25f);
    for (const Case& c : cases)
    {
        input->setParameter(AudioInput::Level, c.level);
        input->setStreamInfo(&bench.stream());
        Q7AudioBuffer buffers(8, block);
        for (int k = 0; k < 20; ++k)
        {
            // The input adds the live signal in place, so without this clearing each block would
            // be added on top of the last one. The peaks checked after the loop are those of the
            // twentieth block.
            buffers.fill(0.0f);
            processBlock(live, buffers);
        }
        // A 1 kHz tone passes the 20 Hz blocker within a few percent.
        EXPECT_NEAR(peak(buffers.channel(0)), 0.25f * c.gain, 0.05f * c.gain + 1e-6f) << c.reason;
        EXPECT_NEAR(peak(buffers.channel(1)), 0.25f * c.gain, 0.05f * c.gain + 1e-6f) << c.reason;
    }
}

TEST_F(AudioInputTest, TheDcBlockerRemovesAnOffsetOfTheSignal)
{
    Q7AudioBuffer buffers(8, block);
    // A hundred blocks are 51200 samples, more than a second, which lets the blocker settle. The
    // live input is silent and the offset is written afresh each time, so the test shows that the
    // blocker also acts on the part's own signal.
    for (int k = 0; k < 100; ++k)
    {
        buffers.fill(0.5f);
        processBlock(silence(block), buffers);
    }
    EXPECT_LT(peak(buffers.channel(0)), 1e-3f);
}

TEST_F(AudioInputTest, TheMeterShowsTheLatestBlockPeakOnceAndListenersHearOfEachBlock)
{
    std::int32_t events = 0;
    // The DSP takes ownership of the listener, which is why nothing here deletes it.
    input->setListener(new DataEvents(events));
    Q7AudioBuffer buffers(8, block);
    processBlock(std::vector<float>(block, 0.5f), buffers);
    // The reading is logarithmic: a peak of 0.5 gives 0.15 * ln(0.5) + 1, about 0.896. The peak of
    // 2.0 that follows would give about 1.104 and is limited to 1.
    EXPECT_NEAR(meter(), 0.15f * std::log(0.5f) + 1.0f, 1e-5f);
    processBlock(std::vector<float>(block, 2.0f), buffers);
    EXPECT_EQ(meter(), 1.0f) << "held at 1";
    EXPECT_EQ(meter(), 1.0f) << "no new block: the same reading";
    EXPECT_EQ(events, 2);
    // Starts at a value other than zero, so that the check below proves that an unknown key writes
    // the size as well as answering null.
    std::size_t size = 7;
    EXPECT_EQ(input->getData(3, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(AudioInputTest, SilenceEverywhereLeavesTheFlagsAsTheyCame)
{
    Q7AudioBuffer buffers(8, block);
    const std::uint64_t flags = kxProcessInputSilent | kxProcessOutputSilent;
    EXPECT_EQ(processBlock(silence(block), buffers, flags), flags);
    EXPECT_EQ(processBlock(std::vector<float>(block, 0.5f), buffers, flags) & kxProcessOutputSilent, 0u)
        << "a live input sounds";
    EXPECT_EQ(processBlock(silence(block), buffers, 0) & 0xF00000, 0u) << "a stereo input marks no groups";
}

TEST_F(AudioInputSurroundTest, ASoundingSurroundInputMarksEveryChannelGroupActive)
{
    Q7AudioBuffer buffers(8, block);
    // All four bits under the mask must be set here, whereas the stereo fixture requires the same
    // bits to be clear.
    EXPECT_EQ(processBlock(std::vector<float>(block, 0.5f), buffers) & 0xF00000, 0xF00000u);
}

TEST(AudioInputOutsideAPatchTest, WithoutALiveInputTheSignalPassesUnchanged)
{
    kxStreamInfo stream;
    stream.setSampleRate(rate);
    // With no patch there is no stream manager to hand over live channels. Separate input and
    // output buffers make the test prove a real copy, and the exact comparison shows that not even
    // the DC blocker touches the signal.
    AudioInput input(nullptr, &stream);
    input.setStreamInfo(&stream);
    auto in = Q7AudioBuffer::fromSignal(sine(block, 440.0, rate), 2);
    Q7AudioBuffer out(2, block);
    std::uint64_t flags = 0;
    input.process(in.pointers(), out.pointers(), block, &flags, 0);
    EXPECT_EQ(out.channel(0), in.channel(0));
}

namespace {

/** A metronome in a patch, rendered block by block with the song position moving on. */
class MetronomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At this tempo a beat is 60 / 120 of a second, or 22050 samples, the figure on which the
        // click tests are built.
        bench.stream().setTempo(120.0);
        metronome = std::make_unique<Metronome>(&bench.patch(), &bench.stream());
        metronome->setStreamInfo(&bench.stream());
    }

    /** Renders seconds of clicks from the top of the song; answers the left channel. */
    std::vector<float> render(double seconds)
    {
        std::vector<float> left;
        Q7AudioBuffer buffers(2, block);
        // Rounds down to whole blocks: 4.2 seconds are 185220 samples, which makes 361 blocks or
        // 184832 samples.
        const auto blocks = static_cast<std::int64_t>(seconds * rate) / block;
        for (std::int64_t b = 0; b < blocks; ++b)
        {
            // The position is worked out from the block number instead of being summed up, so
            // rounding errors do not pile up over a long render. Each call to render begins at
            // position zero again.
            bench.stream().songPosition = static_cast<double>(b * block) * bench.stream().beatsPerSample;
            buffers.fill(0.0f);
            std::uint64_t flags = kxProcessOutputSilent;
            TestSupport::AllocationCounter counter;
            metronome->process(buffers.pointers(), buffers.pointers(), block, &flags, 0);
            EXPECT_EQ(counter.allocations(), 0u);
            left.insert(left.end(), buffers.channel(0).begin(), buffers.channel(0).end());
        }
        return left;
    }

    /** Samples where a click starts: sound after at least 100 silent samples. */
    static std::vector<std::int64_t> clickStarts(const std::vector<float>& signal)
    {
        std::vector<std::int64_t> starts;
        // Begins at the threshold so that a click on the very first sample counts as a start.
        std::int64_t quiet = 100;
        for (std::size_t i = 0; i < signal.size(); ++i)
        {
            // A few exact zeros inside a click do not split it: 99 zeros in a row are bridged, and
            // the hundredth makes the next sounding sample a new start. The gaps between clicks
            // must be exactly zero for this to work.
            if (signal[i] == 0.0f)
            {
                ++quiet;
                continue;
            }
            if (quiet >= 100)
                starts.push_back(static_cast<std::int64_t>(i));
            quiet = 0;
        }
        return starts;
    }

    // Gathers the reported bytes in the order they were logged and skips messages with other keys.
    // Reading leaves the log as it is, so a later call sees the earlier reports too.
    std::vector<std::uint8_t> playReports() const
    {
        std::vector<std::uint8_t> reports;
        for (const auto& message : bench.parentLog())
            if (message.key == Metronome::keyPlay)
            {
                EXPECT_EQ(message.size, 1u);
                reports.push_back(message.firstByte);
            }
        return reports;
    }

    Q7PatchBench bench;
    std::unique_ptr<Metronome> metronome;
};

} // namespace

TEST_F(MetronomeTest, At120BeatsPerMinuteClicksComeEveryHalfSecondWithTheBarsFirstAccented)
{
    metronome->setParameter(Metronome::On, 1.0f);
    // The 184832 rendered samples hold the clicks at 0, 22050 and so on up to 176400, which makes
    // nine. The tenth would come at 198450.
    const auto signal = render(4.2);
    const auto starts = clickStarts(signal);
    ASSERT_EQ(starts.size(), 9u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 22050) << i;
    // The first beat of each bar (clicks 0, 4 and 8) is 1 + 0.14 times the level, the
    // others 1 - 0.14 times; -12 dB is a level of 0.25.
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // The first sample of a click is compared with its full level, so the wave has to start at
        // its peak and not at a zero crossing. Expected are 0.285 for an accent and 0.215 for the
        // others.
        const float first = std::abs(signal[static_cast<std::size_t>(starts[i])]);
        const float expected = (i % 4 == 0 ? 1.14f : 0.86f) * 0.25f;
        EXPECT_NEAR(first, expected, 0.002f) << "click " << i;
    }
}

TEST_F(MetronomeTest, TheAccentSoundsTwoOctavesUpAtFullAccentPitch)
{
    metronome->setParameter(Metronome::AccentPitch, 1.0f);
    // A period is counted in samples: 44.1 for 1 kHz, and a quarter of that, 11.025, for the
    // accent two octaves higher.
    EXPECT_NEAR(metronome->getPeriod(), rate / 1000.0f, 0.01f) << "1 kHz at the middle";
    EXPECT_NEAR(metronome->getAccentPeriod(), rate / 4000.0f, 0.01f);
}

TEST_F(MetronomeTest, ABarOfAnOddNumberOfHalfBeatsClicksOnEveryHalfBeat)
{
    bench.stream().beatsPerBar = 3.5;
    metronome->setParameter(Metronome::On, 1.0f);
    // The shortest decay leaves silence between clicks that are just 11025 samples apart. Clicks
    // that ran into each other would be counted as one by clickStarts.
    metronome->setParameter(Metronome::Decay, 0.0f);
    const auto starts = clickStarts(render(3.6));
    ASSERT_GE(starts.size(), 14u);
    for (std::size_t i = 1; i < starts.size(); ++i)
        EXPECT_EQ(starts[i] - starts[i - 1], 11025) << i;
}

TEST_F(MetronomeTest, SwitchingOnAndOffIsReportedToThePatchHostOnceEach)
{
    render(0.1);
    EXPECT_TRUE(playReports().empty()) << "off from the start: nothing to report";
    metronome->setParameter(Metronome::On, 1.0f);
    render(0.1);
    // A second render with the switch unchanged must not add another report.
    render(0.1);
    metronome->setParameter(Metronome::On, 0.0f);
    render(0.1);
    EXPECT_EQ(playReports(), (std::vector<std::uint8_t>{1, 0}));
}

TEST_F(MetronomeTest, OffOrAtLevelZeroItWritesNothingAndLeavesTheFlags)
{
    // Either condition is enough by itself: the first pass is off at an audible level, the second
    // is on at level zero.
    for (const bool on : {false, true})
    {
        metronome->setParameter(Metronome::On, on ? 1.0f : 0.0f);
        metronome->setParameter(Metronome::Level, on ? 0.0f : 0.5f);
        Q7AudioBuffer buffers(2, block);
        // Filled with a value other than zero, so that a metronome writing zeros would be noticed
        // as well as one writing clicks.
        buffers.fill(0.25f);
        std::uint64_t flags = kxProcessOutputSilent;
        metronome->process(buffers.pointers(), buffers.pointers(), block, &flags, 0);
        EXPECT_EQ(flags, kxProcessOutputSilent) << on;
        EXPECT_EQ(buffers.channel(0), std::vector<float>(block, 0.25f)) << on;
    }
}

TEST_F(MetronomeTest, AClickDecaysAndThenStopsWritingUntilTheNextBeat)
{
    metronome->setParameter(Metronome::On, 1.0f);
    metronome->setParameter(Metronome::Decay, 0.0f); // about 1097 per second: gone in a few ms
    // This is 19456 samples, less than the 22050 of a beat, so just the first click falls inside.
    const auto signal = render(0.45);
    EXPECT_GT(peak(slice(signal, 0, 100)), 0.1f);
    // The check is for exact zero from sample 2000 on, about 45 ms in. A decay that merely kept
    // getting smaller would not pass; the click has to end.
    EXPECT_EQ(peak(slice(signal, 2000, 17000)), 0.0f);
}

TEST_F(MetronomeTest, ABusChoiceWritesIntoThePatchStreamInstead)
{
    metronome->setParameter(Metronome::On, 1.0f);
    // One sixteenth of the parameter's range selects the channel pair that getStreamBuffers(0, 2)
    // answers below. The metronome's own output must then keep both its samples and its silent
    // flag.
    metronome->setParameter(Metronome::OutputBus, 1.0f / 16.0f);
    bench.streams().bindBuffers(bench.hostBuffers(), bench.hostBuffers(), block, 0);
    Q7AudioBuffer buffers(2, block);
    std::uint64_t flags = kxProcessOutputSilent;
    metronome->process(buffers.pointers(), buffers.pointers(), block, &flags, 0);
    EXPECT_EQ(peak(buffers.channel(0)), 0.0f) << "the own output stays as it was";
    EXPECT_EQ(flags, kxProcessOutputSilent);
    float** stream = bench.streams().getStreamBuffers(0, 2);
    EXPECT_GT(peak(std::vector<float>(stream[0], stream[0] + block)), 0.1f);
}
