#include "framework/display/SampleDisplayAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A provider of fixed values that records which indices were read.
class FixedValues : public Tamber::SampleProvider
{
public:
    explicit FixedValues(std::vector<float> v) : values(std::move(v)) {}

    std::uint64_t getNumSamples() override { return values.size(); }
    float getSample(std::uint64_t index) override
    {
        reads.push_back(index);
        return index < values.size() ? values[index] : 0.0f;
    }
    int getNumChannels() override { return 2; }
    void setChannel(int c) override { channel = c; }
    int getCurrentChannel() override { return channel; }
    void restart() override { ++restarts; }

    std::vector<float> values;
    std::vector<std::uint64_t> reads;
    int channel = 0;
    int restarts = 0;
};

} // namespace

TEST(SampleProviderPeaks, EachSelectionAnswersItsSignedPeakAndTheEarlierOfEqualWeights)
{
    struct Case
    {
        std::vector<float> samples;
        int selection;
        float peak;
        const char* reason;
    };
    const Case cases[] = {
        {{0.2f, -0.5f, 0.5f}, Tamber::SampleProvider::LargestMagnitude, -0.5f, "equal magnitudes keep the earlier"},
        {{0.2f, -0.5f, 0.5f}, Tamber::SampleProvider::PositivePeaks, 0.5f, "the upper envelope"},
        {{0.2f, -0.5f, 0.5f}, Tamber::SampleProvider::NegativePeaks, -0.5f, "the lower envelope"},
        {{-0.2f, -0.7f, -0.1f}, Tamber::SampleProvider::PositivePeaks, 0.0f, "nothing above zero weighs anything"},
        {{0.0f, 0.0f, 0.0f}, Tamber::SampleProvider::LargestMagnitude, 0.0f, "silence"},
        {{0.3f, 0.9f, 0.1f}, 7, 0.0f, "an unknown selection weighs every value 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        FixedValues provider(c.samples);
        provider.selectPeaks(c.selection);
        EXPECT_EQ(provider.getPeak(0, 3.0f), c.peak);
    }
}

TEST(SampleProviderPeaks, AWindowPastTheEndCountsTheMissingSamplesAsZero)
{
    FixedValues provider({0.1f, 0.2f, -0.3f});
    EXPECT_EQ(provider.getPeak(2, 4.0f), -0.3f);
    provider.selectPeaks(Tamber::SampleProvider::PositivePeaks);
    EXPECT_EQ(provider.getPeak(2, 4.0f), 0.0f) << "the missing samples are 0, not the last one again";
    for (std::uint64_t index : provider.reads)
        EXPECT_LT(index, 3u) << "no read past the end";
}

TEST(SampleProviderPeaks, AWindowBelowOneSampleComparesTheSampleWithTheValueAFractionOn)
{
    FixedValues provider({0.0f, 1.0f});
    // Halfway to sample 1 the interpolated value 0.5 outweighs sample 0.
    EXPECT_FLOAT_EQ(provider.getPeak(0, 0.5f), 0.5f);
    FixedValues flat({0.25f, 0.25f});
    EXPECT_EQ(flat.getPeak(0, 0.5f), 0.25f) << "on a tie the interpolated value wins; both are equal here";
    FixedValues falling({1.0f, 0.0f});
    EXPECT_EQ(falling.getPeak(0, 0.5f), 1.0f) << "the heavier sample at the start wins";
}

TEST(SampleDisplayAdapterTest, PointsReadTheWindowsTheirStepSelects)
{
    std::vector<float> samples(20);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) * 0.01f;
    FixedValues source(samples);
    Tamber::SampleDisplayAdapter adapter(&source, 4, 2.5f);
    ASSERT_EQ(adapter.getNumSamples(), 4u);
    // Windows of two samples from 0, 2, 5 and 7: samples 4 and 9 are never read.
    EXPECT_FLOAT_EQ(adapter.getSample(0), 0.01f);
    EXPECT_FLOAT_EQ(adapter.getSample(1), 0.03f);
    EXPECT_FLOAT_EQ(adapter.getSample(2), 0.06f);
    EXPECT_FLOAT_EQ(adapter.getSample(3), 0.08f);
    EXPECT_EQ(std::count(source.reads.begin(), source.reads.end(), 4u), 0);
    EXPECT_EQ(std::count(source.reads.begin(), source.reads.end(), 9u), 0);

    adapter.setFirstPoint(2);
    EXPECT_FLOAT_EQ(adapter.getSample(0), 0.06f) << "the first point scrolls the view";
}

TEST(SampleDisplayAdapterTest, AStepBelowOneShowsEachSampleOnTwoPoints)
{
    FixedValues source({0.0f, 1.0f, 0.0f});
    Tamber::SampleDisplayAdapter adapter(&source, 6, 0.5f);
    // Points 2j and 2j + 1 show the heavier of sample j and the value halfway to sample j + 1.
    EXPECT_FLOAT_EQ(adapter.getSample(0), 0.5f);
    EXPECT_FLOAT_EQ(adapter.getSample(1), 0.5f);
    EXPECT_FLOAT_EQ(adapter.getSample(2), 1.0f);
    EXPECT_FLOAT_EQ(adapter.getSample(3), 1.0f);
}

TEST(SampleDisplayAdapterTest, StepsComeFromSamplesPerPointAndNeverZero)
{
    EXPECT_EQ(Tamber::SampleDisplayAdapter::stepFor(2048, 256), 8.0f);
    EXPECT_EQ(Tamber::SampleDisplayAdapter::stepFor(2048, 0), 1.0f) << "no points";
    EXPECT_EQ(Tamber::SampleDisplayAdapter::stepFor(0, 256), 1.0f) << "no samples";
    EXPECT_EQ(Tamber::SampleDisplayAdapter::stepFor(100, 400), 0.25f);
}

TEST(SampleDisplayAdapterTest, ChannelsPeaksAndCurveStartsPassThroughToTheSource)
{
    FixedValues source({0.5f, -0.75f});
    Tamber::SampleDisplayAdapter adapter(&source, 1, 2.0f);
    EXPECT_EQ(adapter.getNumChannels(), 2);
    adapter.setChannel(1);
    EXPECT_EQ(source.channel, 1);
    EXPECT_EQ(adapter.getCurrentChannel(), 1);
    adapter.restart();
    EXPECT_EQ(source.restarts, 1);
    adapter.selectPeaks(Tamber::SampleProvider::PositivePeaks);
    EXPECT_EQ(source.getPeakSelection(), Tamber::SampleProvider::PositivePeaks);
    EXPECT_EQ(adapter.getSample(0), 0.5f);

    Tamber::SampleDisplayAdapter empty(nullptr, 3, 1.0f);
    EXPECT_EQ(empty.getSample(1), 0.0f) << "without a source every point reads 0";
    EXPECT_EQ(empty.getNumChannels(), 1);
}
