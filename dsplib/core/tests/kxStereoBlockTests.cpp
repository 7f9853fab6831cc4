/*
 * Pins down how a stereo block maps a caller's channel arrays, sample range and flag word. Each
 * test builds blocks over small local buffers and compares addresses, flag bits or samples. The
 * channel pointers are the caller's own plus the offset, and flag changes land in the caller's
 * word when there is one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "dsplib/core/kxStereoBlock.h"

using namespace Fenn::Q7M;

TEST(KxStereoBlock, ChannelsStartAtTheOffset)
{
    // Four separate buffers, so a swapped channel or a forgotten offset shows up as a different
    // address.
    float left[8] = {}, right[8] = {}, outLeft[8] = {}, outRight[8] = {};
    float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    std::uint64_t word = 0;
    const kxStereoBlock io(inputs, outputs, 4, 3, &word);
    const auto [inL, inR, outL, outR] = io.stereo();
    EXPECT_EQ(inL, left + 3);
    EXPECT_EQ(inR, right + 3);
    EXPECT_EQ(outL, outLeft + 3);
    EXPECT_EQ(outR, outRight + 3);
    EXPECT_EQ(io.in(1), right + 3);
    EXPECT_EQ(io.out(0), outLeft + 3);
    EXPECT_EQ(io.size(), 4);
}

TEST(KxStereoBlock, FlagsGoToTheCallersWordOrToAZeroOneWithout)
{
    float sample[1] = {};
    float* channels[2] = {sample, sample};
    std::uint64_t word = kxProcessInputSilent | 0x100;
    {
        const kxStereoBlock io(channels, channels, 1, 0, &word);
        EXPECT_EQ(&io.flags(), &word);
        EXPECT_TRUE(io.inputSilent());
        io.markSilent();
        EXPECT_EQ(word, kxProcessInputSilent | kxProcessOutputSilent | 0x100);
        // Clears the output bit alone: the input bit came from the caller and has to survive.
        io.markSounding();
        EXPECT_EQ(word, kxProcessInputSilent | 0x100) << "bits it does not know are kept";
    }
    const kxStereoBlock io(channels, channels, 1, 0, nullptr);
    EXPECT_EQ(io.flags(), 0u);
    EXPECT_FALSE(io.inputSilent());
    io.markSilent();
    EXPECT_EQ(io.flags(), kxProcessOutputSilent) << "a block without a word still keeps its own";
}

TEST(KxStereoBlock, PassDryCopiesTheBlockAndLeavesChannelsProcessedInPlace)
{
    float left[4] = {1, 2, 3, 4}, right[4] = {5, 6, 7, 8}, outLeft[4] = {}, outRight[4] = {};
    float* inputs[2] = {left, right};
    float* separate[2] = {outLeft, outRight};
    // Size 2 at offset 1 covers indices 1 and 2. The zeros left at 0 and 3 show that nothing
    // outside the range is written.
    kxStereoBlock(inputs, separate, 2, 1, nullptr).passDry();
    const float expectedLeft[4] = {0, 2, 3, 0}, expectedRight[4] = {0, 6, 7, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(outLeft[i], expectedLeft[i]) << i;
        EXPECT_EQ(outRight[i], expectedRight[i]) << i;
    }
    // Here both arrays are the same, so the samples must come through unchanged.
    kxStereoBlock(inputs, inputs, 4, 0, nullptr).passDry();
    EXPECT_EQ(left[3], 4.0f);
    EXPECT_EQ(right[0], 5.0f);
}
