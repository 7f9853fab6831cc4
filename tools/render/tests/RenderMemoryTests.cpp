// What a render holds while it runs, besides the plug-in: the input read (and
// resampled) block by block, the output written block by block and the picture
// gathered from both must not grow with the render's length.
#include "tests/support/ProgramRun.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/RenderPicture.h"
#include "tools/render/TestSignal.h"
#include "tools/render/tests/HeapPeak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

using namespace Render;
using RenderTestSupport::HeapPeak;

namespace {

constexpr int renderBlock = 512;

/** Writes seconds of noise bursts at 44.1 kHz into a stereo WAV file, block by block. */
void writeNoiseFile(const std::string& path, double seconds)
{
    SignalGenerator noise(SignalKind::Noise, 44100.0, seconds, 120.0);
    WavFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 44100.0, error)) << error;
    juce::AudioBuffer<float> block(2, 4096);
    for (std::int64_t done = 0; done < noise.length(); done += 4096)
    {
        const auto frames = static_cast<int>(std::min<std::int64_t>(4096, noise.length() - done));
        noise.next(block, frames);
        ASSERT_TRUE(writer.write(block, frames, error)) << error;
    }
    ASSERT_TRUE(writer.finish(error)) << error;
}

/**
 * The most heap a render's own pieces hold at once while it runs, at 48 kHz: from a
 * source that opens its input and answers its length and a reader, into the output file
 * and the picture (the plug-in's place is taken by a gain). The picture is drawn after:
 * what drawing takes depends on what the curves look like, not on the render's length.
 */
std::size_t heapOfRender(const std::function<std::int64_t(AudioSource&)>& openInput, const std::string& outputPath)
{
    std::unique_ptr<RenderPicture> picture;
    std::size_t held = 0;
    {
        const HeapPeak heap;
        AudioSource input;
        const std::int64_t length = openInput(input);
        EXPECT_GT(length, 0);
        picture = std::make_unique<RenderPicture>(length, 48000.0);
        WavFileWriter output;
        std::string error;
        EXPECT_TRUE(output.open(outputPath, 48000.0, error)) << error;
        juce::AudioBuffer<float> block(2, renderBlock);
        for (std::int64_t done = 0; done < length; done += renderBlock)
        {
            const auto frames = static_cast<int>(std::min<std::int64_t>(renderBlock, length - done));
            EXPECT_TRUE(input(block, frames, error)) << error;
            picture->addInput(block, frames);
            block.applyGain(0, frames, 0.5f);
            EXPECT_TRUE(output.write(block, frames, error)) << error;
            picture->addOutput(block, frames);
        }
        EXPECT_TRUE(output.finish(error)) << error;
        held = heap.bytes();
    }
    EXPECT_EQ(picture->draw("memory").getWidth(), RenderPicture::width);
    return held;
}

} // namespace

TEST(RenderMemoryTest, WhatARenderHoldsDoesNotGrowWithItsLength)
{
    if (!HeapPeak::available())
        GTEST_SKIP() << "the heap is watched through AddressSanitizer's allocation hooks";
    TestSupport::TemporaryFolder folder;
    const struct
    {
        const char* name;
        std::function<std::function<std::int64_t(AudioSource&)>(double seconds)> source;
    } cases[] = {
        {"a 44.1 kHz file resampled to 48 kHz",
         [&folder](double seconds) {
             const std::string path = folder.file("in" + std::to_string(static_cast<int>(seconds)) + ".wav");
             writeNoiseFile(path, seconds);
             return [path](AudioSource& input) -> std::int64_t {
                 auto reader = std::make_shared<AudioFileReader>();
                 std::string error;
                 EXPECT_TRUE(reader->open(path, error)) << error;
                 auto resampler = std::make_shared<Resampler>(
                     [reader](juce::AudioBuffer<float>& block, int frames, std::string& problem) {
                         return reader->read(block, frames, problem);
                     },
                     reader->length(), reader->sampleRate(), 48000.0);
                 input = [resampler](juce::AudioBuffer<float>& block, int frames, std::string& problem) {
                     return resampler->read(block, frames, problem);
                 };
                 return resampler->length();
             };
         }},
        {"the generated drum pattern",
         [](double seconds) {
             return [seconds](AudioSource& input) -> std::int64_t {
                 auto drums = std::make_shared<SignalGenerator>(SignalKind::Drums, 48000.0, seconds, 120.0);
                 input = [drums](juce::AudioBuffer<float>& block, int frames, std::string&) {
                     drums->next(block, frames);
                     return true;
                 };
                 return drums->length();
             };
         }},
    };
    for (const auto& c : cases)
    {
        const std::size_t shorter = heapOfRender(c.source(2.0), folder.file("out.wav"));
        const std::size_t longer = heapOfRender(c.source(12.0), folder.file("out.wav"));
        // Ten seconds more of stereo float are 3.8 MB: held whole even once, they would show.
        EXPECT_LT(longer, shorter + (256u << 10))
            << c.name << ": " << shorter << " bytes for 2 s, " << longer << " for 12 s";
    }
}

// Ten minutes rendered by vantor-render through the bundle with the demo product, as the
// main job renders ten seconds: the program and the plug-in together stay under 200 MB.
// The initial preset, since what grows with a render's length is the renderer's (its
// input, output and picture) and the preset would only make the render slower.
// The figure is the memory allocated outside the mapped files (heap and stacks), sampled
// while the render runs, and the whole peak (getrusage's ru_maxrss). Measured in the
// optimised build that users run: under a sanitizer the figure is the sanitizer's (its
// shadow, its quarantine), and ten minutes of -O0 audio took an eighth of the sanitizer
// test run.
TEST(RenderMemoryTest, TenMinutesThroughThePlugInStayUnder200MB)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a memory budget of the optimised build";
#endif
    TestSupport::TemporaryFolder folder;
    const TestSupport::ProgramRun packed =
        TestSupport::runProgram(VANTOR_PACK_PROGRAM, {"pack", VANTOR_DEMO_DATA, folder.file("data.zntz")});
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
    // "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so" -> "Vantor FX.vst3"
    const std::string bundlePath =
        std::filesystem::path(VANTOR_FX_BUNDLE_BINARY).parent_path().parent_path().parent_path().string();

    const TestSupport::ProgramRun render = TestSupport::runProgram(
        VANTOR_RENDER_PROGRAM,
        {"--plugin", bundlePath, "--data", folder.path().string(), "--preset", "Init", "--signal", "drums",
         "--duration", "600", "--tail", "0", "--quiet", "--output", folder.file("ten minutes.wav")});
    ASSERT_EQ(render.exitCode, 0) << render.output;
    RecordProperty("peakAnonymousKiB", std::to_string(render.peakAnonymousKiB));
    RecordProperty("peakResidentKiB", std::to_string(render.peakResidentKiB));
    AudioFileReader written;
    std::string error;
    ASSERT_TRUE(written.open(folder.file("ten minutes.wav"), error)) << error;
    EXPECT_EQ(written.length(), static_cast<std::int64_t>(600.0 * written.sampleRate())) << "as long as asked";
    EXPECT_TRUE(std::filesystem::exists(folder.file("ten minutes.png")));

    constexpr long budgetKiB = 200L * 1024L;
    EXPECT_GT(render.peakAnonymousKiB, 0) << "the render was not watched";
    EXPECT_LT(render.peakAnonymousKiB, budgetKiB) << "anonymous memory at its most";
    EXPECT_LT(render.peakResidentKiB, budgetKiB) << "resident memory at its most";
}
