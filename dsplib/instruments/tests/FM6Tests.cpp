// FM6: its parameter table, the operators' wave, pitch and offset, the voice filters, the
// modulation matrix and its modulators, the polyphony modes and pedal, the effect slots,
// the keyed data and the fade of a state load.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/effects/modulation/Chorus.h"
#include "dsplib/effects/reverb/NonLinearReverb.h"
#include "dsplib/effects/reverb/SpringReverb.h"
#include "dsplib/effects/reverb/StereoReverbSimplified.h"
#include "dsplib/instruments/fm6/FM6.h"
#include "dsplib/instruments/fm6/FM6Lfo.h"
#include "dsplib/instruments/fm6/FM6Matrix.h"
#include "dsplib/instruments/fm6/FM6NoteCounter.h"
#include "dsplib/instruments/fm6/FM6Ramp.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using Fenn::Q7M::FM6::FM6Matrix;
using Fenn::Q7M::FM6::FM6Voice;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;
using P = Fenn::Q7M::FM6::FM6Parameters;

namespace {

using Synth = Fenn::Q7M::FM6::FM6;

// Every test gets a new instrument, so no parameter or voice carries over. The fixture is built on
// the thread that runs the test, and that matters for effect types: set on this thread they are
// made at once, set on another they wait for idle().
struct FM6Test : ::testing::Test
{
    FM6Test() : bench("FM6", benchFor(sizeof(FM6Voice), 16)) {}

    Synth& synth() { return bench.as<Synth>(); }
    // Gives the head of the voice list, where the retrigger test finds the newest note with the
    // fading one behind it. Call it again after a new note instead of keeping the old pointer.
    const FM6Voice* voice() { return static_cast<const FM6Voice*>(synth().getFirstVoice()); }
    void set(std::int32_t index, float value) { synth().setParameter(index, value); }
    /** The normalised value of a menu item. */
    static float item(std::int32_t i, std::int32_t items)
    {
        // Item 2 of 9 becomes 2 / 8 = 0.25. A menu needs at least two items here, since one item
        // would divide by zero.
        return static_cast<float>(i) / static_cast<float>(items - 1);
    }

    Q7InstrumentBench bench;
};

std::string itemText(const kxParameterType* type, std::int32_t i)
{
    std::int32_t count = 0;
    const char* const* items = type->getStringList(&count);
    return items != nullptr && i >= 0 && i < count ? items[i] : std::string("<none>");
}

} // namespace

TEST_F(FM6Test, TheTableNamesGeneratedRowsByNumberAndLabelsThemByFamily)
{
    struct Row
    {
        std::int32_t index;
        const char* name;
        const char* label;
    };
    const Row rows[] = {
        {22, "22", "Ratio1"},
        {47, "47", "FM24"},
        {8, "8", "Macro 1"},
        {0, "MasterLevel", "Global Level"},
        {78, "78", "LFO1 Speed"},
        {170, "170", "Time Scale6"},
        {413, "413", "Type32"},
        {697, "697", "FX1 Enable"},
        {627, "Polyphony", "Polyphony"},
    };
    EXPECT_EQ(synth().getNumParameters(0), P::NumParameters);
    EXPECT_EQ(synth().getNumParameters(1), P::NumParameters);
    for (const Row& r : rows)
    {
        const kxParameterInfo* info = synth().getParameterInfo(r.index);
        ASSERT_NE(info, nullptr) << r.index;
        EXPECT_STREQ(info->name, r.name) << r.index;
        EXPECT_STREQ(info->label, r.label) << r.index;
        EXPECT_EQ(info->index, r.index);
    }
    // With no effect chosen, the rows from EffectRows1 up to NoteCounterRange1 are placeholders.
    // They still need a type, and the type code of an ordinary row serves as the reference for it.
    const kxParameterType* percent = synth().getParameterInfo(P::Filter1Drive)->type;
    for (std::int32_t i = P::EffectRows1; i < P::NoteCounterRange1; ++i)
    {
        const kxParameterInfo* info = synth().getParameterInfo(i);
        EXPECT_STREQ(info->name, "--") << i;
        EXPECT_STREQ(info->label, "--") << i;
        EXPECT_EQ(info->type->getTypeCode(), percent->getTypeCode()) << i;
        EXPECT_TRUE(synth().isParameterExcluded(i)) << i;
    }
}

TEST_F(FM6Test, TheTargetMenuListsTheFirst222LabelsAndDefaultsToFMScaling)
{
    const kxParameterInfo* target = synth().getParameterInfo(P::slotRow(0, P::SlotTarget));
    std::int32_t count = 0;
    ASSERT_NE(target->type->getStringList(&count), nullptr);
    EXPECT_EQ(count, 222);
    EXPECT_EQ(itemText(target->type, 221), "Sample Vel");
    EXPECT_EQ(itemText(target->type, 0), "Global Level");
    // The default is stored normalised, so it is turned back into the nearest item: adding 0.5
    // before the cut to an integer rounds, and a default of 1 gives 221.5, cut to 221, the last
    // item.
    const auto chosen = std::min(221, static_cast<std::int32_t>(221.0f * target->defaultValue + 0.5f));
    EXPECT_EQ(itemText(target->type, chosen), "FM Scaling");
}

TEST_F(FM6Test, EachInstanceHasItsOwnSampleMenu)
{
    Q7InstrumentBench other("FM6", benchFor(sizeof(FM6Voice)));
    // Comparing the pointers is enough: with a shared type object, filling the menu of one
    // instrument from its list would change the menu of the other.
    EXPECT_NE(synth().getParameterInfo(P::SampleLayerSample)->type,
              other.instrument().getParameterInfo(P::SampleLayerSample)->type);
}

