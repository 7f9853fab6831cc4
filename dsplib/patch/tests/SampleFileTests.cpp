// The chunk walker and the sample reader: formats, loop and pitch metadata, and damaged
// or hostile files, which must fail cleanly and never read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/patch/samples/PitchAnalysis.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/samples/SampleFile.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

namespace {

/** What a read of some bytes gave. */
struct ReadResult
{
    bool ok;
    std::string message;
    std::unique_ptr<Sample> sample;
};

// Reads the bytes through an in-memory file into a fresh sample. With the default wholeFileMiB
// these small files are read in one go, and 0 makes the reader go block by block. A maxSeconds of
// 0 sets no length limit.
ReadResult readBytes(const std::string& bytes, float maxSeconds = 0.0f, bool allowFloat = true, int wholeFileMiB = 5)
{
    auto file = MemoryFileSystem::openBytes(bytes);
    auto sample = std::make_unique<Sample>("test.wav");
    SampleFile reader;
    // The read stands in a statement of its own because it needs the sample's pointer before the
    // sample is moved into the result.
    const bool ok = reader.read(sample.get(), file.get(), wholeFileMiB, static_cast<std::int64_t>(bytes.size()),
                                allowFloat, maxSeconds);
    return {ok, reader.getMessage(), std::move(sample)};
}

// Builds nine header words (36 bytes) and one loop record of six words (24 bytes), 60 bytes in
// all. The record is written even when loops is 0, so a test can show that the count decides and
// not the bytes present. The end names the last frame inside the loop.
std::string smplChunk(std::uint32_t root, std::uint32_t fraction, std::uint32_t loops, std::uint32_t start,
                      std::uint32_t end)
{
    return le32(0) + le32(0) + le32(22676) + le32(root) + le32(fraction) + le32(0) + le32(0) + le32(loops) + le32(0) +
           le32(0) + le32(0) + le32(start) + le32(end) + le32(0) + le32(0);
}

// Puts the named chunk behind the sound data, so the reader has to walk past the data to find it.
// The 400 default frames are the bound that the loop tests count against.
std::string monoWavWith(const std::string& name, const std::string& body, int frames = 400)
{
    return ChunkFileBuilder::riff()
        .chunk("fmt ", wavFormat(1, 1, 44100, 16))
        .chunk("data", pcm16(std::vector<std::int16_t>(static_cast<std::size_t>(frames), 100)))
        .chunk(name.c_str(), body)
        .bytes();
}

std::string aiff8(const std::string& samples)
{
    // With one channel of 8 bits a frame is one byte, so the string's size serves as the frame
    // count. The two zero words in SSND are its offset and block size, which come before the
    // samples.
    return ChunkFileBuilder::form("AIFF")
        .chunk("COMM", be16(1) + be32(static_cast<std::uint32_t>(samples.size())) + be16(8) + aiffRate(44100))
        .chunk("SSND", be32(0) + be32(0) + samples)
        .bytes();
}

std::string cafWith(const std::string& extra, int frames = 8)
{
    // Describes big-endian 16-bit mono PCM: 2 bytes per packet, 1 frame per packet, 1 channel. The
    // data size in the chunk below has to follow from this, at 2 bytes per frame.
    const std::string desc = beDouble(44100.0) + "lpcm" + be32(0) + be32(2) + be32(1) + be32(1) + be32(16);
    // The data chunk starts with a 4-byte edit count before the samples. The extra text is
    // appended raw, so a caller writes the chunk type and its 64-bit size itself.
    return ChunkFileBuilder::caf()
        .chunk("desc", desc)
        .chunk("data", be32(0) + std::string(static_cast<std::size_t>(2 * frames), '\x01'))
        .raw(extra)
        .bytes();
}

} // namespace

