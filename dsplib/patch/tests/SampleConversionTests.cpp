// The explicit conversions of a loaded sample: to floats, to mono, to another rate and
// to a maximum length.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsplib/patch/samples/Sample.h"

using namespace Fenn::Q7M;

namespace {

/** A float sample of the given interleaved values. */
std::unique_ptr<Sample> floatSample(const std::vector<float>& values, int channels, float rate)
{
    auto s = std::make_unique<Sample>("floats");
    auto data = std::make_unique<std::uint8_t[]>(values.size() * 4);
    std::memcpy(data.get(), values.data(), values.size() * 4);
    // The byte count and the fields below are set by hand and must agree. Frames count per
    // channel, so four stereo values make two frames of 8 bytes.
    s->setData(std::move(data), static_cast<std::int32_t>(values.size() * 4));
    s->bitDepth = 32;
    s->channels = channels;
    s->frames = static_cast<std::int32_t>(values.size()) / channels;
    s->sampleRate = rate;
    return s;
}

// Goes by the frame count, so a silent frame behind the sound shows up here only if frames
// includes it. The data must already be floats.
std::vector<float> valuesOf(const Sample& s)
{
    return std::vector<float>(s.floatData(), s.floatData() + s.frames * s.channels);
}

} // namespace

TEST(SampleConversionTest, SixteenBitDataBecomeFloatsWithASilentFrameBehind)
{
    Sample s("ints");
    const std::int16_t values[] = {16384, -32768};
    auto data = std::make_unique<std::uint8_t[]>(4);
    std::memcpy(data.get(), values, 4);
    s.setData(std::move(data), 4);
    s.bitDepth = 16;
    s.channels = 1;
    s.frames = 2;
    // Two mono floats take 8 bytes and the silent frame behind them 4, hence 12. Full scale is
    // 32768, so 16384 gives 0.5.
    s.convertToFloat();
    EXPECT_EQ(s.bitDepth, 32);
    ASSERT_EQ(s.getDataBytes(), 12);
    EXPECT_EQ(s.floatData()[0], 0.5f);
    EXPECT_EQ(s.floatData()[1], -1.0f);
    EXPECT_EQ(s.floatData()[2], 0.0f);
}

TEST(SampleConversionTest, StereoFloatsBecomeTheirMid)
{
    // The mid is half the sum of left and right: (1 + 0) / 2 = 0.5, then (0.5 - 0.5) / 2 = 0.
    auto s = floatSample({1.0f, 0.0f, 0.5f, -0.5f}, 2, 100.0f);
    ASSERT_TRUE(s->toMono());
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(valuesOf(*s), (std::vector<float>{0.5f, 0.0f}));
}

TEST(SampleConversionTest, ResamplingInterpolatesAndReadsSilencePastTheEnd)
{
    auto s = floatSample({1.0f, 0.5f}, 1, 100.0f);
    // Doubling the rate steps through the source by half a frame, at 0, 0.5, 1, 1.5 and 2. At 1.5
    // half of the last value is left: 0.25.
    ASSERT_TRUE(s->resample(200.0f));
    EXPECT_EQ(s->sampleRate, 200.0f);
    EXPECT_EQ(valuesOf(*s), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f}))
        << "behind the last frame only its own share counts, then silence";
    EXPECT_FALSE(s->resample(200.0f)) << "the same rate changes nothing";
    EXPECT_FALSE(s->resample(200.0f * 300.0f)) << "a ratio no pair of real rates has";
    EXPECT_FALSE(s->resample(-1.0f));
}

TEST(SampleConversionTest, ALongSampleIsCutAndFadedOut)
{
    auto s = floatSample(std::vector<float>(10, 1.0f), 1, 1.0f);
    // At a rate of 1, a second is one frame. The fade brings the gain to 0.5 at index 2 and to 0
    // at index 3, and one more silent frame is counted.
    s->truncateWithFade(4.0f, 2.0f);
    EXPECT_EQ(valuesOf(*s), (std::vector<float>{1.0f, 1.0f, 0.5f, 0.0f, 0.0f}));
    auto shortOne = floatSample({1.0f, 1.0f}, 1, 1.0f);
    shortOne->truncateWithFade(4.0f, 2.0f);
    EXPECT_EQ(shortOne->frames, 2) << "a sample within the length stays";
}
