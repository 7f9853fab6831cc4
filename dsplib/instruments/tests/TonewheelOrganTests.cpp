// The tonewheel generator: drawbars and leakage on the wheels, the pitch of a key
// through a wheel file of sines, the speed a bend sets, and the wheel files refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/tonewheelorgan/TonewheelOrgan.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

namespace {

// A tenth of a second at 44100 Hz. 440 Hz fits 44 whole cycles into it and 220 Hz fits 22, so the
// wheels the pitch test listens to loop without a jump.
constexpr std::int32_t frames = 4410;
// The last header field, the twelve 32-bit lengths, starts at unit 32 and takes 24 units, so the
// tables can begin at 56.
constexpr std::int32_t header = 56; // 16-bit units before the first table

/** Table starts and lengths of a wheel file, in 16-bit units. */
struct Layout
{
    std::int32_t start[12];
    std::int32_t length[12];
};

// The tables lie back to back, each with eight wheels of 4410 frames, or 35280 units. Table 1
// therefore starts at 56 + 35280 = 35336, and the last one ends exactly where the data ends, so
// one more frame is already too long.
Layout regularLayout()
{
    Layout l{};
    for (int i = 0; i < 12; ++i)
    {
        l.start[i] = header + i * 8 * frames;
        l.length[i] = 8 * frames;
    }
    return l;
}

/** Wheel data of sines: wheel j of pitch class i sounds note 24 + 12j + i, recorded at rate. */
std::string wheelFile(const Layout& layout, float rate = 44100.0f)
{
    // The buffer and the sines always follow the regular layout. The layout passed in changes only
    // the starts and lengths in the header, so a bad layout gives a file whose one flaw is in
    // those fields.
    std::vector<std::int16_t> units(static_cast<std::size_t>(header + 12 * 8 * frames), 0);
    auto put32 = [&](std::size_t unit, std::uint32_t v) { std::memcpy(&units[unit], &v, 4); };
    // The file stores the rate as the natural logarithm of its ratio to 44100, so a wheel recorded
    // at 44100 Hz holds 0.
    const float logRate = std::log(rate / 44100.0f);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &logRate, 4);
    put32(2, bits);
    for (int i = 0; i < 12; ++i)
    {
        put32(8 + 2 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(layout.start[i]));
        put32(32 + 2 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(layout.length[i]));
        for (int j = 0; j < 8; ++j)
        {
            // Note 69 is 440 Hz, and pitch class 9 reaches it on wheel 3: 24 + 36 + 9 = 69. The
            // eight wheels of a class are interleaved, so sample f of wheel j is unit 8f + j of
            // its table.
            const double hz = 440.0 * std::exp2((24 + 12 * j + i - 69) / 12.0);
            for (int f = 0; f < frames; ++f)
                units[static_cast<std::size_t>(header + i * 8 * frames + 8 * f + j)] =
                    static_cast<std::int16_t>(std::lround(10000.0 * std::sin(2.0 * 3.14159265358979 * hz * f / rate)));
        }
    }
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

struct TonewheelOrganTest : ::testing::Test
{
    TonewheelOrganTest() : bench("TonewheelOrgan", benchFor(256))
    {
        files.add("/organ/wheels.bin", wheelFile(regularLayout()));
    }

    TonewheelOrgan& organ() { return bench.as<TonewheelOrgan>(); }
    bool load(const std::string& path)
    {
        // The data handed over is the path, not the wheels, and the size includes the terminating
        // zero.
        return organ().setData(TonewheelOrgan::Content, path.c_str(), path.size() + 1);
    }

    // Declared before the bench, so the files exist before the instrument is made and outlive it.
    Testing::MemoryFileSystem files;
    Q7InstrumentBench bench;
};

} // namespace

TEST_F(TonewheelOrganTest, LeakageSetsTheLevelEveryWheelGets)
{
    struct Case
    {
        float x;
        std::int32_t level;
    };
    // The three levels agree with 50 x squared: 0.2 gives 50 x 0.04 = 2, where a straight line
    // would give 10.
    for (const Case c : {Case{0.0f, 0}, Case{0.2f, 2}, Case{1.0f, 50}})
    {
        organ().setParameter(TonewheelOrgan::Leakage, c.x);
        EXPECT_EQ(organ().getLeakage(), c.level) << "Leakage " << c.x;
    }
}

// The two directions are not alike. Upwards the factor is the plain interval, 2^(2/12) or about
// 1.122. Downwards a full bend also multiplies by 0.01, giving about 0.0089, so the wheels nearly
// stop.
TEST_F(TonewheelOrganTest, AFullDownwardBendSlowsTheGeneratorToAHundredth)
{
    ASSERT_TRUE(bench.pitchBend(-1.0f, 2, 2));
    EXPECT_NEAR(organ().getBendFactor(), 0.01f * std::exp2(-2.0f / 12.0f), 1e-6f);
    ASSERT_TRUE(bench.pitchBend(1.0f, 2, 2));
    EXPECT_NEAR(organ().getBendFactor(), std::exp2(2.0f / 12.0f), 1e-5f);
    EXPECT_FALSE(bench.send(Q7InstrumentBench::record(0x91, 60, 100))) << "channel 1 only";
}

