/*
 * Tests an effect that adds up to eight detuned or delayed doubles to a lead voice, watching both
 * the sound and the counters behind it. Much of it concerns changes of the voice count: an
 * increase takes effect at once and fades the new voices in, while a decrease stays pending until
 * the surplus has faded out. Such cases must run audio between parameter changes, since the fades
 * advance with the samples processed. The rest covers panning, pitch tracking and the moment the
 * effect may rest.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/vocal/VocalDoubler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::VocalDoubler;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** The normalised VoiceNum value of a menu item: 1, 2, 4, 6, 8 doubles. */
float voices(int count)
{
    // Halving maps 2, 4, 6 and 8 to 1 to 4, and 1 is the exception that becomes 0: six doubles
    // give 3 / 4 = 0.75. An odd count above 1 would silently land on the item below it, so pass
    // the menu's counts.
    const int index = count == 1 ? 0 : count / 2;
    return static_cast<float>(index) / 4.0f;
}

/** A sung-like tone: 180 Hz with a few harmonics. */
std::vector<float> voice(std::int64_t frames)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        // Time starts at 0 in each call, so consecutive runs do not join into one continuous tone.
        // That suits the level checks, which do not depend on the phase. The three partials
        // together stay within 0.45.
        const double t = static_cast<double>(i) / rate;
        v[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 180.0 * t) + 0.1 * std::sin(2.0 * M_PI * 360.0 * t) +
                                  0.05 * std::sin(2.0 * M_PI * 540.0 * t));
    }
    return v;
}

} // namespace

TEST(VocalDoubler, OneVoiceAtFullSpreadPutsTheLeadLeftAndTheDoubleRight)
{
    auto run = [](const char* silenced) {
        Q7EffectBench bench;
        bench.create<VocalDoubler>();
        bench.setParameter("VoiceNum", voices(1));
        bench.setParameter("Spread", 1.0f);
        // With one path muted, whatever is left in a channel must come from the other, which shows
        // where each was panned.
        bench.setParameter(silenced, 0.0f);
        bench.prepare();
        return bench.run(voice(22050)).output;
    };
    // The pans glide a tenth of the way per sample: judged after the first 200.
    const auto leadOnly = run("DoubVol");
    // After 200 samples a glide that leaves nine tenths of the distance per step has 0.9^200 of it
    // left, far below the 1e-6 asked of the opposite channel.
    EXPECT_GT(rms(slice(leadOnly.channel(0), 200, 20000)), 0.1f);
    EXPECT_LT(peak(slice(leadOnly.channel(1), 200, 20000)), 1e-6f) << "the lead is fully left";
    const auto doubleOnly = run("LeadVol");
    EXPECT_LT(peak(slice(doubleOnly.channel(0), 200, 20000)), 1e-6f) << "the double is fully right";
    EXPECT_GT(rms(slice(doubleOnly.channel(1), 200, 20000)), 0.05f);
}

TEST(VocalDoubler, EightToTwoVoicesFadesTheSurplusOutBeforeTheCountChanges)
{
    Q7EffectBench bench;
    auto& doubler = bench.create<VocalDoubler>();
    bench.setParameter("VoiceNum", voices(8));
    bench.prepare();
    bench.run(voice(44100));
    ASSERT_EQ(doubler.activeVoices(), 8);

    bench.setParameter("VoiceNum", voices(2));
    EXPECT_EQ(doubler.activeVoices(), 8) << "the surplus still sounds";
    EXPECT_EQ(doubler.pendingVoices(), 2);
    std::int64_t elapsed = 0;
    const std::int64_t block = 64;
    // The second condition ends the loop after a second, so a fade that fails to finish shows up
    // as a failed check and not as a hang.
    while (doubler.activeVoices() == 8 && elapsed < 44100)
    {
        bench.run(voice(block));
        elapsed += block;
        // The count changes inside a block, when the fade has already ended. The straight line
        // below would then go under 0, so the last block is left out of it.
        if (doubler.activeVoices() != 8)
            break;
        for (int i = 2; i < 8; ++i)
        {
            // The surplus falls linearly over fadeLength() samples: after the first block the
            // level is 1 - 64 / 2557.8, about 0.975.
            EXPECT_NEAR(doubler.voiceLevel(i), 1.0f - static_cast<float>(elapsed) / doubler.fadeLength(), 1e-3f);
        }
    }
    // 0.058 x 44100 is 2557.8 samples, but the loop sees the change only at block ends. The next
    // one is 40 x 64 = 2560, hence the tolerance of one block.
    EXPECT_NEAR(static_cast<float>(elapsed), 0.058f * rate, static_cast<float>(block));
    EXPECT_EQ(doubler.activeVoices(), 2);
    EXPECT_EQ(doubler.pendingVoices(), -1);
    EXPECT_FLOAT_EQ(doubler.voiceLevel(0), 1.0f);
    EXPECT_FLOAT_EQ(doubler.voiceLevel(1), 1.0f);
    for (int i = 2; i < 8; ++i)
        EXPECT_FLOAT_EQ(doubler.voiceLevel(i), 0.0f);
}