TEST(SampleFileTest, FilesThatAreNoSampleFilesFailWithAnEmptyMessage)
{
    struct Case
    {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"RIFF" + le32(4) + "WAVE", "a 12-byte RIFF holds no chunk"},
        {"RIFF" + le32(100) + "TEXT", "an unknown form type"},
        {"hello world, this is text", "an unknown header"},
        {"RIF", "shorter than a header"},
        {"RF64" + le32(0xFFFFFFFF) + "WAVE" + std::string(20, '\0'), "RF64 sizes are not read from ds64"},
    };
    for (const Case& c : cases)
    {
        const ReadResult r = readBytes(c.bytes);
        EXPECT_FALSE(r.ok) << c.why;
        // No message means that the bytes were not taken for a sample file at all. An empty file
        // is told apart below by a message of its own.
        EXPECT_EQ(r.message, "") << c.why;
    }
    EXPECT_EQ(readBytes("").message, "Invalid file length");
}

TEST(SampleFileTest, FormatChunksAreCheckedBeforeAnyDataIsRead)
{
    struct Case
    {
        std::string format;
        const char* message;
        int bitDepth;
        const char* why;
    };
    // An empty message marks a format that must load, and bitDepth is then the depth in memory,
    // not in the file. The fifth argument of wavFormat is the bytes a sample takes: 24 bits in 3
    // bytes would be integers, but in 4 bytes they load as 32-bit floats.
    const Case cases[] = {
        {wavFormat(2, 1, 44100, 16), "Unsupported format (2)", 0, "ADPCM"},
        {wavFormat(1, 1, 44100, 32), "Unsupported bit depth (32)", 0, "32-bit integers"},
        {wavFormat(3, 1, 44100, 32), "", 32, "32-bit floats"},
        {wavFormat(0xFFFE, 1, 44100, 32), "", 32, "extensible floats"},
        {wavFormat(1, 1, 44100, 24, 4), "", 32, "24 bits in 4 bytes are taken as floats"},
        {wavFormat(1, 1, 44100, 12), "", 16, "12 bits are stored in 16"},
        {wavFormat(1, 1, 44100, 40), "Unsupported bit depth (40)", 0, "40 bits"},
    };
    for (const Case& c : cases)
    {
        const std::string file =
            ChunkFileBuilder::riff().chunk("fmt ", c.format).chunk("data", std::string(64, '\0')).bytes();
        const ReadResult r = readBytes(file);
        EXPECT_EQ(r.message, c.message) << c.why;
        EXPECT_EQ(r.ok, c.message[0] == '\0') << c.why;
        if (r.ok)
        {
            EXPECT_EQ(r.sample->bitDepth, c.bitDepth) << c.why;
        }
    }
    // The same float format loads in the table above. Here allowFloat is false, and the refusal
    // reads just like the one for 32-bit integers.
    EXPECT_EQ(readBytes(ChunkFileBuilder::riff()
                            .chunk("fmt ", wavFormat(3, 1, 44100, 32))
                            .chunk("data", std::string(8, '\0'))
                            .bytes(),
                        0.0f, false)
                  .message,
              "Unsupported bit depth (32)")
        << "floats refused when the manager does not allow them";
}

TEST(SampleFileTest, EightBitDataAreUnsignedInWaveAndSignedInAiff)
{
    // The same byte 0x80 is used for both containers. Unsigned it is 128, the middle of the range,
    // and becomes 0. Signed it is -128, and -128 * 256 = -32768. Samples of 8 bits are widened to
    // 16, while fileBitDepth keeps the depth of the file.
    const ReadResult wave = readBytes(ChunkFileBuilder::riff()
                                          .chunk("fmt ", wavFormat(1, 1, 44100, 8))
                                          .chunk("data", std::string(2, '\x80'))
                                          .bytes());
    ASSERT_TRUE(wave.ok);
    EXPECT_EQ(wave.sample->bitDepth, 16);
    EXPECT_EQ(wave.sample->fileBitDepth, 8);
    EXPECT_EQ(wave.sample->int16Data()[0], 0);

    const ReadResult aiff = readBytes(aiff8(std::string(2, '\x80')));
    ASSERT_TRUE(aiff.ok) << aiff.message;
    EXPECT_EQ(aiff.sample->int16Data()[0], -32768);
    EXPECT_EQ(aiff.sample->sampleRate, 44100.0f);
}

