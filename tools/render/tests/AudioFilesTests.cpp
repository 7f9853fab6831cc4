// Reading the input, writing the output: what comes back is what went in, and a file
// that cannot be read or written is named.
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/tests/HeapPeak.h"
#include "tools/render/tests/HostileAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Render;
using RenderTestSupport::HeapPeak;
using RenderTestSupport::flacHeaderClaiming;
using RenderTestSupport::wavHeaderClaiming;

namespace {

Audio sine(double frequency, double sampleRate, int length, int channels = 2)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.samples.setSize(channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            audio.samples.setSample(channel, i,
                                    static_cast<float>((0.5 - 0.1 * channel) *
                                                       std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    return audio;
}

/** Writes a 16-bit file of any channel count through JUCE, as another program would. */
void writeFile(const std::string& path, const Audio& audio, int bits)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path));
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.release(), audio.sampleRate, static_cast<unsigned>(audio.samples.getNumChannels()), bits, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio.samples, 0, audio.samples.getNumSamples());
}

/** Writes a 16-bit FLAC file through JUCE, as another program would. */
void writeFlac(const std::string& path, const Audio& audio)
{
    juce::FlacAudioFormat flac;
    auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path));
    std::unique_ptr<juce::AudioFormatWriter> writer(flac.createWriterFor(
        stream.release(), audio.sampleRate, static_cast<unsigned>(audio.samples.getNumChannels()), 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio.samples, 0, audio.samples.getNumSamples());
}

} // namespace

TEST(AudioFilesTest, TheOutputFileHoldsEverySampleExactly)
{
    TestSupport::TemporaryFolder folder;
    const Audio written = sine(440.0, 48000.0, 4800);
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("out.wav"), written, error)) << error;

    Audio read;
    ASSERT_TRUE(readAudioFile(folder.file("out.wav"), read, error)) << error;
    EXPECT_EQ(read.sampleRate, 48000.0);
    ASSERT_EQ(read.samples.getNumSamples(), 4800);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(read.samples.getSample(channel, i), written.samples.getSample(channel, i)) << channel << ":" << i;
}

TEST(AudioFilesTest, AnyChannelCountIsReadAsStereo)
{
    TestSupport::TemporaryFolder folder;
    writeFile(folder.file("mono.wav"), sine(100.0, 44100.0, 1000, 1), 16);
    writeFile(folder.file("four.wav"), sine(100.0, 44100.0, 1000, 4), 16);
    Audio mono;
    Audio four;
    std::string error;
    ASSERT_TRUE(readAudioFile(folder.file("mono.wav"), mono, error)) << error;
    ASSERT_TRUE(readAudioFile(folder.file("four.wav"), four, error)) << error;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(mono.samples.getSample(0, i), mono.samples.getSample(1, i)) << "a mono file plays on both sides";
        ASSERT_NEAR(four.samples.getSample(1, i), 0.8f * four.samples.getSample(0, i), 1e-3f)
            << "the first two channels of four";
    }
}

