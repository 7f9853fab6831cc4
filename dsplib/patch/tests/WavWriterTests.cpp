// PCM conversions and WAV writing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsplib/patch/bytes/Q7ByteOrder.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/wav/PcmConversion.h"
#include "dsplib/patch/wav/WavWriter.h"

using namespace Fenn::Q7M;

namespace {

// There is no bounds check, so at + 4 must not pass the end of the text. The bytes go through the
// library's own little-endian loader, which gives the same number on every host.
std::uint32_t le32At(const std::string& s, std::size_t at)
{
    return loadLittleEndian32(reinterpret_cast<const std::uint8_t*>(s.data() + at));
}

std::uint16_t le16At(const std::string& s, std::size_t at)
{
    return loadLittleEndian16(reinterpret_cast<const std::uint8_t*>(s.data() + at));
}

} // namespace

TEST(PcmConversionTest, FloatsBecomePacked24BitValues)
{
    struct Case
    {
        float value;
        std::uint8_t bytes[3];
        const char* why;
    };
    // The expected bytes are the value times 2^23, low byte first. 0.5 gives 4194304 = 0x400000,
    // stored as 00 00 40. -0.5 gives 0xC00000, and one step below is 0xBFFFFF, stored as FF FF BF.
    // 1.0 would need 0x800000, which is already the negative end of the range, so it is held at
    // 0x7FFFFF.
    const Case cases[] = {
        {1.0f, {0xFF, 0xFF, 0x7F}, "full scale is held to the largest value"},
        {0.5f, {0x00, 0x00, 0x40}, "half scale"},
        {-1.0f, {0x00, 0x00, 0x80}, "negative full scale"},
        {0.0f, {0x00, 0x00, 0x00}, "silence"},
        {-0.5f, {0xFF, 0xFF, 0xBF}, "negative values are written one step below the truncated one"},
        {1e30f, {0xFF, 0xFF, 0x7F}, "far above full scale: held"},
        {-1e30f, {0x00, 0x00, 0x80}, "far below: held"},
        {std::numeric_limits<float>::quiet_NaN(), {0x00, 0x00, 0x00}, "NaN writes silence"},
    };
    for (const Case& c : cases)
    {
        // The bytes start non-zero so that a conversion that wrote nothing would fail the silence
        // and NaN cases too.
        std::uint8_t out[3] = {1, 2, 3};
        floatToInt24(out, &c.value, 1, false);
        EXPECT_EQ(std::memcmp(out, c.bytes, 3), 0) << c.why;
    }
}

TEST(PcmConversionTest, IntegersBecomeScaledFloatsWithAStride)
{
    // 16384 / 32768 is 0.5 and -32768 / 32768 is -1. With a stride of 2 they land in out[0] and
    // out[2], and the nines show which slots were left alone.
    const std::int16_t values[] = {16384, -32768};
    float out[4] = {9, 9, 9, 9};
    int16ToFloat(out, values, 2, 2);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 9.0f) << "the stride leaves the other channel";
    EXPECT_EQ(out[2], -1.0f);
    // The add variant sums onto what is there: 0.5 from the first call plus 0.5 again gives 1.0.
    addInt16ToFloat(out, values, 1, 1);
    EXPECT_EQ(out[0], 1.0f);

    // Both arrays hold 0x400000 and 0xC00000, once high byte first and once low byte first. The
    // bool argument of int24ToFloat selects the order, and both must give the same floats.
    const std::uint8_t big[] = {0x40, 0x00, 0x00, 0xC0, 0x00, 0x00};
    const std::uint8_t little[] = {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0};
    float a[2];
    float b[2];
    int24ToFloat(a, big, 2, true, 1);
    int24ToFloat(b, little, 2, false, 1);
    EXPECT_EQ(a[0], 0.5f);
    EXPECT_EQ(a[1], -0.5f);
    EXPECT_EQ(b[0], 0.5f);
    EXPECT_EQ(b[1], -0.5f);

    // An exact zero does not count as tiny, as the second array shows; 1e-8 does.
    const float tiny[] = {0.0f, 1e-8f};
    const float fine[] = {0.0f, 0.5f};
    EXPECT_FALSE(hasNoTinyValues(tiny, 2));
    EXPECT_TRUE(hasNoTinyValues(fine, 2));
}