TEST_F(FM6Test, FullPulseWidthFitsTheWaveIntoASixteenthOfEachCycle)
{
    for (float pw : {0.0f, 1.0f})
    {
        set(P::operatorRow(0, P::OpPW), pw);
        ASSERT_TRUE(bench.noteOn(45, 100));
        const auto run = bench.render(44100);
        bench.noteOff(45);
        // Three seconds outlast the release of about 1.26 s, so the second pulse width is measured
        // without the tail of the first note.
        bench.render(3 * 44100);
        std::int32_t sounding = 0;
        // The first 0.1 s is left out so that the note's start does not count. Silence within a
        // cycle is exactly 0, which makes the share of non-zero samples the width of the wave; the
        // tolerance of 0.01 covers stray zero samples.
        for (std::size_t i = 4410; i < run.left.size(); ++i)
            sounding += run.left[i] != 0.0f ? 1 : 0;
        const double share = sounding / static_cast<double>(run.left.size() - 4410);
        EXPECT_NEAR(share, pw == 0.0f ? 1.0 : 1.0 / 16.0, 0.01) << "PW " << pw;
    }
}

TEST_F(FM6Test, OffsetShiftsAnOperatorByUpTo9999HzAlsoAtRatioZero)
{
    struct Case
    {
        float ratio;
        float offset;
        double hz;
    };
    // The offset runs from -9999 Hz at 0 through 0 Hz at 0.5 to +9999 Hz at 1 and is added after
    // the ratio. Key 69 at a stored ratio of 1/64 gives 440 Hz, so the last case expects 10439 Hz;
    // at ratio 0 the offset alone remains.
    const Case cases[] = {
        {0.0f, 1.0f, 9999.0}, {0.0f, 0.0f, -9999.0}, {0.0f, 0.5f, 0.0}, {1.0f / 64.0f, 1.0f, 440.0 + 9999.0}};
    for (const Case& c : cases)
    {
        set(P::operatorRow(0, P::OpRatio), c.ratio);
        set(P::operatorRow(0, P::OpOffset), c.offset);
        ASSERT_TRUE(bench.noteOn(69, 100));
        bench.render(64);
        ASSERT_NE(voice(), nullptr);
        // The increment is in cycles per sample, so multiplying by the sample rate gives Hz: 9999
        // Hz is about 0.2267. It keeps its sign, and a negative offset at ratio 0 runs the phase
        // backwards.
        EXPECT_NEAR(voice()->increment.current[0] * 44100.0, c.hz, 0.05) << c.ratio << ", " << c.offset;
        bench.controller(123, 0);
        bench.render(4410);
    }
}

TEST_F(FM6Test, FiltersOffLeaveTheFramesAndFilterOneChangesOnlyBusOne)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(64);
    // The const is cast away so that filterLoop can be run by hand on known frames, apart from the
    // oscillators and the effects.
    auto* v = const_cast<FM6Voice*>(voice());
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->filters.active);
    auto& context = const_cast<Fenn::Q7M::FM6::FM6VoiceContext&>(synth().getContext());
    // One value per lane, the same in all eight frames. A filter with memory has then had seven
    // frames to act before the last one is compared.
    const float frame[4] = {0.25f, -0.5f, 0.75f, 0.0f};
    for (std::int32_t i = 0; i < 8; ++i)
        std::memcpy(context.frames[i], frame, sizeof frame);
    v->filterLoop(8, 0, context);
    for (std::int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(context.frames[7][k], frame[k]) << "lane " << k << " passes untouched";

    set(P::Filter1Type, 1.0f / 23.0f); // "LP4"
    ASSERT_TRUE(bench.noteOn(64, 100));
    bench.render(64);
    // The voice is fetched again because the second note has its own voice; the earlier pointer
    // belongs to key 60.
    v = const_cast<FM6Voice*>(voice());
    EXPECT_TRUE(v->filters.active);
    // 1.95 × 20000 / 44100 is about 0.8844. The next check repeats this as a plain number, so an
    // error made in both the formula here and the code would still show.
    EXPECT_NEAR(v->filters.cutoffTarget[0], 1.95f * 20000.0f / 44100.0f, 1e-4f) << "cutoff 100 % at 44.1 kHz";
    EXPECT_NEAR(v->filters.cutoffTarget[0], 0.884f, 1e-3f);
    for (std::int32_t i = 0; i < 8; ++i)
        std::memcpy(context.frames[i], frame, sizeof frame);
    v->filterLoop(8, 0, context);
    EXPECT_NE(context.frames[7][0], frame[0]) << "bus 1 is filtered";
    // The filters count as active for the whole voice, yet the other lanes must come out bit for
    // bit as they went in.
    for (std::int32_t k = 1; k < 4; ++k)
        EXPECT_EQ(context.frames[7][k], frame[k]) << "lane " << k;
}

