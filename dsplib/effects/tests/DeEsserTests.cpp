#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/DeEsser.h"
#include "dsplib/effects/dynamics/DeEsserPro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/filters/BandSplitter.h"

using Fenn::Q7M::BandSplitter;
using Fenn::Q7M::DeEsser;
using Fenn::Q7M::DeEsserPro;
using Fenn::Q7M::kxFourCC;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

/** The two bands of the de-esser's split at its default 3 kHz, as floats. */
struct Bands
{
    std::vector<float> low;
    std::vector<float> high;
};

Bands splitAtDefault(const std::vector<float>& input)
{
    BandSplitter splitter;
    splitter.setCutoff(1.5f * 4000.0f / rate);
    Bands bands;
    for (const float x : input)
    {
        const auto b = splitter.process(static_cast<double>(x + 1e-8f));
        bands.low.push_back(static_cast<float>(b.low));
        bands.high.push_back(static_cast<float>(b.high));
    }
    return bands;
}

} // namespace

TEST(DeEsser, AQuietSignalAtZeroDecibelsThresholdAndPressureComesOutAsTheBandsSum)
{
    Q7EffectBench bench;
    auto& deEsser = bench.create<DeEsser>();
    deEsser.setParameter(DeEsser::Thresh, 1.0f);
    const auto input = noise(22050, 0.01f, 41);
    const auto output = bench.run(input).output.channel(0);
    const auto bands = splitAtDefault(input);
    std::vector<float> sum;
    for (std::size_t i = 0; i < input.size(); ++i)
        sum.push_back(bands.low[i] + bands.high[i]);
    EXPECT_EQ(output, sum);
    EXPECT_NEAR(rms(output) / rms(input), 1.0f, 0.01f) << "an all-pass copy at the same level";
}

TEST(DeEsser, KeyListenOutputsTheHighBandUngated)
{
    Q7EffectBench bench;
    auto& deEsser = bench.create<DeEsser>();
    deEsser.setParameter(DeEsser::Mode, 1.0f);
    const auto input = noise(22050, 0.9f, 42);
    EXPECT_EQ(bench.run(input).output.channel(0), splitAtDefault(input).high);
}

TEST(DeEsser, TheMeterReadTwiceGivesTheSameValue)
{
    Q7EffectBench bench;
    bench.create<DeEsser>();
    bench.run(sine(8820, 8000.0, rate, 0.5f));
    const auto first = *bench.readValue<float>(DeEsser::meterKey);
    EXPECT_LT(first, 0.2f) << "a loud 8 kHz tone is held down to the -30 dB threshold";
    EXPECT_EQ(*bench.readValue<float>(DeEsser::meterKey), first);
}

TEST(DeEsserPro, SuppressionAtZeroGivesTheInputDelayedBy220Frames)
{
    Q7EffectBench bench;
    auto& deEsser = bench.create<DeEsserPro>();
    deEsser.setParameter(DeEsserPro::Suppression, 0.0f);
    EXPECT_EQ(deEsser.latency(), 220);
    const auto input = noise(22050, 0.5f, 43);
    const auto output = bench.run(input).output.channel(0);
    const float level = 2.0f * 0.707f * 0.707f; // the Level default, just under 0 dB
    EXPECT_EQ(peak(slice(output, 0, 220)), 0.0f);
    float largest = 0.0f;
    for (std::size_t i = 0; i + 220 < input.size(); ++i)
        largest = std::max(largest, std::abs(output[i + 220] - level * input[i]));
    EXPECT_LT(largest, 1e-6f);
}

TEST(DeEsserPro, TheGainStartsAtOneSoTheFirstSoundIsNotFadedIn)
{
    Q7EffectBench bench;
    bench.create<DeEsserPro>();
    bench.run(sine(64, 8000.0, rate, 0.001f));
    EXPECT_EQ(*bench.readValue<float>(kxFourCC("rmet")), 0.0f);
}

TEST(DeEsserPro, SibilanceIsReducedByAsMuchAsItPassesTheThreshold)
{
    Q7EffectBench bench;
    auto& deEsser = bench.create<DeEsserPro>();
    deEsser.setParameter(DeEsserPro::Suppression, 1.0f); // a floor of -48 dB: out of the way
    bench.run(sine(8820, 6000.0, rate, 0.3f));
    const float detectedDb = (*bench.readValue<float>(kxFourCC("envF")) - 1.0f) * 100.0f;
    const float reductionDb = *bench.readValue<float>(kxFourCC("rmet")) * 100.0f;
    EXPECT_GT(detectedDb, -20.0f);
    EXPECT_NEAR(reductionDb, -30.0f - detectedDb, 0.5f);
}

TEST(DeEsserPro, AuditionOutputsTheDetectionSignalWithoutTheDelay)
{
    Q7EffectBench bench;
    auto& deEsser = bench.create<DeEsserPro>();
    deEsser.setParameter(DeEsserPro::Audition, 1.0f);
    const auto output = bench.run(impulse(1024, 100, 0.5f)).output.channel(0);
    EXPECT_EQ(firstAbove(output, 1e-3f), 100);
}
