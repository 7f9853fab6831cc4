// The breakpoint modulator's shared block, its stored point record and a voice's playback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/patch/synth/Modulator.h"
#include "dsplib/patch/synth/ModulatorParams.h"
#include "dspblocks/random/RandomSources.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using MP = ModulatorParams;

namespace {

/** A block on a clock of 100 ticks a second at 1 Hz: one cycle is 100 ticks. */
struct ModulatorFixture : ::testing::Test
{
    // params reads the stream again through the pointer it is given when the tempo changes, so the
    // stream is declared first and outlives it.
    kxStreamInfo stream;
    ModulatorParams params;
    Modulator voice;

    void SetUp() override
    {
        params.setStreamInfo(&stream, 100.0f);
        params.setParameter(MP::On, 1.0f);
        params.setParameter(MP::Rate, 0.5f); // 1 Hz
        params.setParameter(MP::Trig, 1.0f); // "On"
    }

    /** The outputs of n ticks after start. */
    std::vector<float> play(int n, bool firstVoice = true)
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(n) + 1);
        // The value returned by start comes first, so out[i] is the value after i ticks and, at 1
        // Hz, belongs to phase i / 100.
        out.push_back(voice.start(&params, firstVoice));
        for (int i = 0; i < n; ++i)
            out.push_back(voice.tick());
        return out;
    }

    void loadPreset(int index)
    {
        const auto* preset = MP::shapePreset(index);
        ASSERT_NE(preset, nullptr);
        // A stored record is an 8-byte header and 8 bytes a point, two floats. The mode is kept
        // outside the record and has to be set as well, or a stepped shape would play in the mode
        // set before.
        params.setStepData(&preset->record, 8 + 8 * preset->record.count);
        params.setParameter(MP::Mode, preset->values[0]);
    }
};

/** The bytes of a record of count points, as stored. */
std::vector<std::uint8_t> recordBytes(const MP::PointRecord& record, int count)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(8 + 8 * count));
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

// Works on the bits through memcpy, which avoids reading a float through an integer pointer. 1.0f,
// bytes 3F 80 00 00 from the top, becomes 00 00 80 3F.
float reversedFloat(float v)
{
    std::uint32_t w;
    std::memcpy(&w, &v, 4);
    w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    std::memcpy(&v, &w, 4);
    return v;
}

} // namespace

TEST_F(ModulatorFixture, ADefaultBlockPlaysATriangleFromZero)
{
    const auto out = play(150);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f) << "the triangle starts at 0";
    EXPECT_NEAR(out[25], 1.0f, 1e-4f) << "peaks at phase 0.25";
    EXPECT_NEAR(out[50], 0.0f, 1e-4f);
    EXPECT_NEAR(out[75], -1.0f, 1e-4f) << "and its trough at 0.75";
    EXPECT_NEAR(out[100], 0.0f, 1e-4f);
    EXPECT_NEAR(out[125], 1.0f, 1e-4f) << "and loops";
}

TEST_F(ModulatorFixture, EightStepsSteppedHoldEachLevelForAnEighthAndSpreadTheStartByWholeSteps)
{
    loadPreset(9);
    ASSERT_EQ(params.stepped, 1);
    auto out = play(100);
    // A step lasts 12.5 ticks. Its start is rounded down and left out, and the eleven ticks after
    // it are checked: step 1 starts at 12.5 and is read at ticks 13 to 23, clear of the change at
    // 25. The expected levels climb from -1 by halves to 1 at step 4 and come down again to -0.5.
    for (int step = 0; step < 8; ++step)
        for (int tick = 1; tick < 12; ++tick)
            EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(step * 125 / 10 + tick)],
                            -1.0f + 0.5f * (step < 4 ? step : 8 - step))
                << "step " << step << ", tick " << tick;

    params.setParameter(MP::RandomStart, 1.0f);
    // A fixed seed gives the same twenty starts on each run. Eight steps put the boundaries 0.125
    // apart, so a start between two of them would leave a remainder.
    seedThreadRandom(11u);
    for (int voiceIndex = 0; voiceIndex < 20; ++voiceIndex)
    {
        Modulator other;
        other.start(&params, false);
        const float remaining = other.getRemaining();
        EXPECT_NEAR(std::fmod(remaining, 0.125f), 0.0f, 1e-5f) << "a start on a step boundary, voice " << voiceIndex;
    }
}

