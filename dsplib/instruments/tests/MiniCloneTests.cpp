// The three-oscillator synth: its parameter table, voice modes, glide, stamped events,
// the two ladder models, the pedal and fresh voice records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsplib/core/kxParameterType.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/miniclone/MiniClone.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;
using MC = MiniClone;
using Voice = MiniCloneVoice;

namespace {

Q7InstrumentBench makeBench(std::int32_t blockSize = 512)
{
    return Q7InstrumentBench("MiniClone", benchFor(sizeof(MiniCloneVoice), 16, blockSize));
}

// Follows the synth's own list and returns pointers into it, valid only as long as those voices
// live. The cast relies on the synth's voices being MiniCloneVoice records. The order is that of
// the list, so tests with several voices sort or go by key.
std::vector<Voice*> voicesOf(const MC& synth)
{
    std::vector<Voice*> list;
    for (Q7Voice* v = synth.firstVoice(); v; v = v->nextInUser)
        list.push_back(static_cast<Voice*>(v));
    return list;
}

// The record is taken by value, so the caller's stays unstamped. The offset counts samples within
// the block; a note stamped 9 is expected to sound from sample 10.
Q7MidiRecord stamped(Q7MidiRecord record, std::int32_t offset)
{
    record.time = offset;
    return record;
}

/** The normalised value of a menu item. */
float item(std::int32_t index, std::int32_t steps)
{
    // steps is the highest index, not the number of items: item(3, 5) is 0.6, the fourth of six
    // items.
    return static_cast<float>(index) / static_cast<float>(steps);
}

} // namespace

TEST(MiniCloneTest, HasSixtyOneParametersAndAnLfoSpeedDescribedPerInstance)
{
    Q7InstrumentBench bench = makeBench();
    // The second instance exists before the first one changes, so a descriptor shared between
    // instances would show up in its step count below.
    Q7InstrumentBench other = makeBench();
    auto& synth = bench.as<MC>();
    EXPECT_EQ(synth.getNumParameters(1), 61);
    EXPECT_STREQ(synth.getParameterInfo(MC::ExternalInputVolume)->label, "Feedback");
    EXPECT_EQ(synth.getParameterInfo(MC::LfoSpeed)->type->getNumSteps(), 0) << "free: a rate";

    synth.setParameter(MC::LfoSync, 1.0f);
    EXPECT_EQ(bench.listener().descriptorChanges.load(), 1) << "event 3";
    EXPECT_EQ(bench.listener().lastDescriptorIndex.load(), MC::LfoSpeed);
    // Steps are the gaps between values, so 17 divisions make 16 steps, while 0 stands for a
    // continuous parameter.
    EXPECT_EQ(synth.getParameterInfo(MC::LfoSpeed)->type->getNumSteps(), 16) << "synced: 17 divisions";
    EXPECT_EQ(other.as<MC>().getParameterInfo(MC::LfoSpeed)->type->getNumSteps(), 0) << "only this instance's";
    // The synth writes this parameter itself when controller 1 arrives; the trim is left to the
    // user.
    EXPECT_TRUE(synth.isSelfWrittenParameter(MC::ModWheelParameter));
    EXPECT_FALSE(synth.isSelfWrittenParameter(MC::ModWheelTrim));
}

TEST(MiniCloneTest, IndicesOutsideTheTableAreIgnored)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    // One below the first index, one past the last, and one far outside. The note played
    // afterwards shows that the ignored writes left the synth able to render finite samples.
    for (const std::int64_t index : {std::int64_t{-1}, std::int64_t{MC::NumParameters}, std::int64_t{500}})
    {
        synth.setParameter(index, 0.7f);
        EXPECT_EQ(synth.getParameterInfo(index), nullptr) << index;
        EXPECT_EQ(synth.getParameter(index), 0.0f) << index;
    }
    bench.noteOn(60, 100);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(bench.render(1024).left));
}