TEST(SampleFileTest, LoopAndPitchChunksFillTheSample)
{
    // The chunk's end is inclusive and loopEnd is exclusive: 199 becomes 200, and the length is
    // 200 - 100 = 100.
    const ReadResult smpl = readBytes(monoWavWith("smpl", smplChunk(62, 0, 1, 100, 199)));
    ASSERT_TRUE(smpl.ok);
    EXPECT_EQ(smpl.sample->loopEnd, 200);
    EXPECT_EQ(smpl.sample->loopLength, 100);
    EXPECT_EQ(smpl.sample->rootKey, 62);

    // The fraction counts in 1/2^32 of a semitone, so 0x80000000 is a half. 60.5 is rounded up to
    // key 61 and the tuning makes up for it with -0.5. The loop count is 0 here.
    const ReadResult fraction = readBytes(monoWavWith("smpl", smplChunk(60, 0x80000000u, 0, 0, 0)));
    EXPECT_EQ(fraction.sample->rootKey, 61);
    EXPECT_FLOAT_EQ(fraction.sample->fineTune, -0.5f);

    // Flags of 6 have the bits 2 and 4 set, and the root note 64 follows. The tempo is the last of
    // six words, so the chunk must hold 24 bytes to have one. A tempo outside the accepted range
    // leaves 0, which stands for none.
    auto acid = [](float tempo) { return le32(6) + le32(64) + leFloat(0.25f) + le32(0) + le32(0) + leFloat(tempo); };
    EXPECT_EQ(readBytes(monoWavWith("acid", acid(120.0f))).sample->tempo, 120.0f);
    EXPECT_EQ(readBytes(monoWavWith("acid", acid(20.0f))).sample->tempo, 0.0f) << "20 bpm lies outside";
    EXPECT_EQ(readBytes(monoWavWith("acid", acid(1000.0f))).sample->tempo, 0.0f) << "so does 1000";
    EXPECT_EQ(readBytes(monoWavWith("acid", acid(120.0f))).sample->rootKey, 64) << "flag 2 gives the root note";

    // 60.7 goes to the nearest key, 61, and 60.7 - 61 = -0.3 is left as tuning. The check allows a
    // small error because 60.7 has no exact float value.
    const float note = 60.7f;
    const ReadResult caf = readBytes(cafWith("inst" + be64(4) + beFloat(note)));
    ASSERT_TRUE(caf.ok) << caf.message;
    EXPECT_EQ(caf.sample->rootKey, 61);
    EXPECT_NEAR(caf.sample->fineTune, -0.3f, 1e-5f);
}

// The unity note is a MIDI note: one outside 0..127 is passed over with its fraction,
// and the loop of the same chunk still counts.
TEST(SampleFileTest, ASamplerUnityNoteOutsideMidiKeepsTheRootKey)
{
    struct Case
    {
        std::uint32_t note;
        std::uint32_t fraction;
        std::int32_t rootKey;
        float fineTune;
    };
    // The key 60 is what the sample keeps when the note is passed over. As signed 32-bit numbers
    // 0x80000000 and 0xffffffff are negative, so a check against 127 alone would let them in.
    // Rounding 0x7fffffff up by its half semitone would leave the signed range, so the note has to
    // be checked before the fraction is applied.
    const Case cases[] = {
        {127, 0, 127, 0.0f},
        {0, 0, 0, 0.0f},
        {128, 0, 60, 0.0f},
        {0x7fffffffu, 0x80000000u, 60, 0.0f},
        {0x80000000u, 0x80000000u, 60, 0.0f},
        {0xffffffffu, 0, 60, 0.0f},
    };
    for (const Case& c : cases)
    {
        const ReadResult r = readBytes(monoWavWith("smpl", smplChunk(c.note, c.fraction, 1, 100, 199)));
        ASSERT_TRUE(r.ok) << c.note;
        EXPECT_EQ(r.sample->rootKey, c.rootKey) << c.note;
        EXPECT_EQ(r.sample->fineTune, c.fineTune) << c.note;
        EXPECT_EQ(r.sample->loopLength, 100) << c.note;
    }
}

