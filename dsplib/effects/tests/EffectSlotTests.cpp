#include <gtest/gtest.h>

#include <vector>

#include "dsplib/core/Q7Effect.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/kit/EffectSlot.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

using TestSupport::rate;
// At 44100 Hz, 0.02 s is 882 samples, so a full fade moves the level by 1/882 per sample.
constexpr std::int64_t fadeSamples = 882; // 20 ms

/** A part that writes 1 + state on both channels; a stream set-up clears state. */
class StatefulPart : public Q7Effect
{
public:
    StatefulPart() : Q7Effect(nullptr, nullptr) {}

    bool setStreamInfo(kxStreamInfo* info) override
    {
        // The base class keeps track of the stream. State is cleared on null and non-null calls
        // alike, so a test must set `state` after setUp or it is lost.
        Q7Effect::setStreamInfo(info);
        state = 0.0f;
        if (!info)
            ++nullResets;
        return true;
    }

    void process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override
    {
        ++calls;
        // A resting part only raises the flag and leaves its outputs as they were, so the caller
        // must not read them as sound.
        if (resting && flags)
        {
            *flags |= kxProcessOutputSilent;
            return;
        }
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = offset; i < offset + numSamples; ++i)
                outputs[c][i] = 1.0f + state;
    }

    float state = 0.0f;
    int nullResets = 0;
    int calls = 0;
    bool resting = false;
};

/** A slot around a StatefulPart with its composite's scratch pair and stereo buffers. */
struct SlotFixture : ::testing::Test
{
    SlotFixture()
    {
        stream.setSampleRate(rate);
        stream.blockSize = 512;
        slot.part = &part;
    }

    void setUp(bool on)
    {
        // `on` is set before the stream so that the slot starts settled at level 1 or 0, with no
        // fade to wait for.
        slot.on = on;
        slot.setStreamInfo(&stream, scratchPointers);
    }

    /** n samples of a constant input through the slot, in blocks of 512; the left output. */
    std::vector<float> run(std::int64_t n, float input = 0.0f)
    {
        std::vector<float> result;
        for (std::int64_t done = 0; done < n;)
        {
            const std::int64_t count = std::min<std::int64_t>(512, n - done);
            for (int c = 0; c < 2; ++c)
                std::fill_n(in[c].begin(), count, input);
            // Flags start at zero for each block, so the input is never announced as silent, even
            // when it is all zeros.
            std::uint64_t flags = 0;
            slot.process(inPointers, outPointers, count, &flags, 0);
            result.insert(result.end(), out[0].begin(), out[0].begin() + count);
            done += count;
        }
        return result;
    }

    kxStreamInfo stream;
    StatefulPart part;
    EffectSlot slot;
    std::vector<float> scratch[2] = {std::vector<float>(512), std::vector<float>(512)};
    std::vector<float> in[2] = {std::vector<float>(512), std::vector<float>(512)};
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
    // These point into the vectors above, so they must be declared after them, and the vectors
    // must never be resized.
    float* scratchPointers[2] = {scratch[0].data(), scratch[1].data()};
    float* inPointers[2] = {in[0].data(), in[1].data()};
    float* outPointers[2] = {out[0].data(), out[1].data()};
};

} // namespace

TEST_F(SlotFixture, SetUpMatchesTheRequestedStateAndPreparesThePart)
{
    setUp(true);
    EXPECT_TRUE(slot.current);
    EXPECT_EQ(slot.level, 1.0f);
    EXPECT_FLOAT_EQ(slot.rate, 50.0f / rate);
    EXPECT_EQ(part.getStreamInfo(), &stream);
    EXPECT_EQ(run(4)[3], 1.0f) << "on: the part alone";
    setUp(false);
    EXPECT_EQ(slot.level, 0.0f);
    // The part would give 1, so 0.25 can only be the dry input.
    EXPECT_EQ(run(4, 0.25f)[3], 0.25f) << "off: the input";
}

TEST_F(SlotFixture, SwitchingOffFadesOver20MsThenResetsThePart)
{
    setUp(true);
    part.state = 1.0f; // the part sounds 2
    slot.on = false;
    // With zero input the output is level times 2: the first sample is 2 * 881/882, about 1.998.
    // The 2000 samples outlast the 882 of the fade, so the reset falls within this run.
    const auto faded = run(2000);
    EXPECT_NEAR(faded[0], 2.0f * (1.0f - 1.0f / fadeSamples), 1e-4f);
    EXPECT_NEAR(faded[fadeSamples / 2], 1.0f, 0.01f) << "linear: half way at 10 ms";
    // Five samples of slack let rounding in the stepped level run out before exact zero is
    // demanded.
    EXPECT_EQ(faded[fadeSamples + 5], 0.0f);
    EXPECT_FALSE(slot.current);
    EXPECT_EQ(part.nullResets, 1) << "reset once faded out, with the stream kept";
    EXPECT_EQ(part.getStreamInfo(), &stream);

    // Switching on again fades in from the cleared part (1, not 2).
    slot.on = true;
    const auto back = run(2000);
    // Half of the cleared part's 1. Had the state survived, this would be about 1.0.
    EXPECT_NEAR(back[fadeSamples / 2], 0.5f, 0.01f);
    EXPECT_EQ(back[1999], 1.0f);
    EXPECT_TRUE(slot.current);
}

