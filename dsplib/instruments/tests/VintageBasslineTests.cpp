// The monophonic bass line: its parameter texts and derivations, how notes claim and
// give back its one voice, when a stamped note starts, the oscillator's limits and its
// sub-octave, and phrases of held keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/vintagebassline/VintageBassline.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using VB = VintageBassline;

namespace {

// Tests that loop over cases mostly make a new bench for each one, because held keys, the envelope
// and the claimed voice would otherwise carry over.
Q7InstrumentBench makeBench()
{
    return Q7InstrumentBench("VintageBassline", benchFor(256));
}

// The text comes through the parameter's own type, the way a host would ask for it. The index must
// name a real parameter, since getParameterInfo() returns null for others.
std::string text(VB& synth, VB::Parameter index, float value)
{
    char buffer[kxParameterTextSize] = {};
    synth.getParameterInfo(index)->type->valueToText(value, buffer, sizeof buffer);
    return buffer;
}

Q7MidiRecord noteAt(std::int32_t key, std::int32_t velocity, std::int32_t offset)
{
    Q7MidiRecord r = Q7InstrumentBench::noteOnRecord(key, velocity);
    r.time = offset;
    return r;
}

/** Renders one sample at a time; calls each (sample index) after every sample. */
template <class Each>
void renderSamples(Q7InstrumentBench& bench, std::int32_t n, Each&& each)
{
    // The getters show only the state after the last sample rendered. Blocks of one sample let a
    // test follow values that change within a block, at the price of one render call per sample.
    for (std::int32_t i = 0; i < n; ++i)
    {
        bench.render(1);
        each(i);
    }
}

} // namespace

TEST(VintageBasslineTest, HasTwentyFourParametersAndTheirDisplayTexts)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    EXPECT_EQ(synth.getNumParameters(0), 24);
    EXPECT_EQ(synth.getNumParameters(1), 24);
    struct Case
    {
        VB::Parameter parameter;
        float value;
        const char* text;
    };
    // Two of these parameters have their neutral point at 0.5 and count the distance to either end
    // as 100%: 0.75 is halfway up, so 50%, and 0.25 is halfway down. The names of the waves cover
    // a range, not one exact value: 0.34 already reads as the saw, though the plain saw lies at
    // 0.375.
    const Case cases[] = {
        {VB::EQEnv, 0.5f, "Off"},
        {VB::EQEnv, 0.75f, "Freq 50%"},
        {VB::EQEnv, 0.0f, "Gain 100%"},
        {VB::Attack, 0.5f, "Neutral"},
        {VB::Attack, 1.0f, "100% Hard"},
        {VB::Attack, 0.25f, "50% Soft"},
        {VB::Wave, 0.0f, "Saw Oct"},
        {VB::Wave, 0.34f, "Saw"},
        {VB::Wave, 0.66f, "Square"},
        {VB::Wave, 0.995f, "Sine"},
        {VB::StartPhaseMode, 1.0f, "180 Degr"},
        {VB::DriveType, 1.0f, "Clip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(synth, c.parameter, c.value), c.text)
            << synth.getParameterInfo(c.parameter)->name << " " << c.value;
    EXPECT_STREQ(synth.getParameterInfo(VB::Level)->label, "Global");
    EXPECT_FLOAT_EQ(synth.getParameterInfo(VB::AmpDecay)->defaultValue, 0.88413f);
}

TEST(VintageBasslineTest, TheWaveformMorphsFromSawWithOctaveThroughSquareToSine)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    struct Case
    {
        float wave;
        float shape;
        float sineMix;
        float squareGain;
        const char* why;
    };
    // The morph has two parts. Up to 0.75 only the shape moves, from 1.5 through 1 to 0. Above it,
    // with t as the share of the last quarter, the values agree with a sine mix of 2.5t and a
    // square gain of (1 - t)^2: at 0.875 t is 0.5, giving 1.25 and 0.25.
    const Case cases[] = {
        {0.0f, 1.5f, 0.0f, 1.0f, "saw with a half-height reset in mid-cycle"},
        {0.375f, 1.0f, 0.0f, 1.0f, "the plain saw"},
        {0.75f, 0.0f, 0.0f, 1.0f, "the square, no sine yet"},
        {0.875f, 0.0f, 1.25f, 0.25f, "square and sine mixed"},
        {1.0f, 0.0f, 2.5f, 0.0f, "the sine alone"},
    };
    for (const Case& c : cases)
    {
        synth.setParameter(VB::Wave, c.wave);
        EXPECT_FLOAT_EQ(synth.getWaveShape(), c.shape) << c.why;
        EXPECT_FLOAT_EQ(synth.getSineMix(), c.sineMix) << c.why;
        EXPECT_FLOAT_EQ(synth.getSquareGain(), c.squareGain) << c.why;
    }
}

