// The FM bass: its parameter mapping, its voice, its unison stacks and its note and
// controller handling, played through its own midiEvent and process with a granting budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsplib/core/kxStreamInfo.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/fmbass/FMBass.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::VoiceBudgetListener;

namespace {

using Stack = UnisonVoiceManager<12, 6>::UnisonVoice;

// Plays an FMBass through its public entry points and checks both the sound and the state behind
// it. The fixture owns the stream and the synth, and its helpers turn keys, controllers and menu
// items into midiEvent and setParameter calls. Events are queued by the helpers and show their
// effect after a render, so the tests send, render a few frames and then inspect the voices. Use
// render where the samples matter and play where allocations are counted.
struct FMBassTest : ::testing::Test
{
    FMBassTest()
    {
        stream.setSampleRate(44100.0f);
        stream.blockSize = 512;
        stream.updateDerived();
        synth.setStreamInfo(&stream);
        synth.setListener(budget);
    }

    void setItem(FMBass::Parameter p, std::int32_t i)
    {
        // The item is converted by the type the parameter has at this moment, and some types
        // change with other settings, so a sync switch has to be set before the rate that depends
        // on it.
        synth.setParameter(p, synth.getParameterInfo(p)->type->indexToNormalised(i));
    }
    bool send(std::uint8_t type, std::uint8_t a, std::uint8_t b)
    {
        Q7MidiRecord r;
        r.type = type;
        r.data1 = a;
        r.data2 = b;
        return synth.midiEvent(&r);
    }
    bool noteOn(int key, int velocity = 100)
    {
        return send(Q7MidiRecord::NoteOn, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity));
    }
    bool noteOff(int key) { return send(Q7MidiRecord::NoteOff, static_cast<std::uint8_t>(key), 0); }
    bool controller(int number, int value)
    {
        return send(Q7MidiRecord::Controller, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value));
    }
    std::vector<float> render(std::int64_t frames)
    {
        std::vector<float> all;
        std::vector<float> l(512), r(512);
        float* outs[2] = {l.data(), r.data()};
        // Any length is cut into blocks of at most 512 frames, the size of the buffers: 700 frames
        // become 512 and 188. The result holds the left channel alone.
        while (frames > 0)
        {
            const std::int64_t n = std::min<std::int64_t>(frames, 512);
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            std::uint64_t flags = kxProcessOutputSilent;
            synth.process(outs, outs, n, &flags, 0);
            all.insert(all.end(), l.begin(), l.begin() + n);
            frames -= n;
        }
        return all;
    }
    /** Renders frames into the fixture's own buffers (allocates nothing). */
    void play(std::int64_t frames)
    {
        float* outs[2] = {left.data(), right.data()};
        while (frames > 0)
        {
            const std::int64_t n = std::min<std::int64_t>(frames, 512);
            // Here the flag asks for the clearing that render does by hand with fill.
            std::uint64_t flags = kxProcessClearOutput;
            synth.process(outs, outs, n, &flags, 0);
            frames -= n;
        }
    }
    /** The stacks still sounding (not finished, not stolen). */
    std::vector<const Stack*> sounding()
    {
        std::vector<const Stack*> found;
        for (std::int32_t i = 0; i < synth.getActiveVoiceCount(); ++i)
        {
            // The cast holds as long as Stack has the same template arguments as the synth's own
            // voice manager. The pointers refer to the synth's live stacks, not to copies.
            auto* s = static_cast<const Stack*>(synth.getActiveVoice(i));
            if (!s->done && !s->released)
                found.push_back(s);
        }
        return found;
    }
    const FMBass::Voice& firstVoiceOf(const Stack& s) { return *static_cast<const FMBass::Voice*>(s.getSubVoice(0)); }

    std::vector<float> left = std::vector<float>(512);
    std::vector<float> right = std::vector<float>(512);
    kxStreamInfo stream;
    // Declared after stream because it is constructed with its address; the stream then also
    // outlives it.
    FMBass synth{nullptr, &stream};
    VoiceBudgetListener* budget = new VoiceBudgetListener;
};

} // namespace