TEST_F(SlotFixture, SettingOnBackMidFadeStopsTheSwitchWhereItIs)
{
    setUp(true);
    slot.on = false;
    // 441 of 882 steps leave the level near 0.5.
    run(441);
    const float level = slot.level;
    EXPECT_NEAR(level, 0.5f, 0.01f);
    slot.on = true; // back to the state in force: no switch any more
    EXPECT_EQ(run(100)[99], 1.0f) << "fully wet: it was fading out";
    EXPECT_EQ(slot.level, level) << "the level waits for the next switch";
    EXPECT_EQ(part.nullResets, 0);

    slot.on = false; // the next switch starts from that level
    const auto second = run(1000);
    // From about 0.5 the fade needs only some 441 samples, so it is over by 460. A fade restarted
    // from 1 would still be near 0.48 here.
    EXPECT_EQ(second[460], 0.0f);
    EXPECT_NEAR(second[0], level - 1.0f / fadeSamples, 1e-4f);

    // Fading in and set back off: fully dry.
    slot.on = true;
    run(200);
    slot.on = false;
    EXPECT_EQ(run(10, 0.3f)[9], 0.3f);
}

TEST_F(SlotFixture, OffWithTheSameBuffersLeavesThemUntouchedAndWithOthersCopies)
{
    setUp(false);
    std::fill(out[0].begin(), out[0].end(), 7.0f);
    std::fill(out[1].begin(), out[1].end(), 7.0f);
    std::uint64_t flags = 0;
    slot.process(outPointers, outPointers, 512, &flags, 0);
    EXPECT_EQ(out[0][100], 7.0f);
    EXPECT_EQ(part.calls, 0);

    std::fill(in[1].begin(), in[1].end(), 0.5f);
    // Offset 50 and count 100 cover samples 50 to 149, so sample 150 must still hold the 7 written
    // earlier.
    slot.process(inPointers, outPointers, 100, &flags, 50);
    EXPECT_EQ(out[1][50], 0.5f);
    EXPECT_EQ(out[1][149], 0.5f);
    EXPECT_EQ(out[1][150], 7.0f) << "only the range asked for";
}

TEST_F(SlotFixture, APartThatRestsDuringASwitchContributesSilence)
{
    setUp(false);
    std::fill(scratch[0].begin(), scratch[0].end(), 100.0f); // stale content
    part.resting = true;
    slot.on = true;
    std::uint64_t flags = kxProcessInputSilent;
    std::fill(in[0].begin(), in[0].end(), 0.0f);
    slot.process(inPointers, outPointers, 512, &flags, 0);
    // After 512 steps the level is about 0.58, so stale scratch would show up as roughly 58.
    EXPECT_EQ(out[0][511], 0.0f) << "the stale scratch is not mixed in";
    // The part raised this flag for its own output. It must not reach the slot's caller, who would
    // then take the written block as silent.
    EXPECT_EQ(flags & kxProcessOutputSilent, 0u) << "the slot wrote its outputs";
}

TEST_F(SlotFixture, WithoutAPartOrAScratchPairNothingHappens)
{
    setUp(false);
    slot.part = nullptr;
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    std::uint64_t flags = 0;
    slot.process(inPointers, outPointers, 512, &flags, 0);
    // The output buffer still holds its initial zero. Even the dry copy, which would give 0.5, is
    // skipped.
    EXPECT_EQ(out[0][0], 0.0f);
    slot.part = &part;
    slot.scratch = nullptr;
    slot.on = true;
    slot.process(inPointers, outPointers, 512, &flags, 0);
    EXPECT_EQ(part.calls, 0);
}

TEST_F(SlotFixture, ProcessingAndTheFadedOutResetAllocateNothing)
{
    setUp(true);
    slot.on = false;
    // Counting starts after setUp, and the slot is called directly because run() grows a vector,
    // which would be counted.
    TestSupport::AllocationCounter counter;
    std::uint64_t flags = 0;
    // Four blocks make 2048 samples, so the fade ends in the second one and the reset happens
    // while allocations are counted.
    for (int block = 0; block < 4; ++block)
        slot.process(inPointers, outPointers, 512, &flags, 0);
    slot.process(inPointers, outPointers, 0, &flags, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    // One reset in all: the blocks after the fade do not repeat it.
    EXPECT_EQ(part.nullResets, 1);
}
