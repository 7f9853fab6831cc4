/*
 * Checks the filter's mode morphing, self-oscillation, cutoff, LFO timing and output gain, through
 * its audio and through the internal values it exposes. Parameters are set by name on the bench,
 * and blocks are then run so the filter can move towards its new targets before they are read. LFO
 * tests also move the stream's song position, which a synced LFO follows while audio plays and
 * jumps to in silence. The helpers turn menu items into parameter values and song positions into
 * the phase expected from the LFO.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/filter/VintageFilter.h"

using Fenn::Q7M::VintageFilter;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rateHz;

// The normalised value of a menu item among count items.
float menuItem(int index, int count)
{
    // The first item is 0 and the last is 1, so item 9 of 16 is 9 / 15 = 0.6. The count must be at
    // least 2, or this divides by zero.
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

/** Runs blocks of the given size with the song position moving as a playing host moves
    it; phases[i] is the LFO phase after block i. */
std::vector<float> playBlocks(Q7EffectBench& bench, const VintageFilter& filter, int blocks, int blockSize)
{
    Q7AudioBuffer in(2, blockSize);
    Q7AudioBuffer out(2, blockSize);
    std::vector<float> phases;
    for (int b = 0; b < blocks; ++b)
    {
        bench.processBlock(in, out, 0, blockSize, 0);
        // The position moves on after the block is processed, so a recorded phase and the song
        // position both refer to the end of that block.
        bench.stream().advance(blockSize);
        phases.push_back(filter.lfoPhaseValue());
    }
    return phases;
}

// Phase runs from -1 up to 1, so one cycle spans 2. At one cycle per beat, beat 0 gives 0, beat
// 0.25 gives 0.5 and beat 0.5 wraps to -1. Positions are expected to be zero or later, since fmod
// keeps the sign of a negative argument.
float songPhase(double beats, double cyclesPerBeat)
{
    return static_cast<float>(std::fmod(2.0 * cyclesPerBeat * beats + 1.0, 2.0) - 1.0);
}

} // namespace

TEST(VintageFilter, AModeChangeFromLp24ToHpPassesThroughEveryModeBetween)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    bench.run(noise(4096));
    bench.setParameter("Mode", menuItem(VintageFilter::HP, 5));
    std::vector<int> visited{filter.currentModeIndex()};
    Q7RunOptions small;
    // The mode is read between runs, so blocks are kept short to see each mode on the way.
    small.blockSize = 32;
    for (int block = 0; block < 200; ++block)
    {
        bench.run(noise(32, 0.5f, static_cast<std::uint32_t>(block)), small);
        // Stores a mode just when it changes, so the list compared below shows the order of the
        // modes and would also reveal a skipped mode or a step back.
        if (filter.currentModeIndex() != visited.back())
            visited.push_back(filter.currentModeIndex());
    }
    EXPECT_EQ(visited, (std::vector<int>{VintageFilter::LP24, VintageFilter::LP18, VintageFilter::LP12,
                                         VintageFilter::BP, VintageFilter::HP}));
    EXPECT_EQ(filter.morphFraction(), 0.0f) << "arrived";

    // And back down, one step at a time too.
    bench.setParameter("Mode", menuItem(VintageFilter::LP12, 5));
    for (int block = 0; block < 200; ++block)
        bench.run(noise(32), small);
    EXPECT_EQ(filter.currentModeIndex(), VintageFilter::LP12);
    EXPECT_EQ(filter.morphFraction(), 0.0f);
}

TEST(VintageFilter, AModeChangeNeverJumpsTheOutput)
{
    Q7EffectBench bench;
    bench.create<VintageFilter>();
    bench.setParameter("Resonance", 0.0f);
    const auto tone = sine(44100, 220.0, rateHz, 0.5f);
    // One second of 220 Hz holds whole cycles, so running the same tone again continues it without
    // a break; a jump in the second run then comes from the mode change.
    bench.run(tone);
    bench.setParameter("Mode", menuItem(VintageFilter::HP, 5));
    const auto out = bench.run(tone).output.channel(0);
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
    // A 220 Hz tone of 0.5 moves by at most 2 pi 220 / 44100 x 0.5 = 0.016 per sample; the
    // resonant modes ring a little louder.
    EXPECT_LT(largestStep, 0.05f);
}

// Two kinds of silence are used: plain zeros that the filter has to process, then blocks flagged
// as silent, where the effect may report that it has come to rest.
TEST(VintageFilter, AboveNinetyFourPercentResonanceItSelfOscillatesFromSilenceAndKeepsRunning)
{
    Q7EffectBench bench;
    bench.create<VintageFilter>();
    bench.setParameter("Resonance", 1.0f);
    // Zeros the host does not flag (as the bridge sends them): the offset starts it.
    bench.run(silence(22050));
    const auto quiet = bench.runSilence(static_cast<std::int64_t>(rateHz) * 3);
    for (std::size_t block = 0; block < quiet.blockFlags.size(); ++block)
        ASSERT_FALSE(quiet.reportedSilent(block)) << "block " << block << ": the tail check keeps it running";
    // The flagged silence lasts three seconds, 132300 samples, so this slice is its last second,
    // long after any ordinary tail.
    EXPECT_GT(rms(slice(quiet.output.channel(0), 88200, 44100)), 0.01f) << "it sings in the last second";

    Q7EffectBench below;
    below.create<VintageFilter>();
    below.setParameter("Resonance", 0.94f);
    below.run(silence(22050));
    const auto rest = below.runSilence(static_cast<std::int64_t>(rateHz) * 3);
    // Looks at the last block alone, because the tail may keep earlier blocks running. 94 % itself
    // still counts as below the threshold.
    EXPECT_TRUE(rest.reportedSilent(rest.blockFlags.size() - 1)) << "at 94 % it comes to rest";
}

