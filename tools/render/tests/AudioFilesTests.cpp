// Reading the input, writing the output: what comes back is what went in, and a file
// that cannot be read or written is named.
#include "tests/support/TemporaryFolder.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/tests/HeapPeak.h"
#include "tools/render/tests/HostileAudio.h"
#include "tools/render/tests/Watchdog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

using namespace Render;
using RenderTestSupport::aiffChunk;
using RenderTestSupport::aiffFileOf;
using RenderTestSupport::aiffFormat;
using RenderTestSupport::aiffSamples;
using RenderTestSupport::bigEndian;
using RenderTestSupport::flacHeaderClaiming;
using RenderTestSupport::HeapPeak;
using RenderTestSupport::littleEndian;
using RenderTestSupport::riffChunk;
using RenderTestSupport::Watchdog;
using RenderTestSupport::wavFileOf;
using RenderTestSupport::wavFormat;
using RenderTestSupport::wavHeaderClaiming;

namespace {

// Each channel is 0.1 quieter than the one before: 0.5, 0.4, 0.3, 0.2. Tests rely on this to tell
// channels apart, the second being 0.8 times the first. A length of 0 gives a buffer without
// frames, from which a file of headers alone is written.
Audio sine(double frequency, double sampleRate, int length, int channels = 2)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.samples.setSize(channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            audio.samples.setSample(
                channel, i,
                static_cast<float>((0.5 - 0.1 * channel) *
                                   std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    return audio;
}

/** Writes a 16-bit file of any channel count in a format through JUCE, as another program would. */
void writeThrough(juce::AudioFormat& format, const std::string& path, const Audio& audio, int quality = 0)
{
    // A juce::FileOutputStream starts at the end of a file that exists, so the path has to be new,
    // or the audio lands behind the old content.
    auto stream = std::make_unique<juce::FileOutputStream>(juce::File(path));
    // The writer takes over the released stream. Its destructor, at the end of this function,
    // completes the headers and closes the file, so the file can be read only after the return.
    // The quality is an index into the format's own list of options.
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.release(), audio.sampleRate, static_cast<unsigned>(audio.samples.getNumChannels()), 16, {}, quality));
    // A fatal assertion leaves this helper alone; the test that called it goes on.
    ASSERT_NE(writer, nullptr);
    writer->writeFromAudioSampleBuffer(audio.samples, 0, audio.samples.getNumSamples());
}

// Samples pass through 16 bits here, so a test that reads them back has to allow for rounding.
// Where samples must match exactly, the tests write with writeWavFile() instead.
void writeFile(const std::string& path, const Audio& audio)
{
    juce::WavAudioFormat wav;
    writeThrough(wav, path, audio);
}

// FLAC is lossless, so what differs after reading is the rounding to 16 bits alone.
void writeFlac(const std::string& path, const Audio& audio)
{
    juce::FlacAudioFormat flac;
    writeThrough(flac, path, audio);
}

// Vorbis is lossy: the samples come back near the input, not equal to it, and the length can grow
// by the rest of the last block.
void writeOgg(const std::string& path, const Audio& audio)
{
    juce::OggVorbisAudioFormat ogg;
    writeThrough(ogg, path, audio, 5);
}

/** The bytes with count of them inverted from the middle on: a damaged copy. */
std::string flipped(std::string bytes, std::size_t count)
{
    // The second bound keeps a large count within the string: of 10 bytes with a count of 8, bytes
    // 5 to 9 are inverted.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + count && i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    return bytes;
}

/** An Ogg stream whose last page claims another end position, its checksum made right again. */
std::string withLastGranule(std::string bytes, std::int64_t granule)
{
    // Every Ogg page starts with this marker, so its last occurrence is taken for the start of the
    // last page.
    const std::size_t page = bytes.rfind("OggS");
    EXPECT_NE(page, std::string::npos);
    // The cast keeps the bit pattern of a negative position, as two's complement in 8 bytes.
    const std::string position = littleEndian(static_cast<std::uint64_t>(granule), 8);
    // The position stands at offset 6 of the page header. Eight bytes replace eight, so nothing
    // behind them moves.
    bytes.replace(page + 6, 8, position);
    auto* start = reinterpret_cast<unsigned char*>(bytes.data() + page);
    // A page header is 27 bytes and a table with one byte per segment, whose length stands in byte
    // 26. The body's length is the sum of that table, added up below.
    ogg_page header{start, 27 + start[26], nullptr, 0};
    for (int segment = 0; segment < start[26]; ++segment)
        header.body_len += start[27 + segment];
    header.body = start + header.header_len;
    // Writes the new checksum through the pointers into the string itself. It covers header and
    // body, so it has to come after the position is replaced; with the old one the page would be
    // refused for its checksum before its position mattered.
    ogg_page_checksum_set(&header);
    return bytes;
}

/** A FLAC stream whose stream info announces another frame count (below 2^32). */
std::string withFlacCount(std::string bytes, std::uint32_t frames)
{
    // The count's low 32 bits: bytes 22 to 25 (big-endian), after the marker and the block header.
    bytes.replace(22, 4, RenderTestSupport::bigEndian(frames, 4));
    // The count has 36 bits, and its highest four are the low half of this byte. They are cleared
    // to keep the count below 2^32, while the high half, part of the sample depth, stays.
    bytes[21] = static_cast<char>(bytes[21] & 0xf0);
    return bytes;
}

/** A file the reader must refuse: its name, its bytes, the words its message holds and why it is bad. */
struct RefusedFile
{
    // Serves as the name within the test's folder, so the cases of one table need different names
    // to keep their files apart.
    const char* file;
    std::string bytes;
    // Looked for as a part of the message. The pointer owns nothing: a text put together at run
    // time has to outlive the table.
    const char* expected;
    const char* reason;
};

/** Opens the case's file, written at path, expecting the reader to refuse it with a message
    that holds the case's words and names the file; answers the message. */
std::string refusalOf(const std::string& path, const RefusedFile& c)
{
    // Takes the path apart from the case because c.file is just a name; c.bytes is not used here,
    // so a caller that has written the file itself may leave it empty.
    AudioFileReader reader;
    std::string error;
    // The refusal has to come from open(), before a frame is asked for. The checks do not stop at
    // the first failure, so one run shows what else is wrong with the message.
    EXPECT_FALSE(reader.open(path, error)) << c.reason;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.reason << ": " << error;
    EXPECT_NE(error.find(path), std::string::npos) << c.reason << ": " << error;
    return error;
}

/** Writes each case's file into the folder and expects the reader to refuse it (see refusalOf), in bounded time. */
void expectEachRefused(const TestSupport::TemporaryFolder& folder, std::span<const RefusedFile> cases)
{
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        // Made anew in each turn of the loop, so the time allowed is for one file, and a hang is
        // reported under that file's name.
        const Watchdog watchdog(std::string("opening ") + c.file);
        refusalOf(folder.file(c.file), c);
    }
}