TEST(FM6Modulation, SlotsCombineInOrderAndShapersQuantize)
{
    FM6Matrix matrix;
    float sources[FM6Matrix::numSources] = {};
    float amounts[FM6Matrix::numSlots];
    for (float& a : amounts)
        a = 1.0f;
    // Every slot is put on source 0 first, so that only the slots given a source below bring the
    // modulation wheel in.
    for (auto& slot : matrix.slots)
        slot.source = 0;
    sources[FM6Matrix::ModWheel] = 1.0f;
    for (std::int32_t s : {0, 1})
    {
        matrix.slots[s].source = FM6Matrix::ModWheel;
        matrix.slots[s].target = 30;
    }
    float add[FM6Matrix::numTargets];
    float mul[FM6Matrix::numTargets];
    // Bipolar slots sum into `add` and leave `mul` at its neutral 1: 1 × 1 + 1 × 1 = 2. A unipolar
    // slot works through `mul` instead, as the next case shows.
    matrix.evaluate(sources, amounts, add, mul, true, false, nullptr);
    EXPECT_FLOAT_EQ(add[30], 2.0f) << "two bipolar slots of amount 1";
    EXPECT_FLOAT_EQ(mul[30], 1.0f);

    matrix.slots[1].source = 0;
    matrix.slots[0].polarity = FM6Matrix::Unipolar;
    sources[FM6Matrix::ModWheel] = 0.0f;
    matrix.evaluate(sources, amounts, add, mul, true, false, nullptr);
    EXPECT_FLOAT_EQ(mul[30], 0.0f) << "a unipolar slot at source 0 silences its target";
    matrix.slots[0].target = 222;
    // This also shows that evaluate() resets its outputs: mul[30] was 0 after the call before, and
    // it is back at 1 now that no slot scales it.
    matrix.evaluate(sources, amounts, add, mul, true, false, nullptr);
    EXPECT_FLOAT_EQ(mul[30], 1.0f) << "targets from 222 on are not modulated";

    struct Case
    {
        float x;
        float y;
    };
    // The pairs straddle both edges of the step: 0.25 already belongs to the upper level and 0.5
    // no longer does. Moving either comparison from inclusive to exclusive breaks one of them.
    for (const Case c : {Case{0.2499f, 0.0f}, Case{0.25f, 1.0f}, Case{0.4999f, 1.0f}, Case{0.5f, 0.0f}})
        EXPECT_EQ(FM6Matrix::shape(12, c.x), c.y) << "Quantize2550 at " << c.x;
    EXPECT_FLOAT_EQ(FM6Matrix::shape(1, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(FM6Matrix::shape(0, 0.3f), 0.3f);
}

TEST(FM6Modulation, AnLfoOutputsZeroDuringItsDelayThenFadesInFromTheMiddle)
{
    Fenn::Q7M::FM6::FM6Lfo lfo;
    // Three periods of delay, then four of fade. Calls 1 to 3 give 0, call 4 gives the middle
    // value 0.5 because the fade starts at 0, and call 8 is the first at full depth. The delay's 0
    // is thus not the resting value of the fade.
    lfo.start(3, 4);
    lfo.setup(Fenn::Q7M::FM6::FM6Lfo::Square, 1.0f, 44100.0f, 0.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lfo.step(), 0.0f) << "delayed period " << i;
    EXPECT_EQ(lfo.step(), 0.5f) << "fade 0 at the first period after the delay";
    float last = 0.5f;
    for (int i = 0; i < 4; ++i)
        last = lfo.step();
    EXPECT_EQ(last, 1.0f) << "faded in: the square's top";
}

TEST_F(FM6Test, LegatoChangesPitchWithoutRestartingAndReturnsToTheFirstKey)
{
    set(P::Polyphony, 0.0f);
    bench.render(64);
    // The first two menu items both allow one voice: item 0 plays legato and item 1 retriggers.
    // Item 2 is the first with two voices.
    ASSERT_EQ(synth().getVoiceLimit(), 1);
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(4410);
    ASSERT_EQ(countVoices(synth()), 1);
    // This stage is the mark for both checks below: a legato change may let the envelope move on,
    // but must not set it back.
    const std::int32_t stage = voice()->envelopes[0].stage;
    ASSERT_GE(stage, 2);
    ASSERT_TRUE(bench.noteOn(72, 100));
    bench.render(512);
    EXPECT_EQ(countVoices(synth()), 1);
    EXPECT_EQ(voice()->key, 72);
    // Key 72 lies three semitones above A4, key 69, so the frequency is 440 × 2^(3/12), about
    // 523.25 Hz.
    EXPECT_NEAR(voice()->baseFrequency[0], 440.0f * std::exp2(3.0f / 12.0f), 0.01f);
    EXPECT_GE(voice()->envelopes[0].stage, stage) << "envelopes go on";
    bench.noteOff(72);
    bench.render(512);
    EXPECT_EQ(voice()->key, 60) << "back to the key still held";
    EXPECT_GE(voice()->envelopes[0].stage, stage);
    // Letting go of key 72 must not release the voice, since key 60 is still down and has taken it
    // over.
    EXPECT_EQ(voice()->state, FM6Voice::Sounding);
}

TEST_F(FM6Test, AllSoundOffActsOnceUntilANoteRearmsIt)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(256);
    bench.controller(120, 0);
    // No block is rendered in between, so the controller itself changes the state. The voice is
    // still in the list at this point, stopped but not yet removed.
    EXPECT_EQ(voice()->state, FM6Voice::Stopped);
    EXPECT_TRUE(synth().isAllSoundOffDone());
    bench.controller(120, 0);
    EXPECT_TRUE(synth().isAllSoundOffDone());
    ASSERT_TRUE(bench.noteOn(62, 100));
    EXPECT_FALSE(synth().isAllSoundOffDone()) << "a note start re-arms it";
    bench.render(4410);
    // One voice is left, the new note: the stopped one has gone from the list within these 4410
    // samples.
    EXPECT_EQ(countVoices(synth()), 1);
}

TEST_F(FM6Test, ThePedalHoldsAReleasedKeyInStateTwo)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(256);
    bench.controller(64, 127);
    bench.noteOff(60);
    // The states are read straight after the MIDI calls: pedal and key act on the voice at once,
    // without waiting for a block.
    EXPECT_EQ(voice()->state, FM6Voice::Sustained);
    bench.controller(64, 0);
    EXPECT_EQ(voice()->state, FM6Voice::Released);
    // Four seconds leave room for the default release of about 1.26 s, after which the voice must
    // have left the list.
    bench.render(4 * 44100);
    EXPECT_EQ(countVoices(synth()), 0);
}