TEST(VintageFilter, WithoutModulationTheCutoffSitsAtItsTargetUnderTheLimit)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    bench.run(noise(44100));
    EXPECT_NEAR(filter.cutoffCoefficient(), filter.cutoffTargetCoefficient(), 1e-4f);
    // Worked through: e is about 0.012516, and the squared term adds 0.000067, which gives a
    // target near 0.012583. For 20 kHz the same formula gives about 0.4625, above the limit of
    // 0.4535 expected below.
    const float e = 632.456f * 0.87271f / 44100.0f;
    EXPECT_NEAR(filter.cutoffTargetCoefficient(), e + 0.426f * e * e, 1e-5f);

    bench.setParameter("Cutoff", 1.0f);
    bench.run(noise(44100));
    EXPECT_FLOAT_EQ(filter.cutoffCoefficient(), 0.4535f) << "20 kHz is held at the ladder's limit";
}

TEST(VintageFilter, SyncedTheLfoRunsOneCyclePerBeatAtFourAndFollowsAPositionJump)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    bench.setParameter("LfoSync", 1.0f);
    bench.setParameter("LfoRate", menuItem(9, 16)); // "4": one cycle per beat
    EXPECT_EQ(bench.displayText("LfoRate"), "4 ");
    bench.setParameter("LfoDepth", 0.5f);
    bench.setTempo(120.0);

    // Locked in: after a few seconds the phase is the song position's phase.
    playBlocks(bench, filter, 400, 441);
    EXPECT_NEAR(filter.lfoPhaseValue(), songPhase(bench.stream().songPosition, 1.0), 0.02f);

    // Half a cycle's jump of the position: pulled back into line with a time constant
    // of about 0.25 s.
    bench.stream().songPosition += 0.25;
    // The jump moves songPhase() by 0.5. With a time constant of 0.25 s, about 0.39 of that is
    // left after six blocks and about 0.01 after a hundred, which is where the two bounds below
    // come from.
    const auto phases = playBlocks(bench, filter, 100, 441); // 1 s
    auto error = [&](int block) {
        // Works back from the position after the last block: a block is 441 samples at 2 beats per
        // second, 0.02 beats, so block 5 lies 1.88 beats earlier.
        const double beats = bench.stream().songPosition - (100 - 1 - block) * 441.0 * 2.0 / 44100.0;
        float e = std::fabs(phases[static_cast<std::size_t>(block)] - songPhase(beats, 1.0));
        // Phase wraps, so the shorter way round counts: 0.95 and -0.95 differ by 1.9 but are 0.1
        // apart.
        return std::min(e, 2.0f - e);
    };
    EXPECT_GT(error(5), 0.3f) << "50 ms after the jump it is still far off";
    EXPECT_LT(error(99), 0.05f) << "one second later it is in line again";
}

TEST(VintageFilter, InSilenceTheLfoKeepsTime)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    bench.setParameter("LfoRate", 0.5f); // 1 Hz, free
    bench.runSilence(44100);             // comes to rest after the tail
    // The difference below is taken without unwrapping. One second is a full cycle at 1 Hz, so the
    // phase is back where it began and a further 0.5 has to fit before the wrap at 1.
    const float before = filter.lfoPhaseValue();
    bench.runSilence(11025);
    EXPECT_NEAR(filter.lfoPhaseValue() - before, 0.5f, 0.01f) << "a quarter of a 1 Hz cycle in 0.25 s";

    bench.setParameter("LfoSync", 1.0f);
    bench.stream().songPosition = 3.3;
    bench.runSilence(512);
    // The rate value of 0.5 now means 0.75 cycles per beat: 2 x 0.75 x 3.3 + 1 = 5.95, which wraps
    // to a phase of 0.95. The tight tolerance rules out a gradual pull.
    EXPECT_NEAR(filter.lfoPhaseValue(), songPhase(3.3, 0.75), 1e-5f) << "synced: it jumps to the song position";
}

// The stored rate isn't touched here; the sync switch alone changes its parameter type and text,
// so a host can't keep the rate's description from before the switch.
TEST(VintageFilter, TheRateDescriptorFollowsTheSyncSwitch)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    EXPECT_TRUE(filter.isParameterInfoDynamic(VintageFilter::LfoRate));
    EXPECT_FALSE(filter.isParameterInfoDynamic(VintageFilter::Cutoff));
    EXPECT_EQ(bench.displayText("LfoRate"), "1.00 Hz");
    bench.setParameter("LfoSync", 1.0f);
    EXPECT_EQ(filter.getParameterInfo(VintageFilter::LfoRate)->type->getTypeCode(), 17);
    EXPECT_EQ(bench.displayText("LfoRate"), "2T ");
}

TEST(VintageFilter, OutputAtZeroSilencesAndOtherwiseItIsASquareLaw)
{
    Q7EffectBench bench;
    auto& filter = bench.create<VintageFilter>();
    bench.setParameter("Output", 0.0f);
    const auto out = bench.run(noise(44100)).output.channel(0);
    // The first half second is left out to give the gain time to fall to exactly 0.
    EXPECT_EQ(peak(slice(out, 22050, 22050)), 0.0f);
    bench.setParameter("Output", 0.5f);
    bench.run(noise(44100));
    EXPECT_FLOAT_EQ(filter.outputGain(), 0.25f);
    // The text is asked for a given value, 0, while the parameter itself stays at 0.5.
    EXPECT_EQ(bench.displayText("Output", 0.0f).substr(0, 4), "-Inf");
}
