/*
 * Checks the sample code from file bytes to decoded floats. The tests write generated WAV and FLAC
 * content into a temporary folder, load it through a FileSystem and compare the result with the
 * integer signal it was made from. Damaged input is made by cutting or patching valid bytes, so
 * each case differs from a good file in a known place. The registries are shared by the whole
 * process, so the fixture tears the singletons down after each test; otherwise entries would leak
 * into the next one's counts.
 */
#include "engine/project/filesystem/ContainerFileSystem.h"
#include "engine/project/filesystem/FileSystem.h"
#include "framework/singletons/Executionner.h"
#include "modules/sampler/data/InMemorySampleData.h"
#include "modules/sampler/data/InMemorySampleDataRegistry.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "modules/sampler/data/WavReader.h"
#include "modules/sampler/tests/SampleFixtures.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using namespace SampleFixtures;
using Znt::InMemorySampleData;

constexpr int testFrames = 3000; // more than two FLAC blocks and not a multiple of the decode block

// 8-bit values widened, so that every bit depth holds exactly the same signal.
std::vector<std::int32_t> widened(const std::vector<std::int32_t>& eightBit, int bits)
{
    // Multiplies instead of shifting because the values can be negative. At 16 bits -3 becomes
    // -768, and -768 / 32768 equals -3 / 128, so the decoded floats match at each depth.
    std::vector<std::int32_t> out;
    for (const std::int32_t value : eightBit)
        out.push_back(value * (1 << (bits - 8)));
    return out;
}

// The FLAC stream with the 36-bit total sample count of its STREAMINFO replaced. The
// block follows "fLaC" and its 4-byte header; the count fills the low nibble of the
// block's byte 13 and its bytes 14 to 17.
std::string withClaimedFrames(std::string flac, std::uint64_t frames)
{
    // The block's bytes start at offset 8, so its byte 13 is byte 21 of the stream. The high
    // nibble there belongs to the bits-per-sample field and has to survive. A count of 2^28 leaves
    // the low nibble 0 and makes the next four bytes 10 00 00 00.
    const std::size_t at = 8 + 13;
    flac[at] = static_cast<char>((static_cast<unsigned char>(flac[at]) & 0xF0u) | ((frames >> 32) & 0x0Fu));
    // FLAC stores the count with its highest byte first: i = 0 takes bits 24 to 31 and i = 3 the
    // lowest eight.
    for (std::size_t i = 0; i < 4; ++i)
        flac[at + 1 + i] = static_cast<char>((frames >> (8 * (3 - i))) & 0xFFu);
    return flac;
}

// Where the audio frames of a FLAC stream begin: after its last metadata block.
std::size_t flacAudioStart(const std::string& flac)
{
    std::size_t position = 4;
    while (position + 4 <= flac.size())
    {
        // The step through unsigned char matters where char is signed: a byte of 0x80 or more
        // would otherwise widen to a huge size_t and spoil the length.
        const auto byte = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(flac[i])); };
        const bool last = (byte(position) & 0x80u) != 0;
        // A metadata block has a 4-byte header: the top bit of the first byte marks the last
        // block, and the other three bytes give the body's length without the header. A stream
        // whose only block is the 34-byte STREAMINFO therefore has its audio at 4 + 4 + 34 = 42.
        position += 4 + (byte(position + 1) << 16 | byte(position + 2) << 8 | byte(position + 3));
        if (last)
            break;
    }
    return position;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own folder and
// signal. files is declared after folder and is therefore closed before the folder object goes
// away.
class SampleDataTest : public ::testing::Test
{
protected:
    void SetUp() override { files = Znt::FileSystem::open(folder.path().string(), false); }