TEST(SampleFileTest, ALoopPastTheEndIsCutWithAWarning)
{
    // The inclusive end 999 becomes 1000 and is cut to the 400 frames. The length was 1000 - 100 =
    // 900 and is cut to 400, so the loop now starts at frame 0 and no longer at 100.
    const ReadResult r = readBytes(monoWavWith("smpl", smplChunk(60, 0, 1, 100, 999)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Invalid loop end");
    EXPECT_EQ(r.sample->loopEnd, 400);
    EXPECT_EQ(r.sample->loopLength, 400) << "then the length is cut to the end";

    // The end becomes 100, and 100 - 300 = -200 is no length, so it is set to 0. The read still
    // succeeds and the message is a warning.
    const ReadResult backwards = readBytes(monoWavWith("smpl", smplChunk(60, 0, 1, 300, 99)));
    ASSERT_TRUE(backwards.ok);
    EXPECT_EQ(backwards.sample->loopLength, 0) << "a loop whose start lies behind its end is no loop";
    EXPECT_EQ(backwards.message, "Invalid loop length");
}

TEST(SampleFileTest, AnAppleLoopGetsItsTempoAndLoopsOverSlices)
{
    // 176400 frames at 44100 Hz last 4 seconds. With the 8 beats given in basc that makes 2 beats
    // a second, or 120 bpm.
    const std::uint32_t frames = 176400;
    // The slice count stands at byte 74 and the records start at byte 80. A record takes 24 bytes:
    // a frame position and 20 more.
    std::string trns = std::string(74, '\0') + be16(2) + std::string(4, '\0');
    for (std::uint32_t position : {0u, 88200u})
        trns += be32(position) + std::string(20, '\0');
    const std::string basc = be32(1) + be16(0) + be16(8) + be16(0) + be16(0) + be16(4) + be16(4);
    const std::string file = ChunkFileBuilder::form("AIFF")
                                 .chunk("COMM", be16(1) + be32(frames) + be16(16) + aiffRate(44100))
                                 .chunk("basc", basc)
                                 .chunk("trns", trns)
                                 .chunk("SSND", be32(0) + be32(0) + std::string(2 * frames, '\0'))
                                 .bytes();
    const ReadResult r = readBytes(file);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_FLOAT_EQ(r.sample->tempo, 120.0f);
    EXPECT_EQ(r.sample->sliceCount, 2);
    // Frame 88200 lies at 2 seconds, and at 2 beats a second that is beat 4.
    EXPECT_FLOAT_EQ(r.sample->getSlices()[1].beat, 4.0f);
    // Index 2 is one past sliceCount: a closing entry at the end of the sample, so the last slice
    // has an end just as the first does. Code that fills or copies the slices must allow for
    // sliceCount + 1 entries.
    EXPECT_EQ(r.sample->getSlices()[2].framePosition, static_cast<std::int32_t>(frames));
    EXPECT_EQ(r.sample->loopEnd, static_cast<std::int32_t>(frames));
    EXPECT_EQ(r.sample->loopLength, static_cast<std::int32_t>(frames));
}

TEST(SampleFileTest, APreviewReadKeepsTwentySecondsAndCountsTheRest)
{
    // 30 seconds at 1000 Hz are 30000 frames. The limit of 20 seconds keeps 20000 and the other
    // 10000 are counted in truncatedFrames, so the two add up to the length of the file.
    const std::string file = wav16(std::vector<std::int16_t>(30 * 1000, 7), 1000);
    const ReadResult r = readBytes(file, 20.0f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sample->frames, 20000);
    EXPECT_EQ(r.sample->truncatedFrames, 10000);
}

TEST(SampleFileTest, APellarChunkAnywhereStopsTheRead)
{
    // The item lies inside a LIST chunk behind valid sound data, so this read fails although the
    // samples before it could be loaded. The walker therefore has to look into lists and not just
    // at top-level chunk names.
    const std::string list = "INFO" + std::string("qvri") + le32(2) + "ab";
    const ReadResult r = readBytes(monoWavWith("LIST", list));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Unsupported Pellar file");
}

TEST(SampleFileTest, APitchTrackItemReachesTheSample)
{
    const int frames = 1000;
    // The track must have exactly the number of entries that fits the frame count, or it is
    // dropped. An entry is two floats, 8 bytes, and the first is the period that periodAt gives
    // back.
    const int entries = frames / PitchAnalysis::framesPerEntry + 2;
    std::string payload;
    for (int i = 0; i < entries; ++i)
        payload += leFloat(100.0f) + leFloat(0.9f);
    // Items are a tag, a 32-bit size and the payload. StPi comes first so that the reader must
    // step over its 16 bytes to reach the track. The four zero bytes at the end are too few for
    // another item header.
    const std::string items = "StPi" + le32(16) + std::string(16, '\x05') + "PitA" +
                              le32(static_cast<std::uint32_t>(payload.size())) + payload + le32(0);
    const ReadResult r = readBytes(monoWavWith("Kxvd", items, frames));
    ASSERT_TRUE(r.ok);
    // A dynamic_cast of a null pointer gives null, so the check below covers both metadata that
    // was not found and metadata of another type.
    auto* track = dynamic_cast<PitchAnalysis*>(r.sample->findMetadata(kxFourCC("PitA")));
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->periodAt(300.0), 100.0f);
    std::int32_t kept = 0;
    EXPECT_EQ(r.sample->getKxvdChunk(&kept), nullptr) << "a chunk with a pitch track is not kept";

    // These 8 bytes make a single entry, while the entry count above is at least 2 for 1000
    // frames. A bad track costs just the track; the sample is still there to ask.
    const ReadResult wrongSize = readBytes(monoWavWith("Kxvd", "PitA" + le32(8) + std::string(8, '\0'), frames));
    EXPECT_EQ(wrongSize.sample->findMetadata(kxFourCC("PitA")), nullptr) << "a track of the wrong size is dropped";
}

TEST(SampleFileTest, DescribeReportsTheFormat)
{
    // 2 * 88200 values over two channels are 88200 frames, which last 2.0 seconds at 44100 Hz.
    std::vector<std::int16_t> values(2 * 88200, 0);
    const ReadResult r = readBytes(wav16(values, 44100, 2));
    ASSERT_TRUE(r.ok);
    std::unique_ptr<char[]> text;
    r.sample->describe(text);
    EXPECT_STREQ(text.get(), "16 bit, 2 channel, 44100 Hz, 2.0 sec (88200 frames)");
}

TEST(SampleFileTest, ChunksOfEveryContainerArePaddedAsTheirFormatSays)
{
    const std::string values = pcm16({1000, -1000, 1000});
    const std::string wave64 = ChunkFileBuilder::wave64()
                                   .chunk("fmt ", wavFormat(1, 1, 22050, 16))
                                   .chunk("data", values)
                                   .chunk("smpl", smplChunk(50, 0, 1, 0, 1))
                                   .bytes();
    const ReadResult w = readBytes(wave64);
    ASSERT_TRUE(w.ok) << w.message;
    EXPECT_EQ(w.sample->frames, 3);
    EXPECT_EQ(w.sample->rootKey, 50) << "the chunk behind 6 bytes of data and 2 fill bytes is found";
    EXPECT_EQ(w.sample->sampleRate, 22050.0f);

    // Three bytes of data end at an odd position. A walker that left out the pad byte would read
    // the smpl header one byte too early and miss the root key.
    const std::string odd = ChunkFileBuilder::riff()
                                .chunk("fmt ", wavFormat(1, 1, 44100, 8))
                                .chunk("data", "abc")
                                .chunk("smpl", smplChunk(40, 0, 0, 0, 0))
                                .bytes();
    const ReadResult o = readBytes(odd);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.sample->rootKey, 40) << "an odd chunk is followed by one pad byte";

    // The data chunk holds 4 + 16 = 20 bytes, which is no multiple of 8. Rounding up as in Wave64
    // would skip 4 bytes of the inst header, so padding must depend on the container.
    const ReadResult c = readBytes(cafWith("inst" + be64(4) + beFloat(48.0f)));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.sample->frames, 8);
    EXPECT_EQ(c.sample->rootKey, 48) << "CAF chunks have no pad bytes";
}

