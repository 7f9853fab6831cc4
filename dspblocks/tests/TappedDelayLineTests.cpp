#include "dspblocks/delay/TappedDelayLine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using Znt::TappedDelayLine;

namespace {

// A line big enough to be kept on the heap, with its user's everyday calls.
class TappedDelayLineTest : public ::testing::Test
{
protected:
    // The main output of one sample; the taps add into taps[0] and taps[1].
    float step(float s, float a1 = 0.0f, float a2 = 0.0f) { return line->process(s, a1, a2, taps[0], taps[1]); }

    // Runs n samples of silence (through a mute, for example).
    void idle(std::uint32_t n)
    {
        for (std::uint32_t i = 0; i < n; ++i)
            step(0.0f);
    }

    // A passing line: input gain 1, no damping, main delay d, the mute it starts run out.
    void passThrough(float d)
    {
        line->setInputGain(1.0f);
        line->setDelay(d);
        idle(line->getMuteCountdown());
    }

    std::unique_ptr<TappedDelayLine> line = std::make_unique<TappedDelayLine>();
    float taps[2] = {0.0f, 0.0f};
};

} // namespace

TEST_F(TappedDelayLineTest, AFreshLineIsSilentUntilItsInputGainIsSet)
{
    EXPECT_EQ(line->getDelay(), 131071.0f);
    EXPECT_EQ(line->getInputTapDelay1(), 0u);
    EXPECT_EQ(line->getOutputTapDelay2(), 131071u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(step(1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(taps[0], 0.0f);
}

TEST_F(TappedDelayLineTest, DelaysAreWholeSamplesAndAnUnchangedDelayStartsNoMute)
{
    line->setDelay(100.7f);
    EXPECT_EQ(line->getDelay(), 100.0f);
    EXPECT_EQ(line->getMuteCountdown(), 101u) << "the shorter of the old and new delays plus one: a fresh line is not "
                                                 "silenced for its whole length";
    idle(line->getMuteCountdown());
    line->setDelay(100.2f);
    EXPECT_EQ(line->getMuteCountdown(), 0u);
    line->setDelay(-1.0f);
    EXPECT_EQ(line->getDelay(), 131071.0f) << "a negative distance wraps modulo the length";
    line->setDelay(131072.0f + 5.0f);
    EXPECT_EQ(line->getDelay(), 5.0f);
}

TEST_F(TappedDelayLineTest, ALongerDelayMutesForTheOldLengthPlusOneAndLeavesTheTapsAlone)
{
    passThrough(10.0f);
    line->setOutputTapDelay1(3.0f);
    idle(line->getMuteCountdown());
    for (int i = 0; i < 20; ++i)
        step(0.5f);
    line->setDelay(40.0f);
    taps[0] = 7.0f;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(step(0.25f), 0.0f) << i;
    EXPECT_EQ(taps[0], 7.0f) << "a muted line adds nothing to the tap accumulators";
    EXPECT_EQ(line->getMuteCountdown(), 0u);
}

TEST_F(TappedDelayLineTest, AShorterDelayMutesForTheNewLengthAndNeverPlaysStaleAudio)
{
    passThrough(40.0f);
    for (int i = 0; i < 60; ++i)
        step(0.5f);
    line->setDelay(10.0f);
    EXPECT_EQ(line->getMuteCountdown(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(step(0.25f), 0.0f) << "muted " << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(step(0.25f), 0.0f) << "the window erased during the mute " << i;
    EXPECT_EQ(step(0.25f), 0.25f) << "then the new input, after the new delay";
}

TEST_F(TappedDelayLineTest, AMainInputComesOutAfterItsDelayFlushedOfTinyValues)
{
    passThrough(0.0f);
    EXPECT_EQ(step(0.5f), 0.5f) << "delay 0 answers the sample just written";
    EXPECT_EQ(step(1e-9f), 0.0f) << "the one-pole's +1 -1 flushes what lies below its resolution";

    line = std::make_unique<TappedDelayLine>();
    passThrough(25.0f);
    std::vector<float> out;
    for (int i = 0; i < 40; ++i)
        out.push_back(step(i == 0 ? 0.75f : 0.0f));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], i == 25 ? 0.75f : 0.0f) << i;
}

TEST_F(TappedDelayLineTest, TapsAddAndReadAtTheirOwnDistances)
{
    struct Case
    {
        const char* why;
        float inputTap; // distance of input tap 1
        int comesOutAt; // samples after the tap's input
    };
    const Case cases[] = {
        {"an input tap at k comes out D - k later", 8.0f, 22},
        {"at the main distance it comes out at once", 30.0f, 0},
        // The main write replaces what lies at its index: it reaches the tap's sample
        // 131072 - k samples later, before the read does (131072 - (k - D)).
        {"beyond the main distance the main write erases it unheard", 32.0f, -1},
    };
    for (const Case& c : cases)
    {
        line = std::make_unique<TappedDelayLine>();
        passThrough(30.0f);
        line->setInputTapDelay1(c.inputTap);
        idle(line->getMuteCountdown());
        int heardAt = -1;
        for (int i = 0; i <= 131072 && heardAt < 0; ++i)
            if (step(0.0f, i == 0 ? 1.0f : 0.0f) != 0.0f)
                heardAt = i;
        EXPECT_EQ(heardAt, c.comesOutAt) << c.why;
    }

    line = std::make_unique<TappedDelayLine>();
    passThrough(30.0f);
    line->setOutputTapDelay2(12.0f);
    line->setOutputTapGain2(0.5f);
    idle(line->getMuteCountdown());
    int readAt = -1;
    for (int i = 0; i < 40 && readAt < 0; ++i)
    {
        taps[1] = 0.0f;
        step(i == 0 ? 1.0f : 0.0f);
        if (taps[1] != 0.0f)
            readAt = i;
    }
    EXPECT_EQ(readAt, 12) << "an output tap at m reads the input of m samples earlier";
    EXPECT_EQ(taps[1], 0.5f) << "the output tap's gain applies";
}

TEST_F(TappedDelayLineTest, DampingSmoothsTheInputAndClearErasesAtOnce)
{
    passThrough(0.0f);
    line->setInputDamping(0.5f);
    EXPECT_EQ(step(1.0f), 0.5f);
    EXPECT_EQ(step(1.0f), 0.75f);
    passThrough(5.0f);
    for (int i = 0; i < 5; ++i)
        step(1.0f);
    line->clear();
    EXPECT_EQ(line->getMuteCountdown(), 0u) << "clear does not mute";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(step(0.0f), 0.0f) << i;
}

TEST(NoiseWord, FromZeroStateGivesTheKnownSequence)
{
    std::uint32_t x = 0, y = 0, z = 0;
    EXPECT_EQ(Znt::nextNoiseWord(x, y, z), 0xC381943Au);
    EXPECT_EQ(Znt::nextNoiseWord(x, y, z), 0x87032874u);
    EXPECT_EQ(Znt::nextNoiseWord(x, y, z), 0xAC4586CBu);
    EXPECT_EQ(Znt::nextNoiseWord(x, y, z), 0xEFC82379u);
    EXPECT_EQ(y, 0xAC4586CBu) << "y keeps the previous word";
}