TEST_F(FM6Test, AKeyLetGoBeforeItsNoteStartedDoesNotHang)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    // The key goes up before any block has been rendered. If this release were lost, the voice
    // would start afterwards and sound with nothing left to end it.
    bench.noteOff(60);
    bench.render(4 * 44100);
    EXPECT_EQ(countVoices(synth()), 0);
}

TEST_F(FM6Test, AThirdNoteStealsAtPolyphonyTwo)
{
    set(P::Polyphony, item(2, 9));
    bench.render(64);
    ASSERT_EQ(synth().getVoiceLimit(), 2);
    for (std::int32_t key : {60, 64, 67})
    {
        ASSERT_TRUE(bench.noteOn(key, 100));
        // Each note gets its own 2048 samples, so the three differ in age and the stolen voice has
        // time to leave the list before the count.
        bench.render(2048);
    }
    EXPECT_EQ(countVoices(synth()), 2);
    // The whole list is walked, because the place of the two remaining voices in it is not what
    // this test is about.
    for (const Q7Voice* v = synth().getFirstVoice(); v; v = v->nextInUser)
        EXPECT_NE(v->key, 60) << "the oldest note was taken";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(FM6Test, SlotsShowTheirEffectsRowsAndHideTheRest)
{
    set(P::EffectType1, item(1, Synth::numEffectTypes)); // "Chorus", on the constructing thread
    const std::int32_t shown = Chorus::NumParameters;
    ASSERT_EQ(synth().getSlot(0).parameterCount.load(), shown);
    for (std::int32_t i = 0; i < P::rowsPerEffect; ++i)
        EXPECT_EQ(synth().isParameterExcluded(P::effectRow(0, i)), i >= shown) << i;
    EXPECT_STREQ(synth().getParameterInfo(P::effectRow(0, 1))->name, "Depth");
    // The name comes from the effect, but the index must be the instrument's own row and not the
    // effect's 1, as a host passes it back to the instrument.
    EXPECT_EQ(synth().getParameterInfo(P::effectRow(0, 1))->index, P::effectRow(0, 1));
    EXPECT_TRUE(synth().isParameterDynamic(P::effectRow(0, 1))) << "the linked row";
    EXPECT_TRUE(synth().isParameterDynamic(P::EffectMod1));

    // The forwarded row moves the slot's "Mod" parameter, and "Mod" moves the effect.
    set(P::effectRow(0, 1), 0.25f);
    // This direction works at once, without a rendered block: the row is another way in to the
    // "Mod" parameter. The way from "Mod" to the effect needs the render below.
    EXPECT_EQ(synth().getParameter(P::EffectMod1), 0.25f);
    set(P::EffectMod1, 0.75f);
    bench.render(128);
    EXPECT_EQ(synth().getSlot(0).effect.load()->getParameter(1), 0.75f);

    set(P::EffectType1, 0.0f);
    // Type 0 takes the effect out of the slot, and its rows fall back to hidden placeholders, so
    // no row keeps a name from the effect that is gone.
    EXPECT_EQ(synth().getSlot(0).effect.load(), nullptr);
    for (std::int32_t i = 0; i < P::rowsPerEffect; ++i)
    {
        EXPECT_STREQ(synth().getParameterInfo(P::effectRow(0, i))->name, "--");
        EXPECT_TRUE(synth().isParameterExcluded(P::effectRow(0, i)));
    }
}

TEST_F(FM6Test, TheSpringAndGatedReverbTypesMakeTheirReverbsWithTheirMixLinked)
{
    struct Case
    {
        std::int32_t type;
        const char* item;
        std::int64_t mix;
        std::int32_t parameters;
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // the dynamic_cast for its own class.
        bool (*isIt)(const kxDSP*);
    };
    const Case cases[] = {
        {26, "Spring Reverb", SpringReverb::Mix, SpringReverb::NumParameters,
         [](const kxDSP* e) { return dynamic_cast<const SpringReverb*>(e) != nullptr; }},
        {27, "Gated Reverb", NonLinearReverb::Mix, NonLinearReverb::NumParameters,
         [](const kxDSP* e) { return dynamic_cast<const NonLinearReverb*>(e) != nullptr; }},
    };
    const std::int32_t global = 3; // "Global Effect1" offers every type
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(itemText(synth().getParameterInfo(P::EffectType1 + global)->type, c.type), c.item);
        set(P::EffectType1 + global, item(c.type, Synth::numEffectTypes));
        // The pointer is read anew for each case, since choosing the next type replaces the effect
        // behind it.
        kxDSP* effect = synth().getSlot(global).effect.load();
        ASSERT_NE(effect, nullptr) << "the type makes its reverb";
        EXPECT_TRUE(c.isIt(effect));
        EXPECT_EQ(synth().getSlot(global).parameterCount.load(), c.parameters);
        // The linked row depends on the effect: here it is the reverb's Mix, while for the chorus
        // it is row 1, "Depth".
        const std::int32_t linked = P::effectRow(global, static_cast<std::int32_t>(c.mix));
        EXPECT_STREQ(synth().getParameterInfo(linked)->label, "Mix");
        EXPECT_TRUE(synth().isParameterDynamic(linked)) << "Mix is the linked row";
        EXPECT_EQ(synth().getParameter(P::EffectMod1 + global), effect->getParameter(c.mix))
            << "the slot's Mod starts at the reverb's Mix";

        set(P::EffectMod1 + global, 0.8f);
        bench.render(128);
        // `effect` still points at the slot's reverb here because the type has not changed since
        // it was read.
        EXPECT_EQ(effect->getParameter(c.mix), 0.8f) << "Mod moves the reverb's Mix";
    }
}

