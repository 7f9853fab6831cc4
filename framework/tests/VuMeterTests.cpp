/*
 * Checks the peak meter by feeding it blocks with known peaks and reading the levels back. A meter
 * measures only while retained, so most tests call retain() before process(). Each processed block
 * either decays the previous peak or, after a reset or a read mark, starts afresh from the block's
 * own peak. Further tests cover the decibel mapping, channel and frame limits, and that metering
 * does not allocate.
 */
#include "framework/vu/VuMeterProvider.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Tamber::VuMeterProvider;

// A stereo block whose channels hold the given peaks (sign alternating, so the
// meter must use magnitudes).
class Block
{
public:
    // Each channel is silent except for one sample of -peak at frames / 2, which is frame 32 for
    // the default 64. At least one frame is needed to hold it.
    explicit Block(std::vector<float> peaks, int frames = 64)
    {
        for (float peak : peaks)
        {
            std::vector<float> channel(static_cast<std::size_t>(frames), 0.0f);
            channel[static_cast<std::size_t>(frames / 2)] = -peak;
            data.push_back(std::move(channel));
        }
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    float** channels() { return pointers.data(); }
    // Reads the length from the first channel, so a block needs at least one.
    int frames() const { return static_cast<int>(data.front().size()); }

    std::vector<std::vector<float>> data;
    // Points into the buffers of data: a copied Block would still refer to the original's samples.
    // A test may null an entry to present a missing channel.
    std::vector<float*> pointers;
};

TEST(VuMeter, APeakDecaysByOnePercentPerSilentBlock)
{
    VuMeterProvider meter(2);
    meter.retain();
    Block peak({0.5f, 0.25f});
    Block silence({0.0f, 0.0f});

    meter.process(peak.channels(), 0, peak.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.5f);
    EXPECT_FLOAT_EQ(meter.getPeakLevel(1), 0.25f);
    meter.process(silence.channels(), 0, silence.frames());
    // A silent block multiplies the held peak by 0.99: 0.5 becomes 0.495, then 0.49005.
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.495f);
    meter.process(silence.channels(), 0, silence.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.49005f);
}

TEST(VuMeter, DecibelReadingsMapTheDefaultRangeOntoZeroToOne)
{
    struct Row
    {
        float level;
        float reading;
        const char* why;
    };
    // Over the default range the reading is (dB + 96) / 96, so 0.001, at -60 dB, gives 36 / 96 =
    // 0.375.
    const Row rows[] = {
        {1.0f, 1.0f, "0 dB is the top of the range"},
        {0.001f, 0.375f, "-60 dB is 36 dB above the -96 dB floor"},
        {0.0f, 0.0f, "silence (minus infinity dB) clamps to the floor"},
        {4.0f, 1.0f, "levels above 0 dB clamp to the top"},
    };
    for (const Row& row : rows)
    {
        // A new meter for each row keeps the decaying peak of the row before out of the reading.
        VuMeterProvider meter(1);
        meter.setDbMode(true);
        meter.retain();
        Block block({row.level});
        meter.process(block.channels(), 0, block.frames());
        // Starts at a value no level can have, to show that getLevel writes it. The linear level
        // is not clamped: 4.0 comes back as 4.0 although the reading stops at 1.
        float linear = -1.0f;
        EXPECT_NEAR(meter.getLevel(0, linear), row.reading, 1e-5f) << row.why;
        EXPECT_FLOAT_EQ(linear, row.level) << row.why;
    }
}

TEST(VuMeter, AZeroWidthDecibelRangeStillAnswersWithinZeroToOne)
{
    VuMeterProvider meter(1);
    meter.setDbMode(true);
    // With floor and top both at 0 dB the range has no width to divide by. A NaN reading would
    // fail both comparisons below.
    meter.setDbRange(0.0f, 0.0f);
    meter.retain();
    for (float level : {1.0f, 0.5f, 2.0f})
    {
        Block block({level});
        // Clears the held peak, since otherwise the 1.0 of the first pass would decay to 0.99 and
        // hide the 0.5 of the second.
        meter.resetLevels(true);
        meter.process(block.channels(), 0, block.frames());
        const float reading = meter.getPeakLevel(0);
        EXPECT_GE(reading, 0.0f) << level;
        EXPECT_LE(reading, 1.0f) << level;
    }
}