TEST_F(ModulatorFixture, TheEnvelopeShapePlaysOnceThenHoldsPointTwoAndIgnoresRelease)
{
    loadPreset(11);
    const auto out = play(300);
    EXPECT_NEAR(out[0], -1.0f, 1e-5f);
    EXPECT_NEAR(out[10], 1.0f, 1e-4f);
    EXPECT_NEAR(out[50], 0.0f, 1e-4f);
    for (std::size_t i = 101; i < out.size(); ++i)
        EXPECT_FLOAT_EQ(out[i], 0.0f) << "holds point 2's level, tick " << i;
    const auto stage = voice.getStage();
    voice.release();
    EXPECT_EQ(voice.getStage(), stage) << "its loop end is the last point";
}

TEST_F(ModulatorFixture, ReleaseLeavesALoopThatEndsBeforeTheLastPoint)
{
    MP::PointRecord record = MP::shapePreset(11)->record;
    record.loopStart = 0;
    record.loopEnd = 2;
    params.setStepData(&record, 8 + 8 * 4);
    // After 30 ticks the voice is on its way down from the peak at tick 10 to point 2 at tick 50.
    // Release takes it to point 2 at once: the very next tick already gives 0.
    play(30);
    voice.release();
    EXPECT_EQ(voice.getStage(), 2);
    for (int i = 0; i < 250; ++i)
        EXPECT_FLOAT_EQ(voice.tick(), 0.0f) << "holds the loop end's level";
}

TEST_F(ModulatorFixture, AnOffBlockGivesZeroAndSwitchingItOnGivesFullLevelAtOnce)
{
    params.setParameter(MP::On, 0.0f);
    const auto out = play(30);
    for (const float v : out)
        EXPECT_EQ(v, 0.0f);
    params.setParameter(MP::On, 1.0f);
    // The running voice takes up the block's switch through refresh, with no new start. The fade
    // is passed over, so the level is 1 and not on its way there.
    voice.refresh();
    EXPECT_EQ(voice.getFadeLevel(), 1.0f);
    EXPECT_NE(voice.tick(), 0.0f);
}