TEST_F(FM6Test, ASlotTypeSetOffTheConstructingThreadWaitsForIdle)
{
    // The thread is joined at once, so nothing runs in parallel. The test is about which thread
    // makes the call, not about a race.
    std::thread other([this] { set(P::EffectType1 + 3, item(1, Synth::numEffectTypes)); });
    other.join();
    EXPECT_EQ(synth().getSlot(3).effect.load(), nullptr);
    synth().idle();
    EXPECT_NE(synth().getSlot(3).effect.load(), nullptr);
    // "Reverb" too waits for idle, and then makes the reduced stereo reverb.
    std::thread reverb([this] { set(P::EffectType1 + 3, item(25, Synth::numEffectTypes)); });
    reverb.join();
    // The slot still holds the chorus made before, and casting that to the reverb gives null. The
    // new type is only a request until idle() runs.
    EXPECT_EQ(dynamic_cast<StereoReverbSimplified*>(synth().getSlot(3).effect.load()), nullptr);
    synth().idle();
    EXPECT_NE(dynamic_cast<StereoReverbSimplified*>(synth().getSlot(3).effect.load()), nullptr);
}

TEST_F(FM6Test, TheReverbSlotMakesTheReducedStereoReverbAndLinksItsMix)
{
    set(P::EffectType1 + 3, item(25, Synth::numEffectTypes)); // "Reverb", in "Global Effect1"
    auto* reverb = dynamic_cast<StereoReverbSimplified*>(synth().getSlot(3).effect.load());
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(synth().getSlot(3).parameterCount.load(), StereoReverbSimplified::numMainParameters)
        << "its five main parameters are forwarded; Setup lies beyond them";
    EXPECT_EQ(synth().getSlot(3).linkedIndex.load(), StereoReverbSimplified::Mix);
    EXPECT_STREQ(synth().getParameterInfo(P::effectRow(3, StereoReverbSimplified::Mix))->label, "Mix");
    EXPECT_STREQ(synth().getParameterInfo(P::effectRow(3, StereoReverbSimplified::Mode))->label, "Mode");
    EXPECT_EQ(synth().getParameter(P::EffectMod1 + 3), reverb->getParameter(StereoReverbSimplified::Mix))
        << "the slot's Mod parameter starts at the reverb's mix";

    // The Mod parameter moves the reverb's mix at the next global control update.
    set(P::EffectMod1 + 3, 0.8f);
    // The slot's Mod reaches the effect while rendering, so the value is checked after a block and
    // not right after the set.
    bench.render(128);
    EXPECT_FLOAT_EQ(reverb->getParameter(StereoReverbSimplified::Mix), 0.8f);
    EXPECT_FLOAT_EQ(reverb->getReverb().getParameter(StereoReverb::Mix), 0.8f) << "and through it the inner reverb's";

    // A note plays through it, with nothing allocated.
    ASSERT_TRUE(bench.noteOn(60, 100));
    const auto run = bench.render(8192);
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-4f);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.right));
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(FM6Test, DisplayKeysAnswerTheLastSlotAndNothingBeyond)
{
    set(P::slotRow(31, P::SlotSource), item(29, 36)); // "Note"
    set(P::slotRow(31, P::SlotEnabled), 1.0f);
    ASSERT_TRUE(bench.noteOn(127, 100));
    bench.render(256);
    std::size_t size = 0;
    // The last character of the key counts the slots from '0': '0' + 31 is 'O', the last of the 32
    // slots. Adding 1 to the code below therefore asks for a slot that does not exist.
    const void* data = synth().getData(kxFourCC("im0O"), &size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, sizeof(float));
    float value = 0.0f;
    // The data arrives as an untyped pointer, so the bytes are copied out instead of being read
    // through a cast.
    std::memcpy(&value, data, sizeof value);
    EXPECT_FLOAT_EQ(value, 1.0f) << "the note source of key 127";
    EXPECT_EQ(synth().getData(kxFourCC("im0O") + 1, &size), nullptr);
    // `size` held 4 from the call before. It must be cleared along with the null result, or a
    // caller that looks at the size alone would read from nowhere.
    EXPECT_EQ(size, 0u);
    EXPECT_NE(synth().getData(kxFourCC("om00"), &size), nullptr);
}