// A record can be accepted without starting a note. What counts is that the instrument does not
// ask the host for a voice, because a claim made for a silent note would have no sound whose end
// gives it back.
TEST(VintageBasslineTest, NotesBelowTwoAndNotesOfVelocityZeroStartNothing)
{
    struct Case
    {
        std::int32_t key;
        std::int32_t velocity;
        const char* why;
    };
    const Case cases[] = {
        {0, 100, "note 0"},
        {1, 100, "note 1"},
        {60, 0, "velocity 0 is a key going up"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        EXPECT_TRUE(bench.noteOn(c.key, c.velocity)) << c.why << ": the record is taken";
        const auto run = bench.render(512);
        EXPECT_EQ(bench.listener().requests.load(), 0) << c.why << ": no voice asked for";
        EXPECT_EQ(bench.as<VB>().getClaimedVoiceId(), 0) << c.why;
        EXPECT_TRUE(TestSupport::Q7Signals::isSilent(run.left, 0.0f)) << c.why;
    }
}

TEST(VintageBasslineTest, ANoteStampedAtFiveFirstSoundsAtTheSixthSample)
{
    Q7InstrumentBench bench = makeBench();
    ASSERT_TRUE(bench.send(noteAt(45, 100, 5)));
    // The countdown is the offset plus one, so indices 0 to 5 are silent and index 6 is the first
    // that must differ from zero.
    EXPECT_EQ(bench.as<VB>().getNoteCountdown(), 6);
    const auto run = bench.render(64);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(run.left[i], 0.0f) << "sample " << i;
    EXPECT_NE(run.left[6], 0.0f) << "the note sounds from sample 6";
    EXPECT_EQ(run.left, run.right) << "one voice, the same on both sides";
}

// The claim belongs to the phrase and not to a key, so the second note adds no request. It
// outlasts the last note off as well and is returned only when the release has faded out.
TEST(VintageBasslineTest, ThePhraseClaimsOneVoiceOfWeight58AndGivesItBackWhenSilent)
{
    Q7InstrumentBench bench = makeBench();
    auto& listener = bench.listener();
    bench.noteOn(45, 100);
    bench.noteOn(48, 100);
    EXPECT_EQ(listener.requests.load(), 1) << "a phrase asks once";
    EXPECT_EQ(listener.lastRequestIndex.load(), 58) << "event 4";
    EXPECT_EQ(listener.lastStartedWord.load(), 58) << "event 5";
    EXPECT_EQ(bench.as<VB>().getClaimedVoiceId(), 58);
    bench.render(4096);
    EXPECT_EQ(listener.ended.load(), 0) << "the claim is kept while the phrase sounds, from its first block on";
    EXPECT_EQ(bench.as<VB>().getClaimedVoiceId(), 58);
    bench.noteOff(48);
    bench.noteOff(45);
    bench.render(44100);
    EXPECT_EQ(listener.ended.load(), 1);
    EXPECT_EQ(listener.lastEndedWord.load(), 58) << "event 6";
    EXPECT_EQ(listener.inUse.load(), 0);
    EXPECT_EQ(bench.as<VB>().getClaimedVoiceId(), 0);

    // The first phrase must have returned its voice by now. With the claim still held the next
    // note would not ask at all, and the refusal would never be met.
    listener.grant = false;
    bench.noteOn(45, 100);
    const auto refused = bench.render(1024);
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(refused.left, 0.0f)) << "no grant, no sound";
}