TEST_F(TonewheelOrganTest, KeysSoundTheWheelsTheirFootagesName)
{
    ASSERT_TRUE(load("/organ/wheels.bin"));
    struct Case
    {
        float drawbar16;
        float drawbar8;
        double hz;
        const char* why;
    };
    // Key 69 is pitch class 9 on wheel 3. The 16' drawbar takes the wheel twelve notes lower,
    // wheel 2 of the same class, which is why the amplitude is looked up at 3 or 2. Both drawbars
    // are set in each case so that nothing stays on from the case before.
    const Case cases[] = {
        {0.0f, 1.0f, 440.0, "8' at 8: the key's own wheel"},
        {1.0f, 0.0f, 220.0, "16' alone: an octave down"},
    };
    for (const Case& c : cases)
    {
        organ().setParameter(TonewheelOrgan::Drawbar1, c.drawbar16);
        organ().setParameter(TonewheelOrgan::Drawbar3, c.drawbar8);
        ASSERT_TRUE(bench.noteOn(69, 100));
        const auto run = bench.render(8820);
        // Only the second half is measured, so the onset of the note does not disturb the search
        // for the tone.
        const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 4410);
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << c.why;
        EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, c.hz, 44100.0), c.hz) << c.why;
        EXPECT_EQ(bench.lastFlags() & kxProcessOutputSilent, 0u) << c.why;
        EXPECT_EQ(organ().getAmplitude(9, c.hz == 440.0 ? 3 : 2), 1120) << c.why;
        ASSERT_TRUE(bench.noteOff(69));
    }
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(TonewheelOrganTest, DefaultsWithoutKeysStaySilentAndKeepTheSilentFlag)
{
    ASSERT_TRUE(load("/organ/wheels.bin"));
    const auto run = bench.render(2048);
    // The threshold is zero: loaded wheels with no key down must give exact zeros, not merely a
    // low level, for the silent flag to be true.
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(run.left, 0.0f));
    EXPECT_NE(bench.lastFlags() & kxProcessOutputSilent, 0u);
    bench.noteOn(69, 100);
    bench.controller(123, 0);
    EXPECT_EQ(organ().getHeldNotes().count(), 0) << "all notes off clears the keys";
}

TEST_F(TonewheelOrganTest, WheelFilesWhoseTablesLeaveTheDataAreRefused)
{
    struct Case
    {
        std::string bytes;
        const char* why;
    };
    // Each layout breaks one rule and keeps the others. Eight units are one frame, so the first is
    // too long yet still whole. Taking off three units stays inside the data but leaves 35277,
    // which eight does not divide. A start of -8 is again a whole frame, just before the file.
    Layout past = regularLayout();
    past.length[11] += 8;
    Layout uneven = regularLayout();
    uneven.length[3] = 8 * frames - 3;
    Layout empty = regularLayout();
    empty.length[0] = 0;
    Layout negative = regularLayout();
    negative.start[5] = -8;
    const Case cases[] = {
        {wheelFile(past), "the last table runs past the data"},
        {wheelFile(uneven), "a length that is no whole number of frames"},
        {wheelFile(empty), "an empty table"},
        {wheelFile(negative), "a table before the file"},
        {wheelFile(regularLayout(), 4.0f * 44100.0f + 4000.0f), "recorded above four times the output rate"},
        {std::string(40, '\0'), "shorter than the header"},
    };
    // A good file goes in first, so that there are wheels to keep when the others are refused. A
    // refusal clears the reported name but leaves the sound, and the render after the loop depends
    // on that.
    ASSERT_TRUE(load("/organ/wheels.bin"));
    for (const Case& c : cases)
    {
        files.add("/organ/bad.bin", c.bytes);
        EXPECT_FALSE(load("/organ/bad.bin")) << c.why;
        std::size_t size = 1;
        EXPECT_EQ(organ().getData(TonewheelOrgan::Content, &size), nullptr) << c.why << ": no name is reported";
        files.remove("/organ/bad.bin");
    }
    organ().setParameter(TonewheelOrgan::Drawbar3, 1.0f);
    bench.noteOn(69, 100);
    const auto run = bench.render(4410);
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f) << "the previous wheels keep playing";
}

TEST_F(TonewheelOrganTest, TheRingHoldsABlockAtTheFastestSpeed)
{
    // The fastest case is a file recorded at four times the output rate under a bend of two
    // semitones: 4 x 1.1225 is about 4.49 wheel samples for each output sample. A block of 512
    // then needs 2299 rounded up, plus 2, so the ring must have at least 2302 places.
    const double d = 4.0 * std::exp2(2.0 / 12.0);
    EXPECT_GE(organ().getRingSize() - 1, static_cast<std::int32_t>(std::ceil(512 * d)) + 2);
    ASSERT_TRUE(load("/organ/wheels.bin"));
    ASSERT_TRUE(bench.pitchBend(1.0f, 2, 2));
    // Full leakage makes the wheels audible without a key, so the render has sound to check
    // although no note is sent.
    organ().setParameter(TonewheelOrgan::Leakage, 1.0f);
    const auto run = bench.render(4096);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f);
}

TEST_F(TonewheelOrganTest, KeyClickRaisesANewNotesLevelForOneBlockOnly)
{
    ASSERT_TRUE(load("/organ/wheels.bin"));
    organ().setParameter(TonewheelOrgan::KeyClick, 1.0f);
    bench.noteOn(69, 100);
    bench.render(512);
    const std::int32_t clicked = organ().getAmplitude(9, 3);
    // The raise is given as a range, from the plain 1120 up to five times that, 5600. Only the
    // level after the click is fixed exactly.
    EXPECT_GE(clicked, 1120);
    EXPECT_LE(clicked, 5 * 1120);
    bench.render(512);
    EXPECT_EQ(organ().getAmplitude(9, 3), 1120) << "the next block takes the plain level";
}