    // Every test starts with empty process-wide registries.
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }

    // Returns void because the ASSERT macros need that. A failed write is recorded as a test
    // failure but leaves just this function, so the caller carries on.
    void writeFlacFile(const std::string& name, const std::vector<std::int32_t>& samples, int channels, int bits)
    {
        ASSERT_TRUE(writeFlac(folder.file(name), samples, channels, bits));
    }

    // Takes a detour through a scratch file because the encoder fixture is given a path. The next
    // call overwrites that file, which does no harm as the bytes are returned by value.
    std::string flacBytes(const std::vector<std::int32_t>& samples, int channels, int bits)
    {
        writeFlacFile("scratch.flac", samples, channels, bits);
        return folder.read("scratch.flac");
    }

    TestSupport::TemporaryFolder folder;
    std::unique_ptr<Znt::FileSystem> files;
    // Interleaved stereo: the value of a channel at frame i is at index i * 2 + channel, which is
    // how the comparisons below address it.
    const std::vector<std::int32_t> signal8 = testSignal(testFrames, 2, 8);
};

// Encodes one signal in several containers and depths and expects identical floats from each, so a
// wrong scale, sign or byte order in one decoder shows up against the same reference.
TEST_F(SampleDataTest, EverySupportedFileKindDecodesToTheSameSamples)
{
    struct Case
    {
        const char* file;
        const char* why;
    };
    folder.write("eight.wav", makeWav(signal8, {2, 8}));
    folder.write("sixteen.WAV", makeWav(widened(signal8, 16), {2, 16}));
    // After channels and bits come the sample rate, the root note (-1 for none) and the switch for
    // an extra chunk ahead of "fmt ", which makes the reader skip a chunk it does not know.
    folder.write("twentyfour.wav", makeWav(widened(signal8, 24), {2, 24, 48000, -1, true}));
    writeFlacFile("sixteen.flac", widened(signal8, 16), 2, 16);
    writeFlacFile("twentyfour.FLAC", widened(signal8, 24), 2, 24);
    folder.write("wave.znts", makeWav(widened(signal8, 16), {2, 16}));
    folder.write("lossless.znts", flacBytes(widened(signal8, 24), 2, 24));
    const Case cases[] = {
        {"eight.wav", "8-bit PCM is unsigned around 128"},
        {"sixteen.WAV", "the capitalised extension is accepted"},
        {"twentyfour.wav", "24-bit PCM, with a chunk before \"fmt \""},
        {"sixteen.flac", "FLAC through libFLAC"},
        {"twentyfour.FLAC", "24-bit FLAC"},
        {"wave.znts", "a sample file holding RIFF is read as WAV"},
        {"lossless.znts", "a sample file holding fLaC is read as FLAC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        const auto data = InMemorySampleData::loadFromFile(*files, c.file);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->isLoaded());
        ASSERT_EQ(data->getNumChannels(), 2);
        ASSERT_EQ(data->getNumFrames(), testFrames);
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = data->getChannelData(channel);
            // Exact comparison is justified here: the values are 8-bit integers divided by a power
            // of two, which a float holds without rounding. A value of 64 is 16384 / 32768 at 16
            // bits and 4194304 / 8388608 at 24 bits, 0.5 both times.
            for (int i = 0; i < testFrames; ++i)
                ASSERT_EQ(samples[i], static_cast<float>(signal8[static_cast<std::size_t>(i * 2 + channel)]) / 128.0f)
                    << "channel " << channel << " frame " << i;
            for (int i = 0; i < InMemorySampleData::paddingFrames; ++i)
                EXPECT_EQ(samples[testFrames + i], 0.0f) << "the padding after each channel is silent";
        }
        // Channel numbers run from 0 to 1 here; one past either end must give null and not a
        // pointer into the buffer.
        EXPECT_EQ(data->getChannelData(2), nullptr);
        EXPECT_EQ(data->getChannelData(-1), nullptr);
    }
}

// Uses values a float holds exactly, and 1.5 lies beyond full scale, so clipping or rescaling on
// the way would be noticed.
TEST_F(SampleDataTest, FloatWavSamplesAreTakenAsStored)
{
    std::vector<std::int32_t> bits;
    for (const float value : {0.25f, -0.5f, 1.5f})
    {
        // Copies the bit pattern, not the value: 0.25f travels as 0x3E800000, since the WAV
        // fixture takes integers. A numeric cast would turn it into 0.
        std::uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        bits.push_back(static_cast<std::int32_t>(word));
    }
    // The closing 3 is the format tag for IEEE floats; with the integer PCM tag the reader would
    // refuse 32 bits.
    folder.write("float.wav", makeWav(bits, {1, 32, 44100, -1, false, 3}));
    const auto data = InMemorySampleData::loadFromFile(*files, "float.wav");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getChannelData(0)[0], 0.25f);
    EXPECT_EQ(data->getChannelData(0)[1], -0.5f);
    EXPECT_EQ(data->getChannelData(0)[2], 1.5f);
}