TEST_F(FM6Test, AStateLoadFadesTheOutputByPoint89PerSample)
{
    ASSERT_TRUE(bench.noteOn(69, 100));
    const auto before = bench.render(1000);
    const float last = before.left.back();
    // A last sample of 0 would make every expected value 0, and plain silence would pass as a
    // fade.
    ASSERT_NE(last, 0.0f);
    const std::int32_t version = 3;
    // From "opbs" to "opas" a state is being loaded. The output no longer follows the voices but
    // decays from its last sample: after the 16 samples checked here it is at 0.89^16, about 0.155
    // of it.
    ASSERT_TRUE(synth().setData(kxFourCC("opbs"), &version, sizeof version));
    const auto fade = bench.render(16);
    float expected = last;
    for (std::size_t i = 0; i < fade.left.size(); ++i)
    {
        expected *= 0.89f;
        EXPECT_FLOAT_EQ(fade.left[i], expected) << i;
    }
    bench.noteOn(72, 100); // the loader owns the voices: a note during the load is dropped
    ASSERT_TRUE(synth().setData(kxFourCC("opas"), nullptr, 0));
    bench.render(64);
    // Zero voices covers two things: the note held before the load has ended, and the one played
    // during it was not kept for later.
    EXPECT_EQ(countVoices(synth()), 0);
    // Short data names no version: the state counts as the current format.
    ASSERT_TRUE(synth().setData(kxFourCC("opbs"), nullptr, 0));
    set(P::EnvMode1 + 1, 0.25f);
    EXPECT_EQ(synth().getParameter(P::EnvMode1 + 1), 0.25f);
    ASSERT_TRUE(synth().setData(kxFourCC("opas"), nullptr, 0));
}

TEST_F(FM6Test, AnOldStateInvertsTheTempoSyncsAndRescalesThePolyphony)
{
    const std::int32_t version = 1;
    ASSERT_TRUE(synth().setData(kxFourCC("opbs"), &version, sizeof version));
    set(P::EnvMode1 + 1, 0.25f);
    // Version 1 stored the switch the other way round, so a value x is taken as 1 - x while it is
    // being set: 0.25 becomes 0.75. The current format in the test above keeps 0.25.
    EXPECT_EQ(synth().getParameter(P::EnvMode1 + 1), 0.75f);
    set(P::Polyphony, 2.0f / 16.0f);
    EXPECT_EQ(synth().getParameter(P::Polyphony), 2.0f / 8.0f) << "item 2 of the old 17-step scale";
    ASSERT_TRUE(synth().setData(kxFourCC("opas"), nullptr, 0));
    // The limit is already in force when "opas" returns, with no block rendered in between.
    EXPECT_EQ(synth().getVoiceLimit(), 2);
}

namespace {

/** An FM6 whose attack folder holds a looped 440 Hz sine (root A4) and two names that lead elsewhere. */
struct FM6SampleTest : FM6Test
{
    FM6SampleTest()
    {
        files.add("/fm6/Attacks/list.txt", "None|sine|../sine|Attacks/sine");
        files.add("/fm6/Attacks/sine.wav", InstrumentTests::sineWave(440.0, true, 69));
        // This file lies exactly where "../sine" leads from the attack folder, so that a refusal
        // is due to the name and not to a missing file.
        files.add("/fm6/sine.wav", InstrumentTests::sineWave(440.0, true, 69));
        const char path[] = "/fm6";
        // The files are added before the path is set, so the list is there to be found. The false
        // result does not mean that the path was ignored: the menu test below finds the four names
        // of the list.
        EXPECT_FALSE(synth().setData(Synth::ContentPathKey, path, sizeof path));
        set(P::OpEnabled1, 0.0f); // the operators stay silent: only the sample sounds
    }
    Testing::MemoryFileSystem files;
};

} // namespace

TEST_F(FM6SampleTest, TheListFillsThisInstancesMenuAndNamesLeavingTheFolderAreRefused)
{
    std::int32_t count = 0;
    synth().getParameterInfo(P::SampleLayerSample)->type->getStringList(&count);
    EXPECT_EQ(count, 4);
    Q7InstrumentBench other("FM6", benchFor(sizeof(FM6Voice)));
    other.instrument().getParameterInfo(P::SampleLayerSample)->type->getStringList(&count);
    EXPECT_EQ(count, 0) << "another instance keeps its own, empty menu";

    const std::int32_t cost = synth().getVoiceCost();
    set(P::SampleLayerSample, item(1, 4));
    ASSERT_NE(synth().getAttackSample(), nullptr);
    // A loaded sample makes each voice dearer by 4, so the cost has to be read before and after
    // the load.
    EXPECT_EQ(synth().getVoiceCost(), cost + 4);
    EXPECT_EQ(synth().getParameter(P::SampleLayerLooped), 1.0f) << "follows the sample's loop";
    // The refused names stay in the menu, which keeps its four items. Choosing one also drops the
    // sample that was loaded, so no earlier sound plays under the wrong name.
    for (std::int32_t refused : {2, 3})
    {
        set(P::SampleLayerSample, item(refused, 4));
        EXPECT_EQ(synth().getAttackSample(), nullptr) << "item " << refused;
    }
}