TEST(MiniCloneTest, UnisonStacksThreeVoicesDetunedAroundTheKey)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    synth.setParameter(MC::Polyphony, 1.0f);
    synth.setParameter(MC::UnisonDetuneAmount, 1.0f);
    bench.render(64); // the voice mode takes effect at the next block
    EXPECT_EQ(synth.getVoiceCount(), 3);
    EXPECT_TRUE(synth.isUnison());
    bench.noteOn(60, 100);
    bench.render(512);
    std::vector<float> detunes;
    for (const Voice* v : voicesOf(synth))
        detunes.push_back(v->detune);
    // Sorted because the order of the voice list is not what is being tested. Full detune puts the
    // outer voices 0.24 either side of the key and leaves the middle one on it.
    std::sort(detunes.begin(), detunes.end());
    EXPECT_EQ(detunes, (std::vector<float>{-0.24f, 0.0f, 0.24f}));
    EXPECT_EQ(bench.listener().started.load(), 3) << "three voices of weight 1";

    // Key 60 is still down here. Three voices, all on 64, mean that the stack was moved; had new
    // voices been added there would be more, or some still on 60.
    bench.noteOn(64, 100);
    bench.render(512);
    ASSERT_EQ(countVoices(synth), 3) << "a new key moves the stack";
    for (const Voice* v : voicesOf(synth))
        EXPECT_EQ(v->key, 64);
}

TEST(MiniCloneTest, WithLegatoGlideRetriggerRestartsTheEnvelopesWhereLegatoOnlyMovesThePitch)
{
    struct Case
    {
        std::int32_t mode;
        bool restarts;
        const char* why;
    };
    const Case cases[] = {
        {0, false, "Legato: the held envelopes go on"},
        {1, true, "Retrigger: the second key restarts them"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<MC>();
        // Items 0 and 1 of six, so the parameter becomes 0.0 or 0.2.
        synth.setParameter(MC::Polyphony, item(c.mode, 5));
        synth.setParameter(MC::GlideMode, item(1, 2));
        synth.setParameter(MC::Env1Sustain, 0.5f);
        bench.noteOn(60, 100);
        // One second at 44100 samples a second, long enough for the envelope to settle. A voice
        // still in its attack at the second key could not tell a restart from going on.
        bench.render(44100);
        ASSERT_EQ(countVoices(synth), 1);
        // The reference is kept across the next notes, which works only because the single voice
        // is reused; the count is checked again after the second key for that reason.
        Voice& voice = *voicesOf(synth)[0];
        ASSERT_EQ(voice.ampEnvelope.stage, MiniCloneEnvelope::Sustain);
        bench.noteOn(67, 100);
        // Kept short so that a restarted envelope is still in its attack when its stage is read.
        bench.render(64);
        ASSERT_EQ(countVoices(synth), 1) << c.why << ": one voice";
        EXPECT_EQ(voice.key, 67) << c.why;
        EXPECT_EQ(voice.ampEnvelope.stage == MiniCloneEnvelope::Attack, c.restarts) << c.why;

        // Key 60 has been down all along, so letting go of 67 moves the voice back to it instead
        // of releasing it.
        bench.noteOff(67);
        bench.render(64);
        EXPECT_EQ(voice.key, 60) << c.why << ": back to the held key";
        EXPECT_EQ(voice.state, Voice::Held) << c.why;
        EXPECT_NE(voice.ampEnvelope.stage, MiniCloneEnvelope::Release) << c.why << ": no release";
    }
}

TEST(MiniCloneTest, AGlideUpAFifthAtGlideTimeOneLastsItsTabledLength)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    synth.setParameter(MC::GlideMode, 1.0f);
    synth.setParameter(MC::GlideTime, 1.0f);
    bench.noteOn(60, 100);
    bench.render(512);
    bench.noteOn(67, 100);
    // The deferred move applies at the next block, one sample in.
    bench.render(1);
    ASSERT_EQ(countVoices(synth), 1);
    Voice& voice = *voicesOf(synth)[0];
    ASSERT_EQ(voice.key, 67);
    // A fifth is seven semitones: 0.060465112 x 7 is about 0.423 s, or 18665 whole samples once
    // the cast drops the fraction.
    const auto samples = static_cast<std::int32_t>(0.060465112f * 7.0f * 44100.0f);
    EXPECT_EQ(voice.glideCount, samples);
    // The ratio multiplies the pitch of the new key, so it starts at 2^(-7/12), about 0.667, and
    // rises to 1. The tolerance leaves room for the sample already rendered.
    EXPECT_NEAR(voice.glideRatio, std::exp2(-7.0f / 12.0f), 1e-3f) << "starting from the old pitch";
    bench.render(samples);
    EXPECT_EQ(voice.glideCount, 0) << "one step is left: the glide lasts samples + 1";
    bench.render(1);
    // The count passes through 0 and rests at -1 when no glide is running. The ratio must then be
    // exactly 1, or the note would stay slightly off pitch.
    EXPECT_EQ(voice.glideCount, -1);
    EXPECT_EQ(voice.glideRatio, 1.0f) << "arrived";
}