// Cuts valid files at different depths, so that the magic, the metadata and the audio are each the
// place where the input gives out.
TEST_F(SampleDataTest, DamagedOrTruncatedFilesAreErrorsNotCrashes)
{
    const std::string wav = makeWav(widened(signal8, 16), {2, 16});
    const std::string flac = flacBytes(widened(signal8, 16), 2, 16);
    struct Case
    {
        const char* file;
        std::string bytes;
        const char* why;
    };
    // The cut positions follow the layouts. 30 bytes of WAV are the 12-byte RIFF header, the
    // 8-byte chunk header and 10 of the 16 format bytes. 20 bytes of FLAC are the magic, a block
    // header and 12 of the 34 STREAMINFO bytes.
    const Case cases[] = {
        {"cut.wav", wav.substr(0, wav.size() / 2), "the data chunk runs past the end of the file"},
        {"header.wav", wav.substr(0, 30), "the file ends inside \"fmt \""},
        {"riff.wav", wav.substr(0, 4), "nothing but the magic"},
        {"cut.flac", flac.substr(0, flac.size() / 2), "the stream stops before its announced count"},
        {"meta.flac", flac.substr(0, 20), "the stream ends inside its metadata"},
        {"noise.znts", std::string("fLaC") + std::string(200, '\x7f'), "fLaC followed by garbage"},
        {"empty.wav", std::string(), "an empty file"},
        {"other.znts", std::string("OggS") + std::string(100, '\0'), "content of another kind"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        folder.write(c.file, c.bytes);
        const auto data = InMemorySampleData::loadFromFile(*files, c.file);
        // Both outcomes count as an error: null when no description could be made from the file,
        // the failed state when the damage shows while decoding.
        EXPECT_TRUE(data == nullptr || data->getState() == InMemorySampleData::State::failed);
    }
}

// Separates the two steps of loading: the description is read from the whole file, and decoding
// then meets a shorter one. The description alone must not be taken as proof that the audio is
// there.
TEST_F(SampleDataTest, ASampleCutAfterItsDescriptionWasReadFailsToLoad)
{
    const std::string flac = flacBytes(widened(signal8, 16), 2, 16);
    const std::string wav = makeWav(widened(signal8, 16), {2, 16});
    for (const auto& [name, bytes] : {std::pair{std::string("a.flac"), flac}, std::pair{std::string("a.wav"), wav}})
    {
        SCOPED_TRACE(name);
        folder.write(name, bytes);
        auto description = std::make_shared<Znt::SampleMetaData>(name);
        ASSERT_TRUE(description->readFromFile(*files, name));
        // The WAV's data chunk still announces 3000 frames of 4 bytes, 12000 in all, but 11600 are
        // left, so the reader does not open. The FLAC keeps its intact header and loses the end of
        // its stream.
        folder.write(name, bytes.substr(0, bytes.size() - 400));
        const auto data = InMemorySampleData::get(description, files.get(), 0, nullptr);
        // Data is returned here, unlike for a header beyond the limits: the claimed size was
        // acceptable, and the failure belongs to the load.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getState(), InMemorySampleData::State::failed);
    }
}

TEST_F(SampleDataTest, HeadersBeyondTheLimitsAreRefusedBeforeAnythingIsAllocated)
{
    std::string manyChannels = makeWav({0, 0}, {2, 16});
    // Offset 22 is 12 bytes of RIFF header, 8 of chunk header and the 2-byte format tag. This is
    // the low byte of the channel count; the high byte stays 0, so the file claims 200 channels.
    manyChannels[22] = static_cast<char>(200); // channel count
    folder.write("channels.wav", manyChannels);
    EXPECT_EQ(InMemorySampleData::loadFromFile(*files, "channels.wav"), nullptr);

    auto huge = std::make_shared<Znt::SampleMetaData>("huge");
    huge->setNumChannels(2);
    // 2^40 frames of two channels are refused from the numbers alone; the description is given no
    // audio file path.
    huge->setNumFrames(std::int64_t{1} << 40);
    EXPECT_EQ(InMemorySampleData::get(huge, files.get(), 0, nullptr), nullptr);
}

// Patches the announced lengths and leaves the audio short, then measures peak memory while
// loading. A decoder that sized its buffer from the header would break the budget even if it went
// on to report the error properly.
TEST_F(SampleDataTest, HeadersClaimingMoreAudioThanTheFileHoldsCostNoMoreThanItsAudio)
{
    // 2^28 mono frames is within the readers' limit: a gibibyte of floats if believed.
    constexpr std::uint64_t claimed = std::uint64_t{1} << 28;
    // 16 MiB, against the 2^28 * 4 bytes = 1 GiB that the claimed frames would take as floats.
    constexpr std::size_t budget = std::size_t{16} << 20;
    const auto mono = testSignal(testFrames, 1, 16);
    const std::string flac = withClaimedFrames(flacBytes(mono, 1, 16), claimed);
    std::string wav = makeWav(mono, {1, 16});
    std::string dataSize;
    // Two bytes per mono 16-bit frame: 2^29 bytes, which still fits the chunk's 32-bit size field.
    putLe(dataSize, static_cast<std::uint32_t>(claimed * 2), 4);
    // Offset 40 is 12 bytes of RIFF header, 8 + 16 for "fmt " and 4 for the name "data". It holds
    // because this WAV is made without an extra chunk or a root note.
    wav.replace(40, 4, dataSize); // the data chunk's size, after "RIFF", "WAVE", "fmt " and "data"
    folder.write("real.wav", makeWav(mono, {1, 16}));

    struct Case
    {
        const char* file;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"header.flac", flac.substr(0, flacAudioStart(flac)), "a FLAC header and no audio"},
        {"short.flac", flac, "a FLAC stream that ends long before its count"},
        {"short.wav", wav, "a WAV data chunk shorter than its header says"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        folder.write(c.file, c.bytes);
        // Created after the file is written and anew for each case, so one case's peak does not
        // count towards another's.
        TestSupport::AllocationCounter counter;
        const auto data = InMemorySampleData::loadFromFile(*files, c.file);
        EXPECT_TRUE(data == nullptr || data->getState() == InMemorySampleData::State::failed);
        EXPECT_LT(counter.peakBytes(), budget);
    }

    // A description from saved state may claim more than the file it names.
    auto description = std::make_shared<Znt::SampleMetaData>("claimed");
    description->setNumChannels(1);
    description->setNumFrames(static_cast<std::int64_t>(claimed));
    // This file is intact and holds 3000 frames, so the mismatch lies in the description alone.
    description->setAudioFilePath("real.wav");
    TestSupport::AllocationCounter counter;
    const auto data = InMemorySampleData::get(description, files.get(), 0, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getState(), InMemorySampleData::State::failed);
    EXPECT_EQ(data->getChannelData(0), nullptr) << "nothing to read until loaded";
    EXPECT_LT(counter.peakBytes(), budget);
}

// Covers the other side of the growing buffer: audio that is really there must come through whole,
// with no gap or repeat where the buffer was enlarged.
TEST_F(SampleDataTest, LongFilesDecodeWholeWhileTheBufferGrows)
{
    constexpr int frames = 200000; // past the first buffer and its first doubling
    const auto signal = testSignal(frames, 2, 16);
    folder.write("long.wav", makeWav(signal, {2, 16}));
    writeFlacFile("long.flac", signal, 2, 16);
    // Two channels of 200000 frames plus padding, 4 bytes per float: about 1.6 MB. The limit of
    // three times that leaves room for an old and a new buffer to exist together during a copy.
    const std::size_t finalBytes = 2 * (frames + InMemorySampleData::paddingFrames) * sizeof(float);
    for (const char* file : {"long.wav", "long.flac"})
    {
        SCOPED_TRACE(file);
        TestSupport::AllocationCounter counter;
        const auto data = InMemorySampleData::loadFromFile(*files, file);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->isLoaded());
        ASSERT_EQ(data->getNumFrames(), frames);
        EXPECT_LT(counter.peakBytes(), 3 * finalBytes) << "growing costs at most the last step's copy";
        for (int channel = 0; channel < 2; ++channel)
        {
            const float* samples = data->getChannelData(channel);
            // The signal is 16-bit here and not widened from 8 bits, hence the division by 32768.
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(samples[i], static_cast<float>(signal[static_cast<std::size_t>(i * 2 + channel)]) / 32768.0f)
                    << "channel " << channel << " frame " << i;
            for (int i = 0; i < InMemorySampleData::paddingFrames; ++i)
                EXPECT_EQ(samples[frames + i], 0.0f);
        }
    }
}

