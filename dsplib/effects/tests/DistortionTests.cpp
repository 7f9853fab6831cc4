/*
 * Checks the distortion's shaping curve directly and the rest by its sound on an effect bench. The
 * sound tests compare runs that differ in one setting, or measure one frequency in the second half
 * of the output, when the filters have settled. Parameters are set before prepare(), and a test
 * that relies on the defaults gets full mix with the stereo switch off.
 */
#include "dsplib/effects/drive/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::Distortion;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

// A sine on the left and noise on the right: with nothing in common between the sides, equal
// outputs have to come from shared processing.
Q7AudioBuffer stereoInput()
{
    return Q7AudioBuffer::fromChannels({sine(22050, 220.0, 44100.0, 0.5f), noise(22050, 0.3f, 80)});
}

} // namespace

TEST(Distortion, ModeHardLeavesTheClippedSignalUnshaped)
{
    for (const float c : {-0.25f, -0.1f, 0.0f, 0.13f, 0.25f})
    {
        EXPECT_EQ(Distortion::shape(c, 0.0f), c) << "Hard: amount 0";
        // Zero may well map to itself on a soft curve, so at c = 0 the result is compared with 1
        // instead of c.
        EXPECT_NE(Distortion::shape(c, 110.0f), c == 0.0f ? 1.0f : c) << "Soft: amount 110";
    }
    // Heard: the three modes give three different sounds; Hard and its neighbours glide.
    std::vector<std::vector<float>> outputs;
    for (const float mode : {0.0f, 0.5f, 1.0f})
    {
        // A new bench for each mode keeps filter states and glides of one mode out of the next.
        Q7EffectBench bench;
        auto& distortion = bench.create<Distortion>();
        distortion.setParameter(Distortion::Mode, mode);
        bench.prepare();
        outputs.push_back(bench.run(sine(8192, 220.0, 44100.0, 0.5f)).output.channel(0));
        EXPECT_TRUE(allFinite(outputs.back()));
    }
    EXPECT_GT(maxAbsDifference(outputs[0], outputs[1]), 0.01f);
    EXPECT_GT(maxAbsDifference(outputs[1], outputs[2]), 0.01f);
}

TEST(Distortion, TheMixIsSquaredSoHalfIsAQuarterWet)
{
    const auto input = stereoInput();
    std::vector<Q7AudioBuffer> outputs;
    for (const float mix : {0.0f, 0.5f, 1.0f})
    {
        Q7EffectBench bench;
        auto& distortion = bench.create<Distortion>();
        distortion.setParameter(Distortion::Mix, mix);
        // With Stereo on, each channel has a distortion of its own and can be checked against its
        // own wet signal.
        distortion.setParameter(Distortion::Stereo, 1.0f);
        bench.prepare();
        outputs.push_back(bench.run(input).output);
    }
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(outputs[0].channel(c), input.channel(c)) << "Mix 0 passes the input unchanged";
        for (std::size_t i = 0; i < input.channel(c).size(); i += 13)
        {
            const float dry = input.channel(c)[i];
            const float wet = outputs[2].channel(c)[i];
            // The full-mix run supplies the wet signal, so this holds only while the mix does not
            // influence the distortion itself. With wet 0.8 and dry 0.4, half mix gives 0.2 + 0.3
            // = 0.5.
            EXPECT_NEAR(outputs[1].channel(c)[i], 0.25f * wet + 0.75f * dry, 1e-6f) << i;
        }
    }
}

TEST(Distortion, WithoutStereoBothChannelsShareOneDistortionOfTheirSum)
{
    Q7EffectBench bench;
    bench.create<Distortion>();
    const auto output = bench.run(stereoInput()).output;
    // At full mix both carry the same wet signal (up to the rounding of the mix).
    EXPECT_LT(maxAbsDifference(output.channel(0), output.channel(1)), 1e-6f);
    // Two silent channels would match as well; this rules them out.
    EXPECT_GT(rms(output.channel(0)), 0.01f);
}

TEST(Distortion, TheDcBlockerRemovesAConstantAndTheEdgeAddsEvenHarmonics)
{
    Q7EffectBench bench;
    auto& distortion = bench.create<Distortion>();
    // The blocker needs time to pull a constant down to zero, so the last sample of the second is
    // the one to test.
    const auto offset = bench.run(std::vector<float>(44100, 0.4f)).output.channel(0);
    EXPECT_LT(std::abs(offset.back()), 1e-4f);

    // A symmetric clipper makes odd harmonics only; a DC bias (the edge) adds the even ones.
    std::vector<float> second;
    for (const float edge : {0.0f, 1.0f})
    {
        distortion.setParameter(Distortion::Bias, edge);
        bench.prepare();
        const auto output = bench.run(sine(44100, 441.0, 44100.0, 0.5f)).output.channel(0);
        // 882 Hz is the second harmonic of 441 Hz. It takes 50 samples a cycle, so the slice holds
        // exactly 441 of them.
        second.push_back(toneAmplitude(slice(output, 22050, 22050), 882.0, 44100.0));
    }
    EXPECT_LT(second[0], 1e-3f);
    EXPECT_GT(second[1], 10.0f * second[0]);
}

TEST(Distortion, HighCutAtItsTopLiftsTheHighestFrequencies)
{
    std::vector<float> highs;
    for (const float cut : {0.75f, 1.0f})
    {
        Q7EffectBench bench;
        auto& distortion = bench.create<Distortion>();
        distortion.setParameter(Distortion::HighCut, cut);
        // No drive and an input of 0.05 keep the tone small, so clipping does not hide the gain of
        // the filter.
        distortion.setParameter(Distortion::Drive, 0.0f);
        bench.prepare();
        const auto output = bench.run(sine(44100, 15000.0, 44100.0, 0.05f)).output.channel(0);
        highs.push_back(toneAmplitude(slice(output, 22050, 22050), 15000.0, 44100.0));
    }
    // In a one-pole y += k * (x - y), k = 1.5 answers a unit step with 1.5, 0.75, 1.125: it
    // overshoots but still settles, and fast changes come out larger than they went in.
    EXPECT_GT(highs[1], 1.5f * highs[0]) << "a coefficient of 1.5 overshoots";
}