TEST(VuMeter, MeasuresOnlyWhileADisplayUsesIt)
{
    VuMeterProvider meter(1);
    Block block({0.8f});

    meter.process(block.channels(), 0, block.frames());
    EXPECT_EQ(meter.getPeakLevel(0), 0.0f) << "nobody retained the meter yet";

    meter.retain();
    // Uses are counted, so two retains need two releases before measuring stops.
    meter.retain();
    meter.process(block.channels(), 0, block.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.8f);

    meter.release();
    meter.process(block.channels(), 0, block.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.8f) << "one display still uses it";

    meter.release();
    EXPECT_EQ(meter.getPeakLevel(0), 0.0f) << "the last release clears the levels";
    meter.process(block.channels(), 0, block.frames());
    EXPECT_EQ(meter.getPeakLevel(0), 0.0f);
    // If the count fell to -1, the retain below would only bring it back to 0 and the meter would
    // stay off.
    meter.release();
    EXPECT_EQ(meter.getNumUsers(), 0) << "an extra release is ignored";

    meter.retain();
    meter.process(block.channels(), 0, block.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.8f);
}

TEST(VuMeter, AResetMakesTheNextBlockStartFromZeroInsteadOfDecaying)
{
    VuMeterProvider meter(1);
    meter.retain();
    Block loud({0.9f});
    Block quiet({0.2f});
    meter.process(loud.channels(), 0, loud.frames());
    // Without this call the next block would read 0.9 * 0.99 = 0.891, which is above its own peak
    // of 0.2.
    meter.resetLevels(false);
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.9f) << "without zero the level stays until the next block";
    meter.process(quiet.channels(), 0, quiet.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.2f);
}

TEST(VuMeter, TinySamplesNullChannelsAndOutsideChannelsReadAsNothing)
{
    VuMeterProvider meter(2);
    meter.retain();
    Block tiny({5e-8f, 0.5f});
    // The channel's data still holds a peak of 0.5, so a reading of 0 can only come from skipping
    // the null pointer.
    tiny.pointers[1] = nullptr;
    meter.process(tiny.channels(), 0, tiny.frames());
    EXPECT_EQ(meter.getPeakLevel(0), 0.0f) << "5e-8 is below the silence threshold";
    EXPECT_EQ(meter.getPeakLevel(1), 0.0f) << "a null channel is skipped";

    // Channels 2 and -1 lie outside the two available; the call answers 0 and leaves the caller's
    // variable untouched.
    float linear = 7.0f;
    EXPECT_EQ(meter.getLevel(2, linear), 0.0f);
    EXPECT_EQ(meter.getLevel(-1, linear), 0.0f);
    EXPECT_EQ(linear, 7.0f);
}

TEST(VuMeter, OnlyTheFramesFromTheFirstFrameOnAreMeasured)
{
    VuMeterProvider meter(1);
    meter.retain();
    Block block({0.7f}, 64); // the peak sits at frame 32
    // The arguments are the first frame and a count: frames 0 to 31 stop just short of the peak,
    // and one frame from 32 hits it.
    meter.process(block.channels(), 0, 32);
    EXPECT_EQ(meter.getPeakLevel(0), 0.0f);
    meter.process(block.channels(), 32, 1);
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.7f);
}

TEST(VuMeter, NewChannelsStartSilentAndEveryChannelStartsOver)
{
    VuMeterProvider meter(1);
    meter.retain();
    Block one({0.6f});
    meter.process(one.channels(), 0, one.frames());
    // Changing the channel count also drops the old peak of channel 0, which would otherwise decay
    // to 0.594 and mask the new 0.1.
    meter.setNumChannels(3);
    Block three({0.1f, 0.2f, 0.3f});
    meter.process(three.channels(), 0, three.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.1f);
    EXPECT_FLOAT_EQ(meter.getPeakLevel(2), 0.3f);
}

TEST(VuMeter, MeteringABlockAllocatesNothing)
{
    VuMeterProvider meter(2);
    meter.retain();
    Block block({0.5f, 0.5f}, 512);
    // Created after the meter and the block, so their own allocations are not counted.
    TestSupport::AllocationCounter counter;
    meter.process(block.channels(), 0, block.frames());
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(VuMeter, AChannelMarkedReadStartsTheNextBlockFromSilence)
{
    VuMeterProvider meter(2);
    meter.retain();
    Block loud({0.8f, 0.8f});
    meter.process(loud.channels(), 0, loud.frames());
    ASSERT_EQ(meter.getReadMask(), 0u);

    // Channel numbers wrap around the mask's bits, so 65 lands on bit 1 and the mask reads 0b10.
    meter.markChannelRead(65);
    EXPECT_EQ(meter.getReadMask(), 0b10u) << "channel 65 shares channel 1's bit";
    Block quiet({0.1f, 0.1f});
    // Channel 0 was not marked, so its 0.8 decays to 0.792 and still beats 0.1; channel 1 was, so
    // its old peak is dropped.
    meter.process(quiet.channels(), 0, quiet.frames());
    EXPECT_FLOAT_EQ(meter.getPeakLevel(0), 0.792f) << "unread: the old peak decays";
    EXPECT_FLOAT_EQ(meter.getPeakLevel(1), 0.1f) << "read: this block's peak alone";
    EXPECT_EQ(meter.getReadMask(), 0u) << "the block took the mark";
}

} // namespace