// The content is a valid WAV both times, so the name is what causes the refusal.
TEST_F(SampleDataTest, OnlySampleFileExtensionsAreLoaded)
{
    folder.write("sound.aiff", makeWav(signal8, {2, 8}));
    folder.write("sound", makeWav(signal8, {2, 8}));
    EXPECT_EQ(InMemorySampleData::loadFromFile(*files, "sound.aiff"), nullptr);
    EXPECT_EQ(InMemorySampleData::loadFromFile(*files, "sound"), nullptr);
}

// Follows one entry through its life: two users share it, it outlasts the first, goes with the
// second, and can be made again. A registry that owned the data would keep the size at 1 after
// both resets.
TEST_F(SampleDataTest, DataIsSharedWhileAliveAndItsEntryGoesWithIt)
{
    folder.write("shared.wav", makeWav(signal8, {2, 8}));
    auto first = InMemorySampleData::loadFromFile(*files, "shared.wav");
    auto second = InMemorySampleData::loadFromFile(*files, "shared.wav");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(Znt::InMemorySampleDataRegistry::getInstance()->size(), 1u);
    EXPECT_EQ(Znt::SampleMetaDataRegistry::getInstance()->size(), 1u);

    const InMemorySampleData* old = first.get();
    first.reset();
    EXPECT_EQ(Znt::InMemorySampleDataRegistry::getInstance()->size(), 1u) << "still held by the second user";
    second.reset();
    EXPECT_EQ(Znt::InMemorySampleDataRegistry::getInstance()->size(), 0u);

    // With the entry gone the file has to be decoded again, which shows that the earlier removal
    // left nothing stale behind.
    auto again = InMemorySampleData::loadFromFile(*files, "shared.wav");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isLoaded());
    (void)old;
}

