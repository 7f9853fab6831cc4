// The super-oscillator synth: its parameter layout on the common block, its Detune
// destination and the limits of its oscillator stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "dsplib/core/kxParameterTypeInt.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

namespace {

// Every test gets its own bench and so begins with default parameters and an empty matrix. The
// voice size follows the struct through sizeof.
Q7InstrumentBench makeZizazBench()
{
    return Q7InstrumentBench("ZizazOdozav", benchFor(sizeof(ZizazOdozav::Voice)));
}

/** Sets common entry c of the synth to a normalised value. */
void setCommon(ZizazOdozav& synth, std::int32_t c, float x)
{
    // The synth's own parameters occupy the first NumOwnMain indices, so common entry 0 is
    // parameter 3. Callers give entries relative to the block and the shift happens only here.
    synth.setParameter(ZizazOdozav::NumOwnMain + c, x);
}

/** Sets common entry c to step s of its current type. */
void stepCommon(ZizazOdozav& synth, std::int32_t c, std::int32_t s)
{
    const kxParameterInfo* info = synth.getParameterInfo(ZizazOdozav::NumOwnMain + c);
    // A failed ASSERT returns from this helper alone. The calling test is marked as failed but
    // goes on, possibly with the entry unchanged.
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->type, nullptr);
    // The type turns the step into a normalised value, so callers need not know how many items a
    // menu has.
    setCommon(synth, c, info->type->indexToNormalised(s));
}

/** Routes a full constant to a destination in matrix slot 1. */
void routeConstant(ZizazOdozav& synth, std::int32_t destination)
{
    // Slots count from 1. Constant does not depend on key, velocity or time, so with full depth
    // the destination gets a steady push that a test can predict.
    stepCommon(synth, Q7Synth::matrixEntry(1, Q7Synth::ModSourceColumn), ModMatrix::Constant);
    stepCommon(synth, Q7Synth::matrixEntry(1, Q7Synth::ModDestColumn), destination);
    setCommon(synth, Q7Synth::matrixEntry(1, Q7Synth::ModDepthColumn), 1.0f);
}

} // namespace

// Parameters are addressed by index, so these numbers are a contract: a change in the common
// block's length also moves the placeholder that follows it.
TEST(ZizazOdozavTest, ItsThreeParametersComeBeforeTheCommonBlockAndOneEntryAfterIt)
{
    Q7InstrumentBench bench = makeZizazBench();
    auto& synth = bench.as<ZizazOdozav>();
    EXPECT_EQ(synth.getNumParameters(1), 196);
    EXPECT_EQ(synth.getNumParameters(0), 189);
    struct Row
    {
        std::int64_t index;
        const char* name;
        float defaultValue;
    };
    const Row rows[] = {
        {ZizazOdozav::Detune, "Detune", 0.5f},
        {ZizazOdozav::Shape, "Shape", 0.0f},
        {ZizazOdozav::Sub, "Sub", 0.0f},
        {ZizazOdozav::PrivateParameterPlaceholder, "PrivateParameterPlaceholder", 0.0f},
    };
    for (const Row& r : rows)
    {
        const kxParameterInfo* info = synth.getParameterInfo(r.index);
        ASSERT_NE(info, nullptr) << r.name;
        EXPECT_STREQ(info->name, r.name);
        EXPECT_EQ(info->defaultValue, r.defaultValue) << r.name;
        EXPECT_EQ(synth.getParameter(r.index), r.defaultValue) << r.name;
    }
    // A descriptor may have no type at all, so code that walks the parameters has to test the
    // pointer before using it.
    EXPECT_EQ(synth.getParameterInfo(ZizazOdozav::PrivateParameterPlaceholder)->type, nullptr);
    // Compares the two name pointers, not their text: the synth must hand on the base's own
    // descriptor string. The rows above compare text.
    EXPECT_EQ(synth.getParameterInfo(ZizazOdozav::NumOwnMain)->name, Q7Synth::getCommonDescriptor(0)->name)
        << "the common block starts at index 3";
    synth.setParameter(ZizazOdozav::Sub, 0.5f);
    EXPECT_FLOAT_EQ(synth.getSubLevel(), 0.25f) << "Sub is a level, v^2";
}

