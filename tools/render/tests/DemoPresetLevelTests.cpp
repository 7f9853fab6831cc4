// The demo presets' levels: a demonstration plays its input back about as loud as it
// came in, whatever the effects do to its sound. Each preset is rendered by
// vantor-render, on the built bundle with the demo product, from the generated signals.
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

class DemoPresetLevelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        data = new TestSupport::TemporaryFolder();
        const TestSupport::ProgramRun packed =
            TestSupport::runProgram(VANTOR_PACK_PROGRAM, {"pack", VANTOR_DEMO_DATA, data->file("data.zntz")});
        ASSERT_EQ(packed.exitCode, 0) << packed.output;
    }

    static void TearDownTestSuite()
    {
        delete data;
        data = nullptr;
    }

    static TestSupport::TemporaryFolder* data;
};

TestSupport::TemporaryFolder* DemoPresetLevelTest::data = nullptr;

float decibelsOf(float peak)
{
    return 20.0f * std::log10(std::max(peak, 1e-9f));
}

// The renderer's noise bursts (peaking at -12 dBFS) through every preset: the output
// stays within 12 dB of the input's peak and never passes full scale. Several presets
// drive, compress and make up gain, so a few dB over the input is their sound; a
// preset that clips does not demonstrate anything.
TEST_F(DemoPresetLevelTest, EveryDemoPresetKeepsTheNoiseBurstsBelowFullScale)
{
    // "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
    const std::string bundlePath =
        std::filesystem::path(VANTOR_FX_BUNDLE_BINARY).parent_path().parent_path().parent_path().string();
    constexpr double seconds = 1.0;
    const auto input = Render::testSignal(Render::SignalKind::Noise, 48000.0, seconds, 120.0);
    const float inputPeak = input.getMagnitude(0, input.getNumSamples());
    const float bound = std::min(inputPeak * 4.0f, 1.0f);

    TestSupport::TemporaryFolder folder;
    const std::string output = folder.file("level.wav");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
    {
        const std::string preset = entry.path().stem().string();
        const TestSupport::ProgramRun run = TestSupport::runProgram(
            VANTOR_RENDER_PROGRAM,
            {"--plugin", bundlePath, "--data", data->path().string(), "--preset", preset, "--signal", "noise",
             "--duration", "1", "--tail", "0.5", "--quiet", "--no-png", "--output", output});
        ASSERT_EQ(run.exitCode, 0) << preset << ": " << run.output;
        Render::Audio rendered;
        std::string error;
        ASSERT_TRUE(Render::readAudioFile(output, rendered, error)) << error;
        const float peak = rendered.samples.getMagnitude(0, rendered.samples.getNumSamples());
        EXPECT_LE(peak, bound) << preset << ": " << decibelsOf(peak) << " dBFS from noise bursts peaking at "
                               << decibelsOf(inputPeak) << " dBFS";
    }
}

} // namespace