/** Writes the bytes as a file of the folder and reads it whole, in bounded time; false (a failure) when it cannot. */
bool readWritten(const TestSupport::TemporaryFolder& folder, const std::string& file, const std::string& bytes,
                 Audio& audio, const char* reason)
{
    folder.write(file, bytes);
    const Watchdog watchdog("reading " + file);
    std::string error;
    // The failure is recorded here with its reason, and the answer lets the caller stop before it
    // looks at samples that were not read.
    const bool read = readAudioFile(folder.file(file), audio, error);
    EXPECT_TRUE(read) << reason << ": " << error;
    return read;
}

/** A file of the inputs kept beside these tests, wherever the program starts. */
std::string inputFile(const std::string& name)
{
    const std::string path = std::string(VANTOR_RENDER_TEST_INPUTS) + "/" + name;
    // Binary mode keeps the bytes as they are; a text mode that translates line ends would alter
    // the audio and its checksums.
    std::ifstream file(path, std::ios::binary);
    // A missing file gives an empty string as well as this failure, which names the path.
    EXPECT_TRUE(file.good()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** Where each Ogg page of the bytes starts, from their start, as long as pages follow each other. */
std::vector<std::size_t> oggPages(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    // Stops at the first place that has no page marker or too few bytes left for a page header, so
    // bytes behind the last page add no entry.
    for (std::size_t at = 0; at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0;)
    {
        starts.push_back(at);
        // Through unsigned char, since a plain char may be signed and a count of 200 would become
        // negative.
        const auto segments = static_cast<unsigned char>(bytes[at + 26]);
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(bytes[at + 27 + i]);
        // Two segments of 255 and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
        at += 27 + segments + body;
    }
    return starts;
}

/** A ramp of 100 stereo frames, the right channel inverted: what the AIFF files below hold. */
float rampAt(int frame, int channel)
{
    // The values run from -50/128 to 49/128 in steps of 1/128. Each is exact in 8 bits and so in
    // every larger depth and in float, which lets the AIFF tests compare with equality.
    return static_cast<float>(frame - 50) / 128.0f * (channel == 0 ? 1.0f : -1.0f);
}

/** The ramp's samples as bytes of a depth (8 to 32 bits, left-justified in containers of whole bytes), as
    floats, or little-endian. */
std::string aiffRamp(std::uint32_t bits, bool floating = false, bool littleEndian = false)
{
    // The frames are interleaved, left before right. With floating set, bits plays no part and
    // each sample takes 4 bytes.
    std::string samples;
    for (int frame = 0; frame < 100; ++frame)
        for (int channel = 0; channel < 2; ++channel)
        {
            const float value = rampAt(frame, channel);
            if (floating)
            {
                std::uint32_t word = 0;
                // Copies the float's bit pattern into an integer, so that the byte order can be
                // chosen for it as for any other word.
                std::memcpy(&word, &value, 4);
                // The parameter hides the function of the same name, hence the full name for the
                // function.
                samples += littleEndian ? RenderTestSupport::littleEndian(word, 4) : bigEndian(word, 4);
                continue;
            }
            // Rounds the depth up to whole bytes: 12 bits go into 16, 20 into 24, and 8 stay 8.
            const std::uint32_t container = (bits + 7) / 8 * 8;
            // The sample is a whole number from -50 to 49 here, moved to the top of its container:
            // in 16 bits, -50 becomes -12800. The bits below are zeros, so the same bytes suit a
            // 12-bit format too.
            const auto whole = static_cast<std::int64_t>(value * 128.0f) * (std::int64_t{1} << (container - 8));
            // Negative values keep their two's complement pattern, of which the low bytes are
            // written.
            const auto word = static_cast<std::uint64_t>(whole);
            const int bytes = static_cast<int>(container / 8);
            samples += littleEndian ? RenderTestSupport::littleEndian(word, bytes) : bigEndian(word, bytes);
        }
    return samples;
}

} // namespace

// Compares with equality, not within a tolerance: an output format that rounds samples to whole
// numbers would fail here. Other tests count on this to get known samples into a file.
TEST(AudioFilesTest, TheOutputFileHoldsEverySampleExactly)
{
    TestSupport::TemporaryFolder folder;
    const Audio written = sine(440.0, 48000.0, 4800);
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("out.wav"), written, error)) << error;

    Audio read;
    ASSERT_TRUE(readAudioFile(folder.file("out.wav"), read, error)) << error;
    EXPECT_EQ(read.sampleRate, 48000.0);
    // The length stops the test if it is wrong, since the loops below index up to it.
    ASSERT_EQ(read.samples.getNumSamples(), 4800);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ(read.samples.getSample(channel, i), written.samples.getSample(channel, i)) << channel << ":" << i;
}

// Reading gives two channels whatever the file holds: a single one is doubled, and of more than
// two the first two are kept.
TEST(AudioFilesTest, AnyChannelCountIsReadAsStereo)
{
    TestSupport::TemporaryFolder folder;
    writeFile(folder.file("mono.wav"), sine(100.0, 44100.0, 1000, 1));
    writeFile(folder.file("four.wav"), sine(100.0, 44100.0, 1000, 4));
    Audio mono;
    Audio four;
    std::string error;
    ASSERT_TRUE(readAudioFile(folder.file("mono.wav"), mono, error)) << error;
    ASSERT_TRUE(readAudioFile(folder.file("four.wav"), four, error)) << error;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(mono.samples.getSample(0, i), mono.samples.getSample(1, i)) << "a mono file plays on both sides";
        // In sine() the second channel has 0.4 against 0.5. The tolerance covers the rounding of
        // both to 16 bits. Adding channels three and four to the first two would give 0.6 against
        // 0.8, a ratio of 0.75, and fail.
        ASSERT_NEAR(four.samples.getSample(1, i), 0.8f * four.samples.getSample(0, i), 1e-3f)
            << "the first two channels of four";
    }
}

TEST(AudioFilesTest, AnInputThatCannotBeReadIsNamed)
{
    TestSupport::TemporaryFolder folder;
    folder.write("text.wav", "this is no audio");
    // No frames are written, so the file has valid headers and an empty data chunk, unlike the
    // text file, which has no audio headers.
    writeFile(folder.file("empty.wav"), sine(100.0, 44100.0, 0));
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
        // The whole path has to be in the message, not just the name.
        EXPECT_NE(error.find(folder.file(c.file)), std::string::npos) << c.reason << ": " << error;
    }
}

