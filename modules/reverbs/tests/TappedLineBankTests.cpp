/*
 * Compares a TappedLineBank first with one TappedDelayLine per lane, within 1e-6, and then with a
 * second bank that takes blocks where the first takes single frames, bit for bit. Both tests cut
 * their audio blocks into runs: beginRun returns a length, exactly that many frames are processed,
 * and endRun closes the run with the same length. Settings change only between audio blocks, when
 * no run is open. In the second test the main outputs are mixed back into the next frame's
 * feedback, so a difference in one lane spreads to others.
 */
#include "dspblocks/delay/TappedDelayLine.h"
#include "modules/reverbs/TappedLineBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

using Znt::TappedDelayLine;
using Znt::TappedLineBank;

namespace {

constexpr std::size_t numLines = TappedLineBank::numLines;

// The same settings for a line of the bank and for a TappedDelayLine.
template <class Line>
void configure(Line& line, std::size_t k)
{
    // Most distances depend on k, so that lanes cannot be confused. Lane 3, for example, gets a
    // delay of 29, input taps at 3 and 10 and output taps at 8 and 17.
    const float f = static_cast<float>(k);
    line.setInputGain(0.5f);
    line.setInputDamping(k % 2 == 0 ? 0.5f : 0.0f);
    line.setDelay(20.0f + 3.0f * f);
    line.setInputTapDelay1(static_cast<float>(k % 5));
    line.setInputTapDelay2(7.0f + f);
    line.setInputTapGain1(0.25f);
    line.setInputTapGain2(-0.5f);
    line.setInputTapDamping1(0.25f);
    line.setOutputTapDelay1(5.0f + f);
    line.setOutputTapDelay2(11.0f + 2.0f * f);
    line.setOutputTapGain1(0.75f);
    line.setOutputTapGain2(-0.25f);
    line.setOutputTapDamping2(k % 3 == 0 ? 0.5f : 0.0f);
}

} // namespace

TEST(TappedLineBank, EachLaneFollowsATappedDelayLineThroughItsMutes)
{
    // Settings that change between blocks, as the reverb changes them: each starts a
    // mute on one line, shorter or longer, while the others run on.
    struct Change
    {
        int block;
        std::size_t line;
        // Takes both objects, so that the bank's line and its reference get the same change at the
        // same frame.
        std::function<void(TappedLineBank::Line&, TappedDelayLine&)> apply;
    };
    const std::vector<Change> changes{
        // A shorter delay: muted for the new length.
        {6, 3,
         [](auto& a, auto& b) {
             a.setDelay(10.0f);
             b.setDelay(10.0f);
         }},
        // An output tap moved while line 3 is still muted: two mutes of different lengths.
        {7, 9,
         [](auto& a, auto& b) {
             a.setOutputTapDelay1(2.0f);
             b.setOutputTapDelay1(2.0f);
         }},
        // A longer delay: muted for the old length.
        {9, 12,
         [](auto& a, auto& b) {
             a.setDelay(90.0f);
             b.setDelay(90.0f);
         }},
    };

    auto bank = std::make_unique<TappedLineBank>();
    std::vector<std::unique_ptr<TappedDelayLine>> reference;
    for (std::size_t k = 0; k < numLines; ++k)
    {
        reference.push_back(std::make_unique<TappedDelayLine>());
        configure(bank->line(k), k);
        configure(*reference[k], k);
    }

    // Blocks of 13 frames, so that runs end inside blocks and across them.
    constexpr int blockSize = 13;
    int frame = 0;
    bool sawMaskedRun = false;
    for (int block = 0; block < 24; ++block)
    {
        for (const Change& change : changes)
            if (change.block == block)
                change.apply(bank->line(change.line), *reference[change.line]);
        // The loop advances by whole runs: if beginRun(13) returned 5, the next call would ask for
        // the remaining 8.
        for (int i = 0; i < blockSize;)
        {
            const int run = bank->beginRun(blockSize - i);
            // A run of 0 would leave i where it is, and the loop would not end.
            ASSERT_GT(run, 0);
            sawMaskedRun = sawMaskedRun || bank->runIsMasked();
            for (int n = 0; n < run; ++n, ++frame)
            {
                std::array<float, numLines> feedback, main, expected;
                // The remainder less 4 lies in -4 to 4, so the feedback lies in -0.5 to 0.5. At
                // frame 0, lanes 0, 1 and 2 get -0.5, -0.125 and 0.25, and the pattern repeats
                // every three lanes.
                for (std::size_t k = 0; k < numLines; ++k)
                    feedback[k] = static_cast<float>((frame * 7 + static_cast<int>(k) * 3) % 9 - 4) * 0.125f;
                const float a1 = frame % 4 == 0 ? 0.5f : -0.125f;
                const float a2 = frame % 3 == 0 ? 0.25f : 0.0f;
                float o1 = 0.0f, o2 = 0.0f, expected1 = 0.0f, expected2 = 0.0f;
                // Masking is a template argument, so the caller picks the variant; the answer
                // holds for the whole run.
                if (bank->runIsMasked())
                    bank->processFrame<true>(feedback.data(), a1, a2, o1, o2, main.data());
                else
                    bank->processFrame<false>(feedback.data(), a1, a2, o1, o2, main.data());
                // The same two tap outputs pass through all the lines in turn, because the bank's
                // o1 and o2 stand for all lanes together.
                for (std::size_t k = 0; k < numLines; ++k)
                    expected[k] = reference[k]->process(feedback[k], a1, a2, expected1, expected2);
                // The bank's one-poles have no +1 -1 flush: only rounding below 1e-6 may differ.
                for (std::size_t k = 0; k < numLines; ++k)
                    ASSERT_NEAR(main[k], expected[k], 1e-6f) << "line " << k << ", frame " << frame;
                ASSERT_NEAR(o1, expected1, 1e-6f) << "frame " << frame;
                ASSERT_NEAR(o2, expected2, 1e-6f) << "frame " << frame;
            }
            bank->endRun(run);
            i += run;
        }
        // Comparing the countdowns as well catches a mute of the wrong length even where the
        // samples happen to agree.
        for (std::size_t k = 0; k < numLines; ++k)
            ASSERT_EQ(bank->line(k).getMuteCountdown(), reference[k]->getMuteCountdown()) << "line " << k;
    }
    // Without this check the test could pass with the masked variant of processFrame never called.
    EXPECT_TRUE(sawMaskedRun) << "the changes must mute some lines while others play";
}