TEST_F(FM6SampleTest, KeyTrackZeroPlaysEveryKeyAtTheSamplesPitch)
{
    set(P::SampleLayerSample, item(1, 4));
    ASSERT_NE(synth().getAttackSample(), nullptr);
    struct Case
    {
        float keytrack;
        double hz;
    };
    // Key 81 is an octave above the sample's root, key 69. Full tracking doubles 440 Hz to 880 Hz,
    // and no tracking leaves it at 440 Hz.
    for (const Case c : {Case{0.0f, 440.0}, Case{1.0f, 880.0}})
    {
        set(P::SamplePitchKeyTrack, c.keytrack);
        ASSERT_TRUE(bench.noteOn(81, 127));
        const auto run = bench.render(22050);
        // Skips the first 0.1 s and keeps the rest: 4410 + 17640 = 22050 samples.
        const auto tail = TestSupport::Q7Signals::slice(run.left, 4410, 17640);
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << c.keytrack;
        EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, c.hz, 44100.0), c.hz) << "key track " << c.keytrack;
        bench.noteOff(81);
        bench.render(44100);
        EXPECT_EQ(countVoices(synth()), 1) << "a looped sample fades over its release (5 s here)";
        bench.render(5 * 44100);
        EXPECT_EQ(countVoices(synth()), 0);
    }
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(FM6Test, GlideNeedsASecondKeyWhileGlideLegatoIsOn)
{
    set(P::GlideEnabled, 1.0f);
    set(P::GlideTime, 1.0f); // two seconds
    struct Case
    {
        float legatoOnly;
        bool glides;
    };
    for (const Case c : {Case{1.0f, false}, Case{0.0f, true}})
    {
        set(P::GlideLegatoMode, c.legatoOnly);
        ASSERT_TRUE(bench.noteOn(48, 100));
        bench.render(512);
        // The first key is up before the second goes down, so just one key is held. That is the
        // case in which the legato setting decides between gliding and not.
        bench.noteOff(48);
        ASSERT_TRUE(bench.noteOn(60, 100));
        bench.render(512);
        const FM6Voice* v = voice();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->key, 60);
        // The glide is a factor on the frequency. From key 48 to key 60 it starts at 2^(-12/12) =
        // 0.5 and rises to 1 over two seconds, so after 512 samples, about 12 ms, it is still
        // below 0.6.
        if (c.glides)
            EXPECT_LT(v->glide, 0.6f) << "starts an octave down, from the last note";
        else
            EXPECT_EQ(v->glide, 1.0f) << "a single key held does not glide";
        bench.controller(123, 0);
        bench.render(4410);
    }
}

TEST_F(FM6Test, AutomationAndPlayingOnTheAudioThreadAllocateNothing)
{
    set(P::Filter1Type, 5.0f / 23.0f);
    set(P::EffectType1 + 3, item(5, Synth::numEffectTypes)); // a delay on the sum
    std::size_t allocations = 0;
    bool finite = true;
    // The whole sweep runs on a second thread because effect types set on the constructing thread
    // are made at once, which would allocate.
    std::thread audio([&] {
        kxDSP& dsp = synth();
        const auto n = dsp.getNumParameters(1);
        for (std::int32_t block = 0; block < 12; ++block)
        {
            bench.noteOn(48 + block, 100);
            bench.controller(1, (block * 11) % 128);
            bench.pitchBend(0.1f * static_cast<float>(block % 3) - 0.1f, 2, 2);
            {
                // The counter lives in a block of its own, so it sees the parameter sweep alone;
                // the bench keeps its own count for the MIDI events and the rendering.
                TestSupport::AllocationCounter counter;
                // The values step through 0.0 to 1.0 in tenths, both ends included. Parameter 1
                // gets 0.7 in block 0 and 1.0 in block 1, so each parameter changes from block to
                // block and neighbours differ.
                for (std::int64_t p = 0; p < n; ++p)
                    dsp.setParameter(p, static_cast<float>((p * 7 + block * 3) % 11) / 10.0f);
                allocations += counter.allocations();
            }
            finite = TestSupport::Q7Signals::allFinite(bench.render(300).left) && finite;
            if (block % 3 == 2)
                bench.noteOff(48 + block - 1);
        }
    });
    // `allocations` and `finite` are plain variables written by the audio thread, so they may be
    // read only after this join.
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(allocations, 0u) << "parameter changes off the constructing thread allocate nothing";
    EXPECT_EQ(bench.allocations(), 0u) << "midiEvent and process allocate nothing";
    synth().idle(); // the slot types the sweep asked for are built here
}

TEST_F(FM6Test, DefaultGainsEnvelopeLengthsAndVelocitySources)
{
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(64);
    const FM6Voice* v = voice();
    ASSERT_NE(v, nullptr);
    // "Global Level" 0.25 with controller 7 untouched is 6 × 0.0625; centred pans give 0.75 per side twice.
    EXPECT_NEAR(v->leftGains.target[0], 0.75f * 0.75f * 0.375f, 1e-6f);
    EXPECT_NEAR(v->rightGains.target[2], 0.75f * 0.75f * 0.375f, 1e-6f);
    // 0.0005 × 44100 is 22.05, and the length is cut to whole samples. The release shows that it
    // is not rounded: 1.2575 × 44100 is 55455.75 and the expected length is 55455.
    EXPECT_EQ(v->envelopes[0].attackLength, 22) << "0.5 ms at 44.1 kHz";
    EXPECT_EQ(v->envelopes[0].releaseLength, 55455) << "1257.5 ms";
    EXPECT_FLOAT_EQ(v->sources[FM6Matrix::Velocity1], 100.0f / 127.0f) << "a centred curve is straight";
    EXPECT_FLOAT_EQ(v->sources[FM6Matrix::Note], 60.0f / 127.0f);
    set(P::Bus1Pan, 0.0f);
    // The gain targets follow a pan change while the note sounds. No new note is started, so `v`
    // is still the same voice.
    bench.render(128);
    EXPECT_EQ(v->rightGains.target[0], 0.0f) << "bus pan 0 sends bus 1 all left";
}

