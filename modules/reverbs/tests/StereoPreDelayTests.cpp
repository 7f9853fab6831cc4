/*
 * Checks StereoPreDelay against two TappedDelayLine objects, one per channel. Both sides get the
 * same settings and the same synthetic input, and each output sample must be equal, not merely
 * close. The objects live through the whole test, so a stretch starts with whatever the one before
 * left in the delays.
 */
#include "dspblocks/delay/TappedDelayLine.h"
#include "modules/reverbs/StereoPreDelay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Znt::StereoPreDelay;
using Znt::TappedDelayLine;

namespace {

// The line the reverb used as a pre-delay, set up as it set it up.
void setUpAsPreDelay(TappedDelayLine& line, float tap, float damping)
{
    line.setDelay(6000.0f);
    line.setInputDamping(0.0f);
    line.setInputGain(0.0f);
    line.setInputTapDamping1(damping);
    line.setInputTapDamping2(0.0f);
    line.setInputTapGain1(0.6f);
    line.setInputTapGain2(0.6f);
    line.setInputTapDelay1(0.0f);
    line.setInputTapDelay2(0.0f);
    line.setOutputTapDamping1(0.0f);
    line.setOutputTapDamping2(0.0f);
    line.setOutputTapGain1(1.0f);
    line.setOutputTapGain2(1.0f);
    line.setOutputTapDelay1(tap);
    line.setOutputTapDelay2(tap);
}

} // namespace

TEST(StereoPreDelay, EachChannelComputesWhatTheLineSetUpAsAPreDelayComputes)
{
    // Settings per stretch of 7000 frames: the first mutes, a new tap mutes again, a new
    // damping alone does not, and a tap of 0 reads what the frame wrote.
    struct Setting
    {
        float tap, damping;
    };
    // The first two taps differ only in their fraction, 1234.5 and 1234.9, which is how the second
    // stretch comes to change the damping alone.
    const std::vector<Setting> settings{{1234.5f, 0.3f}, {1234.9f, 0.6f}, {17.0f, 0.6f}, {0.0f, 0.1f}, {5999.0f, 0.0f}};

    StereoPreDelay delay;
    std::vector<std::unique_ptr<TappedDelayLine>> lines;
    lines.push_back(std::make_unique<TappedDelayLine>());
    lines.push_back(std::make_unique<TappedDelayLine>());
    float lineOut[2] = {0.0f, 0.0f};
    int frame = 0;
    for (const Setting& s : settings)
    {
        delay.setDistance(s.tap);
        delay.setDamping(s.damping);
        for (auto& line : lines)
            setUpAsPreDelay(*line, s.tap, s.damping);
        ASSERT_EQ(delay.getMuteCountdown(), lines[0]->getMuteCountdown());
        // Blocks of 37 frames.
        for (int block = 0; block < 190; ++block)
        {
            std::vector<float> left(37), right(37), outLeft(37), outRight(37);
            for (std::size_t n = 0; n < 37; ++n, ++frame)
            {
                // The channels repeat after 29 and 23 frames and differ in scale, so swapped
                // channels would not compare equal.
                left[n] = static_cast<float>((frame * 13) % 29 - 14) * 0.03125f;
                right[n] = static_cast<float>((frame * 7) % 23 - 11) * 0.0625f;
            }
            delay.process(left.data(), right.data(), outLeft.data(), outRight.data(), 37);
            for (std::size_t n = 0; n < 37; ++n)
            {
                const float in[2] = {left[n], right[n]};
                const float out[2] = {outLeft[n], outRight[n]};
                for (std::size_t c = 0; c < 2; ++c)
                {
                    float expected = 0.0f, discarded = 0.0f;
                    // The signal enters as the second argument; the value returned for one frame
                    // goes back in as the first argument of the next.
                    lineOut[c] = lines[c]->process(lineOut[c], in[c], 0.0f, expected, discarded);
                    // The fill loop has already moved frame on by 37, hence the subtraction: in
                    // the first block, n = 0 reports 37 - 37 + 0 = 0.
                    ASSERT_EQ(out[c], expected) << "channel " << c << ", frame " << frame - 37 + static_cast<int>(n);
                }
            }
        }
    }
}
