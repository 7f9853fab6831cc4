// The level-meter base: what a display shows on each tick of the meters updater,
// how it keeps its provider measuring, and the read marks it leaves.

#include "framework/singletons/Executionner.h"
#include "framework/vu/VuMeterProvider.h"
#include "platform/TimerDriver.h"
#include "ui/toolkit/meters/ChannelVuMeterBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Tamber::ChannelVuMeterBase;
using Tamber::VuMeterProvider;
using Tamber::VuMetersUpdater;

// A display that keeps what it was asked to show.
class TestMeter final : public ChannelVuMeterBase
{
public:
    explicit TestMeter(std::uint64_t channel) : ChannelVuMeterBase(channel) {}

    float getValue() const override { return value; }
    void setValue(float newValue) override { value = newValue; }
    void showLevel(float level) override
    {
        shown.push_back(level);
        value = level;
    }

    // Starts at a value no test level has, so a 0 that was really shown can be told from the
    // initial state.
    float value = -1.0f;
    std::vector<float> shown;
};

// A provider of two channels that measured one block with peaks 0.5 and 0.25.
class MeterBaseTest : public testing::Test
{
protected:
    // Enabling comes before the block so that it is measured. The right channel's sample is
    // negative: a peak is a magnitude, so -0.25 counts as 0.25.
    MeterBaseTest()
    {
        provider.setEnabled(true);
        std::vector<float> left(16, 0.0f);
        std::vector<float> right(16, 0.0f);
        left[3] = 0.5f;
        right[7] = -0.25f;
        float* channels[] = {left.data(), right.data()};
        provider.process(channels, 0, 16);
    }
    ~MeterBaseTest() override { Tamber::IExecutionner::executeAll(nullptr); }

    // Advances the timers by hand, so a test decides exactly how many updates its displays get.
    static void tick() { Platform::ManualTimerDriver::tickAll(); }

    VuMeterProvider provider{2};
};

TEST_F(MeterBaseTest, ADisplayWithoutAProviderShowsZeroOnEveryTick)
{
    TestMeter meter(0);
    tick();
    tick();
    EXPECT_EQ(meter.shown, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(meter.getRawLevel(), 0.0f);
    meter.refreshPeak();
    EXPECT_EQ(meter.shown.size(), 2u) << "no peak to show without a provider";
}

TEST_F(MeterBaseTest, ATickShowsTheChannelsLevelAndMarksItRead)
{
    TestMeter meter(1);
    meter.setProvider(&provider);
    ASSERT_EQ(provider.getReadMask(), 0u) << "the block took every earlier mark";
    tick();
    EXPECT_EQ(meter.shown, std::vector<float>{0.25f});
    EXPECT_EQ(meter.getRawLevel(), 0.25f);
    // Reading channel 1 sets bit 1 of the mask, 1 << 1 = 0b10.
    EXPECT_EQ(provider.getReadMask(), 0b10u);
}

TEST_F(MeterBaseTest, AChannelBeyondTheProviderReadsZeroAndMarksItsBitModulo64)
{
    TestMeter meter(65);
    meter.setProvider(&provider);
    tick();
    EXPECT_EQ(meter.shown, std::vector<float>{0.0f});
    EXPECT_EQ(meter.getRawLevel(), 0.0f);
    // The mask has 64 bits, so channel 65 falls on bit 65 - 64 = 1, although the provider has no
    // such channel.
    EXPECT_EQ(provider.getReadMask(), 0b10u);

    // Cut down to 32 bits, 2^40 would become 0 and show the 0.5 of channel 0; the expected silence
    // proves that the index is compared at full width.
    TestMeter far(std::uint64_t{1} << 40);
    far.setProvider(&provider);
    tick();
    EXPECT_EQ(far.shown.back(), 0.0f) << "an index past every int reads silence too";
}

TEST_F(MeterBaseTest, ThePeakIsShownTimesTheGain)
{
    TestMeter meter(0);
    meter.setProvider(&provider);
    meter.setGain(2.0f);
    // Shows the level at once, without a tick: 0.5 x 2 = 1. Reading it marks channel 0 as a tick
    // would.
    meter.refreshPeak();
    EXPECT_EQ(meter.shown, std::vector<float>{1.0f});
    EXPECT_EQ(provider.getReadMask(), 0b01u);
    EXPECT_EQ(meter.getScale(), 2.0f);
}

TEST_F(MeterBaseTest, ProvidersMeasureWhileSomeDisplayUsesThem)
{
    // The fixture switched measuring on; it is switched off here so that the first display can be
    // seen to turn it on.
    provider.setEnabled(false);
    auto first = std::make_unique<TestMeter>(0);
    TestMeter second(1);
    first->setProvider(&provider);
    EXPECT_TRUE(provider.isEnabled()) << "the first display switches measuring on";
    second.setProvider(&provider);
    EXPECT_EQ(provider.getNumUsers(), 2);

    // Destroying a display releases its provider just as setting null does, so the user count
    // drops to 1.
    first.reset();
    EXPECT_TRUE(provider.isEnabled()) << "one display still shows it";
    EXPECT_EQ(provider.getNumUsers(), 1);
    second.setProvider(nullptr);
    EXPECT_FALSE(provider.isEnabled()) << "the last display switches it off";
    EXPECT_EQ(second.getValue(), 0.0f) << "letting go shows 0";
}

TEST_F(MeterBaseTest, TheSameProviderAgainIsReleasedAndRetained)
{
    TestMeter meter(0);
    meter.setProvider(&provider);
    meter.setProvider(&provider);
    EXPECT_EQ(provider.getNumUsers(), 1);
    EXPECT_TRUE(provider.isEnabled());
    // The release comes before the retain: the users fall to 0, which switches measuring off and
    // clears the measured 0.5, and then rise to 1 again.
    EXPECT_EQ(provider.getLinearLevel(0), 0.0f) << "switching off on the way cleared the levels";
}

TEST_F(MeterBaseTest, ADisplayLeavesTheUpdaterWhenItGoes)
{
    auto meter = std::make_unique<TestMeter>(0);
    auto* updater = VuMetersUpdater::getVuMetersUpdater(true);
    ASSERT_NE(updater, nullptr) << "the first display made the updater";
    // A display joins the updater when it is constructed, with no provider set, and has to leave
    // when destroyed, or the next tick would call a dead object.
    EXPECT_EQ(updater->getNumClients(), 1u);
    meter.reset();
    EXPECT_EQ(updater->getNumClients(), 0u);
}

} // namespace