TEST(ZizazOdozavTest, TheDestinationMenuAddsDetuneToTheBasesNineteen)
{
    Q7InstrumentBench bench = makeZizazBench();
    auto& synth = bench.as<ZizazOdozav>();
    // Slots 1 and 16 are both checked because the longer menu has to replace the base's type in
    // each slot's descriptor, not just in the first.
    for (std::int32_t slot : {1, 16})
    {
        const kxParameterInfo* info =
            synth.getParameterInfo(ZizazOdozav::NumOwnMain + Q7Synth::matrixEntry(slot, Q7Synth::ModDestColumn));
        ASSERT_NE(info, nullptr);
        std::int32_t count = 0;
        const char* const* items = info->type->getStringList(&count);
        ASSERT_NE(items, nullptr);
        ASSERT_EQ(count, 20) << "slot " << slot;
        EXPECT_STREQ(items[18], "Bus B");
        // Detune is appended at 19, so the base's destinations keep their numbers 0 to 18.
        EXPECT_STREQ(items[19], "Detune");
    }
    const kxParameterInfo* amount =
        synth.getParameterInfo(ZizazOdozav::NumOwnMain + Q7Synth::matrixEntry(1, Q7Synth::ModAmountColumn));
    std::int32_t count = 0;
    EXPECT_EQ(amount->type->getStringList(&count), nullptr) << "other columns keep the base's types";
}

TEST(ZizazOdozavTest, TheDetuneDestinationWritesTheVoicesDetuneSlot)
{
    Q7InstrumentBench bench = makeZizazBench();
    auto& synth = bench.as<ZizazOdozav>();
    // With the knob at 0, whatever is later found in the slot must come from the matrix.
    synth.setParameter(ZizazOdozav::Detune, 0.0f);
    bench.noteOn(60, 100);
    // The slot and the spread are read only after rendering, which is when the voice works them
    // out.
    bench.render(256);
    const auto* plain = synth.firstZizazVoice();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->detune, 0.0f);
    EXPECT_EQ(plain->stack.spread, 0.0f) << "Detune 0 puts every oscillator on the centre's period";

    // 19 is Detune's place in the destination menu. The first note stays held, so the key check
    // below makes sure that the newer voice is being read.
    routeConstant(synth, 19);
    bench.noteOn(64, 100);
    bench.render(256);
    const auto* routed = synth.firstZizazVoice();
    ASSERT_NE(routed, nullptr);
    EXPECT_EQ(routed->key, 64);
    EXPECT_GT(routed->detune, 0.5f) << "the matrix adds to the slot";
    // Spread is a quarter of the square, limited to 2: a detune of 1 gives 0.25, and the limit is
    // reached near 2.83.
    EXPECT_NEAR(routed->stack.spread, std::min(routed->detune * routed->detune * 0.25f, 2.0f), 1e-6f);
}

// Key 127 is 67 semitones above key 60, a factor of about 48. From 0.0119 cycles per sample that
// is already 0.57, before the octave and the matrix add more.
TEST(ZizazOdozavTest, ThePitchIncrementNeverExceedsPointFour)
{
    Q7InstrumentBench bench = makeZizazBench();
    auto& synth = bench.as<ZizazOdozav>();
    stepCommon(synth, Q7Synth::Octave, 4); // the top octave
    routeConstant(synth, ModMatrix::Pitch);
    bench.noteOn(127, 127);
    const auto run = bench.render(8192);
    const auto* voice = synth.firstZizazVoice();
    ASSERT_NE(voice, nullptr);
    EXPECT_GT(voice->pitch, 0.4f) << "the base asks for more than the stack may run";
    // pitch keeps the value asked for and increment the limited one, so the two fields must not be
    // mixed up.
    EXPECT_EQ(voice->increment, 0.4f);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    // Rendering must not allocate memory, even with the pitch at its limit.
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(ZizazOdozavTest, TheStackRunsAtTheCentreRateForMiddleC)
{
    Q7InstrumentBench bench = makeZizazBench();
    auto& synth = bench.as<ZizazOdozav>();
    // The pitch base is a natural logarithm of cycles per sample: exp gives 523.25 / 44100, about
    // 0.01187. Pitch offsets can thus be added before a single exp.
    EXPECT_NEAR(std::exp(synth.getPitchBase()), 523.25116f / 44100.0f, 1e-7f);
    bench.noteOn(60, 100);
    bench.render(64);
    const auto* voice = synth.firstZizazVoice();
    ASSERT_NE(voice, nullptr);
    // 523.25 Hz is an octave above middle C's usual 261.63 Hz, so key 60 makes the stack run at
    // twice that note's frequency.
    EXPECT_NEAR(voice->increment, 523.25116f / 44100.0f, 1e-6f) << "events at C5 for the base's pitch 0";
}
