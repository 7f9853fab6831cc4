// The trance gate: its pattern records as data, the step envelope, pan and the groove.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "BeatEffectsAsHostsRunThem.h"
#include "dsplib/core/testing/Q7EffectBench.h"
#include "dsplib/effects/beat/TranceGate.h"

using Fenn::Q7M::kxFourCC;
using Fenn::Q7M::TranceGate;
using TestSupport::Q7EffectBench;
using namespace TestSupport::Q7Signals;

namespace {

using PlayingTranceGate = TestSupport::OnAPlayingTransport<TranceGate>;

// Pattern keys are consecutive, so pattern 5 is read at firstRecordKey + 5. This key yields bytes
// for an edited record and nothing for one that was reset or belongs to the restored factory set.
constexpr std::uint32_t recordKey(int pattern)
{
    return TranceGate::firstRecordKey + static_cast<std::uint32_t>(pattern);
}

// Reads the same pattern whether or not it has been edited. Through getData() this key hands out a
// pointer into the effect's own record, which can then be changed in place.
constexpr std::uint32_t editableKey(int pattern)
{
    return TranceGate::firstEditableRecordKey + static_cast<std::uint32_t>(pattern);
}

// Byte 0 is the step count and the remaining bytes are all neutral. A reset record and the factory
// "Straight" are both compared with this byte for byte.
std::vector<std::uint8_t> neutralRecord()
{
    std::vector<std::uint8_t> record(TranceGate::recordBytes, TranceGate::neutral);
    record[0] = 16;
    return record;
}

/** The pattern parameter's value for the pattern at index (0 "Straight" .. 31). */
float patternValue(int index)
{
    // 32 patterns share the range 0 to 1, so the divisor is 31: index 8 becomes about 0.258 and
    // index 31 exactly 1.
    return static_cast<float>(index) / 31.0f;
}

} // namespace

// The cases run in order on one effect, and the checks after the loop rely on what they leave
// behind: record 3 edited and then reset, record 5 edited and kept.
TEST(TranceGate, RecordWritesAreCheckedAndEveryAcceptedOneIsCounted)
{
    Q7EffectBench bench;
    bench.create<TranceGate>();
    auto counter = [&] { return bench.readValue<std::int32_t>(TranceGate::changeCounterKey).value(); };
    // Counts are compared relative to this value, so the test doesn't depend on where the counter
    // starts.
    const int first = counter();

    struct Case
    {
        std::uint32_t key;
        std::vector<std::uint8_t> data;
        bool accepted;
        const char* why;
    };
    std::vector<std::uint8_t> eightSteps = neutralRecord();
    eightSteps[0] = 8;
    eightSteps[4] = 0; // step 0 silent
    // The length decides what a write means: {1} would be a valid step count, yet a single byte
    // resets the record to 16 steps. Five of the eleven cases are accepted, so the counter ends at
    // first + 5.
    const Case cases[] = {
        {recordKey(3), std::vector<std::uint8_t>(162, 4), false, "162 bytes: longer than a record"},
        {recordKey(3), {0, 75, 75}, false, "a step count of 0"},
        {recordKey(3), {33, 75, 75}, false, "a step count of 33"},
        {recordKey(3), eightSteps, true, "a whole record"},
        {recordKey(5), {12, 150, 0}, true, "a short record changes its first bytes"},
        {recordKey(3), {1}, true, "1 byte resets the record"},
        {TranceGate::stepCountKey, {0}, false, "key 48 refuses a count of 0"},
        {TranceGate::stepCountKey, {33}, false, "and a count above 32"},
        {TranceGate::stepCountKey, {12}, true, "a count in range"},
        {TranceGate::editedKey, {}, true, "an edit in place is announced"},
        {99, {1, 2}, false, "an unknown key"},
    };
    int accepted = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bench.writeData(c.key, c.data.empty() ? nullptr : c.data.data(), c.data.size()), c.accepted);
        accepted += c.accepted ? 1 : 0;
        // Checked after each case, so a refused write that counts, or an accepted one that counts
        // twice, is reported under its own trace.
        EXPECT_EQ(counter(), first + accepted) << "one count per accepted write";
    }

    EXPECT_EQ(bench.readData(editableKey(3)), neutralRecord()) << "the reset gave 16 neutral steps";
    EXPECT_TRUE(bench.readData(recordKey(3)).empty()) << "a reset record is no longer saved";
    auto fifth = bench.readData(recordKey(5));
    ASSERT_EQ(fifth.size(), TranceGate::recordBytes) << "an edited record is saved";
    EXPECT_EQ(fifth[0], 12);
    EXPECT_EQ(bench.readValue<std::int32_t>(TranceGate::stepCountKey), 12);

    // This command needs no data. It drops the edit to record 5, and pattern 0 must read as
    // neutral afterwards.
    EXPECT_TRUE(bench.writeData(kxFourCC("PTCC"), nullptr, 0));
    EXPECT_TRUE(bench.readData(recordKey(5)).empty()) << "the factory set is back";
    EXPECT_EQ(bench.readData(editableKey(0)), neutralRecord()) << "\"Straight\" is all neutral";
}