TEST_F(FMBassTest, PolyphonyCountsNotesAndUnisonDividesIt)
{
    struct Case
    {
        std::int32_t polyphonyItem;
        bool unison;
        std::int32_t unisonItem;
        std::int32_t limit;
        const char* why;
    };
    // Unison items 0, 1 and 2 mean stacks of 2, 4 and 6 voices. The limit is the polyphony divided
    // by the stack size in whole numbers, at least 1: 6 / 2 = 3, 6 / 6 = 1, and 2 / 4 = 0 is
    // raised to 1.
    const Case cases[] = {
        {0, false, 0, 1, "Legato is one note"},
        {1, false, 0, 1, "Retrigger is one note"},
        {4, false, 0, 4, "item \"4\""},
        {6, true, 2, 1, "\"6\" with unison 6"},
        {2, true, 1, 1, "\"2\" with unison 4: never 0"},
        {6, true, 0, 3, "\"6\" with unison 2"},
    };
    for (const Case& c : cases)
    {
        setItem(FMBass::UnisonVoices, c.unisonItem);
        synth.setParameter(FMBass::Unison, c.unison ? 1.0f : 0.0f);
        setItem(FMBass::Polyphony, c.polyphonyItem);
        EXPECT_EQ(synth.getPolyphony(), c.limit) << c.why;
    }
    // Items 0 and 1 both give one note, so getPolyphony cannot tell them apart; the legato flag is
    // checked separately.
    setItem(FMBass::Polyphony, 0);
    EXPECT_TRUE(synth.isMonoLegato());
}

TEST_F(FMBassTest, ParametersMapToTheirInternalValues)
{
    EXPECT_NEAR(synth.settings().masterVolume, 2.0f, 1e-3f) << "Master Vol's default";
    synth.setParameter(FMBass::FEnv, 1.0f);
    EXPECT_NEAR(synth.settings().filterEnv, 7.6009f, 1e-4f);
    synth.setParameter(FMBass::FEnv, 0.0f);
    EXPECT_NEAR(synth.settings().filterEnv, -7.6009f, 1e-4f);
    synth.setParameter(FMBass::NoiseStereo, 0.01f);
    EXPECT_TRUE(synth.settings().noiseStereo) << "on for any value above 0";
    synth.setParameter(FMBass::NoiseStereo, 0.0f);
    EXPECT_FALSE(synth.settings().noiseStereo);
    setItem(FMBass::UnisonVoices, 2);
    EXPECT_EQ(synth.settings().unisonVoices, 6);
    EXPECT_NEAR(synth.settings().unisonGain, 0.36f, 1e-6f);
    synth.setParameter(FMBass::PitchEnvSlope, 0.5f);
    EXPECT_GE(synth.settings().pitchSlopeSteps, 30000.0f) << "the centre has no slope";
    synth.setParameter(FMBass::HarmEnvOn, 0.0f);
    EXPECT_EQ(synth.settings().fmEnvDepth, 0.0f) << "FM Env On off takes the depth away";
    char text[32];
    // Both ends of the range show a word in place of a time, and the lower word already covers
    // values slightly above 0.
    synth.getParameterInfo(FMBass::HarmShapeEnvDec)->type->valueToText(0.001f, text, sizeof text);
    EXPECT_STREQ(text, "Transient");
    synth.getParameterInfo(FMBass::HarmShapeEnvDec)->type->valueToText(1.0f, text, sizeof text);
    EXPECT_STREQ(text, "Inf");
}