TEST(WavWriterTest, AnOdd24BitChunkIsPaddedAndTheRiffSizeCoversIt)
{
    Testing::MemoryFileSystem files;
    {
        // The inner scope destroys the writer before the bytes are examined. Nothing here closes
        // it by hand, so the sizes checked below must be in place once it is destroyed.
        WavWriter writer;
        writer.open("odd.wav", 44100, 24, 1);
        ASSERT_TRUE(writer.isOpen());
        const float values[] = {0.5f, -0.5f, 0.25f};
        EXPECT_TRUE(writer.writeData24(values, 3));
        EXPECT_TRUE(writer.writeAcidChunk(120.0f));
    }
    const std::string& wav = files.bytesOf("odd.wav");
    // 36 bytes lead up to the data chunk, 8 are its header, 3 samples of 3 bytes make 9, one byte
    // pads to an even length and the acid chunk takes 32. That is 86 in all, so the RIFF size is
    // 78.
    ASSERT_EQ(wav.size(), 36u + 8u + 9u + 1u + 32u);
    EXPECT_EQ(le32At(wav, 4), wav.size() - 8);
    EXPECT_EQ(le16At(wav, 20), 1) << "integer PCM";
    EXPECT_EQ(le32At(wav, 40), 9u) << "the count leaves the pad byte out";
    // The samples start at 44 and fill 9 bytes up to 52, so the pad is at 53 and the next chunk
    // starts at 54.
    EXPECT_EQ(wav[53], '\0');
    EXPECT_EQ(wav.compare(54, 4, "acid"), 0);
    float tempo = 0;
    // The tempo is the last four bytes of the 32-byte acid chunk. It is copied out because offset
    // 82 need not be aligned for a float.
    std::memcpy(&tempo, wav.data() + 54 + 28, 4);
    EXPECT_EQ(tempo, 120.0f);
}

TEST(WavWriterTest, AFloatSampleIsSavedAsFloatsOrAs24Bits)
{
    Testing::MemoryFileSystem files;
    Sample sample("take");
    sample.sampleRate = 48000.0f;
    sample.channels = 2;
    sample.frames = 2;
    sample.bitDepth = 32;
    // 2 frames of 2 channels at 4 bytes each make 16 bytes. The sample takes over the buffer with
    // setData.
    auto data = std::make_unique<std::uint8_t[]>(16);
    const float values[] = {0.5f, -0.5f, 0.25f, 0.0f};
    std::memcpy(data.get(), values, 16);
    sample.setData(std::move(data), 16);

    ASSERT_TRUE(sample.saveAsWav("float.wav", false, false));
    const std::string& f = files.bytesOf("float.wav");
    EXPECT_EQ(le16At(f, 20), 3) << "IEEE float";
    EXPECT_EQ(le16At(f, 32), 8) << "block alignment channels x 4";
    EXPECT_EQ(le32At(f, 40), 16u);

    ASSERT_TRUE(sample.saveAsWav("int.wav", true, true));
    const std::string& i = files.bytesOf("int.wav");
    EXPECT_EQ(le16At(i, 20), 1);
    EXPECT_EQ(le16At(i, 34), 24);
    // 48000 frames of 2 channels at 3 bytes each give 288000 bytes per second and a block
    // alignment of 6.
    EXPECT_EQ(le32At(i, 28), 288000u);
    EXPECT_EQ(le16At(i, 32), 6);
    EXPECT_STREQ(sample.getPath(), "int.wav") << "keepPath renames the sample";

    // Only the depth changes and the data stays as it was, so the refusal comes from the depth.
    sample.bitDepth = 8;
    EXPECT_FALSE(sample.saveAsWav("eight.wav", false, false)) << "a depth that cannot be written is no success";
}