// Switching rearranges the samples of the same data object, so the test compares against copies
// taken beforehand.
TEST_F(SampleDataTest, AStereoBufferSwitchesLayoutAndBack)
{
    folder.write("stereo.wav", makeWav(signal8, {2, 8}));
    folder.write("mono.wav", makeWav(testSignal(testFrames, 1, 8), {1, 8}));
    auto stereo = InMemorySampleData::loadFromFile(*files, "stereo.wav");
    ASSERT_NE(stereo, nullptr);
    const std::vector<float> left(stereo->getChannelData(0), stereo->getChannelData(0) + testFrames);

    stereo->setInterleaved(true);
    // Fetched again after the switch, since a pointer from before may no longer fit the layout.
    // Channel 0 now starts a run of left, right, left, right.
    const float* frames = stereo->getChannelData(0);
    for (int i = 0; i < testFrames; ++i)
    {
        ASSERT_EQ(frames[2 * i], left[static_cast<std::size_t>(i)]);
        ASSERT_EQ(frames[2 * i + 1], static_cast<float>(signal8[static_cast<std::size_t>(2 * i + 1)]) / 128.0f);
    }
    stereo->setInterleaved(false);
    EXPECT_EQ(std::vector<float>(stereo->getChannelData(0), stereo->getChannelData(0) + testFrames), left);

    auto mono = InMemorySampleData::loadFromFile(*files, "mono.wav");
    ASSERT_NE(mono, nullptr);
    const std::vector<float> before(mono->getChannelData(0), mono->getChannelData(0) + testFrames);
    mono->setInterleaved(true);
    // With one channel both layouts are the same, so the switch must leave the samples as they
    // were.
    EXPECT_EQ(std::vector<float>(mono->getChannelData(0), mono->getChannelData(0) + testFrames), before);
}