TEST(MiniCloneTest, AllNotesOffStampedAtFiveActsAtFourAndOtherEventsAtTheirSample)
{
    struct Case
    {
        Q7MidiRecord record;
        // The sample offset the event carries in the queue, which differs from its stamp only for
        // controller 123.
        std::int32_t queuedAt;
        const char* why;
    };
    const Case cases[] = {
        {stamped(Q7InstrumentBench::record(Q7MidiRecord::Controller, 123, 0), 5), 4, "all notes off, one sample early"},
        {stamped(Q7InstrumentBench::record(Q7MidiRecord::Controller, 7, 90), 5), 5, "another controller"},
        {stamped(Q7InstrumentBench::record(Q7MidiRecord::NoteOff, 60, 0), 9), 9, "a note off"},
        {stamped(Q7InstrumentBench::record(Q7MidiRecord::ChannelPressure, 80, 0), 3), 3, "pressure"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<MC>();
        ASSERT_TRUE(bench.send(c.record)) << c.why;
        // Nothing is rendered between sending and checking, so the event is still queued with the
        // time it was given on arrival.
        ASSERT_EQ(synth.getQueuedMidiCount(), 1) << c.why;
        EXPECT_EQ(synth.getQueuedMidiEvent(0)->time, c.queuedAt) << c.why;
    }
}

TEST(MiniCloneTest, AVoiceStartedTenSamplesIntoABlockLeavesTheFirstTenUntouched)
{
    Q7InstrumentBench bench = makeBench(32);
    auto& synth = bench.as<MC>();
    // Without an attack the voice has its full level at once and can show within the 22 samples
    // left of the block.
    synth.setParameter(MC::Env1Attack, 0.0f);
    ASSERT_TRUE(bench.send(stamped(Q7InstrumentBench::noteOnRecord(69, 127), 9)));
    std::vector<float> left(32, 0.25f);
    std::vector<float> right(32, 0.25f);
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t flags = kxProcessOutputSilent;
    // The same arrays serve as inputs and outputs, so 0.25 is both what comes in and what must
    // remain where the voice is not yet sounding.
    synth.process(outputs, outputs, 32, &flags, 0);
    ASSERT_EQ(countVoices(synth), 1);
    const Voice& voice = *voicesOf(synth)[0];
    EXPECT_EQ(voice.startDelay, 0);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(left[i], 0.25f) << "sample " << i;
    // Samples 10 to 31 are 22. The first one ticks and sets the counter to 64, the other 21 count
    // it down to 43.
    EXPECT_EQ(voice.tickCounter, 64 - 21) << "the voice ran 22 samples (ticking on its first)";
    // One differing sample is enough, since a sounding voice may still add 0 at some of them.
    bool changed = false;
    for (std::size_t i = 10; i < 32; ++i)
        changed = changed || left[i] != 0.25f;
    EXPECT_TRUE(changed) << "and sounds from sample 10 on";
}

TEST(MiniCloneTest, FilterModelChoosesTheLadderFromTheMiddleOn)
{
    struct Case
    {
        float model;
        bool classic;
    };
    // The two values sit on either side of the switch, and 0.5 itself already belongs to the
    // classic model.
    for (const Case c : {Case{0.49f, false}, Case{0.5f, true}})
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<MC>();
        synth.setParameter(MC::FilterModel, c.model);
        synth.setParameter(MC::LpfCutoff, 0.5f);
        bench.noteOn(57, 100);
        bench.render(2048);
        ASSERT_EQ(countVoices(synth), 1);
        const Voice& voice = *voicesOf(synth)[0];
        // Both ladders start from zero states, so non-zero ones tell which ladder has processed
        // the signal. Checking both arrays also shows that the other ladder stayed idle.
        const bool modernMoved = std::any_of(std::begin(voice.ladderStages), std::end(voice.ladderStages),
                                             [](float s) { return s != 0.0f; });
        const bool classicMoved =
            std::any_of(std::begin(voice.zdfStates), std::end(voice.zdfStates), [](float s) { return s != 0.0f; });
        EXPECT_EQ(modernMoved, !c.classic) << "FilterModel " << c.model;
        EXPECT_EQ(classicMoved, c.classic) << "FilterModel " << c.model;
    }
}

