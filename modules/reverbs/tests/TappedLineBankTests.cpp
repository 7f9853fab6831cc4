#include "dspblocks/delay/TappedDelayLine.h"
#include "modules/reverbs/TappedLineBank.h"

#include <gtest/gtest.h>

#include <array>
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
        std::function<void(TappedLineBank::Line&, TappedDelayLine&)> apply;
    };
    const std::vector<Change> changes{
        // A shorter delay: muted for the new length.
        {6, 3, [](auto& a, auto& b) { a.setDelay(10.0f); b.setDelay(10.0f); }},
        // An output tap moved while line 3 is still muted: two mutes of different lengths.
        {7, 9, [](auto& a, auto& b) { a.setOutputTapDelay1(2.0f); b.setOutputTapDelay1(2.0f); }},
        // A longer delay: muted for the old length.
        {9, 12, [](auto& a, auto& b) { a.setDelay(90.0f); b.setDelay(90.0f); }},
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
        for (int i = 0; i < blockSize;)
        {
            const int run = bank->beginRun(blockSize - i);
            ASSERT_GT(run, 0);
            sawMaskedRun = sawMaskedRun || bank->runIsMasked();
            for (int n = 0; n < run; ++n, ++frame)
            {
                std::array<float, numLines> feedback, main, expected;
                for (std::size_t k = 0; k < numLines; ++k)
                    feedback[k] = static_cast<float>((frame * 7 + static_cast<int>(k) * 3) % 9 - 4) * 0.125f;
                const float a1 = frame % 4 == 0 ? 0.5f : -0.125f;
                const float a2 = frame % 3 == 0 ? 0.25f : 0.0f;
                float o1 = 0.0f, o2 = 0.0f, expected1 = 0.0f, expected2 = 0.0f;
                if (bank->runIsMasked())
                    bank->processFrame<true>(feedback.data(), a1, a2, o1, o2, main.data());
                else
                    bank->processFrame<false>(feedback.data(), a1, a2, o1, o2, main.data());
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
        for (std::size_t k = 0; k < numLines; ++k)
            ASSERT_EQ(bank->line(k).getMuteCountdown(), reference[k]->getMuteCountdown()) << "line " << k;
    }
    EXPECT_TRUE(sawMaskedRun) << "the changes must mute some lines while others play";
}
