#include "dsplib/effects/dynamics/TubeDrive.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::TubeDrive;
using TestSupport::Q7BenchSettings;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

TEST(TubeDrive, SilenceInStaysSilentFromTheFirstSample)
{
    Q7EffectBench bench;
    bench.create<TubeDrive>();
    // The DC blocker starts at the bias's own curve value: no step, no thump.
    EXPECT_LT(peak(bench.run(silence(44100)).output.channel(0)), 1e-6f);
}

TEST(TubeDrive, TheHardStopBoundsTheOutputAtFullDrive)
{
    Q7EffectBench bench;
    auto& drive = bench.create<TubeDrive>();
    drive.setParameter(TubeDrive::Drive, 1.0f);
    bench.prepare();
    const auto output = bench.run(noise(44100, 1.0f, 51)).output.channel(0);
    // The curve's input held at +-2 gives +-1.2732; the DC blocker can at most double
    // the swing. Output scale at full drive: 6.66667 / 24 x (0.5 - log10(1.572)).
    const float scale = 6.66667f / 24.0f * (0.5f - std::log10(1.572f));
    EXPECT_LE(peak(output), 2.0f * 1.2732f * scale);
    EXPECT_GT(peak(output), 0.5f * 1.2732f * scale);
}

TEST(TubeDrive, LowSampleRatesKeepTheEmphasisFiltersStable)
{
    for (const float lowRate : {22050.0f, 8000.0f})
    {
        Q7BenchSettings settings;
        settings.sampleRate = lowRate;
        Q7EffectBench bench(settings);
        auto& drive = bench.create<TubeDrive>();
        // At the bottom of Saturation the emphasis corner (20 kHz) lies above Nyquist.
        drive.setParameter(TubeDrive::Saturation, 0.0f);
        bench.prepare();
        const auto output = bench.run(noise(static_cast<std::int64_t>(lowRate), 0.5f, 52)).output.channel(0);
        EXPECT_TRUE(allFinite(output)) << lowRate;
        EXPECT_LT(peak(output), 2.0f) << lowRate;
        EXPECT_GT(rms(output), 0.01f) << lowRate;
    }
}
