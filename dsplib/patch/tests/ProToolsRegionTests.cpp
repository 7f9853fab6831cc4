// Region lists a host hands over: mixing the regions and writing the result into the
// session folder under a free name, never anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/regions/ProToolsRegion.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

namespace {

// Each test writes a region list as text, loads it through the content manager and reads the
// returned sample, with the files kept in memory. Every source holds one constant value, so a
// single output frame shows which file it came from and whether channels were mixed.
class ProToolsRegionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files.setVariable("%Session", "/session");
        // The 16-bit values are divided by 32768: 16384 becomes 0.5, -16384 becomes -0.5 and 8192
        // becomes 0.25. All three are exact in float, so the tests can compare with plain
        // equality.
        files.add("/audio/Take.L.wav", wav16(std::vector<std::int16_t>(10, 16384), 48000));
        files.add("/audio/Take.R.wav", wav16(std::vector<std::int16_t>(10, -16384), 48000));
        files.add("/audio/mono.wav", wav16(std::vector<std::int16_t>(10, 8192), 48000));
    }

    Sample* render(const std::string& lines, const char* name = "Take")
    {
        // A list opens with a byte of value 1, then the rate, a colon and the name; region lines
        // follow, each with three numbers, a tab and a path. A sample that comes back is the
        // caller's to release.
        const std::string list = std::string(1, '\1') + "48000:" + name + "\n" + lines;
        return static_cast<Sample*>(content::load(&manager, list.c_str(), true, false));
    }

    MemoryFileSystem files;
    // Declared after files, so it is destroyed first and the file system outlives it.
    Q7ContentManager manager;
};

} // namespace

TEST_F(ProToolsRegionTest, LeftAndRightLinesWithEqualNumbersRenderOneStereoSample)
{
    Sample* s = render("0 0 4\t/audio/Take.L.wav\n0 0 4\t/audio/Take.R.wav\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->frames, 4);
    EXPECT_EQ(s->bitDepth, 32);
    EXPECT_EQ(s->sampleRate, 48000.0f);
    // Samples are interleaved: index 0 is the left channel of frame 0, index 1 its right channel.
    EXPECT_EQ(s->floatData()[0], 0.5f);
    EXPECT_EQ(s->floatData()[1], -0.5f);
    EXPECT_STREQ(s->getPath(), "/session/Take.wav");
    EXPECT_TRUE(files.exists("/session/Take.wav"));
    EXPECT_EQ(s->getManager(), &manager) << "registered as content loaded from the file";
    s->release();
}

TEST_F(ProToolsRegionTest, AnUnnamedPairOfEqualLinesIsStereo)
{
    // Mixed into one channel, the two lines would add up to 0.5; two channels of 0.25 show they
    // were paired instead.
    Sample* s = render("0 0 4\t/audio/mono.wav\n0 0 4\t/audio/mono.wav\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->floatData()[0], 0.25f);
    EXPECT_EQ(s->floatData()[1], 0.25f);
    s->release();
}

TEST_F(ProToolsRegionTest, TheEarliestRegionStartsTheRender)
{
    // The first start, 48000, becomes frame 0, so the second region lands at 48003 - 48000 = 3. It
    // ends at 3 + 2 = 5 frames and leaves frame 2 silent.
    Sample* s = render("48000 0 2\t/audio/mono.wav\n48003 0 2\t/audio/mono.wav\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, 1);
    EXPECT_EQ(s->frames, 5);
    const float expected[] = {0.25f, 0.25f, 0.0f, 0.25f, 0.25f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s->floatData()[i], expected[i]) << i;
    s->release();
}

TEST_F(ProToolsRegionTest, ARegionLongerThanItsFileRendersWhatThereIs)
{
    // Capturing has to begin before the load, because the warning is written to stderr while the
    // list is rendered.
    testing::internal::CaptureStderr();
    Sample* s = render("0 5 20\t/audio/mono.wav\n");
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(warning,
              "The number of frames given to us by ProTools exceeds the length of the file\n"
              "Reading as much as possible\n");
    // The length follows the list, 20 - 5 = 15, not the file. Reading from frame 5 of a 10-frame
    // file yields five frames of 0.25, and the other ten stay zero.
    EXPECT_EQ(s->frames, 15);
    EXPECT_EQ(s->floatData()[4], 0.25f);
    EXPECT_EQ(s->floatData()[5], 0.0f) << "past the file: silence";
    s->release();
}

TEST_F(ProToolsRegionTest, ATakenNameGetsANumber)
{
    files.add("/session/Take.wav", "x");
    Sample* s = render("0 0 4\t/audio/mono.wav\n");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->getPath(), "/session/Take.1.wav");
    EXPECT_EQ(files.bytesOf("/session/Take.wav"), "x") << "the taken file is left alone";
    s->release();
}

TEST_F(ProToolsRegionTest, ANameFromTheListStaysInsideTheSessionFolder)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* why;
    };
    const Case cases[] = {
        {"../../etc/passwd", "/session/passwd.wav", "climbing folders"},
        {"/tmp/evil", "/session/evil.wav", "an absolute path"},
        {"sub\\dir\\Take", "/session/Take.wav", "backslash folders"},
    };
    for (const Case& c : cases)
    {
        Sample* s = render("0 0 4\t/audio/mono.wav\n", c.name);
        ASSERT_NE(s, nullptr) << c.why;
        EXPECT_STREQ(s->getPath(), c.path) << c.why;
        files.remove(c.path);
        s->release();
        for (int i = 0; i < 6; ++i)
            manager.idle();
    }
    EXPECT_EQ(render("0 0 4\t/audio/mono.wav\n", ".."), nullptr) << "nothing left of the name";
}

TEST_F(ProToolsRegionTest, ListsThatRenderNothingGiveNoItem)
{
    EXPECT_EQ(render(""), nullptr) << "no region";
    // Built by hand because render() puts 48000 in every list.
    const std::string slow = std::string(1, '\1') + "22050:Take\n0 0 4\t/audio/mono.wav\n";
    EXPECT_EQ(content::load(&manager, slow.c_str(), true, false), nullptr) << "a rate below 40000";
    // At 48000 Hz, 1000 seconds are 48000000 frames, so this region is one frame over the limit.
    EXPECT_EQ(render("0 0 48000001\t/audio/mono.wav\n"), nullptr) << "longer than 1000 seconds";

    Sample* silent = render("0 0 4\t/audio/none.wav\n");
    ASSERT_NE(silent, nullptr) << "a missing source leaves its region silent";
    EXPECT_EQ(silent->floatData()[0], 0.0f);
    silent->release();

    files.setVariable("%Session", "");
    MemoryFileSystem bare;
    Q7ContentManager noSession;
    // The source exists here, so a missing file cannot be what makes the load fail.
    bare.add("/audio/mono.wav", wav16({1, 2}, 48000));
    const std::string list = std::string(1, '\1') + "48000:Take\n0 0 2\t/audio/mono.wav\n";
    EXPECT_EQ(content::load(&noSession, list.c_str(), true, false), nullptr) << "no session folder";
}

TEST_F(ProToolsRegionTest, RawAudioIsReadAsBigEndian)
{
    // Big-endian, 40 00 is 16384 and C0 00 is -16384; read the other way round, the first would be
    // 64, close to silence. The explicit length 4 is needed because the string contains zero
    // bytes.
    files.add("/audio/raw.pcm", std::string("\x40\x00\xC0\x00", 4));
    Sample* s = render("0 0 2\t/audio/raw.pcm\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->floatData()[0], 0.5f);
    EXPECT_EQ(s->floatData()[1], -0.5f);
    s->release();
}
