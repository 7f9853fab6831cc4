/*
 * Checks a two-knob tone control together with the equaliser inside it, in two ways: by reading
 * parameters back from that equaliser and by measuring the level of sines run through the bench.
 * The parameter tests run no audio, so what they read has to arrive when a knob or data key is
 * written. Corner frequencies appear here as normalised values, not in hertz.
 */
#include "dsplib/effects/eq/Zest.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::ParametricEQ;
using Fenn::Q7M::Zest;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

TEST(Zest, BothControlsAtZeroPassTheInputBitForBit)
{
    Q7EffectBench bench;
    bench.create<Zest>();
    const auto input = noise(44100, 0.9f, 50);
    const auto result = bench.run(input);
    EXPECT_EQ(result.output.channel(0), input);
    EXPECT_EQ(result.output.channel(1), input);
}

TEST(Zest, TheInnerEqualiserHasShelvesAt100HzAnd6kHzAndNoMidBands)
{
    Q7EffectBench bench;
    auto& zest = bench.create<Zest>();
    ParametricEQ& eq = zest.equaliser();
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::LowFreq), 0.4114f);
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::HighFreq), 0.5721f);
    EXPECT_EQ(eq.getParameter(ParametricEQ::LowMidIn), 0.0f);
    EXPECT_EQ(eq.getParameter(ParametricEQ::HighMidIn), 0.0f);
    zest.setParameter(Zest::ZestHi, 0.25f);
    EXPECT_EQ(eq.getParameter(ParametricEQ::HighGain), 0.25f) << "the value passes unchanged";
}

TEST(Zest, ZestLowAtFullGlidesInA12DbLowShelfAt100HzOver20Ms)
{
    Q7EffectBench bench;
    auto& zest = bench.create<Zest>();
    const auto tone = sine(44100, 25.0, 44100.0, 0.1f);
    // This run with the knob untouched settles the flat response, so the change that follows has
    // to glide while audio flows.
    bench.run(tone);
    zest.setParameter(Zest::ZestLow, 1.0f);
    Q7RunOptions blocks;
    blocks.blockSize = 64;
    const auto output = bench.run(tone, blocks).output.channel(0);
    // The first block still runs flat; by 884 samples the shelf has arrived.
    EXPECT_LT(peak(slice(output, 0, 64)), 0.1001f);
    // The measurement starts half a second in, long after the 20 ms glide. A full +12 dB turns the
    // amplitude 0.1 into about 0.398, and the tolerance accepts roughly 0.37 to 0.43.
    const double after = decibels(toneAmplitude(slice(output, 22050, 22050), 25.0, 44100.0), 0.1);
    EXPECT_NEAR(after, 12.0, 0.6) << "well below the corner, close to the shelf's full +12 dB";

    // At 6 kHz nothing changes.
    const auto high = sine(22050, 6000.0, 44100.0, 0.1f);
    // The low shelf is still raised here. The first half of the output is skipped so that the
    // change of tone does not disturb the reading.
    const auto highOut = bench.run(high).output.channel(0);
    EXPECT_NEAR(decibels(toneAmplitude(slice(highOut, 11025, 11025), 6000.0, 44100.0), 0.1), 0.0, 0.1);
}

TEST(Zest, ItsCornerKeysTakeOneFloatAndOtherwiseChangeNothing)
{
    Q7EffectBench bench;
    auto& zest = bench.create<Zest>();
    ParametricEQ& eq = zest.equaliser();
    // Two bytes are too few for a float, and the null pointer below comes with the right size, so
    // each condition is tried alone. Both writes still answer true, since the key is known, while
    // the corner keeps its value.
    const std::uint16_t twoBytes = 7;
    EXPECT_TRUE(bench.writeData(Zest::lowFrequencyKey, &twoBytes, sizeof twoBytes));
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::LowFreq), 0.4114f);
    EXPECT_TRUE(bench.writeData(Zest::highFrequencyKey, nullptr, 4));
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::HighFreq), 0.5721f);

    EXPECT_TRUE(bench.writeValue(Zest::lowFrequencyKey, 0.2f));
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::LowFreq), 0.2f);
    EXPECT_TRUE(bench.writeValue(Zest::highFrequencyKey, 0.9f));
    EXPECT_FLOAT_EQ(eq.getParameter(ParametricEQ::HighFreq), 0.9f);
    EXPECT_FALSE(bench.writeValue(4u, 0.5f));
}