// Looks at the result as a spectrum, since the samples at another rate have no counterpart in the
// input to be compared with.
TEST(AudioFilesTest, ResamplingKeepsTheToneAndTheLength)
{
    const Audio input = sine(1000.0, 44100.0, 44100);
    const Audio output = resampled(input, 48000.0);
    EXPECT_EQ(output.sampleRate, 48000.0);
    // One second stays one second, 44100 frames becoming 48000; the tolerance of one frame leaves
    // the rounding of the length open.
    EXPECT_NEAR(output.samples.getNumSamples(), 48000, 1);
    const Spectrum spectrum(output.samples, 48000.0);
    // 60 dB is a factor of 1000 in amplitude: the strongest part between 1100 and 20000 Hz must
    // lie that far below the tone. The gap from 1010 to 1100 Hz keeps the tone's own flanks out of
    // the comparison.
    EXPECT_GT(spectrum.peakDecibels(990.0, 1010.0), spectrum.peakDecibels(1100.0, 20000.0) + 60.0)
        << "the tone stays at 1 kHz, with no images";
    EXPECT_EQ(resampled(input, 44100.0).samples.getNumSamples(), 44100) << "the same rate changes nothing";
}

// The steps build on each other: the folder made first is the one refused as an output file later.
TEST(AudioFilesTest, AnOutputFolderIsMadeWhenMissingAndRefusedWhenImpossible)
{
    TestSupport::TemporaryFolder folder;
    std::string error;
    EXPECT_TRUE(prepareOutputFolder(folder.file("new/deeper/out.wav"), error)) << error;
    // The missing parents are made too, two levels here.
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("new/deeper")));

    // A plain file stands where the path needs a folder, so the folder cannot be made.
    folder.write("a-file", "x");
    EXPECT_FALSE(prepareOutputFolder(folder.file("a-file/out.wav"), error));
    EXPECT_NE(error.find("cannot write " + folder.file("a-file/out.wav")), std::string::npos) << error;
    // This folder exists since the first step of the test; an output path that names it has to be
    // refused.
    EXPECT_FALSE(prepareOutputFolder(folder.file("new"), error)) << "a folder is no file to write";
    EXPECT_NE(error.find("it is a folder"), std::string::npos) << error;

    Audio audio = sine(100.0, 48000.0, 10);
    // Calls the writer without prepareOutputFolder() before it: it has to report the impossible
    // path by itself.
    EXPECT_FALSE(writeWavFile(folder.file("a-file/out.wav"), audio, error));
    EXPECT_NE(error.find(folder.file("a-file/out.wav")), std::string::npos) << error;
}

// Headers that claim far more than the file holds, or values out of range, must be refused from
// the real file length. The heap bound shows that no buffer was sized from the claim, and the end
// of the test shows that the whole files still read.
TEST(AudioFilesTest, AnInputTheRendererCannotUseIsRefusedWithoutSizingAnythingFromItsHeader)
{
    TestSupport::TemporaryFolder folder;
    // A second of 48 kHz stereo, 16 bits: 192,044 bytes whole.
    const std::string second = wavHeaderClaiming(2, 48000, 16, 192000) + std::string(192000, '\x01');
    const Audio tone = sine(440.0, 48000.0, 48000);
    writeFlac(folder.file("whole.flac"), tone);
    const std::string flac = folder.read("whole.flac");
    // Makes sure that the encoder has written real content before the file is cut in half below.
    ASSERT_GT(flac.size(), 1000u);
    // wider.wav carries two whole frames of 2 * 2881 bytes each, so its sizes agree and the
    // channel count alone is at fault. cut.wav keeps the 44 header bytes and 1956 bytes of
    // samples, under a header that still announces 192000.
    const RefusedFile cases[] = {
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
        // Made after the file is written, so that the bound below is about opening it.
        const HeapPeak heap;
        refusalOf(folder.file(c.file), c);
        // Where the heap cannot be measured the refusal is still tested, just not its memory use.
        if (HeapPeak::available())
        {
            EXPECT_LT(heap.bytes(), 4u << 20) << c.reason << ": nothing is sized from the header";
        }
    }

    // The same files whole read as they were written.
    folder.write("second.wav", second);
    // Used for both files in turn: the second read has to replace the first one's samples, not add
    // to them.
    Audio audio;
    std::string error;
    ASSERT_TRUE(readAudioFile(folder.file("second.wav"), audio, error)) << error;
    EXPECT_EQ(audio.samples.getNumSamples(), 48000);
    ASSERT_TRUE(readAudioFile(folder.file("whole.flac"), audio, error)) << error;
    ASSERT_EQ(audio.samples.getNumSamples(), 48000);
    // Every 97th frame is enough to cover the whole length. The tolerance of 1e-4 lies above one
    // 16-bit step, which is about 3e-5.
    for (int i = 0; i < 48000; i += 97)
        ASSERT_NEAR(audio.samples.getSample(1, i), tone.samples.getSample(1, i), 1e-4f) << i;
}

// The reference is resampled in one go from memory. The blocks come from a file that holds the
// same samples exactly, so any difference is due to working in blocks.
TEST(AudioFilesTest, ReadingAndResamplingBlockByBlockGiveWhatTheWholeFileGives)
{
    TestSupport::TemporaryFolder folder;
    const Audio written = sine(1000.0, 44100.0, 10000);
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("in.wav"), written, error)) << error;
    const Audio whole = resampled(written, 48000.0);
    // 1 puts a block edge at every frame, and 37 puts edges at uneven places. 8192 is most of the
    // roughly 10884 frames of the result, so its second block is a partial one.
    for (const int blockSize : {1, 37, 512, 8192})
    {
        AudioFileReader reader;
        ASSERT_TRUE(reader.open(folder.file("in.wav"), error)) << error;
        ASSERT_EQ(reader.length(), 10000);
        // The resampler calls this function for its input whenever it needs more. It refers to the
        // reader, which is declared first and therefore outlives it.
        Resampler resampler([&reader](juce::AudioBuffer<float>& block, int frames,
                                      std::string& problem) { return reader.read(block, frames, problem); },
                            reader.length(), reader.sampleRate(), 48000.0);
        ASSERT_EQ(resampler.length(), whole.samples.getNumSamples());
        // Allocated once at full size; the last, shorter block fills just its front.
        juce::AudioBuffer<float> block(2, blockSize);
        for (std::int64_t done = 0; done < resampler.length(); done += blockSize)
        {
            // The last block asks for what is left, never for frames past the announced length.
            const auto frames = static_cast<int>(std::min<std::int64_t>(blockSize, resampler.length() - done));
            ASSERT_TRUE(resampler.read(block, frames, error)) << error;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ(block.getSample(channel, i), whole.samples.getSample(channel, static_cast<int>(done) + i))
                        << "blocks of " << blockSize << " at " << done + i;
        }
    }
}