TEST_F(FM6Test, RetriggerStartsTheSecondKeyAfreshAndReturnsToTheFirstByLegato)
{
    set(P::Polyphony, item(1, 9));
    bench.render(64);
    ASSERT_EQ(synth().getVoiceLimit(), 1);
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(4410);
    ASSERT_TRUE(bench.noteOn(67, 100));
    // Just 64 samples, so that the first voice is caught while it fades. For this short time two
    // voices exist although the limit is one.
    bench.render(64);
    const FM6Voice* fresh = voice();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->key, 67);
    // The attack lasts 22 samples by default, so the new envelope may already have left its first
    // stage after 64; the check therefore allows up to 2.
    EXPECT_LE(fresh->envelopes[0].stage, 2) << "a new start";
    const FM6Voice* old = static_cast<const FM6Voice*>(fresh->nextInUser);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->state, FM6Voice::Stopped) << "the first voice fades out";
    bench.render(4410);
    EXPECT_EQ(countVoices(synth()), 1);
    bench.noteOff(67);
    bench.render(64);
    // The voice that played key 67 is carried on at key 60, since the first voice has already
    // faded out and left the list.
    EXPECT_EQ(voice()->key, 60) << "back to the held key";
    EXPECT_EQ(voice()->state, FM6Voice::Sounding);
}

TEST(FM6Modulation, NoteCountersWrapBounceAndRampsBend)
{
    Fenn::Q7M::FM6::FM6NoteCounter wrap;
    // A range of 3 gives three positions, 1 / (3 - 1) = 0.5 apart. The first advance() returns the
    // start value and not the first step.
    wrap.setRange(3);
    EXPECT_EQ(wrap.advance(), 0.0f);
    EXPECT_EQ(wrap.advance(), 0.5f);
    EXPECT_EQ(wrap.advance(), 1.0f);
    EXPECT_EQ(wrap.advance(), 0.0f) << "past 1 it wraps to 0";
    Fenn::Q7M::FM6::FM6NoteCounter bounce;
    bounce.mode = Fenn::Q7M::FM6::FM6NoteCounter::PingPong;
    bounce.setRange(3);
    // At the top and the bottom the counter turns without repeating the end value, so a range of 3
    // has a period of four notes.
    for (float expected : {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.5f})
        EXPECT_FLOAT_EQ(bounce.advance(), expected);

    Fenn::Q7M::FM6::FM6Ramp ramp;
    ramp.start(4);
    // Four periods make steps of 0.25. The first call still gives 0, the fifth reaches 1, and
    // further calls stay there.
    for (float expected : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f})
        EXPECT_FLOAT_EQ(ramp.step(), expected);
    ramp.curve = 1.0f;
    // Full curve bends by the fourth power: 0.5^4 = 0.0625. Curve 1 gives its mirror image, 1 -
    // 0.0625 = 0.9375, and curve -1 the power itself.
    EXPECT_FLOAT_EQ(ramp.shaped(0.5f), 1.0f - 0.0625f);
    ramp.curve = -1.0f;
    EXPECT_FLOAT_EQ(ramp.shaped(0.5f), 0.0625f);
    ramp.start(0);
    EXPECT_EQ(ramp.step(), 1.0f) << "no time: 1 at once";
}

TEST_F(FM6Test, AnEmptyMenuItemStillMakesItsEffectAndDisablingASlotClearsItsTail)
{
    set(P::EffectType1, item(2, Synth::numEffectTypes)); // empty in the bus slots' menu: "MultiChorus"
    // The menu text and the making of the effect are separate: an item without text in this slot's
    // menu can still arrive by its value, and then works like any other.
    EXPECT_NE(synth().getSlot(0).effect.load(), nullptr);
    set(P::EffectType1, 0.0f);

    set(P::EffectType1 + 3, item(5, Synth::numEffectTypes)); // "Delay" on the sum
    ASSERT_TRUE(bench.noteOn(69, 127));
    bench.render(4410);
    bench.controller(123, 0);
    const auto echoes = bench.render(22050);
    EXPECT_FALSE(TestSupport::Q7Signals::isSilent(TestSupport::Q7Signals::slice(echoes.left, 4410, 17640), 1e-6f))
        << "the voice has faded; the delay still repeats it";
    set(P::FxEnable1 + 3, 0.0f);
    set(P::FxEnable1 + 3, 1.0f);
    // No block is rendered between off and on, so the delay's memory has to be cleared by the
    // switching itself and not by a block that runs while the slot is off.
    const auto after = bench.render(44100);
    EXPECT_EQ(countVoices(synth()), 0);
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(after.left, 1e-6f)) << "switched off and on, the delay starts silent";
}

namespace {

// The three values are below the range, not a number and above the range. NaN needs its own case
// because each ordered comparison with it is false, so a limit built from comparisons can let it
// through to the conversion into an index.
TEST(FM6DamagedState, OutOfRangeStoredValuesSelectMenuEndsAndTheVoicesStillRender)
{
    // A damaged state can store any float; every menu must still select one of its items.
    for (const float damaged : {-0.5f, std::nanf(""), 7.0f})
    {
        // A new instrument for each value, so that no voice or effect from the run before takes
        // part in the next.
        Q7InstrumentBench bench("FM6", benchFor(sizeof(FM6Voice), 16));
        Synth& synth = bench.as<Synth>();
        for (std::int32_t i = 0; i < P::NumParameters; ++i)
            if (i != P::SampleLayerSample)
                synth.setParameter(i, damaged);
        bench.noteOn(60, 100);
        // Loop-mode envelopes read their tempo division by the menu index: the sanitizers
        // catch a read outside the table.
        EXPECT_EQ(bench.render(2048).left.size(), 2048U) << damaged;
    }
}

} // namespace