TEST(VintageBasslineTest, ThePhaseIncrementStaysAtOrBelowAThirdOfACycle)
{
    struct Case
    {
        std::int32_t key;
        float pitchAttack;
        float bend;
        float highest;
        const char* why;
    };
    // The increment is in cycles per sample. Key 127 is about 12544 Hz, held to 8000, which gives
    // about 0.181. The bend applies after that limit: an octave up asks for 16000 / 44100, about
    // 0.363, and is cut to a third. Key 120, about 8372 Hz, starts from the same 8000 and the
    // pitch attack pushes it up to the limit.
    const Case cases[] = {
        {127, 0.0f, 0.0f, 8000.0f / 44100.0f, "the highest key: its pitch is held to 8 kHz"},
        {120, 1.0f, 0.0f, VB::maxIncrement, "a high key under a full pitch attack"},
        {127, 0.0f, 1.0f, VB::maxIncrement, "the highest key bent up an octave"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<VB>();
        synth.setParameter(VB::PitchAttack, c.pitchAttack);
        bench.pitchBend(c.bend, 12, 12);
        bench.noteOn(c.key, 127);
        float highest = 0.0f;
        renderSamples(bench, 64, [&](std::int32_t) { highest = std::max(highest, synth.getPhaseIncrement()); });
        // Equality and not just an upper bound: each case has to reach its limit, which shows that
        // the limit was really at work.
        EXPECT_FLOAT_EQ(highest, c.highest) << c.why;
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(bench.render(4096).left)) << c.why;
    }
}

TEST(VintageBasslineTest, TheSubOctaveMakesTheWrapStepsAlternateAfterAFirstStepOfOne)
{
    struct Case
    {
        float sub;
        std::vector<float> steps;
        const char* why;
    };
    // The two steps are 1 + 0.71 and 1 - 0.71, so each pair adds up to 2, the same as two plain
    // wraps, and the level does not drift. The difference between neighbours is what repeats every
    // second cycle and makes the lower octave.
    const Case cases[] = {
        {0.0f, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, "no sub-octave: every step is 1"},
        {1.0f, {1.0f, 1.71f, 0.29f, 1.71f, 0.29f}, "full sub-octave: 1, then 1.71 and 0.29"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<VB>();
        synth.setParameter(VB::Sub, c.sub);
        // Key 57 is 220 Hz, a cycle of about 200 samples, so 2000 samples hold more than the five
        // wraps collected.
        bench.noteOn(57, 100);
        std::vector<float> steps;
        std::int64_t wraps = synth.getWrapCount();
        renderSamples(bench, 2000, [&](std::int32_t) {
            // The count can rise by at most one in a sample, since the increment stays at or below
            // a third of a cycle, so reading the last step after every sample misses none.
            if (synth.getWrapCount() != wraps && steps.size() < c.steps.size())
                steps.push_back(synth.getLastWrapStep());
            wraps = synth.getWrapCount();
        });
        ASSERT_EQ(steps.size(), c.steps.size()) << c.why;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(steps[i], c.steps[i], 1e-6f) << c.why << ", wrap " << i;
    }
}

TEST(VintageBasslineTest, ReleasingTheNewerKeyGlidesBackToTheHeldOneWithoutARestart)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    bench.noteOn(45, 100);
    bench.render(2048);
    const float first = synth.getTargetFrequency();
    bench.noteOn(52, 100);
    bench.render(2048);
    EXPECT_GT(synth.getTargetFrequency(), first);
    const float amplitude = synth.getAmplitude();
    bench.noteOff(52);
    // An exact comparison works because the target is derived again from the same key, not glided
    // back to by small steps.
    EXPECT_EQ(synth.getTargetFrequency(), first) << "back to the held key";
    EXPECT_TRUE(synth.isNoteHeld()) << "no release";
    // The amplitude was read before the key went up. A restarted envelope would climb above it,
    // while a continuing decay can only be lower.
    bench.render(16);
    EXPECT_LT(synth.getAmplitude(), amplitude) << "the decay goes on: nothing restarted";
    bench.noteOff(45);
    EXPECT_FALSE(synth.isNoteHeld()) << "the last key releases";
}

TEST(VintageBasslineTest, AKeyPressedWithinAPhraseRestartsTheEnvelopesOnlyWithEnvRetrigger)
{
    struct Case
    {
        float retrigger;
        bool restarts;
    };
    for (const Case c : {Case{0.0f, false}, Case{1.0f, true}})
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<VB>();
        synth.setParameter(VB::RetriggerEnv, c.retrigger);
        bench.noteOn(45, 100);
        // The envelope needs time to fall first. At full amplitude a restart and a continued decay
        // would look the same, which the check for less than 0.99 rules out.
        bench.render(8192);
        const float decayed = synth.getAmplitude();
        ASSERT_LT(decayed, 0.99f);
        bench.noteOn(50, 100);
        bench.render(2);
        EXPECT_EQ(synth.getAmplitude() > decayed, c.restarts) << "Env Retrigger " << c.retrigger;
    }
}