TEST(AudioFilesTest, AnInputThatCannotBeReadIsNamed)
{
    TestSupport::TemporaryFolder folder;
    folder.write("text.wav", "this is no audio");
    writeFile(folder.file("empty.wav"), sine(100.0, 44100.0, 0), 16);
    const struct
    {
        const char* file;
        const char* expected;
        const char* reason;
    } cases[] = {
        {"missing.wav", "input file not found", "nothing there"},
        {"text.wav", "not an audio file", "text with an audio name"},
        {"empty.wav", "holds no audio", "a header without samples"},
    };
    for (const auto& c : cases)
    {
        Audio audio;
        std::string error;
        EXPECT_FALSE(readAudioFile(folder.file(c.file), audio, error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        EXPECT_NE(error.find(folder.file(c.file)), std::string::npos) << c.reason << ": " << error;
    }
}

TEST(AudioFilesTest, ResamplingKeepsTheToneAndTheLength)
{
    const Audio input = sine(1000.0, 44100.0, 44100);
    const Audio output = resampled(input, 48000.0);
    EXPECT_EQ(output.sampleRate, 48000.0);
    EXPECT_NEAR(output.samples.getNumSamples(), 48000, 1);
    const Spectrum spectrum(output.samples, 48000.0);
    EXPECT_GT(spectrum.peakDecibels(990.0, 1010.0), spectrum.peakDecibels(1100.0, 20000.0) + 60.0)
        << "the tone stays at 1 kHz, with no images";
    EXPECT_EQ(resampled(input, 44100.0).samples.getNumSamples(), 44100) << "the same rate changes nothing";
}

TEST(AudioFilesTest, AnOutputFolderIsMadeWhenMissingAndRefusedWhenImpossible)
{
    TestSupport::TemporaryFolder folder;
    std::string error;
    EXPECT_TRUE(prepareOutputFolder(folder.file("new/deeper/out.wav"), error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("new/deeper")));

    folder.write("a-file", "x");
    EXPECT_FALSE(prepareOutputFolder(folder.file("a-file/out.wav"), error));
    EXPECT_NE(error.find("cannot write " + folder.file("a-file/out.wav")), std::string::npos) << error;
    EXPECT_FALSE(prepareOutputFolder(folder.file("new"), error)) << "a folder is no file to write";
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

    Audio audio = sine(100.0, 48000.0, 10);
    EXPECT_FALSE(writeWavFile(folder.file("a-file/out.wav"), audio, error));
    EXPECT_NE(error.find(folder.file("a-file/out.wav")), std::string::npos) << error;
}

TEST(AudioFilesTest, AnInputTheRendererCannotUseIsRefusedWithoutSizingAnythingFromItsHeader)
{
    TestSupport::TemporaryFolder folder;
    // A second of 48 kHz stereo, 16 bits: 192,044 bytes whole.
    const std::string second = wavHeaderClaiming(2, 48000, 16, 192000) + std::string(192000, '\x01');
    const Audio tone = sine(440.0, 48000.0, 48000);
    writeFlac(folder.file("whole.flac"), tone);
    const std::string flac = folder.read("whole.flac");
    ASSERT_GT(flac.size(), 1000u);
    const struct
    {
        const char* file;
        std::string bytes;
        const char* expected;
        const char* reason;
    } cases[] = {
        {"fast.wav", wavHeaderClaiming(2, 2147483647u, 16, 4052) + std::string(4052, '\0'), "sample rate",
         "2,147,483,647 Hz in 4 KB: its length overflowed an int"},
        {"slow.wav", wavHeaderClaiming(2, 1, 16, 2400) + std::string(2400, '\0'), "sample rate",
         "1 Hz: 2.4 KB would play for 600 s"},
        {"wide.wav", wavHeaderClaiming(65535, 48000, 16, 2147483647u), "channels",
         "65,535 channels in 44 bytes: 8.6 GB asked for"},
        {"wider.wav", wavHeaderClaiming(2881, 48000, 16, 2 * 2881 * 2) + std::string(2 * 2881 * 2, '\0'), "channels",
         "2,881 16-bit channels: a frame larger than the reader's buffer, read 0 frames at a time for ever"},
        {"header-only.wav", wavHeaderClaiming(2, 48000, 16, 58u * 60u * 48000u * 4u), "truncated",
         "44 bytes claiming 58 minutes"},
        {"cut.wav", second.substr(0, 2000), "truncated", "2,000 of 192,044 bytes"},
        {"claim.flac", flacHeaderClaiming(std::uint64_t{1} << 28, 192000), "truncated",
         "42 bytes claiming 2^28 frames at 192 kHz"},
        {"half.flac", flac.substr(0, flac.size() / 2), "truncated", "a FLAC file cut in half"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        const HeapPeak heap;
        AudioFileReader reader;
        std::string error;
        EXPECT_FALSE(reader.open(folder.file(c.file), error)) << c.reason;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
        EXPECT_NE(error.find(folder.file(c.file)), std::string::npos) << c.reason << ": " << error;
        if (HeapPeak::available())
        {
            EXPECT_LT(heap.bytes(), 4u << 20) << c.reason << ": nothing is sized from the header";
        }
    }

    // The same files whole read as they were written.
    folder.write("second.wav", second);
    Audio audio;
    std::string error;
    ASSERT_TRUE(readAudioFile(folder.file("second.wav"), audio, error)) << error;
    EXPECT_EQ(audio.samples.getNumSamples(), 48000);
    ASSERT_TRUE(readAudioFile(folder.file("whole.flac"), audio, error)) << error;
    ASSERT_EQ(audio.samples.getNumSamples(), 48000);
    for (int i = 0; i < 48000; i += 97)
        ASSERT_NEAR(audio.samples.getSample(1, i), tone.samples.getSample(1, i), 1e-4f) << i;
}

TEST(AudioFilesTest, ReadingAndResamplingBlockByBlockGiveWhatTheWholeFileGives)
{
    TestSupport::TemporaryFolder folder;
    const Audio written = sine(1000.0, 44100.0, 10000);
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("in.wav"), written, error)) << error;
    const Audio whole = resampled(written, 48000.0);
    for (const int blockSize : {1, 37, 512, 8192})
    {
        AudioFileReader reader;
        ASSERT_TRUE(reader.open(folder.file("in.wav"), error)) << error;
        ASSERT_EQ(reader.length(), 10000);
        Resampler resampler([&reader](juce::AudioBuffer<float>& block, int frames,
                                      std::string& problem) { return reader.read(block, frames, problem); },
                            reader.length(), reader.sampleRate(), 48000.0);
        ASSERT_EQ(resampler.length(), whole.samples.getNumSamples());
        juce::AudioBuffer<float> block(2, blockSize);
        for (std::int64_t done = 0; done < resampler.length(); done += blockSize)
        {
            const auto frames = static_cast<int>(std::min<std::int64_t>(blockSize, resampler.length() - done));
            ASSERT_TRUE(resampler.read(block, frames, error)) << error;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ(block.getSample(channel, i), whole.samples.getSample(channel, static_cast<int>(done) + i))
                        << "blocks of " << blockSize << " at " << done + i;
        }
    }
}