// Each file has a sound format and a flaw in its structure, and the refusal must come in bounded
// time and memory. The last part reads a file with similar lists that do fit, so that the checks
// are not merely strict.
TEST(AudioFilesTest, AWavFileWhoseChunksDoNotFitIsRefusedBeforeItsReaderLoopsOrAllocates)
{
    TestSupport::TemporaryFolder folder;
    const std::string format = riffChunk("fmt ", wavFormat(1, 2, 48000, 16, 4));
    const std::string data = riffChunk("data", std::string(400, '\0'));
    // The header takes 12 bytes, the format chunk 24 and the data chunk 408, so the chunk behind
    // them stands at byte 444, the position the messages name. In adtl-odd.wav the 13 bytes are
    // the type, an empty sub-chunk of 8 and one byte more.
    const RefusedFile cases[] = {
        // The 456 bytes JUCE's reader read at their end for ever.
        {"adtl-past-end.wav", wavFileOf(format + data + "LIST" + littleEndian(1000, 4) + "adtl", 4 + 36 + 408 + 1000),
         "\"LIST\" chunk at byte 444 claims 1000 bytes", "an adtl list claiming to run past the file's end"},
        {"adtl-odd.wav", wavFileOf(format + data + "LIST" + littleEndian(13, 4) + "adtl" + riffChunk("zzzz", "") + "x"),
         "ends before its pad byte", "an odd adtl list whose last byte is no sub-chunk, without its pad"},
        {"sub-past-list.wav", wavFileOf(format + data + riffChunk("LIST", "adtl" + riffChunk("labl", "1234", 60))),
         "past the end of its \"LIST\" chunk", "a label claiming more than its list"},
        {"short-label.wav", wavFileOf(format + data + riffChunk("LIST", "adtl" + riffChunk("ltxt", "1234"))),
         "too short for its fields", "a text region without its fields"},
        {"huge-bext.wav", wavFileOf(format + data + "bext" + littleEndian(0xfffffff0u, 4) + std::string(16, ' ')),
         "\"bext\" chunk at byte 444 claims 4294967280 bytes", "a broadcast chunk the reader would allocate 4 GB for"},
        {"cut-header.wav", wavFileOf(format + data + "LIS"), "ends inside the header of a chunk",
         "three bytes of a chunk header after the samples"},
        {"no-format.wav", wavFileOf(riffChunk("junk", "1234")), "no \"fmt \" chunk", "no format at all"},
        {"two-formats.wav", wavFileOf(format + format + data), "a second \"fmt \" chunk", "two formats"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        const Watchdog watchdog(std::string("opening ") + c.file);
        const HeapPeak heap;
        const std::string error = refusalOf(folder.file(c.file), c);
        // These are faults of the file itself, and the message has to say so, unlike the one for a
        // sound format that cannot be converted.
        EXPECT_NE(error.find("damaged"), std::string::npos) << c.reason << ": " << error;
        if (HeapPeak::available())
        {
            EXPECT_LT(heap.bytes(), 4u << 20) << c.reason << ": nothing is sized from a chunk";
        }
    }

    // Lists that fit, with empty sub-chunks and odd ones padded, read as any file.
    folder.write("lists.wav", wavFileOf(format +
                                        riffChunk("LIST", "adtl" + riffChunk("zzzz", "") + riffChunk("labl", "1234") +
                                                              riffChunk("note", "12345")) +
                                        data + riffChunk("LIST", "INFO" + riffChunk("INAM", "odd"))));
    // Lives to the end of the test and so covers the read below.
    const Watchdog watchdog("reading lists.wav");
    Audio audio;
    std::string error;
    ASSERT_TRUE(readAudioFile(folder.file("lists.wav"), audio, error)) << error;
    // 400 bytes of samples at 4 bytes per frame. The lists before and behind the data must not
    // shift or shorten them.
    EXPECT_EQ(audio.samples.getNumSamples(), 100);
}

// The files here are refused for their sample format, or for an order or a missing size that the
// reader cannot work with. The message has to name the reason, so each case looks for its own
// words.
TEST(AudioFilesTest, AWavFileOfSamplesTheRendererCannotConvertIsRefusedAndSaysWhy)
{
    TestSupport::TemporaryFolder folder;
    // Nonzero bytes, so that in streamed-zero.wav the walk meets samples where a chunk header
    // would be: four bytes of 0x11 read as a size give 286331153, far past the end of the file.
    const std::string samples = riffChunk("data", std::string(800, '\x11'));
    // ogg-in-wav.wav also announces 21351 channels, yet must be refused for its format code, which
    // is checked before the channels. wide-extensible.wav carries the sub-format code 1, so it
    // passes that check and reaches the channel limit. loose-24.wav has 8 bytes for 2 channels, a
    // 32-bit container around 24 bits.
    const RefusedFile cases[] = {
        {"data-first.wav", wavFileOf(samples + riffChunk("fmt ", wavFormat(1, 2, 48000, 16, 4))),
         "\"data\" chunk comes before its \"fmt \" chunk", "the samples before their format"},
        {"streamed.wav",
         wavFileOf(riffChunk("fmt ", wavFormat(1, 2, 48000, 16, 4)) + "data" + littleEndian(0xffffffffu, 4) +
                       std::string(800, '\x11'),
                   0xffffffffu),
         "streamed", "a recording whose sizes were never written: 0xFFFFFFFF"},
        {"streamed-zero.wav",
         wavFileOf(riffChunk("fmt ", wavFormat(1, 2, 48000, 16, 4)) + "data" + littleEndian(0, 4) +
                   std::string(800, '\x11')),
         "streamed", "a recording whose data size was left at 0"},
        {"double.wav", wavFileOf(riffChunk("fmt ", wavFormat(3, 2, 48000, 64, 16)) + samples), "64-bit floating point",
         "64-bit floats, which JUCE's reader turns into silence"},
        {"mu-law.wav", wavFileOf(riffChunk("fmt ", wavFormat(7, 2, 48000, 8, 2)) + samples), "format 0x0007", "mu-law"},
        {"ogg-in-wav.wav", wavFileOf(riffChunk("fmt ", wavFormat(0x674f, 21351, 48000, 16, 4)) + samples),
         "format 0x674f", "Ogg Vorbis in WAV, which JUCE's reader hands to libvorbisfile (which leaked)"},
        {"wide-extensible.wav",
         wavFileOf(riffChunk("fmt ",
                             wavFormat(0xfffe, 65534, 48000, 16, 4) + littleEndian(22, 2) + littleEndian(16, 2) +
                                 littleEndian(0xffffffffu, 4) +
                                 std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16)) +
                   samples),
         "its \"fmt \" chunk announces 65534 channels, more than the 64",
         "an extensible format whose channels JUCE's reader would name past its channel types"},
        {"loose-24.wav", wavFileOf(riffChunk("fmt ", wavFormat(1, 2, 48000, 24, 8)) + samples),
         "24-bit PCM in frames of 8 bytes", "24 bits in 32-bit containers without saying how they sit"},
    };
    // The shared helper checks the words and the path, without demanding that the file be called
    // damaged.
    expectEachRefused(folder, cases);
}