TEST(SampleFileTest, ShortOrLyingChunksAreReadOnlyWhereTheyHoldData)
{
    struct Case
    {
        std::string file;
        const char* why;
    };
    // Sizes and counts here claim more than the bytes behind them. A smpl chunk cut to 50 bytes,
    // for example, has its 36-byte header but 14 of the 24 loop bytes, and a COMM of 1000000
    // frames faces 20 bytes of sound, enough for 10. The marker name is split into two literals
    // because a hex escape would otherwise swallow the letters a and b as digits.
    const Case cases[] = {
        {monoWavWith("smpl", std::string(20, '\x7F')), "smpl shorter than its loop"},
        {monoWavWith("smpl", smplChunk(60, 0, 1, 10, 20).substr(0, 50)), "smpl cut inside the loop"},
        {monoWavWith("acid", std::string(10, '\x06')), "acid shorter than its tempo"},
        {monoWavWith("Kxvd", "PitA" + le32(0x7FFFFFF0) + "xx"), "a Kxvd item longer than the chunk"},
        {monoWavWith("Kxvd", "StPi" + le32(4) + "abcd" + "Pi"), "a Kxvd item header cut"},
        {monoWavWith("LIST", "IN"), "a LIST shorter than its type"},
        {ChunkFileBuilder::form("AIFC").chunk("COMM", be16(1) + be32(8) + be16(16) + aiffRate(44100)).bytes(),
         "AIFC COMM without its compression type"},
        {ChunkFileBuilder::form("AIFF")
             .chunk("COMM", be16(1) + be32(1000000) + be16(16) + aiffRate(44100))
             .chunk("SSND", be32(0) + be32(0) + std::string(20, '\0'))
             .bytes(),
         "COMM counts more frames than SSND holds"},
        {ChunkFileBuilder::form("AIFF")
             .chunk("COMM", be16(1) + be32(4) + be16(16) + aiffRate(44100))
             .chunk("SSND", be32(0x7FFFFFFF) + be32(0) + std::string(20, '\0'))
             .bytes(),
         "SSND offset past its chunk"},
        {ChunkFileBuilder::form("AIFF")
             .chunk("COMM", be16(1) + be32(4) + be16(16) + aiffRate(44100))
             .chunk("trns", std::string(74, '\0') + be16(30000) + std::string(4, '\0') + be32(5))
             .chunk("SSND", be32(0) + be32(0) + std::string(8, '\0'))
             .bytes(),
         "trns counting more slices than it holds"},
        {ChunkFileBuilder::form("AIFF")
             .chunk("COMM", be16(1) + be32(4) + be16(16) + aiffRate(44100))
             .chunk("INST", std::string(8, '\0') + be16(1) + be16(1) + be16(2))
             .chunk("MARK", be16(60000) + be16(1) + be32(2) +
                                "\xFF"
                                "ab")
             .chunk("SSND", be32(0) + be32(0) + std::string(8, '\0'))
             .bytes(),
         "MARK counting more markers than it holds, a name longer than the chunk"},
        {cafWith("mark" + be64(12) + be32(0) + be32(0x7FFFFFFF) + "slen"),
         "CAF mark counting more markers than it holds"},
        {ChunkFileBuilder::form("AIFF").chunk("COMM", be16(1) + be32(4) + be16(16) + std::string(10, '\x7F')).bytes(),
         "an AIFF rate far past any number"},
        {"riff" + std::string(12, '\0') + le64(60) + "wave" + std::string(12, '\0') + std::string(9, '\0'),
         "Wave64 with 9 bytes left for a 24-byte header"},
        {"caff" + be32(0) + std::string(11, '\x01'), "CAF with 11 bytes left for a 12-byte header"},
        {ChunkFileBuilder::riff()
             .chunk("fmt ", wavFormat(1, 2, 44100, 16))
             .chunk("data", std::string(32, '\x01'))
             .chunk("fmt ", wavFormat(1, 2, 44100, 8))
             .bytes(),
         "a second format behind the data"},
    };
    for (const Case& c : cases)
    {
        const ReadResult r = readBytes(c.file);
        // Either outcome is accepted for these files. What counts is that a sample reported as
        // loaded is consistent in itself.
        if (r.ok)
        {
            EXPECT_TRUE(r.sample->bitDepth == 16 || r.sample->bitDepth == 32)
                << "loaded data are 16-bit or float: " << c.why;
            // The frame count must be backed by bytes really held, whatever the header claimed.
            // This also catches a second format chunk that changes channels or depth after the
            // data were loaded.
            EXPECT_GE(r.sample->getDataBytes(), r.sample->frames * r.sample->channels * (r.sample->bitDepth / 8))
                << c.why;
            EXPECT_LE(r.sample->loopEnd, r.sample->frames) << c.why;
            EXPECT_GE(r.sample->loopLength, 0) << c.why;
        }
    }
}