TEST_F(ModulatorFixture, DelayAndFadeInHoldThePhaseThenRaiseTheLevel)
{
    params.setParameter(MP::Delay, 0.5f); // 1 s: 100 ticks
    params.setParameter(MP::Fade, 0.5f);  // 1 s: a step of 1 / 101
    const auto out = play(200);
    for (int i = 1; i < 100; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
    // The phase waits for the delay: the triangle's peak comes 25 ticks after it, a
    // quarter of the way into the fade.
    EXPECT_NEAR(out[125], 25.0f / 101.0f, 0.01f);
    // A new start runs delay and fade again from the beginning. Together they take about 201
    // ticks, so 300 are enough where the 200 above are not.
    play(300);
    EXPECT_EQ(voice.getFadeLevel(), 1.0f) << "fully in after delay and fade";
}

TEST(ModulatorParams, RecordsTooShortOrOfAnotherVersionResetTheDefaultTriangle)
{
    const MP::PointRecord saw = MP::shapePreset(4)->record;
    auto valid = recordBytes(saw, 2);
    auto otherVersion = valid;
    otherVersion[0] = 2;
    struct Case
    {
        const void* data;
        std::int32_t length;
        const char* reason;
    };
    const Case cases[] = {
        {valid.data(), 16, "16 bytes hold one point"},
        {otherVersion.data(), static_cast<std::int32_t>(otherVersion.size()), "version 2"},
        {nullptr, 100, "no data"},
        {valid.data(), -8, "a negative length"},
    };
    for (const Case& c : cases)
    {
        ModulatorParams params;
        // A valid saw goes in first: a block that merely refused the bad data would keep its two
        // points, so the triangle afterwards shows a real reset.
        params.setStepData(valid.data(), static_cast<std::int32_t>(valid.size()));
        ASSERT_EQ(params.points.count, 2);
        params.setStepData(c.data, c.length);
        std::int32_t size = 0;
        const auto* record = params.getStepData(&size);
        EXPECT_EQ(size, 8 + 8 * 4) << c.reason;
        EXPECT_EQ(std::memcmp(record, &MP::shapePreset(3)->record, sizeof(MP::PointRecord)), 0) << c.reason;
    }
}

TEST(ModulatorParams, ARecordInTheOtherByteOrderReadsAsTheNativeOne)
{
    const MP::PointRecord& fret = MP::shapePreset(2)->record;
    auto foreign = recordBytes(fret, fret.count);
    // Byte 1 is the byte order. The header fields are single bytes and need no swap, so just the
    // two floats of each point are reversed below.
    foreign[1] = 1;
    for (int i = 0; i < 2 * fret.count; ++i)
    {
        float v;
        std::memcpy(&v, &foreign[static_cast<std::size_t>(8 + 4 * i)], 4);
        v = reversedFloat(v);
        std::memcpy(&foreign[static_cast<std::size_t>(8 + 4 * i)], &v, 4);
    }
    ModulatorParams native;
    native.setStepData(&fret, 8 + 8 * fret.count);
    ModulatorParams swapped;
    swapped.setStepData(foreign.data(), static_cast<std::int32_t>(foreign.size()));
    std::int32_t size = 0;
    EXPECT_EQ(std::memcmp(swapped.getStepData(&size), native.getStepData(nullptr), sizeof(MP::PointRecord)), 0);
    EXPECT_EQ(size, 8 + 8 * 15);
    EXPECT_EQ(swapped.points.byteOrder, 0) << "kept in this machine's order";
}

TEST(ModulatorParams, APointCountBeyondTheRecordIsHeldToWhatTheRecordHolds)
{
    // The data are exactly as long as the length says: a reader that believed the count
    // would read past them (the address sanitizer watches) or past the 33 points.
    struct Case
    {
        std::int8_t count;
        std::int32_t points;
        std::int32_t expected;
        const char* reason;
    };
    const Case cases[] = {
        {40, 5, 5, "more than the record holds"},
        {100, 40, 33, "more than 33 in a long record"},
        {-3, 4, 2, "a negative count"},
        {1, 4, 2, "a single point has no segment"},
        {4, 4, 4, "a valid record is taken as it is"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(8 + 8 * c.points));
        const MP::PointRecord& triangle = MP::shapePreset(3)->record;
        std::memcpy(bytes.data(), &triangle, std::min(bytes.size(), sizeof triangle));
        // Bytes 3, 4 and 5 are the count, the loop start and the loop end. The last two are out of
        // range in each case, so they have to come back as the first and the last point of the
        // count that was kept: 0 and 4 for five points.
        bytes[3] = static_cast<std::uint8_t>(c.count);
        bytes[4] = static_cast<std::uint8_t>(-5);
        bytes[5] = 120;
        ModulatorParams params;
        params.setStepData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(params.points.count, c.expected) << c.reason;
        EXPECT_EQ(params.points.loopStart, 0) << c.reason;
        EXPECT_EQ(params.points.loopEnd, c.expected - 1) << c.reason;

        Modulator voice;
        params.setParameter(MP::On, 1.0f);
        voice.start(&params, true);
        for (int i = 0; i < 200; ++i)
            EXPECT_TRUE(std::isfinite(voice.tick())) << c.reason;
    }
}

TEST_F(ModulatorFixture, ALoopWithoutLengthHoldsInsteadOfSpinning)
{
    MP::PointRecord flat = MP::shapePreset(3)->record;
    // With all points at one x no segment takes any time, so a voice that stepped from segment to
    // segment until the tick was used up would go round for ever.
    for (auto& p : flat.points)
        p.x = 0.5f;
    params.setStepData(&flat, 8 + 8 * 4);
    const auto out = play(500);
    for (const float v : out)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ModulatorFixture, ARateFasterThanTheLoopWrapsWithinOneTick)
{
    params.setStreamInfo(&stream, 2.0f); // 20 Hz on 2 ticks a second: ten cycles a tick
    params.setParameter(MP::Rate, 1.0f);
    const auto out = play(100);
    // Ten cycles pass in one tick, so taking off a single cycle would leave the phase far past the
    // end of the shape. The triangle stays within -1 and 1, which bounds the outputs.
    for (const float v : out)
    {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::fabs(v), 1.0f + 1e-5f);
    }
}