// The header states 12 or 20 bits while the frames have room for 16 or 24. Reading has to give the
// values of the full containers.
TEST(AudioFilesTest, TwelveAndTwentyBitSamplesAreReadFromTheirContainers)
{
    TestSupport::TemporaryFolder folder;
    const struct
    {
        const char* file;
        std::uint32_t bits;
        std::uint32_t container;
    } cases[] = {{"twelve.wav", 12, 16}, {"twenty.wav", 20, 24}};
    for (const auto& c : cases)
    {
        // A ramp of left-justified values, the unused low bits zero; the right channel inverted.
        const int frames = 64;
        // Two bytes for the 16-bit container, three for the 24-bit one.
        const std::uint32_t bytes = c.container / 8;
        std::string body;
        for (int i = 0; i < frames; ++i)
        {
            const std::int64_t value = (static_cast<std::int64_t>(i) - 32)
                                       << (c.container - 8); // i/32 of full scale, left-justified
            // The lowest step that the stated depth can express in its container: 16 for 12 bits
            // in 16 and for 20 in 24. The value is a multiple of 256 or 65536 already, so dividing
            // and multiplying by the step leaves it as it is.
            const std::int64_t step = std::int64_t{1} << (c.container - c.bits);
            body += littleEndian(static_cast<std::uint64_t>(value / step * step), static_cast<int>(bytes));
            // The negation is applied after the division, so both channels have the same
            // magnitude.
            body += littleEndian(static_cast<std::uint64_t>(-(value / step * step)), static_cast<int>(bytes));
        }
        folder.write(c.file,
                     wavFileOf(riffChunk("fmt ", wavFormat(1, 2, 48000, c.bits, 2 * bytes)) + riffChunk("data", body)));
        Audio audio;
        std::string error;
        ASSERT_TRUE(readAudioFile(folder.file(c.file), audio, error)) << c.file << ": " << error;
        ASSERT_EQ(audio.samples.getNumSamples(), frames) << c.file;
        for (int i = 0; i < frames; ++i)
        {
            // In 16 bits the first frame holds -32 * 256 = -8192, which over 32768 is -0.25, or
            // -32/128. The 24-bit container gives the same fraction, so one formula serves both
            // cases.
            const float expected = static_cast<float>(i - 32) / 128.0f;
            ASSERT_NEAR(audio.samples.getSample(0, i), expected, 1e-6f) << c.file << " at " << i;
            ASSERT_NEAR(audio.samples.getSample(1, i), -expected, 1e-6f) << c.file << " at " << i;
        }
    }
}