TEST_F(FMBassTest, EachInstanceAnswersItsOwnRateTypes)
{
    kxStreamInfo other;
    FMBass second(nullptr, &other);
    synth.setParameter(FMBass::LFOSync, 1.0f);
    second.setParameter(FMBass::LFOSync, 0.0f);
    setItem(FMBass::RandMode, RandomModParams::Sync);
    const kxParameterType* synced = synth.getParameterInfo(FMBass::LFORate)->type;
    const kxParameterType* free = second.getParameterInfo(FMBass::LFORate)->type;
    // The types are compared by address: both instances answer with the same shared descriptor
    // objects, and which one is chosen depends on the instance's own sync setting.
    EXPECT_EQ(synced, &LfoParams::divisionType);
    EXPECT_EQ(free, &LfoParams::freeRateType);
    // Asked a second time, after the other instance has answered, to catch an answer kept in a
    // table that both share.
    EXPECT_EQ(synth.getParameterInfo(FMBass::LFORate)->type, &LfoParams::divisionType)
        << "asking the other instance changed nothing here";
    EXPECT_EQ(synth.getParameterInfo(FMBass::RandRate)->type, &LfoParams::divisionType);
    EXPECT_EQ(second.getParameterInfo(FMBass::RandRate)->type, &RandomModParams::timeType);
}

TEST_F(FMBassTest, NoteAndVelocitySetPitchAndLevel)
{
    ASSERT_TRUE(noteOn(84, 127));
    render(64);
    ASSERT_EQ(sounding().size(), 1u);
    const FMBass::Voice& v = firstVoiceOf(*sounding()[0]);
    // By the usual tuning key 84 is 440 * 2^(15/12) = 1046.5 Hz. The bass sounds an octave lower,
    // at half of that.
    EXPECT_NEAR(v.frequency, 523.25f, 0.01f) << "note 84 at transpose 0";
    EXPECT_NEAR(v.velocityCurve, 1.0f, 1e-4f) << "velocity 127";
    EXPECT_NEAR(v.glidePitch, v.targetPitch, 1e-6f) << "the first note does not glide";
}

TEST_F(FMBassTest, UnisonStacksTakeWhatThePoolHasAndPlayWithIt)
{
    setItem(FMBass::UnisonVoices, 1);
    synth.setParameter(FMBass::Unison, 1.0f);
    // Six notes divided by stacks of four gives 6 / 4 = 1, so each new note replaces the one
    // before.
    setItem(FMBass::Polyphony, 6);
    ASSERT_EQ(synth.getPolyphony(), 1);
    noteOn(40);
    render(256);
    EXPECT_EQ(sounding()[0]->getSubVoiceCount(), 4);
    // Six from now on; each new note cuts the last, whose voices fade out for a while.
    setItem(FMBass::UnisonVoices, 2);
    noteOn(43);
    render(16);
    EXPECT_EQ(sounding()[0]->getSubVoiceCount(), 6);
    noteOn(47);
    render(16);
    ASSERT_EQ(sounding().size(), 1u);
    const Stack& third = *sounding()[0];
    // Worked through the pool of 12: the first stack still holds 4 voices and the second 6 while
    // they fade, so 12 - 10 = 2 remain. The 16-frame renders are short on purpose; longer ones
    // would let the tails end and free their voices.
    EXPECT_EQ(third.getSubVoiceCount(), 2) << "the two voices the fading stacks left";
    for (std::int32_t i = 0; i < third.getSubVoiceCount(); ++i)
        EXPECT_EQ(firstVoiceOf(third).unisonIndex, 1) << "the first voice of a stack is stack index 1";
    // Long enough for the fading stacks to end. Their voices return to the pool, but a stack keeps
    // the size it got when its note began.
    render(2048);
    ASSERT_EQ(sounding().size(), 1u);
    EXPECT_EQ(sounding()[0]->getSubVoiceCount(), 2) << "it plays on with the voices it got";
    float loudest = 0.0f;
    for (std::int32_t i = 0; i < third.getSubVoiceCount(); ++i)
        loudest = std::max(loudest, third.getSubVoice(i)->level());
    EXPECT_EQ(third.level(), loudest) << "a stack's level is its loudest voice's";
    noteOn(50);
    render(16);
    // With 2 voices in use the pool has 10 free, enough for a full stack of 6.
    EXPECT_EQ(sounding()[0]->getSubVoiceCount(), 6) << "once the tails have ended a stack is whole again";
}

