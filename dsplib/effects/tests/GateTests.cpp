#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/Gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"
#include "dspblocks/filters/BandSplitter.h"

using Fenn::Q7M::BandSplitter;
using Fenn::Q7M::Gate;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/** The gain the gate applied at frame i (input and output of one channel). */
float gainAt(const std::vector<float>& input, const std::vector<float>& output, std::size_t i)
{
    return output[i] / input[i];
}

} // namespace

TEST(Gate, RangeZeroPassesTheInputOnceTheGainHasFadedIn)
{
    Q7EffectBench bench;
    auto& gate = bench.create<Gate>();
    gate.setParameter(Gate::Range, 0.5f);
    bench.prepare();
    const auto input = noise(22050, 0.5f, 11);
    const auto output = bench.run(input).output.channel(0);
    // The gate starts closed at gain 0; the instant attack opens it at the first loud frames.
    EXPECT_EQ(slice(output, 16, 22034), slice(input, 16, 22034));
}

TEST(Gate, RangeMinus100MutesWhileTheKeyIsLoudAndReleasesAfterHoldAndRelease)
{
    Q7EffectBench bench;
    auto& gate = bench.create<Gate>();
    gate.setParameter(Gate::Range, 0.0f);
    bench.prepare();
    // 0.25 s at -6 dB, then a steady -46 dB (under the -30 dB threshold). Hold 100 ms,
    // release 10 ms.
    const auto input = joined(sine(11025, 1000.0, rate, 0.5f), sine(22050, 1000.0, rate, 0.005f));
    const auto output = bench.run(input).output.channel(0);
    const auto loud = static_cast<std::size_t>(5000 + 11); // a peak of the sine
    EXPECT_NEAR(gainAt(input, output, loud), 1e-8f, 1e-9f) << "muted while loud";
    const std::size_t end = 11025;
    EXPECT_LT(std::abs(gainAt(input, output, end + 4411 - 11)), 1e-6f) << "still held 100 ms after the key fell";
    EXPECT_NEAR(gainAt(input, output, end + 4410 + 3528 + 11), 1.0f, 1e-3f) << "released after hold and 80 ms";
}

TEST(Gate, TheLowpassAtItsTopLeavesTheKeyExactlyAsItIs)
{
    const auto input = noise(8192, 0.5f, 12);
    for (const float lowpass : {1.0f, 0.9995f})
    {
        Q7EffectBench bench;
        auto& gate = bench.create<Gate>();
        gate.setParameter(Gate::KeyFilter, 1.0f); // Listen: the output is the key
        gate.setParameter(Gate::Lowpass, lowpass);
        const auto output = bench.run(input).output.channel(0);

        // The key without a low-pass: the input through the 20 Hz split's high band.
        BandSplitter reference;
        reference.setCutoff(2.0f * 20.0f / rate);
        std::vector<float> expected;
        for (const float x : input)
            expected.push_back(static_cast<float>(reference.process(static_cast<double>(x + 1e-8f)).high));
        EXPECT_EQ(output, expected) << lowpass;
    }

    Q7EffectBench bench;
    auto& gate = bench.create<Gate>();
    gate.setParameter(Gate::KeyFilter, 1.0f);
    gate.setParameter(Gate::Lowpass, 0.99f);
    EXPECT_LT(rms(bench.run(input).output.channel(0)), 0.9f * rms(input)) << "just below the top it filters";
}

TEST(Gate, TheStatusTellsATriggeredBlockFromAHeldOne)
{
    Q7EffectBench bench;
    bench.create<Gate>();
    bench.run(sine(512, 1000.0, rate, 0.5f));
    EXPECT_EQ(*bench.readValue<std::int32_t>(Gate::statusKey), 2) << "the key passed the threshold";
    bench.run(silence(512));
    EXPECT_EQ(*bench.readValue<std::int32_t>(Gate::statusKey), 1) << "no trigger, a hold is set";
}