TEST(TappedLineBank, BlocksComputeWhatFramesComputeToTheBit)
{
    // Distances as line k has them; blocks as long as they allow, or none.
    struct Case
    {
        const char* name;
        std::function<void(TappedLineBank::Line&, float k)> configure;
        // Whether blockFrames must offer a block at least once in the case; if false, it must not
        // offer one at all.
        bool takesBlocks;
    };
    // Gains and dampings shared by the cases, which then add only distances. Lane 4, for example,
    // gets an input damping of 0.125 and a second input tap damping of 0.25.
    const auto common = [](TappedLineBank::Line& line, float k) {
        line.setInputGain(0.5f);
        line.setInputDamping(0.125f * std::fmod(k, 3.0f));
        line.setInputTapGain1(0.25f);
        line.setInputTapGain2(-0.5f);
        line.setInputTapDamping1(0.25f);
        line.setInputTapDamping2(0.0625f * std::fmod(k, 5.0f));
        line.setOutputTapGain1(0.75f);
        line.setOutputTapGain2(-0.25f);
        line.setOutputTapDamping1(0.03f * std::fmod(k, 4.0f));
        line.setOutputTapDamping2(std::fmod(k, 3.0f) == 0.0f ? 0.5f : 0.0f);
    };
    const std::vector<Case> cases{
        // As a room sets them: the near input tap at twice the far one's distance, the
        // output taps beyond both, the main delay beyond everything.
        {"RoomLike",
         [](auto& line, float k) {
             // The input taps change roles after lane 7: lane 7 has them at 82 and 41, lane 8 at
             // 44 and 88. The second output tap stays 5 frames beyond the farther of the two, at
             // 87 and 93 in these lanes.
             line.setDelay(300.0f + 37.0f * k);
             line.setInputTapDelay1(k > 7.0f ? 20.0f + 3.0f * k : 40.0f + 6.0f * k);
             line.setInputTapDelay2(k > 7.0f ? 40.0f + 6.0f * k : 20.0f + 3.0f * k);
             line.setOutputTapDelay1(45.0f + 7.0f * k);
             line.setOutputTapDelay2(45.0f + 6.0f * k);
         },
         true},
        // Short blocks: an input tap nine frames past an output tap.
        {"TapPastATap",
         [](auto& line, float k) {
             line.setDelay(200.0f + k);
             line.setInputTapDelay1(2.0f);
             line.setInputTapDelay2(14.0f);
             line.setOutputTapDelay1(5.0f);
             line.setOutputTapDelay2(14.0f + k);
         },
         true},
        // Short blocks: an input tap nine frames inside a short main delay.
        {"ShortMainDelay",
         [](auto& line, float k) {
             // Lane 0 is the tightest, with 23 - 14 = 9 frames between input tap and main delay;
             // lane k has 9 + k. The bank has one block length for all lanes, so the tightest lane
             // matters.
             line.setDelay(23.0f + k);
             line.setInputTapDelay1(2.0f);
             line.setInputTapDelay2(14.0f);
             line.setOutputTapDelay1(20.0f);
             line.setOutputTapDelay2(14.0f + k);
         },
         true},
        // An input tap beyond the main delay, which the main read never sees.
        {"TapBeyondTheMainDelay",
         [](auto& line, float k) {
             // In lane 0 the tap writes at 150, behind the main read at 100 but ahead of the first
             // output tap at 200, so only that output tap meets it.
             line.setDelay(100.0f + k);
             line.setInputTapDelay1(150.0f + k);
             line.setInputTapDelay2(3.0f);
             line.setOutputTapDelay1(200.0f);
             line.setOutputTapDelay2(60.0f);
         },
         true},
        // An output tap at the far end of the ring: frame by frame only.
        {"TapAtTheFarEnd",
         [](auto& line, float k) {
             line.setDelay(100.0f + k);
             line.setInputTapDelay1(3.0f);
             line.setInputTapDelay2(3.0f);
             line.setOutputTapDelay1(131071.0f);
             line.setOutputTapDelay2(60.0f);
         },
         false},
    };

    // The feedback as the reverb forms it from the main outputs: some mix of them.
    const auto mix = [](const std::array<float, numLines>& main, std::array<float, numLines>& feedback) {
        // The weights add up to 0.75 in magnitude, so the feedback never exceeds three quarters of
        // the largest main output and the loop cannot grow through the mix. Lane 0 takes half of
        // lane 5 less a quarter of lane 3.
        for (std::size_t k = 0; k < numLines; ++k)
            feedback[k] = 0.5f * main[(k + 5) % numLines] - 0.25f * main[(k + 3) % numLines];
    };
    const auto input = [](int frame, int which) {
        // Depends on the frame number alone, so both banks get the same input although they count
        // their frames separately. At frame 0 the two inputs are -0.125 and 0.0625.
        return static_cast<float>((frame * (5 + which) + 3 * which) % 11 - 5) * 0.0625f;
    };

    for (const Case& c : cases)
    {
        auto frames = std::make_unique<TappedLineBank>();
        auto blocks = std::make_unique<TappedLineBank>();
        for (std::size_t k = 0; k < numLines; ++k)
            for (TappedLineBank* bank : {frames.get(), blocks.get()})
            {
                common(bank->line(k), static_cast<float>(k));
                c.configure(bank->line(k), static_cast<float>(k));
            }

        std::array<float, numLines> feedbackA{}, feedbackB{}, main{};
        int frameA = 0, frameB = 0, blockCount = 0;
        // Blocks of 61 frames, a delay changed (a mute, a masked run) after the tenth; the
        // input taps' gains glide from the fourth, to other targets from the sixteenth, and
        // land on their targets after the thirtieth.
        std::array<float, numLines> first1, first2, second1, second2;
        for (std::size_t k = 0; k < numLines; ++k)
        {
            // Lane 0 glides to -0.5 and 0.75 first, then to -0.75 and -0.25.
            first1[k] = 0.0625f * static_cast<float>(k) - 0.5f;
            first2[k] = 0.75f - 0.03125f * static_cast<float>(k);
            second1[k] = -first2[k];
            second2[k] = 0.5f * first1[k];
        }
        for (int block = 0; block < 40; ++block)
        {
            for (TappedLineBank* bank : {frames.get(), blocks.get()})
            {
                if (block == 10)
                    bank->line(4).setDelay(bank->line(4).getDelay() + 8.0f);
                if (block == 3)
                    bank->glideInputTapGains(first1, first2, 0.9f);
                if (block == 15)
                    bank->glideInputTapGains(second1, second2, 0.95f);
                if (block == 30)
                {
                    bank->endInputTapGlide();
                    for (std::size_t k = 0; k < numLines; ++k)
                    {
                        bank->line(k).setInputTapGain1(second1[k]);
                        bank->line(k).setInputTapGain2(second2[k]);
                    }
                }
            }
            std::vector<float> oA1, oA2, oB1, oB2;
            for (int i = 0; i < 61;)
            {
                const int run = frames->beginRun(61 - i);
                // Both banks must agree on the run, or their frame counters and collected outputs
                // would drift apart.
                ASSERT_EQ(blocks->beginRun(61 - i), run) << c.name;
                for (int n = 0; n < run; ++n, ++frameA)
                {
                    float o1 = 0.0f, o2 = 0.0f;
                    if (frames->runIsMasked())
                        frames->processFrame<true>(feedbackA.data(), input(frameA, 1), input(frameA, 2), o1, o2,
                                                   main.data());
                    else
                        frames->processFrame<false>(feedbackA.data(), input(frameA, 1), input(frameA, 2), o1, o2,
                                                    main.data());
                    // The mix replaces the feedback only after the frame has used it, so each main
                    // output returns one frame later.
                    mix(main, feedbackA);
                    oA1.push_back(o1);
                    oA2.push_back(o2);
                }
                for (int n = 0; n < run;)
                {
                    // A length of 0 means that no block is possible here: one frame is processed
                    // singly below, and the question is asked again.
                    if (const int length = blocks->blockFrames(run - n); length > 0)
                    {
                        ++blockCount;
                        const float* rows[numLines];
                        // The main outputs of the whole block can be read before its feedback is
                        // written. That is what makes it possible to form the feedback of the
                        // later frames in advance.
                        blocks->mainOutputs(rows);
                        constexpr std::size_t stride = TappedLineBank::maxBlock + 1;
                        std::vector<float> feedbacks(stride * numLines), a1, a2;
                        std::vector<float> o1(static_cast<std::size_t>(length)), o2(o1.size());
                        for (int j = 0; j < length; ++j)
                        {
                            // The carried feedback is stored before the mix renews it. In a block
                            // of 3, column 0 gets the value from the frame before the block,
                            // columns 1 and 2 get the mixes of outputs 0 and 1, and the mix of
                            // output 2 is carried on.
                            for (std::size_t k = 0; k < numLines; ++k)
                                feedbacks[k * stride + static_cast<std::size_t>(j)] = feedbackB[k];
                            for (std::size_t k = 0; k < numLines; ++k)
                                main[k] = rows[k][j];
                            mix(main, feedbackB);
                            a1.push_back(input(frameB + j, 1));
                            a2.push_back(input(frameB + j, 2));
                        }
                        blocks->processBlock(length, feedbacks.data(), stride, a1.data(), a2.data(), o1.data(),
                                             o2.data());
                        oB1.insert(oB1.end(), o1.begin(), o1.end());
                        oB2.insert(oB2.end(), o2.begin(), o2.end());
                        n += length;
                        frameB += length;
                        continue;
                    }
                    float o1 = 0.0f, o2 = 0.0f;
                    if (blocks->runIsMasked())
                        blocks->processFrame<true>(feedbackB.data(), input(frameB, 1), input(frameB, 2), o1, o2,
                                                   main.data());
                    else
                        blocks->processFrame<false>(feedbackB.data(), input(frameB, 1), input(frameB, 2), o1, o2,
                                                    main.data());
                    mix(main, feedbackB);
                    oB1.push_back(o1);
                    oB2.push_back(o2);
                    ++n;
                    ++frameB;
                }
                // Both banks close the same full run, however the second one divided it into
                // blocks and single frames.
                frames->endRun(run);
                blocks->endRun(run);
                i += run;
            }
            ASSERT_EQ(oA1, oB1) << c.name << ", block " << block;
            ASSERT_EQ(oA2, oB2) << c.name << ", block " << block;
            // The last feedback is a mix of the main outputs, which are not collected themselves,
            // so this comparison covers them.
            ASSERT_EQ(feedbackA, feedbackB) << c.name << ", block " << block;
            for (std::size_t k = 0; k < numLines; ++k)
                ASSERT_EQ(frames->inputTapGains(k), blocks->inputTapGains(k)) << c.name << ", line " << k;
            if (block == 14)
            {
                // Block 14 is the last before the second glide. The first has then run for 12
                // blocks, 732 frames.
                EXPECT_NEAR(frames->inputTapGains(5)[0], first1[5], 1e-4f) << "a glide reaches its targets";
            }
        }
        EXPECT_EQ(blockCount > 0, c.takesBlocks) << c.name;
    }
}