TEST_F(FMBassTest, ControllersResetBendAndEndNotes)
{
    controller(1, 127);
    // Moves expression away from its reset value of 1, so that the reset below has something to
    // undo.
    controller(11, 64);
    render(8);
    EXPECT_FLOAT_EQ(synth.getModWheel(), 1.0f);
    controller(121, 0);
    render(8);
    EXPECT_FLOAT_EQ(synth.getExpression(), 1.0f);
    EXPECT_FLOAT_EQ(synth.getModWheel(), 0.0f);

    struct Bend
    {
        float value;
        std::uint8_t up, down;
        float semitones;
    };
    // The record carries its own ranges, up in data1 and down in data2, and the sign of the bend
    // picks one: 1.0 * 12 = 12 semitones up, -0.5 * 2 = 1 semitone down.
    for (const Bend& b : {Bend{1.0f, 12, 2, 12.0f}, Bend{-0.5f, 12, 2, -1.0f}})
    {
        Q7MidiRecord r;
        r.type = Q7MidiRecord::PitchBend;
        r.data1 = b.up;
        r.data2 = b.down;
        r.payload.pitchBend = {b.value, 0.0f};
        synth.midiEvent(&r);
        render(8);
        EXPECT_FLOAT_EQ(synth.getBendSemitones(), b.semitones);
    }

    // MIDI's All Sound Off (120) and All Notes Off (123) are handled alike here: neither leaves a
    // release tail.
    for (int which : {120, 123})
    {
        setItem(FMBass::Polyphony, 6);
        noteOn(40);
        noteOn(45);
        render(128);
        ASSERT_EQ(sounding().size(), 2u) << which;
        controller(which, 0);
        // One frame is enough for the controller to be taken up. The voices may still be in the
        // active list afterwards, but each must be marked done.
        render(1);
        EXPECT_TRUE(sounding().empty()) << which << " ends every note at once";
        for (std::int32_t i = 0; i < synth.getActiveVoiceCount(); ++i)
            EXPECT_TRUE(synth.getActiveVoice(i)->done) << which;
        render(512);
    }
}

TEST_F(FMBassTest, AThirdNoteAtPolyphonyTwoTakesTheQuietestReleasedVoice)
{
    setItem(FMBass::Polyphony, 2);
    // The longest release keeps a voice sounding after its key goes up, so released voices are
    // still there to be chosen.
    synth.setParameter(FMBass::ARel, 1.0f);
    struct Case
    {
        bool releaseFirst;
        bool releaseSecond;
        int stolen;
        const char* why;
    };
    const Case cases[] = {
        {true, false, 40, "the only voice whose key is up"},
        {true, true, 40, "both up: the quieter, which has been fading longer"},
        {false, false, 40, "all held: the quietest of all (ties to the older)"},
    };
    for (const Case& c : cases)
    {
        // Ends whatever the previous case left sounding, so each case starts from the same state.
        controller(120, 0);
        render(2048);
        noteOn(40);
        render(4096);
        if (c.releaseFirst)
            noteOff(40);
        render(2048);
        noteOn(45);
        render(512);
        if (c.releaseSecond)
            noteOff(45);
        render(512);
        noteOn(50);
        // Within 16 frames the stolen voice may still be fading, but it is flagged as released and
        // sounding() leaves it out.
        render(16);
        std::vector<int> keys;
        for (const Stack* s : sounding())
            keys.push_back(s->event.data1);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), c.stolen), 0) << c.why;
        EXPECT_EQ(keys.size(), 2u) << c.why;
        noteOff(45);
        noteOff(50);
    }
}

TEST_F(FMBassTest, LoweringPolyphonyCountsOnlyTheVoicesNotYetStolen)
{
    setItem(FMBass::Polyphony, 6);
    synth.setParameter(FMBass::ARel, 1.0f);
    for (const int key : {40, 45, 50, 52, 55})
        noteOn(key);
    render(1024);
    for (const int key : {40, 45, 50, 52})
        noteOff(key); // long releases: still sounding
    render(512);
    ASSERT_EQ(sounding().size(), 5u);
    setItem(FMBass::Polyphony, 4);
    // No render comes in between: the parameter change itself marks the surplus voice, 5 - 4 = 1.
    EXPECT_EQ(sounding().size(), 4u);
    // The stolen voice is still in the active list. If it were counted, there would again be five
    // against a limit of four and a second voice would go.
    setItem(FMBass::Polyphony, 4);
    EXPECT_EQ(sounding().size(), 4u) << "the stolen voice, still fading, is not counted again";
    setItem(FMBass::Polyphony, 2);
    std::vector<int> keys;
    for (const Stack* st : sounding())
        keys.push_back(st->event.data1);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 55), 1) << "a held key keeps sounding";
}

