/*
 * Drives the noise gate with signals whose levels follow one another in a known order, then checks
 * the output or reads the gate's hold count and denoise cutoff. Tests share no bench, so nothing
 * carries over between them, while successive runs on one bench continue the gate's state. A bench
 * takes its sample rate at construction, so the settings come first.
 */
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/dynamics/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::NoiseGate;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using TestSupport::rate;

std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

float amplitudeOf(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

} // namespace

TEST(NoiseGate, DepthZeroNeverAttenuates)
{
    Q7EffectBench bench;
    auto& gate = bench.create<NoiseGate>();
    gate.setParameter(NoiseGate::Depth, 0.0f);
    // The faint noise peaks at about -80 dB, far below the opening threshold, after a second in
    // which the gate can close. A gain other than exactly 1 would break the equality.
    const auto input = joined({noise(22050, 0.5f, 13), silence(44100), noise(4410, 0.0001f, 14)});
    EXPECT_EQ(bench.run(input).output.channel(0), input);
}

TEST(NoiseGate, ALevelBetweenTheThresholdsKeepsAnOpenGateOpenButDoesNotOpenAClosedOne)
{
    Q7EffectBench bench;
    bench.create<NoiseGate>();
    // Opens at -48 dB, closes at -54 dB: -51 dB is between.
    const auto between = sine(44100, 440.0, rate, amplitudeOf(-51.0f));
    // The first tone, at -20 dB, opens the gate. The second stretch of between starts at 8820 + 2
    // x 44100, after the silence has closed it; its bound is 100 dB down, 20 dB above the floor.
    const auto input = joined({sine(8820, 440.0, rate, 0.1f), between, silence(44100), between});
    const auto output = bench.run(input).output.channel(0);
    EXPECT_EQ(slice(output, 8820, 44100), between) << "open: the gate stays open";
    EXPECT_LT(peak(slice(output, 8820 + 2 * 44100, 44100)), 1e-5f * amplitudeOf(-51.0f))
        << "closed: it stays at its -120 dB floor";
}

TEST(NoiseGate, TheHoldCountStopsAtMinusOneThroughLongSilence)
{
    // Counting on would wrap a 32-bit counter after about 13.5 hours and reopen the gate.
    Q7EffectBench bench;
    auto& gate = bench.create<NoiseGate>();
    bench.run(joined({sine(4410, 440.0, rate, 0.5f), silence(88200)}));
    EXPECT_EQ(gate.holdCount(), -1);
}

TEST(NoiseGate, TheDenoiseFilterOpensForBrightSoundAndClosesForDullSound)
{
    Q7EffectBench bench;
    auto& gate = bench.create<NoiseGate>();
    gate.setParameter(NoiseGate::DenoiseFilter, 1.0f);
    bench.run(noise(22050, 0.5f, 15));
    EXPECT_NEAR(gate.denoiseCutoff(), 22000.0f, 1.0f) << "white noise is bright";
    // The hum follows the noise on the same bench, so the cutoff falls from 22 kHz and has two
    // seconds to get between the bounds.
    bench.run(sine(88200, 60.0, rate, 0.02f));
    EXPECT_LE(gate.denoiseCutoff(), 630.0f) << "a low hum lets it fall, slowly";
    EXPECT_GE(gate.denoiseCutoff(), 362.0f);
}

TEST(NoiseGate, TheDenoiseFilterStaysStableAtLowSampleRates)
{
    // The open cutoff (22 kHz) and the 8 kHz detector lie above Nyquist at these rates.
    for (const float lowRate : {22050.0f, 16000.0f, 8000.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = lowRate;
        Q7EffectBench bench(settings);
        auto& gate = bench.create<NoiseGate>();
        gate.setParameter(NoiseGate::DenoiseFilter, 1.0f);
        // Nyquist is 11025, 8000 and 4000 Hz in turn. The lower bound on rms rules out a filter
        // that is stable only because it passes nothing.
        const auto output = bench.run(noise(static_cast<std::int64_t>(lowRate) * 2, 0.5f, 16)).output.channel(0);
        EXPECT_TRUE(allFinite(output)) << lowRate;
        EXPECT_LT(peak(output), 1.0f) << lowRate;
        EXPECT_GT(rms(output), 0.05f) << lowRate;
    }
}