// Opening has to find damage inside the compressed audio and counts that do not match it, which
// headers alone cannot show. The message has to call the stream truncated or damaged.
TEST(AudioFilesTest, ACompressedStreamThatIsDamagedOrHoldsOtherThanItsHeaderSaysIsRefused)
{
    TestSupport::TemporaryFolder folder;
    // Two seconds: the audio spans pages, so that the first of them tells where the stream starts.
    const Audio tone = sine(440.0, 48000.0, 96000);
    writeOgg(folder.file("whole.ogg"), tone);
    writeFlac(folder.file("whole.flac"), tone);
    const std::string ogg = folder.read("whole.ogg");
    const std::string flac = folder.read("whole.flac");
    // With more than 2000 bytes, the 100 or 200 bytes inverted from the middle on all lie within
    // the file.
    ASSERT_GT(ogg.size(), 2000u);
    ASSERT_GT(flac.size(), 2000u);
    // In claims.ogg the checksum of the changed page is made right, so the frame count is what
    // gives it away: 50 * 60 * 48000 = 144000000. The two FLAC counts lie on either side of the
    // real 96000, as a stream that is too long and one that is too short must both be refused.
    const RefusedFile cases[] = {
        {"claims.ogg", withLastGranule(ogg, std::int64_t{50} * 60 * 48000), "announces 144000000 frames",
         "two seconds whose last page claims 50 minutes: JUCE rendered them, silent after the audio"},
        {"flipped.ogg", flipped(ogg, 100), "damaged", "100 bytes inverted: JUCE rendered a part of it"},
        {"flipped.flac", flipped(flac, 200), "damaged", "200 bytes inverted: JUCE rendered a frame of zeros"},
        {"fewer.flac", withFlacCount(flac, 48000), "the stream holds 96000",
         "a stream info announcing half of the frames"},
        {"more.flac", withFlacCount(flac, 100000), "the stream holds 96000",
         "a stream info announcing more frames than there are"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        const Watchdog watchdog(std::string("opening ") + c.file);
        const std::string error = refusalOf(folder.file(c.file), c);
        EXPECT_NE(error.find("truncated or damaged"), std::string::npos) << c.reason << ": " << error;
    }

    // The files whole read as they were written, to their last frame (the Vorbis writer
    // completes its last block).
    for (const char* file : {"whole.ogg", "whole.flac"})
    {
        const bool vorbis = std::string(file) == "whole.ogg";
        Audio audio;
        std::string error;
        ASSERT_TRUE(readAudioFile(folder.file(file), audio, error)) << file << ": " << error;
        ASSERT_GE(audio.samples.getNumSamples(), 96000) << file;
        // Vorbis may add up to 2048 frames to complete its last block; FLAC has to keep the exact
        // length.
        ASSERT_LE(audio.samples.getNumSamples(), vorbis ? 96000 + 2048 : 96000) << file;
        // 0.05 is a tenth of the tone's peak, loose enough for lossy coding and tight enough to
        // notice silence or a shifted tone.
        const float tolerance = vorbis ? 0.05f : 1e-4f;
        // Leaves out the first 100 frames and then takes every 97th up to the length written, not
        // into what Vorbis adds.
        for (int i = 100; i < 96000; i += 97)
            ASSERT_NEAR(audio.samples.getSample(0, i), tone.samples.getSample(0, i), tolerance) << file << " at " << i;
    }
}

// Both bad samples reach the file, since writeWavFile() keeps floats as they are. The first in
// time has to be reported.
TEST(AudioFilesTest, AnInputSampleThatIsNoNumberIsRefusedWithWhereItIs)
{
    TestSupport::TemporaryFolder folder;
    Audio audio = sine(100.0, 48000.0, 2000);
    audio.samples.setSample(1, 1500, std::numeric_limits<float>::quiet_NaN());
    // Later in time but in the first channel: a search that went through one channel after the
    // other would report this one instead.
    audio.samples.setSample(0, 1700, std::numeric_limits<float>::infinity());
    std::string error;
    ASSERT_TRUE(writeWavFile(folder.file("nan.wav"), audio, error)) << error;
    Audio read;
    EXPECT_FALSE(readAudioFile(folder.file("nan.wav"), read, error));
    // Frames are counted from 0 and channels from 1, so index 1 is channel 2.
    EXPECT_NE(error.find("NaN (not a number) at frame 1500, channel 2 (right)"), std::string::npos) << error;
    EXPECT_NE(error.find(folder.file("nan.wav")), std::string::npos) << error;
}

// The counterpart of the WAV test for AIFF. Each file breaks one rule about the size, number or
// order of its chunks and has to be refused in bounded time and memory.
TEST(AudioFilesTest, AnAiffFileWhoseChunksDoNotFitIsRefusedBeforeItsReaderAllocatesOrReadsAstray)
{
    TestSupport::TemporaryFolder folder;
    // 12 bytes of form header and 26 of this chunk put the next one at byte 38. The 416 bytes of
    // the sample chunk then lead to byte 454, the position expected for the markers.
    const std::string format = aiffChunk("COMM", aiffFormat(2, 100, 16, 48000));
    const std::string samples = aiffChunk("SSND", aiffSamples(aiffRamp(16)));
    const std::string name = aiffChunk("NAME", "a ramp");
    // short-format.aif cuts the 18 bytes of a format to 16, and cut-compression.aif adds two bytes
    // of a four-byte type, making 20. In fewer-frames.aif, 200 bytes at 4 per frame give the 50
    // frames that the message names.
    const RefusedFile cases[] = {
        {"instrument-past-end.aif", inputFile("instrument-past-end.aif"),
         "\"INST\" chunk at byte 38 claims 3254805601 bytes",
         "173 bytes whose instrument chunk the reader allocated 3.25 GB for, and crashed in without them"},
        {"markers-past-end.aif", aiffFileOf(format + samples + "MARK" + bigEndian(1000, 4) + bigEndian(300, 2)),
         "\"MARK\" chunk at byte 454 claims 1000 bytes", "markers claiming to run past the file's end"},
        {"samples-first.aif", aiffFileOf(samples + format), "\"SSND\" chunk comes before its \"COMM\" chunk",
         "the samples before their format: the reader sized their frames from a field it had not set"},
        {"no-samples.aif", aiffFileOf(format + name), "no \"SSND\" chunk holding the 100 frames",
         "a format announcing frames and no samples: the reader read them from a position it had not set"},
        {"no-format.aif", aiffFileOf(name), "no \"COMM\" chunk", "no format at all"},
        {"two-formats.aif", aiffFileOf(format + format + samples), "a second \"COMM\" chunk", "two formats"},
        {"two-sample-chunks.aif", aiffFileOf(format + samples + samples), "a second \"SSND\" chunk",
         "two chunks of samples"},
        {"short-format.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 16, 48000).substr(0, 16)) + samples),
         "holds 16 bytes, too few for a format", "a format of 16 bytes: the reader took the next chunk's for its rate"},
        {"cut-compression.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 16, 48000, "NO")) + samples, "AIFC"),
         "holds 20 bytes, too few for its compression type", "a compression type of two bytes"},
        {"fewer-frames.aif", aiffFileOf(format + aiffChunk("SSND", aiffSamples(aiffRamp(16).substr(0, 200))) + name),
         "holds 50 frames", "samples of 50 frames for 100 announced: the reader played two of the next chunk's bytes"},
        {"offset-past-end.aif",
         aiffFileOf(format + aiffChunk("SSND", bigEndian(1000, 4) + bigEndian(0, 4) + aiffRamp(16)) + name),
         "with its samples at offset 1000", "samples placed past the end of their chunk"},
        {"cut-header.aif", aiffFileOf(format + samples + "NAM"), "ends inside the header of a chunk",
         "three bytes of a chunk header after the samples"},
        {"huge-form.aif", aiffFileOf(format + samples, "AIFF", 0x80000000u), "more than the renderer's AIFF reader",
         "a form size the reader takes for a negative number"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        const Watchdog watchdog(std::string("opening ") + c.file);
        // Set up behind the write, as the limit is meant for opening the file.
        const HeapPeak heap;
        refusalOf(folder.file(c.file), c);
        if (HeapPeak::available())
        {
            EXPECT_LT(heap.bytes(), 4u << 20) << c.reason << ": nothing is sized from a chunk";
        }
    }
}

// The checks on AIFF chunks must not turn away sound files: unusual order, extra chunks, odd sizes
// and other depths all have to give the same ramp.
TEST(AudioFilesTest, AnAiffFileWhoseChunksFitReadsAsItWasWritten)
{
    TestSupport::TemporaryFolder folder;
    // Chunks the renderer has no use for, which the reader parses: an instrument, markers
    // (one of an odd size), comments, Apple loop data; and an odd-sized name, padded.
    const std::string metadata = aiffChunk("INST", std::string(20, '\0')) +
                                 aiffChunk("MARK", bigEndian(1, 2) + bigEndian(1, 2) + bigEndian(10, 4) + "\x01a") +
                                 aiffChunk("COMT", bigEndian(0, 2)) + aiffChunk("NAME", "a ramp") +
                                 aiffChunk("basc", std::string(84, '\0'));
    // A chunk found in AIFC files. It stands once before the format and once behind it, so its
    // place must not matter.
    const std::string version = aiffChunk("FVER", bigEndian(0xa2805140u, 4));
    // In plain.aif the metadata stands on both sides of the audio, so losing the place after any
    // of its chunks would shift the samples or miss them. offset.aif puts six bytes before its
    // first frame and says so in the chunk's offset field.
    const struct
    {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"plain.aif",
         aiffFileOf(metadata + aiffChunk("COMM", aiffFormat(2, 100, 16, 48000)) +
                    aiffChunk("SSND", aiffSamples(aiffRamp(16))) + metadata),
         "16 bits among metadata chunks"},
        {"eight.aif",
         aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 8, 48000)) + aiffChunk("SSND", aiffSamples(aiffRamp(8)))),
         "8 bits, signed"},
        {"twelve.aif",
         aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 12, 48000)) + aiffChunk("SSND", aiffSamples(aiffRamp(12)))),
         "12 bits left-justified in 16: the reader took frames of 3 bytes"},
        {"twenty.aif",
         aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 20, 48000)) + aiffChunk("SSND", aiffSamples(aiffRamp(20)))),
         "20 bits left-justified in 24"},
        {"swapped.aif",
         aiffFileOf(version + aiffChunk("COMM", aiffFormat(2, 100, 16, 48000, "sowt")) +
                        aiffChunk("SSND", aiffSamples(aiffRamp(16, false, true))) + metadata,
                    "AIFC"),
         "AIFC, little-endian 16 bits, metadata after the samples"},
        {"float.aif",
         aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 32, 48000, "fl32")) + version + metadata +
                        aiffChunk("SSND", aiffSamples(aiffRamp(32, true))),
                    "AIFC"),
         "AIFC, 32-bit floating point, the version between format and samples"},
        {"offset.aif",
         aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 16, 48000)) +
                    aiffChunk("SSND", bigEndian(6, 4) + bigEndian(0, 4) + "pad..." + aiffRamp(16))),
         "samples six bytes into their chunk"},
    };
    for (const auto& c : cases)
    {
        Audio audio;
        // Ends the test at the first file that cannot be read, as there would be no samples to
        // compare.
        ASSERT_TRUE(readWritten(folder, c.file, c.bytes, audio, c.reason));
        EXPECT_EQ(audio.sampleRate, 48000.0) << c.reason;
        ASSERT_EQ(audio.samples.getNumSamples(), 100) << c.reason;
        // One expected ramp serves every depth, because its steps of 1/128 are exact in each of
        // them.
        for (int frame = 0; frame < 100; ++frame)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ(audio.samples.getSample(channel, frame), rampAt(frame, channel))
                    << c.reason << ": frame " << frame << ", channel " << channel;
    }
}