// Writing through the pointer bypasses the range check that writeData() makes on a step count, so
// the effect has to limit the count when it plays the pattern: 40 and 255 become 32, and 0 becomes
// 1.
TEST(TranceGate, AStepCountChangedInPlaceIsLimitedWhereItIsUsed)
{
    for (const std::uint8_t count : {std::uint8_t{40}, std::uint8_t{0}, std::uint8_t{255}})
    {
        SCOPED_TRACE(static_cast<int>(count));
        Q7EffectBench bench;
        auto& fx = bench.create<PlayingTranceGate>();
        std::size_t size = 0;
        auto* record = static_cast<std::uint8_t*>(fx.getData(editableKey(0), &size));
        ASSERT_EQ(size, TranceGate::recordBytes);
        record[0] = count; // an editor writes through the pointer it was handed
        EXPECT_TRUE(bench.writeData(TranceGate::editedKey, nullptr, 0));
        std::int32_t highest = 0;
        // Four seconds are 176400 samples, exactly 32 steps of 5512.5 at 120 BPM. A shorter run
        // would end before step 31 and the check for the highest step would fail.
        const auto input = noise(4 * 44100, 0.3f, 1);
        // A step lasts more than ten blocks of 512 samples, so reading currentStep() once per
        // block doesn't miss one.
        for (std::int64_t done = 0; done < 4 * 44100; done += 512)
        {
            bench.run(slice(input, done, 512));
            highest = std::max(highest, fx.currentStep());
        }
        EXPECT_LT(highest, TranceGate::maxSteps);
        if (count == 0)
        {
            EXPECT_EQ(highest, 0) << "taken as one step";
        }
        else
        {
            EXPECT_EQ(highest, TranceGate::maxSteps - 1) << "taken as 32 steps";
        }
    }
}

TEST(TranceGate, StraightHoldsUnityFromTheEndOfItsAttackToHalfTheStepThenReleases)
{
    Q7EffectBench bench;
    auto& fx = bench.create<PlayingTranceGate>();
    fx.setParameter(TranceGate::FilterMode, 0.0f); // "Off"
    fx.setParameter(TranceGate::Attack, 0.0f);     // the attack lasts 1/992 of the step
    // Steps of a sixteenth at 120 BPM: 5512.5 samples, the first from sample 0.
    const auto out = bench.run(std::vector<float>(2 * 5513, 1.0f)).output;
    for (int c = 0; c < 2; ++c)
    {
        const auto& channel = out.channel(c);
        // The attack takes 5512.5 / 992, about 5.6 samples, so it is over by sample 10. Half the
        // step is at 2756.25, just after the last sample looked at. The input is a constant 1, so
        // the output is the gain itself.
        for (std::int64_t i = 10; i < 2750; i += 37)
            EXPECT_NEAR(channel[static_cast<std::size_t>(i)], 1.0f, 1e-3f) << c << " at " << i;
        EXPECT_LT(channel[4500], 0.05f) << "released after half the step";
        // The second step begins at 5512.5, so its first whole sample is 5513; 1000 samples later
        // it is open and not yet releasing.
        EXPECT_NEAR(channel[5513 + 1000], 1.0f, 1e-3f) << "the next step";
    }
}

// A pan of 0 puts 1.5 times the level on the left and nothing on the right, and 150 does the
// reverse. Samples 2000 and 13026 lie in steps 0 and 2, about 2000 samples after each step begins.
TEST(TranceGate, PanZeroGivesTheLeftOneAndAHalfTimesTheLevel)
{
    Q7EffectBench bench;
    auto& fx = bench.create<PlayingTranceGate>();
    fx.setParameter(TranceGate::Pattern, patternValue(8)); // "LL/RR Pan": pans 0, 0, 150, 150
    fx.setParameter(TranceGate::FilterMode, 0.0f);
    fx.setParameter(TranceGate::Attack, 0.0f);
    fx.setParameter(TranceGate::Gate, 1.0f); // hold the whole step
    const auto out = bench.run(std::vector<float>(4 * 5513, 1.0f)).output;
    EXPECT_NEAR(out.channel(0)[2000], 1.5f, 1e-3f);
    EXPECT_NEAR(out.channel(1)[2000], 0.0f, 1e-3f);
    EXPECT_NEAR(out.channel(0)[2 * 5513 + 2000], 0.0f, 0.01f) << "step 2 is panned right (the left step's tail fades)";
    EXPECT_NEAR(out.channel(1)[2 * 5513 + 2000], 1.5f, 1e-3f);
}

// Each run has its own bench with the same input, so the groove answer is the one thing that
// differs between them. No answer at all serves as the reference.
TEST(TranceGate, AShortGrooveAnswerIsIgnoredAndAWholeOneMovesTheSteps)
{
    auto runWith = [](std::optional<std::size_t> bytes) {
        Q7EffectBench bench;
        bench.create<PlayingTranceGate>();
        if (bytes)
        {
            const std::vector<float> offsets(16, 0.1f);
            std::vector<std::uint8_t> answer(*bytes);
            // The copy is cut to the answer's size. The full record is 16 floats, 64 bytes, so 63
            // is one byte short and 10 ends in the middle of the third float.
            std::memcpy(answer.data(), offsets.data(), std::min(*bytes, offsets.size() * sizeof(float)));
            bench.answerParentKey(kxFourCC("grve"), answer);
        }
        // Seeded after the effect is created and just before the run, so values drawn from this
        // generator repeat from run to run. The exact comparisons with 0 below need that.
        Fenn::Q7M::seedThreadRandom(7u);
        return bench.run(noise(44100, 0.5f, 2)).output;
    };
    const auto plain = runWith(std::nullopt);
    EXPECT_EQ(maxAbsDifference(runWith(10), plain), 0.0f) << "10 bytes: ignored";
    EXPECT_EQ(maxAbsDifference(runWith(63), plain), 0.0f) << "63 bytes: ignored";
    EXPECT_GT(maxAbsDifference(runWith(64), plain), 0.01f) << "a whole record shifts the steps";
}
