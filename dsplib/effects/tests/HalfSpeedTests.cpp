// Half speed: the slowed loop, its restarts at the song's boundaries, tempo doubling,
// the fades and long calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/beat/HalfSpeed.h"

using Fenn::Q7M::HalfSpeed;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using PlayingHalfSpeed = TestSupport::OnAPlayingTransport<HalfSpeed>;

} // namespace

TEST(HalfSpeed, TemposBelowFiftyAreDoubledAndNoTempoKeepsTheLastOne)
{
    struct Case
    {
        double tempo;
        double effective;
        double multiplier;
        const char* why;
    };
    // Doubling goes on until the tempo reaches at least 50: 12 becomes 24, 48, then 96, a
    // multiplier of 8. Zero and negative values would never get there, however often they were
    // doubled.
    const Case cases[] = {
        {120.0, 120.0, 1.0, "fast enough"},
        {30.0, 60.0, 2.0, "doubled once"},
        {12.0, 96.0, 8.0, "doubled three times"},
        {0.0, 120.0, 1.0, "0 cannot be doubled up to 50: the last tempo stays"},
        {-10.0, 120.0, 1.0, "nor can a negative tempo"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<HalfSpeed>();
        bench.setTempo(c.tempo);
        EXPECT_DOUBLE_EQ(fx.effectiveTempo(), c.effective);
        EXPECT_DOUBLE_EQ(fx.tempoMultiplier(), c.multiplier);
        // The beat length follows the doubled tempo, not the one set: at 30 it is 44100 samples,
        // as for 60.
        EXPECT_DOUBLE_EQ(fx.effectiveSamplesPerBeat(), 44100.0 * 60.0 / c.effective);
        EXPECT_TRUE(allFinite(bench.run(noise(8192, 0.5f, 1)).output.channel(0)));
    }
}

TEST(HalfSpeed, ATransportStartAtTheTopOfTheSongRestartsAtOnce)
{
    struct Case
    {
        std::uint64_t flags;
        double position;
        bool restarts;
        const char* why;
    };
    // Both a flag and a position near zero are needed for a restart. The limit lies somewhere
    // between 0.005, which restarts, and 0.02, which does not.
    const Case cases[] = {
        {Fenn::Q7M::kxTransportStarted, 0.005, true, "the transport started at the top"},
        {Fenn::Q7M::kxPositionJumped, 0.0, true, "the position jumped to the top"},
        {Fenn::Q7M::kxTransportStarted, 0.02, false, "not at the top: the loop runs on"},
        {Fenn::Q7M::kxTempoChanged, 0.0, false, "a tempo change alone"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        Q7EffectBench bench;
        auto& fx = bench.create<HalfSpeed>();
        // Moves the read position away from the start, so that a restart can be told from a loop
        // that runs on.
        bench.run(noise(8192, 0.5f, 2));
        const float before = fx.newReadOffset();
        // The position has to be in place before tempoChanged and the next block, because the
        // outcome depends on it together with the flags.
        bench.stream().songPosition = c.position;
        fx.tempoChanged(c.flags);
        bench.run(noise(512, 0.5f, 3));
        if (c.restarts)
        {
            // Reading advances half a sample per output sample. After a restart on the first of
            // 512 samples, the last one is read at 255.5.
            EXPECT_FLOAT_EQ(fx.newReadOffset(), 511 * 0.5f) << "playback restarted at the block's first sample";
        }
        else
        {
            // Without a restart the block simply adds 512 x 0.5 = 256 to the earlier offset.
            EXPECT_FLOAT_EQ(fx.newReadOffset(), before + 512 * 0.5f);
        }
    }
}

TEST(HalfSpeed, EveryBarReplaysTheStartOfItsOwnInputAtHalfSpeed)
{
    Q7EffectBench bench;
    bench.create<PlayingHalfSpeed>();
    // Four beats of 22050 samples, that is 88200 per bar at 120 beats a minute; the input below
    // lasts three such bars.
    const double bar = 4.0 * 22050.0;
    const auto input = sine(3 * 88200, 2000.0, 44100.0);
    const auto out = bench.run(input).output.channel(0);
    // The second bar: its first samples at 1 kHz, half the input's pitch.
    const auto secondBar = slice(out, static_cast<std::int64_t>(bar) + 2000, 40000);
    // The slice covers samples 90200 to 130199, well inside the second bar. Tone left at 2000 Hz
    // would mean that unslowed input gets through.
    EXPECT_NEAR(toneAmplitude(secondBar, 1000.0, 44100.0), 0.5f, 0.05f);
    EXPECT_LT(toneAmplitude(secondBar, 2000.0, 44100.0), 0.05f);
}

TEST(HalfSpeed, SwitchedOffItFadesToTheDryInputOverTheFadeOutTime)
{
    Q7EffectBench bench;
    auto& fx = bench.create<HalfSpeed>();
    // Fills the loop with noise from another seed than the input below, so that looped and dry
    // sound differ during the fade.
    bench.run(noise(8192, 0.5f, 4));
    fx.setParameter(HalfSpeed::On, 0.0f); // "Hard": 5 ms
    const auto input = noise(4096, 0.5f, 5);
    const auto out = bench.run(input).output.channel(0);
    EXPECT_GT(maxAbsDifference(slice(out, 0, 100), slice(input, 0, 100)), 0.01f) << "still fading";
    // 5 ms is 220.5 samples, so sample 221 is the first past the fade. From there the output must
    // equal the input exactly, not just closely.
    EXPECT_EQ(maxAbsDifference(slice(out, 221, 3000), slice(input, 221, 3000)), 0.0f);
}

TEST(HalfSpeed, CallsLongerThanItsBlockBuffersRunInPieces)
{
    const auto input = noise(30000, 0.5f, 6);
    // Shared by both runs, so that they differ only in call length. At 22050 samples a beat,
    // starting at 3.5 puts the bar line at sample 11025: inside the first long call, and between
    // two boundaries of the 512-sample calls.
    auto configure = [](HalfSpeed& fx) {
        fx.setParameter(HalfSpeed::HPF, 0.3f);
        fx.setParameter(HalfSpeed::LPF, 0.7f);
        fx.setParameter(HalfSpeed::Mix, 0.7f);
        fx.setStreamInfo(nullptr);              // the filters take their designs at once
        fx.getStreamInfo()->songPosition = 3.5; // a bar line falls inside the run
    };
    // The 30000 samples make one call of 16384 and a shorter one of 13616, so an incomplete last
    // call is covered too.
    const auto pieces = TestSupport::outputInCallsOf<PlayingHalfSpeed>(16384, 16384, input, configure);
    const auto blocks = TestSupport::outputInCallsOf<PlayingHalfSpeed>(16384, 512, input, configure);
    EXPECT_LT(maxAbsDifference(pieces, blocks), 1e-6f);
}