TEST(VocalDoubler, RaisingTheCountFadesTheNewVoicesIn)
{
    Q7EffectBench bench;
    auto& doubler = bench.create<VocalDoubler>();
    bench.setParameter("VoiceNum", voices(2));
    bench.prepare();
    bench.run(voice(8192));
    bench.setParameter("VoiceNum", voices(6));
    EXPECT_EQ(doubler.activeVoices(), 6) << "at once";
    // With a fade of about 2558 samples, 1024 of them give a level near 0.40, between the two
    // bounds. The later 4096 take it well past the end.
    bench.run(voice(1024));
    for (int i = 2; i < 6; ++i)
    {
        EXPECT_GT(doubler.voiceLevel(i), 0.0f);
        EXPECT_LT(doubler.voiceLevel(i), 0.5f) << "fading in from silence";
    }
    bench.run(voice(4096));
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(doubler.voiceLevel(i), 1.0f);
}

TEST(VocalDoubler, ANewCountDuringAFadeOutIsTheCountItEndsWith)
{
    Q7EffectBench bench;
    auto& doubler = bench.create<VocalDoubler>();
    bench.setParameter("VoiceNum", voices(8));
    bench.prepare();
    bench.run(voice(8192));
    bench.setParameter("VoiceNum", voices(2));
    // Long enough for the surplus to drop to about 0.8 but not to vanish, so the next change
    // arrives in the middle of the fade.
    bench.run(voice(512));
    bench.setParameter("VoiceNum", voices(8));
    bench.run(voice(8192));
    EXPECT_EQ(doubler.activeVoices(), 8) << "not the 2 the abandoned decrease was heading for";
    EXPECT_EQ(doubler.pendingVoices(), -1);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(doubler.voiceLevel(i), 1.0f) << "voice " << i;
}

TEST(VocalDoubler, TheRingHoldsASecondAndTheTrackerIgnoresCrossingsAbove500Hz)
{
    Q7EffectBench bench;
    auto& doubler = bench.create<VocalDoubler>();
    EXPECT_EQ(doubler.ringLength(), 44100);
    EXPECT_NEAR(doubler.fadeLength(), 2557.8f, 0.1f);

    bench.run(sine(22050, 200.0, rate, 0.5f));
    EXPECT_NEAR(doubler.period(), rate / 200.0f, 1.0f);
    bench.run(sine(22050, 1000.0, rate, 0.5f));
    // The limit is 88.2 samples, one period of 500 Hz. Following the 1000 Hz tone would have given
    // about 44.
    EXPECT_GT(doubler.period(), 0.002f * rate) << "crossings 44 samples apart are too close";
}

TEST(VocalDoubler, LongTimingWanderKeepsTheDoublesSoundingUntilTheRingIsSilent)
{
    // With up to 800 ms of timing wander a double reads far behind the input: a silence
    // tail of 40 ms would cut its last words off.
    Q7EffectBench bench;
    bench.create<VocalDoubler>();
    bench.setParameter("Delay", 1.0f);
    bench.setParameter("LeadVol", 0.0f);
    bench.prepare();
    bench.run(voice(2 * 44100));
    Q7RunOptions flagged;
    flagged.flagSilentInput = true;
    const auto quiet = bench.run(silence(2 * 44100), flagged);
    const auto blockSize = static_cast<std::int64_t>(bench.stream().blockSize);
    // Starting at the number of blocks means "not found", which the assertion after the loop
    // relies on.
    std::size_t firstSilent = quiet.blockFlags.size();
    for (std::size_t b = 0; b < quiet.blockFlags.size(); ++b)
        if (quiet.reportedSilent(b))
        {
            firstSilent = b;
            break;
        }
    ASSERT_LT(firstSilent, quiet.blockFlags.size()) << "it rests in the end";
    EXPECT_GE(static_cast<std::int64_t>(firstSilent) * blockSize, 44100) << "not before the ring has emptied";
    EXPECT_GT(rms(slice(quiet.output.channel(0), 2205, 4410)), 0.01f) << "the doubles go on after 50 ms";
    // Looks at the last block before the effect rests. It must already have died away, or going
    // silent would be heard as a cut.
    EXPECT_LT(peak(slice(quiet.output.channel(0), static_cast<std::int64_t>(firstSilent - 1) * blockSize, blockSize)),
              1e-3f)
        << "nothing audible is cut";
}

TEST(VocalDoubler, AStreamChangeBeforeADecreaseHasFadedTakesTheNewCountAtOnce)
{
    Q7EffectBench bench;
    auto& doubler = bench.create<VocalDoubler>();
    ASSERT_EQ(doubler.activeVoices(), 4);
    bench.setParameter("VoiceNum", voices(1));
    // No audio runs between the two calls, so the fade has not moved when the stream is set up
    // anew.
    bench.prepare();
    EXPECT_EQ(doubler.activeVoices(), 1) << "the parameter's count, not the old one";
    EXPECT_EQ(doubler.pendingVoices(), -1);
}