// The fixture writes a rate of 48000 and a root note of 48, neither of them a default of the
// reader, so both must have come from the file.
TEST_F(SampleDataTest, TheDescriptionComesFromTheHeaderAndItsSmplChunk)
{
    folder.write("root.wav", makeWav(widened(signal8, 16), {2, 16, 48000, 48}));
    const auto description = Znt::SampleMetaDataRegistry::getInstance()->obtain("root", files.get(), "root.wav");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getNumChannels(), 2);
    EXPECT_EQ(description->getNumFrames(), testFrames);
    EXPECT_EQ(description->getSampleRate(), 48000.0);
    EXPECT_EQ(description->getBitsPerSample(), 16);
    EXPECT_EQ(description->getRootNote(), 48);
    EXPECT_EQ(description->getFormat(), Znt::SampleMetaData::Format::wav);
    EXPECT_EQ(description->getAudioFilePath(), "root.wav");
    // obtain clears the mark after reading, because filling the fields from the header is not a
    // user's change. The setter below must raise it again.
    EXPECT_FALSE(description->hasChanged());
    description->setScale(2.0f);
    EXPECT_TRUE(description->hasChanged());

    // The read fails before anything is registered, so null is the answer and the name stays free.
    EXPECT_EQ(Znt::SampleMetaDataRegistry::getInstance()->obtain("missing", files.get(), "missing.wav"), nullptr);
    EXPECT_EQ(Znt::SampleMetaDataRegistry::getInstance()->obtain("root", nullptr, ""), description)
        << "a known name is answered without reading";
}

TEST_F(SampleDataTest, TheWavReaderOpensFilesOnDiskAndReadsUpToTheEnd)
{
    folder.write("disk.wav", makeWav(widened(signal8, 16), {2, 16}));
    Znt::WavReader reader(folder.file("disk.wav"));
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.getNumFrames(), testFrames);
    // Room for 4000 stereo frames, more than the file's 3000, so the request below goes past the
    // end.
    std::vector<float> frames(2 * 4000);
    EXPECT_EQ(reader.readFrames(frames.data(), 4000), testFrames) << "clipped to the frames left";
    // No frames are left, and that is an ordinary end: 0 is returned without marking the reader as
    // failed.
    EXPECT_EQ(reader.readFrames(frames.data(), 10), 0);

    // The folder exists and the file does not, so the reader gets a file system but no handle, and
    // reading gives 0.
    Znt::WavReader missing(folder.file("nothing.wav"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.readFrames(frames.data(), 10), 0);
}

// Packs a WAV and a FLAC file into a container and loads them by the same call as files on disk.
// Their names share one extension, so the kind must be told from content read through the archive.
TEST_F(SampleDataTest, SamplesInsideTheDataArchiveDecodeLikeFilesOnDisk)
{
    folder.write("pack/samples/a.znts", makeWav(widened(signal8, 24), {2, 24}));
    writeFlacFile("pack/samples/b.znts", widened(signal8, 16), 2, 16);
    const auto source = Znt::FileSystem::open(folder.file("pack"), false);
    Znt::VirtualFileSystem container(folder.file("data.zntz"));
    ASSERT_TRUE(container.createContainer());
    // Flag 2 permutes the stored bytes: the decoders must read through the container's handles.
    container.copyAllFilesFrom(*source, [](const std::string&, std::uint8_t& flags) {
        flags = 2;
        return true;
    });
    // The same open call that takes folders elsewhere in these tests is given the container file
    // here.
    const auto archive = Znt::FileSystem::open(folder.file("data.zntz"), false);
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"samples/a.znts", "samples/b.znts"})
    {
        SCOPED_TRACE(name);
        const auto data = InMemorySampleData::loadFromFile(*archive, name);
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->isLoaded());
        // Frame 7 of channel 1 is at index 7 * 2 + 1 = 15 of the interleaved signal. One value
        // serves for the 24-bit and the 16-bit file because both were widened from the same 8-bit
        // source.
        EXPECT_EQ(data->getChannelData(1)[7], static_cast<float>(signal8[15]) / 128.0f);
    }
}

} // namespace