TEST_F(FMBassTest, ARisingPitchSlopeStaysBelowHalfTheRate)
{
    synth.setParameter(FMBass::PitchEnvSlope, 1.0f); // the steepest rise
    synth.setParameter(FMBass::PitchEnvInitTime, 0.0f);
    synth.setParameter(FMBass::SpikeOn, 0.0f);
    noteOn(60);
    // Two seconds give the steepest slope time to climb far past 22050 Hz, half the sample rate,
    // if nothing held it back.
    const auto run = render(44100 * 2);
    const FMBass::Voice& v = firstVoiceOf(*sounding()[0]);
    EXPECT_TRUE(std::isfinite(v.frequency));
    EXPECT_LT(v.frequency, 22050.0f);
    EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](float x) { return std::isfinite(x); }));
}

TEST_F(FMBassTest, PlayingAndAutomatingAllocatesNothing)
{
    setItem(FMBass::UnisonVoices, 2);
    synth.setParameter(FMBass::Unison, 1.0f);
    setItem(FMBass::Polyphony, 3);
    // Played before the counter starts, so that anything allocated while settling in is not
    // charged to the loop.
    render(64);
    AllocationCounter counter;
    for (int block = 0; block < 16; ++block)
    {
        noteOn(36 + block, 100);
        controller(1, block * 8);
        // The formula spreads the parameters over 0.0 to 1.0 in tenths and shifts with each block:
        // in block 0, parameters 0, 1 and 3 get 0.0, 0.7 and 1.0.
        for (std::int64_t p = 0; p < FMBass::NumParameters; ++p)
            synth.setParameter(p, static_cast<float>((p * 7 + block * 3) % 11) / 10.0f);
        play(300);
        // Block 1 releases key 36, block 3 key 38 and so on. The keys in between stay down until
        // controller 123.
        if (block % 2 == 1)
            noteOff(36 + block - 1);
    }
    controller(123, 0);
    play(512);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(FMBassTest, TheKickInChirpHandsOverOnAWholeCycle)
{
    synth.setParameter(FMBass::SpikeOn, 1.0f);
    synth.setParameter(FMBass::HSpikeLen, 0.0f); // 0.5 ms: 22 samples at 44.1 kHz
    EXPECT_NEAR(synth.settings().kickInLength, 22.05f, 1e-3f);
    noteOn(45);
    render(22);
    const FMBass::Voice& v = firstVoiceOf(*sounding()[0]);
    // 22 whole samples have passed but the chirp is 22.05 long, so it takes a 23rd sample to end
    // it.
    EXPECT_FALSE(v.kickFinished) << "the chirp's last sample is still to come";
    EXPECT_EQ(v.fundamentalPhase, 0.0f) << "the fundamental is silent meanwhile";
    render(1);
    EXPECT_TRUE(v.kickFinished);
    // Phases count in cycles, so the distance to the nearest whole number is the error at the
    // handover; a larger one would be heard as a jump.
    EXPECT_NEAR(v.phaseA - std::round(v.phaseA), 0.0f, 2e-3f) << "operator A ends on a whole cycle";
    render(1);
    EXPECT_TRUE(v.kickActive) << "the AM shape fades in over the first cycle";
    // The chirp ended on frame 23. Frame 24 is the fundamental's first, which leaves its phase
    // exactly one step on from 0.
    EXPECT_NEAR(v.fundamentalPhase, v.frequency / 44100.0f, 1e-6f) << "the fundamental starts at phase 0";
}
