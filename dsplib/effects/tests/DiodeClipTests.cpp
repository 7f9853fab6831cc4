#include "dsplib/effects/drive/DiodeClip.h"
#include "dsplib/effects/drive/DiodeSquare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ToneGain.h"
#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::DiodeClip;
using Fenn::Q7M::DiodeSquare;
using TestSupport::Q7AudioBuffer;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using TestSupport::signChanges;
using namespace TestSupport::Q7Signals;

namespace {

struct SquareRun
{
    std::vector<float> square;
    std::vector<float> envelope;
};

/** A tone through the square generator alone, left channel. */
SquareRun squareOf(bool oversampling, const std::vector<float>& tone)
{
    DiodeSquare squarer;
    squarer.setSampleRate(44100.0f);
    squarer.setEnvelopeSpeed(0.5f);
    squarer.setOversampling(oversampling);
    SquareRun run;
    for (const float x : tone)
    {
        float l = x, r = x;
        squarer.process(l, r);
        run.square.push_back(l);
        run.envelope.push_back(squarer.envelope(0));
    }
    return run;
}

} // namespace

TEST(DiodeClip, WithoutOversamplingTheSquareIsExactlyTheEnvelopeWithASignPerFrame)
{
    const auto tone = sine(44100, 300.0, 44100.0, 0.5f);
    const auto plain = squareOf(false, tone);
    for (std::size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ(std::abs(plain.square[i]), plain.envelope[i]) << "frame " << i;
    // A square at the tone's frequency: two sign changes per cycle.
    EXPECT_NEAR(signChanges(slice(plain.square, 4410, 39690)), 2 * 270, 4);

    // With oversampling a half-frame point passes a low-pass first: edges take values
    // between the two levels.
    const auto smooth = squareOf(true, tone);
    int between = 0;
    for (std::size_t i = 4410; i < tone.size(); ++i)
        between += std::abs(smooth.square[i]) < 0.9f * smooth.envelope[i];
    EXPECT_GT(between, 270) << "at least one in-between value per edge";
    EXPECT_NEAR(signChanges(slice(smooth.square, 4410, 39690)), 2 * 270, 4);
}

// The clipper squares a block at a time with its states in registers; the frame form is
// the reference it must give bit for bit, across the hold's updates (every frame at
// 44.1 kHz, not at 96 kHz), the rests and the flushes between blocks.
TEST(DiodeClip, TheSquareOfABlockIsWhatItsFramesGive)
{
    struct Case
    {
        float rate;
        bool oversampling;
    };
    const Case cases[] = {{44100.0f, true}, {44100.0f, false}, {96000.0f, true}, {96000.0f, false}};
    // Quiet and loud stretches, a few frames far past the quantiser's int range.
    auto left = noise(6000, 0.5f, 71);
    auto right = sine(6000, 180.0, 44100.0, 0.9f);
    for (std::size_t i = 2000; i < 2400; ++i)
        left[i] *= 1000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, oversampling " << c.oversampling);
        for (const int block : {1, 5, 64, 512})
        {
            SCOPED_TRACE(block);
            DiodeSquare frames, blocks;
            for (DiodeSquare* s : {&frames, &blocks})
            {
                s->setSampleRate(c.rate);
                s->setEnvelopeSpeed(0.7f);
                s->setOversampling(c.oversampling);
            }
            std::vector<float> frameL = left, frameR = right, blockL = left, blockR = right;
            for (int start = 0; start < static_cast<int>(left.size()); start += block)
            {
                const int n = std::min(block, static_cast<int>(left.size()) - start);
                for (int i = start; i < start + n; ++i)
                    frames.process(frameL[static_cast<std::size_t>(i)], frameR[static_cast<std::size_t>(i)]);
                blocks.processBlock(blockL.data() + start, blockR.data() + start, n);
                for (DiodeSquare* s : {&frames, &blocks})
                {
                    s->flushAverages();
                    if (start / 1500 != (start + n) / 1500)
                        s->rest();
                }
            }
            EXPECT_EQ(firstBitDifference(frameL, blockL), -1);
            EXPECT_EQ(firstBitDifference(frameR, blockR), -1);
        }
    }
}

TEST(DiodeClip, SoloWithTheLevelAtItsBottomIsSilent)
{
    Q7EffectBench bench;
    auto& clip = bench.create<DiodeClip>();
    bench.run(noise(22050, 0.5f, 60));
    clip.setParameter(DiodeClip::Solo, 1.0f);
    clip.setParameter(DiodeClip::Level, 0.0f);
    // The wet level glides down; once there it is exactly 0.
    bench.run(noise(88200, 0.5f, 61));
    const auto output = bench.run(noise(22050, 0.5f, 62)).output;
    EXPECT_EQ(peak(output.channel(0)), 0.0f);
    EXPECT_EQ(peak(output.channel(1)), 0.0f);
}

TEST(DiodeClip, WideInvertsTheRightWetSignalOnly)
{
    Q7EffectBench bench;
    auto& clip = bench.create<DiodeClip>();
    clip.setParameter(DiodeClip::Wide, 1.0f);
    clip.setParameter(DiodeClip::Solo, 1.0f);
    bench.prepare();
    const auto wet = bench.run(sine(8192, 300.0, 44100.0)).output;
    EXPECT_GT(rms(wet.channel(0)), 0.01f);
    for (std::size_t i = 0; i < wet.channel(0).size(); ++i)
        ASSERT_EQ(wet.channel(1)[i], -wet.channel(0)[i]) << i;

    // With the dry signal in, only the wet part is inverted.
    clip.setParameter(DiodeClip::Solo, 0.0f);
    bench.prepare();
    const auto input = sine(8192, 300.0, 44100.0);
    const auto mixed = bench.run(input).output;
    for (std::size_t i = 0; i < input.size(); i += 97)
        EXPECT_NEAR(mixed.channel(0)[i] + mixed.channel(1)[i], 2.0f * input[i], 1e-5f) << i;
}

TEST(DiodeClip, ACallLongerThanTheBlockSizeIsProcessedInPieces)
{
    Q7BenchSettings small;
    small.blockSize = 64;
    const auto input = Q7AudioBuffer::fromChannels({noise(5000, 0.5f, 63), sine(5000, 250.0, 44100.0)});
    std::vector<Q7AudioBuffer> outputs;
    for (const std::int32_t call : {64, 1000, 5000})
    {
        Q7EffectBench bench(small);
        bench.create<DiodeClip>();
        Q7RunOptions options;
        options.blockSize = call;
        options.inPlace = call == 1000;
        const auto result = bench.run(input, options);
        EXPECT_EQ(result.allocations, 0u);
        outputs.push_back(result.output);
    }
    // The same sound as calls of one block each, and nothing written past the scratch
    // buffers (the address sanitiser watches them).
    EXPECT_EQ(maxAbsDifference(outputs[1], outputs[0]), 0.0f);
    EXPECT_EQ(maxAbsDifference(outputs[2], outputs[0]), 0.0f);
}