TEST(ModulatorParams, RatesFollowTheClockTheMenuAndTheTempo)
{
    kxStreamInfo stream;
    ModulatorParams params;
    params.setParameter(MP::Rate, 0.5f);
    params.setStreamInfo(&stream, 1000.0f);
    EXPECT_NEAR(params.ratePerTick, 0.001, 1e-9) << "1 Hz on the new clock";
    EXPECT_NEAR(params.ratePerSample, 1.0 / 44100.0, 1e-9);

    params.setParameter(MP::Sync, 1.0f);
    // With Sync on, the same parameter is an index into the 16-entry menu: 9 / 15 is entry 9. At
    // 120 beats a minute, 2 beats a second, one cycle a beat is 2 / 1000 a tick.
    params.setParameter(MP::Rate, 9.0f / 15.0f); // "4": one cycle a beat
    EXPECT_EQ(params.division, 1.0);
    EXPECT_NEAR(params.ratePerTick, 2.0 / 1000.0, 1e-9) << "120 beats a minute";
    EXPECT_EQ(params.getRateType(), &MP::syncedRateType());

    stream.tempo = 90.0;
    params.tempoChanged(0);
    EXPECT_NEAR(params.ratePerTick, 2.0 / 1000.0, 1e-9) << "only a tempo change counts";
    params.tempoChanged(kxTempoChanged);
    EXPECT_NEAR(params.ratePerTick, 1.5 / 1000.0, 1e-9);

    // The phase is taken from the song position: 2.25 beats at one cycle a beat leave 0.25. For
    // the negative position below, fmod alone would leave -0.5, so a whole cycle has to be added.
    params.advancePhase(512, 2.25);
    EXPECT_NEAR(params.syncedPhase, 0.25, 1e-12);
    params.advancePhase(512, -20.5);
    EXPECT_GE(params.syncedPhase, 0.0) << "a position before the start wraps into 0..1";
    EXPECT_LT(params.syncedPhase, 1.0);

    params.setParameter(MP::Sync, 0.0f);
    EXPECT_EQ(params.getRateType(), &MP::freeRateType());
}

TEST(ModulatorParams, PresetsAndMenusAreThoseOfTheShapeList)
{
    for (int i = 0; i < MP::numShapePresets; ++i)
    {
        const auto* preset = MP::shapePreset(i);
        ASSERT_NE(preset, nullptr) << i;
        EXPECT_EQ(preset->record.version, 1);
        EXPECT_EQ(preset->record.capacity, 33);
        const auto& r = preset->record;
        // Equal neighbours are allowed, since two points at one x make a vertical jump. The last
        // point has to close the cycle at exactly 1.
        for (int p = 1; p < r.count; ++p)
            EXPECT_LE(r.points[p - 1].x, r.points[p].x) << "preset " << i << " point " << p;
        EXPECT_EQ(r.points[r.count - 1].x, 1.0f) << i;
    }
    EXPECT_EQ(MP::shapePreset(-1), nullptr);
    EXPECT_EQ(MP::shapePreset(12), nullptr);
    std::int32_t count = 0;
    MP::shapeType().getStringList(&count);
    EXPECT_EQ(count, MP::numShapePresets);
    MP::syncedRateType().getStringList(&count);
    EXPECT_EQ(count, 16);
}

TEST_F(ModulatorFixture, StartsTicksAndRefreshesAllocateNothing)
{
    // The random settings are on so that their draws are counted too, along with a rate change,
    // refresh and release on a voice that is already playing.
    params.setParameter(MP::RandomRate, 0.5f);
    params.setParameter(MP::RandomDepth, 0.5f);
    params.setParameter(MP::RandomStart, 0.5f);
    TestSupport::AllocationCounter counter;
    for (int note = 0; note < 10; ++note)
    {
        voice.start(&params, note == 0);
        for (int i = 0; i < 500; ++i)
            voice.tick();
        params.setParameter(MP::Rate, 0.1f * static_cast<float>(note));
        voice.refresh();
        voice.release();
        params.advancePhase(512, note);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