// These files are sound in structure and are refused for their compression type or depth alone.
TEST(AudioFilesTest, AnAiffFileOfSamplesTheRendererCannotConvertIsRefusedAndSaysWhy)
{
    TestSupport::TemporaryFolder folder;
    // 800 bytes are enough for the frames announced: 50 * 2 * 8 for the 64-bit floats, 80 * 2 * 5
    // for the 40-bit samples, and more than the 100 * 2 * 2 of 16 bits. So no case can fail for
    // missing samples.
    const std::string samples = aiffChunk("SSND", aiffSamples(std::string(800, '\x11')));
    const RefusedFile cases[] = {
        {"adpcm.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 16, 48000, "ima4")) + samples, "AIFC"),
         "AIFC format \"ima4\"", "IMA ADPCM, which the reader does not know"},
        {"double.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 50, 64, 48000, "fl64")) + samples, "AIFC"),
         "AIFC format \"fl64\"", "64-bit floats"},
        {"forty.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 80, 40, 48000)) + samples), "40-bit PCM",
         "40 bits, which the reader leaves unconverted"},
        {"short-float.aif", aiffFileOf(aiffChunk("COMM", aiffFormat(2, 100, 16, 48000, "fl32")) + samples, "AIFC"),
         "16-bit floating point", "floating point of 16 bits, which the reader took for integers"},
    };
    expectEachRefused(folder, cases);
}

// Every page has to be present, whole and in order, with a right checksum, up to the end of the
// file. The files kept beside the tests have fixed bytes, so their messages can be checked down to
// the position; the others are cut from a stream written here.
TEST(AudioFilesTest, AnOggStreamWhosePagesDoNotAllCheckOutIsRefused)
{
    TestSupport::TemporaryFolder folder;
    // Two seconds on four pages: two of headers and two of audio, the last one ending the stream.
    writeOgg(folder.file("whole.ogg"), sine(440.0, 48000.0, 96000));
    const std::string ogg = folder.read("whole.ogg");
    const std::vector<std::size_t> pages = oggPages(ogg);
    // The cases below cut at the third and fourth page. With another number of pages they would
    // remove something else than their reasons say, so the test stops here.
    ASSERT_EQ(pages.size(), 4u);
    // Kept in a variable of its own, since the table holds just a pointer into it.
    const std::string pastTheLastPage = "no Ogg page at byte " + std::to_string(ogg.size());
    // no-last-page.ogg and page-missing.ogg are cut exactly at page starts, so the pages left are
    // whole and their checksums right: the flaw shows only in how the pages follow each other. In
    // copies.ogg both halves are sound and share one serial number.
    const RefusedFile cases[] = {
        {"last-page-flipped.ogg", inputFile("last-page-flipped.ogg"), "the Ogg page at byte 8227 fails its checksum",
         "one bit flipped in the last page: libvorbisfile dropped the page, and two thirds of the stream played"},
        {"last-page-cut.ogg", inputFile("last-page-cut.ogg"), "runs to byte 10555, past the file's end at byte 9990",
         "the file cut inside its last page: two thirds of the stream played"},
        {"last-page-granule-minus-5.ogg", inputFile("last-page-granule-minus-5.ogg"),
         "the Ogg page at byte 8227 ends its stream at granule position -5, before the 64064 frames",
         "a last page giving the stream's length as -5, its checksum made good: 128 frames were cut"},
        {"two-links-first-flipped.ogg", inputFile("two-links-first-flipped.ogg"),
         "the Ogg page at byte 4030 fails its checksum",
         "a chain whose first link's last page is damaged: only the second link played"},
        {"no-last-page.ogg", ogg.substr(0, pages[3]), "before the last page of its stream",
         "cut where a page ends, before the one that ends the stream"},
        {"page-missing.ogg", ogg.substr(0, pages[2]) + ogg.substr(pages[3]), "a page is missing",
         "a page of audio taken out, its checksums right"},
        {"trailing.ogg", ogg + "more bytes", pastTheLastPage.c_str(),
         "bytes after the last page, where a link would start"},
        {"copies.ogg", ogg + ogg, "under the serial number of an earlier one",
         "two copies of one file joined: libvorbisfile took them for one stream"},
    };
    for (const auto& c : cases)
    {
        folder.write(c.file, c.bytes);
        const Watchdog watchdog(std::string("opening ") + c.file);
        const std::string error = refusalOf(folder.file(c.file), c);
        // Whatever the flaw, the user has to be told that the file is at fault, not the renderer.
        EXPECT_NE(error.find("truncated or damaged"), std::string::npos) << c.reason << ": " << error;
    }
}