TEST(VintageBasslineTest, ANoteWaitingForItsSampleIsHeldWhenALaterNoteOfTheBlockTakesItsPlace)
{
    // Two notes stamped within one block: the later one sounds, the earlier one becomes a
    // held key, so releasing the later key falls back to it instead of stopping.
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    // Both records are sent before anything is rendered, so the first note is still counting down
    // when the second one arrives.
    ASSERT_TRUE(bench.send(noteAt(45, 100, 3)));
    ASSERT_TRUE(bench.send(noteAt(52, 100, 10)));
    const auto run = bench.render(4096);
    EXPECT_EQ(run.left[10], 0.0f) << "nothing before the later note's sample";
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f) << "the later note sounds";
    // The displaced note never sounded, yet its key must be on the stack, because the falls back
    // and the final release below both depend on it.
    EXPECT_EQ(synth.getNoteStack().size(), 2) << "both keys are held";
    const float later = synth.getTargetFrequency();
    bench.noteOff(52);
    EXPECT_TRUE(synth.isNoteHeld()) << "the earlier key still holds the sound";
    EXPECT_LT(synth.getTargetFrequency(), later) << "the pitch falls back to the earlier key";
    bench.noteOff(45);
    EXPECT_FALSE(synth.isNoteHeld());
}

TEST(VintageBasslineTest, IndicesOutsideTheTableAreIgnored)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    const std::int32_t before = bench.listener().requests.load();
    // One step outside at either end and one far away: the value before the first parameter, the
    // count itself, and 1000. A write is dropped, the description is null and a read gives 0.
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{VB::NumParameters}, std::int64_t{1000}})
    {
        synth.setParameter(index, 0.3f);
        EXPECT_EQ(synth.getParameterInfo(index), nullptr) << index;
        EXPECT_EQ(synth.getParameter(index), 0.0f) << index;
    }
    EXPECT_EQ(bench.listener().requests.load(), before);
    // A note played afterwards shows that the ignored writes left the sound parameters usable.
    bench.noteOn(45, 100);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(bench.render(2048).left));
}

TEST(VintageBasslineTest, OnlyAnUrgentStealFreesTheVoice)
{
    struct Case
    {
        std::int32_t urgency;
        bool immediate;
        bool freedAtOnce;
        bool fades;
        const char* why;
    };
    // Urgency decides whether the voice is given up at all, and the immediate flag only how. The
    // first case therefore sets the flag together with urgency 2, to show that the flag alone does
    // nothing.
    const Case cases[] = {
        {2, true, false, false, "urgency 2 is ignored"},
        {3, true, true, false, "urgency 3 at once: silent and the claim given back"},
        {3, false, false, true, "urgency 3 later: a quick fade keeps the claim until silent"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<VB>();
        bench.noteOn(45, 100);
        bench.render(1024);
        synth.stealQuietestVoice(c.urgency, c.immediate);
        EXPECT_EQ(synth.getClaimedVoiceId() == 0, c.freedAtOnce) << c.why;
        // Being silent and having no claim go together in these cases: a voice that still fades
        // keeps its claim, so the host goes on counting it.
        EXPECT_EQ(synth.isSilent(), c.freedAtOnce) << c.why;
        if (c.urgency < 3)
        {
            EXPECT_TRUE(synth.isNoteHeld()) << c.why;
        }
        if (c.fades)
        {
            EXPECT_FALSE(synth.isNoteHeld()) << c.why << ": the held note lets go";
        }
        // A tenth of a second, long enough for the quick fade to end. The claim is given back
        // while rendering, so without this call it would still be held.
        bench.render(4410);
        if (c.fades)
        {
            EXPECT_EQ(synth.getClaimedVoiceId(), 0) << c.why << ": given back once the fade is silent";
        }
    }
}

TEST(VintageBasslineTest, TheBendRangeIsWrittenIntoThePatch)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<VB>();
    // The instrument's range spans 12 semitones and the patch's spans 24, so seven semitones are
    // 7/12 here and 7/24 there. One parameter sets both directions.
    synth.setParameter(VB::PitchBendRange, 7.0f / 12.0f);
    Q7Patch& patch = bench.host().patch();
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::BendRangeUp), 7.0f / 24.0f);
    EXPECT_FLOAT_EQ(patch.getParameter(Q7Patch::BendRangeDown), 7.0f / 24.0f);
}
