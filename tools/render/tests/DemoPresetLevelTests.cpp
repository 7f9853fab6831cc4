// The demo presets' levels: a demonstration plays its input back about as loud as it
// came in, whatever the effects do to its sound. Each preset is rendered by
// vantor-render, on the built bundle with the demo product, from the generated signals.
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/TestSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

// One generated signal a preset is heard on, and how long a render of it is.
struct LevelSignal
{
    Render::SignalKind kind;
    const char* name;
    double seconds;
};

// One signal per test, so that the test shards render the signals side by side.
class DemoPresetLevelTest : public ::testing::TestWithParam<LevelSignal>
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

// Every preset on the renderer's generated signals: noise bursts (peaking at -12 dBFS),
// the sine sweep at its default length (-6 dBFS; a pure tone is what resonances,
// formants and vocoder bands lift most) and the drum pattern (-2 dBFS). "A few dB" is
// at most 6 dB over the input's peak, twice its amplitude, and never past full scale:
// drives, compressors and make-up gain may add a little, a preset that clips or jumps
// far above its input demonstrates nothing. Some presets draw random numbers afresh on
// each load, so their levels are set with a margin under this bound.
TEST_P(DemoPresetLevelTest, EveryDemoPresetPlaysEachSignalWithinSixDecibelsOfItsInputPeak)
{
    // "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
    const std::string bundlePath =
        std::filesystem::path(VANTOR_FX_BUNDLE_BINARY).parent_path().parent_path().parent_path().string();
    const LevelSignal& signal = GetParam();
    constexpr float headroom = 2.0f; // +6 dB

    TestSupport::TemporaryFolder folder;
    const std::string output = folder.file("level.wav");
    {
        const auto input = Render::testSignal(signal.kind, 48000.0, signal.seconds, 120.0);
        const float inputPeak = input.getMagnitude(0, input.getNumSamples());
        const float bound = std::min(inputPeak * headroom, 1.0f);
        for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
        {
            const std::string preset = entry.path().stem().string();
            const TestSupport::ProgramRun run = TestSupport::runProgram(
                VANTOR_RENDER_PROGRAM, {"--plugin", bundlePath, "--data", data->path().string(), "--preset", preset,
                                        "--signal", signal.name, "--duration", std::to_string(signal.seconds), "--tail",
                                        "0.5", "--quiet", "--no-png", "--output", output});
            ASSERT_EQ(run.exitCode, 0) << preset << ", " << signal.name << ": " << run.output;
            Render::Audio rendered;
            std::string error;
            ASSERT_TRUE(Render::readAudioFile(output, rendered, error)) << error;
            const float peak = rendered.samples.getMagnitude(0, rendered.samples.getNumSamples());
            EXPECT_LE(peak, bound) << preset << ": " << decibelsOf(peak) << " dBFS from the " << signal.name
                                   << " peaking at " << decibelsOf(inputPeak) << " dBFS";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoPresetLevelTest,
                         ::testing::Values(LevelSignal{Render::SignalKind::Noise, "noise", 1.0},
                                           LevelSignal{Render::SignalKind::Sweep, "sweep", 6.0},
                                           LevelSignal{Render::SignalKind::Drums, "drums", 2.0}),
                         [](const ::testing::TestParamInfo<LevelSignal>& info) {
                             std::string name = info.param.name;
                             name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
                             return name;
                         });

} // namespace
