// The display's two own providers: one channel of interleaved data, and the ring of
// points that scripts write.

#include "framework/display/SampleChannelProvider.h"
#include "framework/display/SampleDisplayAdapter.h"
#include "framework/display/SampleRingProvider.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Interleaved stereo frames: left 0.1 × frame, right -0.1 × frame.
class StereoValues : public Tamber::SampleProvider
{
public:
    explicit StereoValues(int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            values.push_back(0.1f * static_cast<float>(i));
            values.push_back(-0.1f * static_cast<float>(i));
        }
    }
    std::uint64_t getNumSamples() override { return values.size(); }
    float getSample(std::uint64_t index) override { return index < values.size() ? values[index] : 0.0f; }
    int getNumChannels() override { return 2; }

    std::vector<float> values;
};

} // namespace

TEST(SampleChannelProviderTest, EachChannelReadsItsFramesAndNothingPastThem)
{
    StereoValues stereo(4);
    Tamber::SampleChannelProvider view;
    EXPECT_EQ(view.getNumSamples(), 0u) << "no source";
    EXPECT_EQ(view.getSample(0), 0.0f);
    view.setSource(&stereo);
    view.setChannelCount(2);
    ASSERT_EQ(view.getNumSamples(), 4u);
    EXPECT_FLOAT_EQ(view.getSample(3), 0.3f);
    view.setChannel(1);
    EXPECT_FLOAT_EQ(view.getSample(3), -0.3f);
    EXPECT_EQ(view.getSample(4), 0.0f) << "past the frames";
    view.setChannel(2);
    EXPECT_EQ(view.getCurrentChannel(), 1) << "a channel outside the count is ignored";

    view.setChannelCount(1);
    EXPECT_EQ(view.getNumSamples(), 8u) << "one channel reads the interleaved samples as one sequence";
    view.setChannel(0);
    EXPECT_FLOAT_EQ(view.getSample(3), -0.1f);

    view.setChannelCount(0);
    EXPECT_EQ(view.getNumSamples(), 1u) << "a count of 0 reports one sample";
    EXPECT_FLOAT_EQ(view.getSample(0), 0.0f);
}

TEST(SampleChannelProviderTest, AMonoDisplayPointSpansTheSamplesOfAllChannels)
{
    StereoValues stereo(4);
    Tamber::SampleChannelProvider view;
    view.setSource(&stereo);
    view.setChannelCount(1);
    Tamber::SampleDisplayAdapter adapter(&view, 4, Tamber::SampleDisplayAdapter::stepFor(view.getNumSamples(), 4));
    adapter.selectPeaks(Tamber::SampleProvider::NegativePeaks);
    EXPECT_FLOAT_EQ(adapter.getSample(3), -0.3f) << "frame 3's right sample is in point 3's window";
}

TEST(SampleRingProviderTest, ShiftingARingOfFourAnswersEachSlotInTurnAndTheLastPointShowsIt)
{
    Tamber::SampleRingProvider ring(4);
    EXPECT_FLOAT_EQ(ring.getSample(2), 0.25f) << "a new ring shows i² / n²";
    std::vector<int> slots;
    for (int i = 0; i < 5; ++i)
        slots.push_back(ring.shiftSamples());
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3, 0}));
    const int newest = ring.shiftSamples();
    ring.setSample(0, static_cast<std::uint64_t>(newest), 0.75f);
    EXPECT_FLOAT_EQ(ring.getSample(3), 0.75f) << "point n - 1 shows the slot just answered";
}

TEST(SampleRingProviderTest, WritesKeepTheOtherPeakAndReadsPastTheRingAnswerZero)
{
    Tamber::SampleRingProvider ring(4);
    ring.selectPeaks(Tamber::SampleProvider::NegativePeaks);
    EXPECT_FLOAT_EQ(ring.getSample(3), -0.5625f);
    ring.setSample(0, 3, 0.3f);
    EXPECT_FLOAT_EQ(ring.getSample(3), -0.5625f) << "a positive write leaves the negative peak";
    ring.setSample(0, 3, 0.0f);
    EXPECT_EQ(ring.getSample(3), 0.0f) << "0 clears both";
    ring.selectPeaks(Tamber::SampleProvider::LargestMagnitude);
    EXPECT_EQ(ring.getSample(3), 0.0f);
    ring.setSample(0, 9, 0.5f); // past the ring: ignored
    EXPECT_EQ(ring.getSample(8), 0.0f);
    EXPECT_EQ(ring.getSample(1000), 0.0f);

    Tamber::SampleRingProvider empty(0);
    EXPECT_EQ(empty.getNumSamples(), 0u);
    EXPECT_EQ(empty.getSample(0), 0.0f);
    EXPECT_EQ(empty.shiftSamples(), 0);
}