// 480 frames whose only page of audio is the stream's last (three packets, which decode to
// 704 frames before the end is cut to the last page's position): no earlier page places its
// start, and libvorbisfile took any position there (0 gave 128 frames, 1,000 or 100,000 gave
// 704). The stream starts at 0 and must decode to what its last page announces.
TEST(AudioFilesTest, AnOggStreamWhoseOnlyAudioPageIsItsLastMustDecodeToTheFramesThatPageAnnounces)
{
    TestSupport::TemporaryFolder folder;
    const std::string fixture = inputFile("ogg-one-audio-page-480-frames-last-granule-100000.ogg");
    // Every variant has a right checksum, so the position alone decides. For 1000 the decoder
    // gives 704 frames, and the two numbers differ. 0 and 100 lie below what the decoding leaves,
    // and are refused by the same comparison.
    const RefusedFile refused[] = {
        {"granule-100000.ogg", fixture,
         "its stream ends at granule position 100000 on its only page of audio, whose packets decode to 704 frames",
         "the position of the file found from outside: 704 frames played"},
        {"granule-1000.ogg", withLastGranule(fixture, 1000), "ends at granule position 1000",
         "past what the packets hold: 704 frames played"},
        {"granule-0.ogg", withLastGranule(fixture, 0), "ends at granule position 0",
         "no frames at all: 128 frames played"},
        {"granule-100.ogg", withLastGranule(fixture, 100), "ends at granule position 100",
         "an end inside the second packet, which no decoder cuts to"},
    };
    for (const auto& c : refused)
    {
        folder.write(c.file, c.bytes);
        const Watchdog watchdog(std::string("opening ") + c.file);
        const std::string error = refusalOf(folder.file(c.file), c);
        EXPECT_NE(error.find("truncated or damaged"), std::string::npos) << c.reason << ": " << error;
    }
    // The positions that can be met: 704 keeps all decoded frames, while 600 and 480 have the
    // decoder cut the last packet, after which count and position agree again.
    const struct
    {
        std::int64_t granule;
        int frames;
        const char* reason;
    } read[] = {
        {480, 480, "the stream as it was made: its last packet cut to 480 frames"},
        {704, 704, "every frame its packets decode to"},
        {600, 600, "an end inside the last packet"},
    };
    for (const auto& c : read)
    {
        Audio audio;
        // The position goes into the file name, which keeps these files apart from each other and
        // from the refused ones above.
        ASSERT_TRUE(readWritten(folder, "granule-" + std::to_string(c.granule) + ".ogg",
                                withLastGranule(fixture, c.granule), audio, c.reason));
        EXPECT_EQ(audio.samples.getNumSamples(), c.frames) << c.reason;
    }
}

// Each link is also read as a file of its own, and that reading is the reference for its part of
// the chain.
TEST(AudioFilesTest, EveryLinkOfAChainedOggStreamIsReadInTurn)
{
    TestSupport::TemporaryFolder folder;
    // Three tones and three lengths, so that a link left out, repeated or played in the wrong
    // order shows in the samples.
    const Audio links[] = {sine(440.0, 48000.0, 24000), sine(660.0, 48000.0, 48000), sine(880.0, 48000.0, 12000)};
    std::string chain;
    for (int i = 0; i < 3; ++i)
    {
        writeOgg(folder.file("link" + std::to_string(i) + ".ogg"), links[i]);
        // A chain is simply the files one behind the other. Joining one file with itself would not
        // do, as a second stream under the same serial number is refused.
        chain += folder.read("link" + std::to_string(i) + ".ogg");
    }
    // The links of the chain kept beside these tests, each as a file of its own.
    const std::string twoLinks = inputFile("two-links.ogg");
    const std::size_t second = 7467; // where its second link's first page starts
    // Checks that a page does start there, so that a changed input file is noticed here and not as
    // a puzzling difference in the samples.
    ASSERT_EQ(twoLinks.compare(second, 4, "OggS"), 0);
    // A frames value of -1 means that no fixed total is expected: the writer completes the last
    // Vorbis block of each link, so three-links.ogg is held against the sum of its links. For
    // two-links.ogg the total is known, 48000 + 72000 = 120000.
    const struct
    {
        const char* file;
        std::string bytes;
        std::vector<std::string> links;
        std::int64_t frames;
        const char* reason;
    } cases[] = {
        {"two-links.ogg",
         twoLinks,
         {twoLinks.substr(0, second), twoLinks.substr(second)},
         120000,
         "1 s then 1.5 s: refused as truncated, libvorbisfile having passed over the first link"},
        {"three-links.ogg",
         chain,
         {folder.read("link0.ogg"), folder.read("link1.ogg"), folder.read("link2.ogg")},
         -1,
         "three links of JUCE's writer"},
    };
    for (const auto& c : cases)
    {
        Audio audio;
        ASSERT_TRUE(readWritten(folder, c.file, c.bytes, audio, c.reason));
        // The chain plays each link as the link alone plays, one after another.
        int at = 0;
        for (std::size_t i = 0; i < c.links.size(); ++i)
        {
            Audio link;
            // Read through the same function as the chain, so the comparison is about the joining
            // of links and not about the quality of the coding.
            ASSERT_TRUE(readWritten(folder, std::string(c.file) + ".link" + std::to_string(i) + ".ogg", c.links[i],
                                    link, c.reason));
            // Has to hold before the loops below index into the chain at that offset.
            ASSERT_LE(at + link.samples.getNumSamples(), audio.samples.getNumSamples()) << c.reason << ": link " << i;
            for (int channel = 0; channel < 2; ++channel)
                for (int frame = 0; frame < link.samples.getNumSamples(); ++frame)
                    ASSERT_EQ(audio.samples.getSample(channel, at + frame), link.samples.getSample(channel, frame))
                        << c.reason << ": link " << i << ", frame " << frame;
            at += link.samples.getNumSamples();
        }
        // The position behind the last link is the sum of the links, so this also finds frames
        // that the chain has too many.
        EXPECT_EQ(audio.samples.getNumSamples(), at) << c.reason;
        if (c.frames >= 0)
        {
            EXPECT_EQ(audio.samples.getNumSamples(), c.frames) << c.reason;
        }
    }

    // Links of other rates are no one stream to play.
    writeOgg(folder.file("other-rate.ogg"), sine(440.0, 44100.0, 22050));
    // Uses the 48 kHz link written at the start of this test as the first link.
    folder.write("two-rates.ogg", folder.read("link0.ogg") + folder.read("other-rate.ogg"));
    // The bytes are left empty, as the file is already written and refusalOf() does not look at
    // them.
    refusalOf(folder.file("two-rates.ogg"),
              {"two-rates.ogg", {}, "differ in sample rate", "a link at 48 kHz, then one at 44.1 kHz"});
}
