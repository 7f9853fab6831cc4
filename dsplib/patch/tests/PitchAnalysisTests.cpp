// A sample's pitch track, built on the period detector.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/patch/samples/PitchAnalysis.h"
#include "tests/support/Q7Signals.h"

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::periodicTone;

namespace {

// Reverses the four bytes of a word: 0x11223344 becomes 0x44332211. Applying it twice gives the
// word back.
std::uint32_t swapped(std::uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

/** The stored payload of a track. */
std::vector<std::uint8_t> payloadOf(const PitchAnalysis& track)
{
    // The bytes are copied, so the result does not depend on the track's lifetime. The kind is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::int32_t kind = 0;
    std::int32_t size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(track.getData(&kind, &size));
    EXPECT_EQ(static_cast<std::uint32_t>(kind), kxFourCC("PitA"));
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

/** A payload of the given entries, in this machine's byte order. */
std::vector<std::uint8_t> payloadOf(const std::vector<PitchAnalysis::Entry>& entries)
{
    std::vector<std::uint8_t> bytes(entries.size() * sizeof(PitchAnalysis::Entry));
    std::memcpy(bytes.data(), entries.data(), bytes.size());
    return bytes;
}

} // namespace

// The expected periods count samples at the original rate. At 44100 Hz the factor 6 gives 75 x 6 =
// 450; at 96000 Hz the factor 13 gives 975, with a decimated rate of about 7385 Hz. These are
// whole numbers that a float holds exactly, so the test compares for equality.
TEST(PitchAnalysis, TheDecimationFactorFollowsTheSampleRate)
{
    // A sample too short for one frame keeps the default entry, 75 decimated samples
    // (times the factor) at normal rates and the longest lag at low rates.
    struct Case
    {
        float rate;
        float period;
        const char* reason;
    };
    const Case cases[] = {
        {44100.0f, 75.0f * 6.0f, "factor 6: 7350 Hz"}, {48000.0f, 75.0f * 6.0f, "factor 6: 8000 Hz"},
        {96000.0f, 75.0f * 13.0f, "factor 13"},        {16000.0f, 75.0f * 2.0f, "factor 2"},
        {11025.0f, 157.0f, "low rate: lags 10..157"},
    };
    const auto shortTone = periodicTone(300, 50.0);
    for (const Case& c : cases)
    {
        const PitchAnalysis track(shortTone.data(), 300, nullptr, c.rate);
        ASSERT_TRUE(track.hasData()) << c.reason;
        EXPECT_EQ(track.getIntervalCount(), 300 / 256 + 1) << c.reason;
        // The loop includes the interval count itself because there is one entry more than there
        // are intervals: 300 frames give 300 / 256 + 1 = 2 intervals and three entries, the last
        // one closing the final stretch.
        for (int i = 0; i <= track.getIntervalCount(); ++i)
        {
            EXPECT_EQ(track.getEntries()[i].period, c.period) << c.reason << ", entry " << i;
            EXPECT_EQ(track.getEntries()[i].confidence, 0.0f) << c.reason;
        }
    }
}

TEST(PitchAnalysis, AToneIsTrackedAtItsPeriodAtNormalAndLowRates)
{
    struct Case
    {
        float rate;
        double period;
        const char* reason;
    };
    const Case cases[] = {
        {44100.0f, 200.0, "220.5 Hz through the long detector"},
        {48000.0f, 480.0, "100 Hz, a low voice"},
        {44100.0f, 60.0, "735 Hz, high enough for the short detector"},
        {11025.0f, 100.0, "110.25 Hz at a low rate"},
    };
    for (const Case& c : cases)
    {
        // As many frames as the rate makes one second of tone in each case.
        const auto frames = static_cast<std::int32_t>(c.rate);
        const auto tone = periodicTone(frames, c.period);
        const PitchAnalysis track(tone.data(), frames, nullptr, c.rate);
        ASSERT_TRUE(track.hasData()) << c.reason;
        // The positions keep away from both ends of the tone. The 2% tolerance allows 196 to 204
        // for a period of 200, which also rules out a track at half or double the period.
        for (const double position : {0.25, 0.5, 0.75})
        {
            EXPECT_NEAR(track.periodAt(position * frames), c.period, 0.02 * c.period) << c.reason << " at " << position;
            EXPECT_GT(track.confidenceAt(position * frames), 0.5f) << c.reason << " at " << position;
        }
    }
}

TEST(PitchAnalysis, APayloadMarkedForSwappingGivesTheSameTrack)
{
    const auto tone = periodicTone(20000, 123.0);
    const PitchAnalysis computed(tone.data(), 20000, nullptr, 44100.0f);
    const auto native = payloadOf(computed);
    // 20000 / 256 is 78, so there are 80 entries of 8 bytes, 640 in all.
    ASSERT_EQ(native.size(), static_cast<std::size_t>(8 * (20000 / 256 + 2)));

    auto foreign = native;
    // An entry is two 4-byte floats, so swapping word by word reverses each value in place and
    // leaves the order of period and confidence unchanged.
    for (std::size_t i = 0; i < foreign.size(); i += 4)
    {
        std::uint32_t w;
        std::memcpy(&w, &foreign[i], 4);
        w = swapped(w);
        std::memcpy(&foreign[i], &w, 4);
    }
    const PitchAnalysis fromNative(native.data(), static_cast<std::int32_t>(native.size()), false, nullptr, 20000);
    const PitchAnalysis fromForeign(foreign.data(), static_cast<std::int32_t>(foreign.size()), true, nullptr, 20000);
    ASSERT_TRUE(fromNative.hasData());
    ASSERT_TRUE(fromForeign.hasData());
    // The payload of the swapped track equals the native one byte for byte, so a track holds and
    // returns its entries in this machine's order, whichever order they were loaded in.
    EXPECT_EQ(payloadOf(fromForeign), native);
    EXPECT_EQ(fromNative.periodAt(5000.0), computed.periodAt(5000.0));
}

TEST(PitchAnalysis, AStoredPayloadOfTheWrongSizeHoldsNoTrack)
{
    // Ten entries of 8 bytes. A sample of 8 x 256 frames needs 8 + 2 = 10 entries, and so does one
    // with 255 frames more, while 9 x 256 frames need 11. The size of 84 still means ten whole
    // entries, so the four odd bytes are not part of the track and the reported size is 80.
    const std::vector<std::uint8_t> bytes(8 * 10, 0);
    struct Case
    {
        std::int32_t size;
        std::int32_t frames;
        bool valid;
        const char* reason;
    };
    const Case cases[] = {
        {80, 8 * 256, true, "frames / 256 + 2 entries"},
        {80, 8 * 256 + 255, true, "the last entry covers a partial stretch"},
        {84, 8 * 256, true, "only whole entries count"},
        {72, 8 * 256, false, "one entry short"},
        {80, 9 * 256, false, "a longer sample"},
        {-8, 0, false, "a negative size"},
        {80, -256, false, "a negative frame count"},
    };
    for (const Case& c : cases)
    {
        const PitchAnalysis track(bytes.data(), c.size, false, nullptr, c.frames);
        EXPECT_EQ(track.hasData(), c.valid) << c.reason;
        // Starting from -1 shows that getData writes the size even when there is no track, where
        // it must become 0. The null first argument means that the kind is not wanted.
        std::int32_t size = -1;
        track.getData(nullptr, &size);
        EXPECT_EQ(size, c.valid ? 80 : 0) << c.reason;
        if (!c.valid)
        {
            EXPECT_EQ(track.periodAt(100.0), 0.0f) << c.reason;
        }
    }
}

TEST(PitchAnalysis, LookupsInterpolateExceptAcrossAMarkedJump)
{
    // Three stretches of 256 frames (frames 512: 4 entries).
    const auto bytes = payloadOf({{100.0f, 0.9f}, {200.0f, -0.8f}, {300.0f, 0.7f}, {300.0f, 0.7f}});
    const PitchAnalysis track(bytes.data(), static_cast<std::int32_t>(bytes.size()), false, nullptr, 512);
    ASSERT_TRUE(track.hasData());
    struct Case
    {
        double position;
        float period;
        float confidence;
        const char* reason;
    };
    // Position 128 is half way through the first stretch: 100 + 0.5 x (200 - 100) = 150, while the
    // confidence is entry 0's own and is not interpolated. Position 384 falls in the stretch of
    // the entry with -0.8: the period stays at 200 and the confidence is returned without its
    // sign. Position 5000 would be stretch 19 of a track that has three.
    const Case cases[] = {
        {0.0, 100.0f, 0.9f, "the first entry"},
        {128.0, 150.0f, 0.9f, "halfway to the next entry"},
        {256.0 + 128.0, 200.0f, 0.8f, "a negative confidence marks a jump: no interpolation"},
        {512.0 + 64.0, 300.0f, 0.7f, "the last stretch"},
        {-10.0, 100.0f, 0.9f, "before the track: entry 0 as it stands"},
        {5000.0, 100.0f, 0.9f, "past the track: entry 0 as it stands"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(track.periodAt(c.position), c.period) << c.reason;
        EXPECT_FLOAT_EQ(track.confidenceAt(c.position), c.confidence) << c.reason;
    }
}

TEST(PitchAnalysis, TheMetadataListOwnsItsItemsAndALongListIsDestroyedWithoutRecursion)
{
    // A sample of 100 frames needs 100 / 256 + 2 = 2 entries, which are the 16 bytes passed below.
    const auto bytes = payloadOf({{100.0f, 0.9f}, {100.0f, 0.9f}});
    std::unique_ptr<SampleMetadata> head;
    // Each new item takes ownership of the chain built so far and becomes its head. If every item
    // destroyed its successor from its own destructor, the calls would nest 200000 deep and could
    // exhaust the stack.
    for (int i = 0; i < 200000; ++i)
        head = std::make_unique<SampleMetadata>(kxFourCC("Test"), std::move(head));
    auto track = std::make_unique<PitchAnalysis>(bytes.data(), 16, false, std::move(head), 100);
    ASSERT_NE(track->getNext(), nullptr);
    EXPECT_EQ(track->getNext()->getKind(), kxFourCC("Test"));
    std::int32_t size = -1;
    // A plain metadata item carries no payload, so it answers with null and a size of 0.
    EXPECT_EQ(track->getNext()->getData(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    // Destroying the track here takes the whole chain with it, and the test passes if this
    // returns.
    track.reset();
}