TEST(MiniCloneTest, AFreshVoiceStartsWithCleanLadders)
{
    // The pool builds each record anew; a state that ran away is cleared at a fresh start too.
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    Voice fresh;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fresh.ladderStages[i], 0.0f);
        EXPECT_EQ(fresh.zdfStates[i], 0.0f);
    }
    Voice voice;
    // A recursive filter feeds its state back, so a NaN or an infinity would not fade away by
    // itself. start() has to overwrite the states; the checks below catch a leftover NaN because
    // it equals nothing, not even itself.
    voice.ladderStages[1] = std::numeric_limits<float>::quiet_NaN();
    voice.zdfStates[2] = std::numeric_limits<float>::infinity();
    voice.ladderPrevious = -std::numeric_limits<float>::infinity();
    voice.start(Q7InstrumentBench::noteOnRecord(60, 100), synth, 0, 0.0f, 60.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(voice.ladderStages[i], 0.0f) << i;
        EXPECT_EQ(voice.zdfStates[i], 0.0f) << i;
    }
    EXPECT_EQ(voice.ladderPrevious, 0.0f);
}

TEST(MiniCloneTest, ThePedalHoldsReleasedKeysUntilItGoesUp)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    synth.setParameter(MC::Polyphony, item(3, 5));
    // The voice mode changes at a block boundary, so one block has to pass before the two notes
    // can get a voice each.
    bench.render(64);
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    bench.render(256);
    bench.controller(64, 127);
    // The key goes up while the pedal is down, so its voice becomes Sustained. Key 64 is still
    // pressed and stays Held through both pedal moves.
    bench.noteOff(60);
    bench.render(64);
    for (const Voice* v : voicesOf(synth))
        EXPECT_EQ(v->state, v->key == 60 ? Voice::Sustained : Voice::Held) << "key " << v->key;
    bench.controller(64, 0);
    for (const Voice* v : voicesOf(synth))
        EXPECT_EQ(v->state, v->key == 60 ? Voice::Released : Voice::Held) << "key " << v->key;
}

TEST(MiniCloneTest, TheLfoDirectionSetsTheRangeOfItsBuffer)
{
    struct Case
    {
        float direction;
        float low;
        float high;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, "Up"},
        {0.5f, -1.0f, 0.0f, "Down"},
        {1.0f, -1.0f, 1.0f, "Both"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<MC>();
        synth.setParameter(MC::LfoShape, item(MiniCloneLfo::Triangle, 18));
        // At this speed one block must cover the whole swing, otherwise the checks that both ends
        // are reached would fail.
        synth.setParameter(MC::LfoSpeed, 1.0f);
        synth.setParameter(MC::LfoDirection, c.direction);
        bench.render(512);
        const float* lfo = synth.getLfoBuffer();
        const auto [lowest, highest] = std::minmax_element(lfo, lfo + 512);
        // The limits are strict, but reaching them is checked only to 0.02, because the samples
        // may fall beside the triangle's peak and trough.
        EXPECT_GE(*lowest, c.low) << c.why;
        EXPECT_LE(*highest, c.high) << c.why;
        EXPECT_NEAR(*lowest, c.low, 0.02f) << c.why << ": the whole range is used";
        EXPECT_NEAR(*highest, c.high, 0.02f) << c.why;
    }
}

TEST(MiniCloneTest, TheModWheelWritesItsOwnParameterAndBendMovesThePitchFactor)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<MC>();
    synth.setParameter(MC::ModWheelTrim, 0.5f);
    bench.controller(1, 127);
    EXPECT_EQ(synth.getParameter(MC::ModWheelParameter), 1.0f);
    EXPECT_EQ(synth.getModulationAmount(), 0.5f) << "wheel times trim";
    bench.pitchBend(1.0f, 2, 2);
    // The factor holds the bend ratio already divided by the sample rate. Two semitones up give
    // 2^(2/12), about 1.1225, over 44100; controller 121 brings the ratio back to 1.
    EXPECT_FLOAT_EQ(synth.getBendFactor(), std::exp2(2.0f / 12.0f) / 44100.0f);
    bench.controller(121, 0);
    EXPECT_FLOAT_EQ(synth.getBendFactor(), 1.0f / 44100.0f) << "reset all controllers";
}