TEST(SampleFileTest, EveryPrefixOfAValidFileIsReadWithinItsBounds)
{
    const float note = 61.0f;
    // One small file per container, with metadata chunks whose sizes add up. The CAF mark chunk,
    // for instance, is 8 bytes of header and one 28-byte marker, 36 in all, and the AIFC sound is
    // 4 frames * 2 channels * 3 bytes = 24.
    const std::string files[] = {
        monoWavWith("smpl", smplChunk(60, 0, 1, 10, 20), 40),
        ChunkFileBuilder::wave64()
            .chunk("fmt ", wavFormat(3, 2, 48000, 32))
            .chunk("data", std::string(32, '\0'))
            .bytes(),
        cafWith("inst" + be64(4) + beFloat(note) + "mark" + be64(36) + be32(0) + be32(1) + "slen" + beDouble(4.0) +
                std::string(16, '\0')),
        ChunkFileBuilder::form("AIFC")
            .chunk("COMM", be16(2) + be32(4) + be16(24) + aiffRate(44100) + "sowt" + std::string(2, '\0'))
            .chunk("INST", std::string(8, '\0') + be16(1) + be16(1) + be16(2))
            .chunk("MARK", be16(2) + be16(1) + be32(1) +
                               "\x03"
                               "abc" +
                               be16(2) + be32(3) +
                               "\x01"
                               "x")
            .chunk("SSND", be32(0) + be32(0) + std::string(24, '\x10'))
            .bytes(),
    };
    for (const std::string& file : files)
    {
        // The whole file has to load first. If it did not, its prefixes might stop at the same
        // early check and never reach the later chunks.
        ASSERT_TRUE(readBytes(file).ok);
        // Cuts the file at each length from 0 to one byte short of whole, so the end falls once
        // inside every field. The results are ignored, since a prefix may load or fail; an access
        // out of bounds shows up as a crash or in a memory checker.
        for (std::size_t n = 0; n < file.size(); ++n)
        {
            readBytes(file.substr(0, n));                // whole-file mode
            readBytes(file.substr(0, n), 0.0f, true, 0); // block by block
        }
    }
}
