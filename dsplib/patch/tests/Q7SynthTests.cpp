// The instrument base of the library's classic synths, played in a patch: zones, note
// priority, mono and legato, pedals, the common parameter block and the per-voice
// modulation it drives.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/patch/synth/Q7Synth.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::Q7PatchBench;
using TestSupport::Q7PatchBenchSettings;

namespace {

const kxParameterTypePercent ownType;

/** Ten own main parameters and two more: "Own0".."Own11". */
const std::array<kxParameterInfo, 12>& ownTable()
{
    // The table is built once, on first use. The name buffers are static too, since the entries
    // keep pointers into them after the lambda has returned; eight bytes hold the longest name,
    // "Own11", with its terminator.
    static const auto table = [] {
        static char names[12][8];
        std::array<kxParameterInfo, 12> t{};
        for (int i = 0; i < 12; ++i)
        {
            std::snprintf(names[i], sizeof names[i], "Own%d", i);
            // The same text serves as name and label, and 0.25 is the default that getParameter
            // reports until a value is set.
            t[static_cast<std::size_t>(i)] = {names[i], names[i], &ownType, nullptr, i, 0, 0.25f, 0};
        }
        return t;
    }();
    return table;
}

/**
    "Q7SynthTestInstrument": a Q7Synth whose notes take a voice and start its
    modulation, and which remembers the notes it was asked to start.
*/
class TestSynth : public Q7Synth
{
public:
    // The first ten own parameters come before the common block and the last two after it. A
    // common entry c is therefore found at ownMain + c, which is how the tests address it.
    static constexpr std::int32_t ownMain = 10;
    static constexpr std::int32_t ownAll = 12;

    TestSynth(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Synth(parent_, info)
    {
        initParameters(ownTable().data(), ownMain, ownAll + numCommonParameters);
    }

    // The base calls this when a note is to begin, with glide telling whether it should slide from
    // the previous one. Notes beyond the 32 slots are still counted but not stored. A failed voice
    // allocation leaves the count raised and starts nothing.
    void startNote(const Q7MidiRecord& record, bool glide) override
    {
        if (startCount < starts.size())
            starts[startCount] = {record.data1, glide};
        ++startCount;
        if (auto* voice = static_cast<Q7SynthVoice*>(allocateVoice(0, &residual)))
            startVoice(voice, record, glide);
    }

    struct Start
    {
        std::int32_t key;
        bool glide;
    };
    std::array<Start, 32> starts{};
    std::size_t startCount = 0;
    Q7VoiceResidual residual;
};

constexpr const char* synthType = "Q7SynthTestInstrument";

// Gives the bench room for 16 voices of the size this instrument uses, enough for the few notes a
// test holds at once.
Q7PatchBenchSettings synthBench()
{
    Q7PatchBenchSettings s;
    s.voiceBytes = sizeof(Q7SynthVoice);
    s.voices = 16;
    return s;
}

struct Q7SynthTest : ::testing::Test
{
    // The type has to be registered before insertPart, which finds it by name. One block is run so
    // that every test begins with an instrument that has already processed audio.
    Q7SynthTest() : bench(synthBench())
    {
        Q7Registry::shared().registerDSP(synthType, &Q7Registry::create<TestSynth>, Q7Registry::Instrument);
        bench.insertPart(0, synthType);
        bench.run(1);
    }

    TestSynth& synth() { return bench.part<TestSynth>(0); }

    /** Sets common entry c to a normalised value. */
    void set(std::int32_t c, float x) { synth().setParameter(TestSynth::ownMain + c, x); }
    /** Sets a stepped common entry to step s of its type. */
    void step(std::int32_t c, std::int32_t s) { set(c, Q7Synth::getCommonDescriptor(c)->type->indexToNormalised(s)); }
    /** Raw MIDI straight into the instrument (the library's raw form, under the allocation counter). */
    bool raw(std::uint8_t status, std::uint8_t d1, std::uint8_t d2)
    {
        // The status byte goes in unchanged, so tests can send raw MIDI (0x90) as well as the
        // patch's own record types (0x20). Allocations are added up over all calls, so one check
        // at the end of a test covers every event sent through here.
        Q7MidiRecord r;
        r.type = status;
        r.data1 = d1;
        r.data2 = d2;
        AllocationCounter counter;
        // The result tells whether the instrument took the event: a note outside the key zone, or
        // one that loses to a held key in mono mode, returns false.
        const bool taken = synth().midiEvent(&r);
        allocations += counter.allocations();
        return taken;
    }
    /** The newest voice on key, or null. */
    Q7SynthVoice* voiceOn(std::int32_t key)
    {
        // The state is not checked, so a fading or releasing voice is found as well. When a key
        // has several voices, the first in the list wins, and the tests rely on that being the
        // latest.
        for (Q7SynthVoice* v = synth().firstVoice(); v; v = Q7Synth::nextVoice(v))
            if (v->key == key)
                return v;
        return nullptr;
    }
    std::int32_t voices() { return synth().getHeldVoices(); }

    Q7PatchBench bench;
    // Covers events sent through raw() only; what the patch allocates while running is read from
    // the bench.
    std::size_t allocations = 0;
};

} // namespace

TEST_F(Q7SynthTest, TheCommonBlockSitsBetweenTheInstrumentsMainAndOtherParameters)
{
    TestSynth& s = synth();
    // The common block has 186 main entries and 6 others. Main parameters alone are 10 + 186 =
    // 196; with the 6 others and the instrument's last two the total is 196 + 6 + 2 = 204.
    EXPECT_EQ(s.getNumParameters(0), 196) << "10 own main + 186";
    EXPECT_EQ(s.getNumParameters(1), 204) << "12 own + 192";
    struct Case
    {
        std::int64_t index;
        const char* name;
    };
    // Each matrix slot takes five entries, so the amount of slot 16 lies 5 * 15 = 75 after that of
    // slot 1, at common entry 183. The last common entry is at 10 + 191 = 201, and the
    // instrument's own parameters resume at 202.
    const Case cases[] = {{0, "Own0"},
                          {9, "Own9"},
                          {10, "MidiMute"},
                          {10 + Q7Synth::ModAmount1 + 5 * 15, "ModAmount16"},
                          {10 + 183, "ModAmount16"},
                          {10 + 185, "ModDepth16"},
                          {10 + Q7Synth::Mod3Name, "Mod3Name"},
                          {201, "AmpEnvName"},
                          {202, "Own10"},
                          {203, "Own11"}};
    for (const Case& c : cases)
    {
        const kxParameterInfo* info = s.getParameterInfo(c.index);
        ASSERT_NE(info, nullptr) << c.index;
        EXPECT_STREQ(info->name, c.name) << c.index;
    }
    // Valid indices run from 0 to 203; one past the end gives null.
    EXPECT_EQ(s.getParameterInfo(204), nullptr);
    EXPECT_EQ(s.findParameter("Own11", 0), 203);
    EXPECT_EQ(s.getParameterInfo(10 + Q7Synth::AmpEnvName)->group, kxGroupText);
    // Slots are counted from 1, so slot 3 carries the label "Dest 3".
    EXPECT_STREQ(s.getParameterInfo(10 + Q7Synth::matrixEntry(3, Q7Synth::ModDestColumn))->label, "Dest 3");
    EXPECT_EQ(s.getParameter(202), 0.25f) << "the instrument's later entries keep their own defaults";
}

TEST_F(Q7SynthTest, DefaultsRoundToTheDocumentedSettings)
{
    TestSynth& s = synth();
    struct Case
    {
        std::int32_t c;
        const char* text;
    };
    const Case cases[] = {
        {Q7Synth::FilterRootKey, "C3"},   {Q7Synth::Priority, "Normal"}, {Q7Synth::FiltVelCurve, "Normal"},
        {Q7Synth::AmpVelCurve, "Normal"}, {Q7Synth::KeyHigh, "G8"},      {Q7Synth::VelLow, "1"},
        {Q7Synth::MaxPoly, "Any"},        {Q7Synth::Octave, "0"},        {Q7Synth::PitchKeytrack, "100.00"},
    };
    for (const Case& c : cases)
    {
        const kxParameterInfo* info = s.getParameterInfo(TestSynth::ownMain + c.c);
        ASSERT_NE(info, nullptr);
        char text[kxParameterTextSize];
        // Comparing the displayed text checks the default and the type's rounding together, since
        // a stepped default that fell on the wrong side of a step would show the neighbouring
        // setting.
        info->type->valueToText(s.getParameter(TestSynth::ownMain + c.c), text, sizeof text);
        EXPECT_STREQ(text, c.text) << info->name;
    }
    // The text reads 100.00 while the factor is 1.0001; code that uses the keytrack must expect
    // this small excess.
    EXPECT_FLOAT_EQ(s.getPitchKeytrack(), 1.0001f);
    EXPECT_FALSE(s.isMono());
}

TEST_F(Q7SynthTest, KeyZoneFadesScaleTheNoteGainAndNotesOutsideAreRefused)
{
    // With the low edge at 60 and a fade of 3, the gain is (key - 60 + 1) / (3 + 1): key 60 gets
    // 1/4, 61 gets 2/4, 62 gets 3/4 and 63 is the first at full gain. The lowest key of the zone
    // is thus quiet but not silent.
    step(Q7Synth::KeyLow, 60);
    step(Q7Synth::KeyLowFade, 3);
    struct Case
    {
        std::uint8_t key;
        bool taken;
        float gain;
    };
    const Case cases[] = {{59, false, 0.0f}, {60, true, 0.25f}, {61, true, 0.5f}, {62, true, 0.75f}, {63, true, 1.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(raw(0x90, c.key, 100), c.taken) << int(c.key);
        Q7SynthVoice* v = voiceOn(c.key);
        if (!c.taken)
        {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_FLOAT_EQ(v->noteGain, c.gain) << int(c.key);
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(Q7SynthTest, ReleaseVelocityFollowsTheFormTheNoteOffCameIn)
{
    struct Case
    {
        std::uint8_t type;
        std::uint8_t velocity;
        float stored;
        std::int32_t state;
        const char* why;
    };
    // A raw note-off maps velocity v to (v - 1) / 126 and stops at 0, so v = 0 does not turn
    // negative. The negative value -2/126 is kept for note-offs that carry no velocity, which lets
    // a voice tell "none" from "slowest". State 1 is a normal release and state 0 a fast one.
    const Case cases[] = {
        {0x80, 64, 0.5f, 1, "(64 - 1) / 126"},
        {0x80, 127, 1.0f, 1, "the top"},
        {0x80, 0, 0.0f, 1, "a raw note-off with velocity 0"},
        {0x90, 0, -2.0f / 126.0f, 1, "a note-on with velocity 0 has no release velocity"},
        {0x20, 0, -2.0f / 126.0f, 1, "the patch's note-off record carries none either"},
        {0x80, 128, 0.5f, 0, "128 asks for a fast release"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        raw(0x90, 60, 100);
        Q7SynthVoice* v = voiceOn(60);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(raw(c.type, 60, c.velocity));
        EXPECT_EQ(v->state, c.state);
        EXPECT_FLOAT_EQ(v->releaseVelocity, c.stored);
        // Ends the voice of this case so that the next one plays key 60 afresh.
        synth().releaseAllVoices();
    }
}

TEST_F(Q7SynthTest, VelocityMapsOneToZeroAnd127ToOne)
{
    // The mapping is (velocity - 1) / 126, so 64 gives 63 / 126 = 0.5. It begins at 1 because a
    // note-on with velocity 0 is a note-off.
    const std::pair<std::uint8_t, float> cases[] = {{127, 1.0f}, {1, 0.0f}, {64, 0.5f}};
    for (const auto& [velocity, mapped] : cases)
    {
        raw(0x90, 70, velocity);
        ASSERT_NE(voiceOn(70), nullptr);
        EXPECT_NEAR(voiceOn(70)->velocity, mapped, 1e-6f) << int(velocity);
        synth().releaseAllVoices();
    }
}

TEST_F(Q7SynthTest, MonoLowestPriorityWaitsForTheLowKeyAndThenFallsBackToTheHeldHighOne)
{
    // Key 64 is refused while 60 sounds but is remembered in the note stack. Releasing 60 makes
    // the instrument call startNote for 64, so the second start comes from a note-off.
    step(Q7Synth::Mono, 1);
    step(Q7Synth::MonoMode, NoteStack::Lowest);
    step(Q7Synth::GlideMode, 2);
    TestSynth& s = synth();
    EXPECT_TRUE(raw(0x90, 60, 100));
    EXPECT_FALSE(raw(0x90, 64, 100)) << "64 does not take over from the lower 60";
    EXPECT_EQ(s.startCount, 1u);
    Q7SynthVoice* low = voiceOn(60);
    ASSERT_NE(low, nullptr);
    EXPECT_TRUE(raw(0x80, 60, 64));
    ASSERT_EQ(s.startCount, 2u);
    EXPECT_EQ(s.starts[1].key, 64);
    EXPECT_TRUE(s.starts[1].glide) << "glide mode On";
    EXPECT_EQ(low->state, 0) << "the voice of 60 fades quickly";
    ASSERT_NE(voiceOn(64), nullptr);
    // State 4 is a voice whose key is down.
    EXPECT_EQ(voiceOn(64)->state, 4);
    EXPECT_EQ(allocations, 0u);
}

TEST_F(Q7SynthTest, MonoLegatoMovesTheSoundingVoiceInsteadOfStartingANote)
{
    step(Q7Synth::Mono, 1);
    step(Q7Synth::Legato, 1);
    struct Case
    {
        std::int32_t glideMode;
        bool glides;
    };
    for (const Case c : {Case{0, false}, Case{2, true}})
    {
        step(Q7Synth::GlideMode, c.glideMode);
        TestSynth& s = synth();
        // Both cases run on one instrument, so the count has to begin again for each.
        s.startCount = 0;
        raw(0x90, 60, 100);
        Q7SynthVoice* v = voiceOn(60);
        ASSERT_NE(v, nullptr);
        raw(0x90, 67, 100);
        EXPECT_EQ(s.startCount, 1u) << "no new note";
        EXPECT_EQ(v->key, 67);
        // Pitch is counted from the root key 60: 67 - 60 = 7 semitones. The target also takes in
        // the keytrack factor, which is not exactly 1.
        EXPECT_NEAR(v->keyPitch, 7 * Q7Synth::semitone, 1e-6f);
        EXPECT_NEAR(v->pitchTarget, 7 * Q7Synth::semitone * s.getPitchKeytrack(), 1e-6f);
        // glide is the pitch the voice has reached so far. Without glide it jumps onto pitchTarget
        // at once and the two are equal; with glide it still trails behind.
        EXPECT_EQ(v->glide == v->pitchTarget, !c.glides) << "glide mode " << c.glideMode;
        // Letting go of the upper key moves the same voice back, since 60 is still held. Only the
        // release of the last held key puts the voice in state 1.
        raw(0x80, 67, 64);
        EXPECT_EQ(v->key, 60) << "releasing 67 moves back to the held 60";
        raw(0x80, 60, 64);
        EXPECT_EQ(v->state, 1);
        s.releaseAllVoices();
    }
}

TEST_F(Q7SynthTest, KeyPolyOneFadesThePreviousVoiceOfARepeatedKey)
{
    step(Q7Synth::KeyPoly, 1);
    raw(0x90, 60, 100);
    Q7SynthVoice* first = voiceOn(60);
    raw(0x90, 60, 90);
    // Both voices are counted because the fading one stays in the list until its fade is over.
    // With KeyPoly at 1, the limit applies to voices that play, not to those on their way out.
    ASSERT_EQ(voices(), 2);
    EXPECT_EQ(first->state, 0);
    EXPECT_EQ(voiceOn(60)->state, 4) << "the new voice plays";
}

TEST_F(Q7SynthTest, PedalsHoldReleasedKeysUntilTheyLift)
{
    // Sustain: the released key's voice keeps sounding in state 2.
    raw(0xB0, 64, 127);
    raw(0x90, 60, 100);
    // The pointer is kept across the events to follow one voice through its states: 4 while the
    // key is down, 2 when only the sustain pedal holds it, 1 once released.
    Q7SynthVoice* held = voiceOn(60);
    raw(0x80, 60, 64);
    EXPECT_EQ(held->state, 2);
    raw(0xB0, 64, 0);
    EXPECT_EQ(held->state, 1);
    EXPECT_FLOAT_EQ(held->releaseVelocity, -2.0f / 126.0f) << "lifted by the pedal: no release velocity";
    synth().releaseAllVoices();

    // Sostenuto: 60 held when the pedal goes down stays; a later 62 releases.
    raw(0x90, 60, 100);
    // Sostenuto catches just the keys that are down at this moment. That is why 62 must be played
    // after the pedal: its note-off releases it, while 60 goes to state 3 and waits for the pedal
    // to lift.
    raw(0xB0, 66, 127);
    raw(0x90, 62, 100);
    Q7SynthVoice* sixty = voiceOn(60);
    Q7SynthVoice* sixtyTwo = voiceOn(62);
    raw(0x80, 60, 64);
    raw(0x80, 62, 64);
    EXPECT_EQ(sixty->state, 3);
    EXPECT_EQ(sixtyTwo->state, 1);
    raw(0xB0, 66, 0);
    EXPECT_EQ(sixty->state, 1);
    synth().releaseAllVoices();

    // Controller 121 lifts the sustain pedal too.
    raw(0xB0, 64, 127);
    raw(0x90, 64, 100);
    raw(0x80, 64, 64);
    EXPECT_EQ(voiceOn(64)->state, 2);
    raw(0xB0, 121, 0);
    EXPECT_EQ(voiceOn(64)->state, 1);
    EXPECT_FALSE(synth().isSustainPressed());
}

TEST_F(Q7SynthTest, ThePatchsRecordsReachTheInstrumentLikeTheirRawForms)
{
    TestSynth& s = synth();
    // The bench sends these through the patch, which turns them into records of its own types
    // before the instrument sees them. raw() skips that conversion, so a fault in it would show up
    // here alone.
    bench.sendMidi({0x90, 60, 100});
    Q7SynthVoice* v = voiceOn(60);
    ASSERT_NE(v, nullptr);
    bench.sendMidi({0xB0, 64, 127});
    EXPECT_TRUE(s.isSustainPressed()) << "controller record 0x40";
    bench.sendMidi({0xB0, 64, 0});
    bench.sendMidi({0xA0, 60, 127});
    EXPECT_FLOAT_EQ(v->keyPressure, 1.0f) << "key-pressure record 0x60";
    bench.sendMidi({0x80, 60, 0});
    EXPECT_EQ(v->state, 1) << "note-off record 0x20: the note does not hang";
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST_F(Q7SynthTest, AllNotesOffReleasesEveryVoiceAndForgetsHeldKeys)
{
    step(Q7Synth::Mono, 1);
    raw(0x90, 60, 100);
    raw(0x90, 64, 100);
    raw(0xB0, 123, 0);
    EXPECT_EQ(synth().getNoteStack().size(), 0);
    // Voices may still be in the list while they ring out; state 1 or lower means that none is
    // held by a key or a pedal any more.
    for (Q7SynthVoice* v = synth().firstVoice(); v; v = Q7Synth::nextVoice(v))
        EXPECT_LE(v->state, 1);
    const std::size_t before = synth().startCount;
    // In mono mode this note-off would start key 60 again if it were still on the note stack, and
    // startCount would rise.
    raw(0x80, 64, 64);
    EXPECT_EQ(synth().startCount, before) << "no stale key to fall back to";
}

TEST_F(Q7SynthTest, CommonSettingsComputeTheirDocumentedValues)
{
    TestSynth& s = synth();
    struct Case
    {
        std::int32_t c;
        float x;
        float (*read)(const TestSynth&);
        float expected;
        const char* why;
    };
    // The keytrack setting x gives 4x - 1 plus 0.0001: 0 becomes -0.9999, 0.5 becomes 1.0001 and 1
    // becomes 3.0001. Lambdas without captures convert to the plain function pointer in the table,
    // which lets one loop read a different getter for each case.
    const Case cases[] = {
        {Q7Synth::PitchKeytrack, 0.5f, [](const TestSynth& t) { return t.getPitchKeytrack(); }, 1.0001f,
         "rounded up a step"},
        {Q7Synth::PitchKeytrack, 0.0f, [](const TestSynth& t) { return t.getPitchKeytrack(); }, -0.9999f, "the bottom"},
        {Q7Synth::PitchKeytrack, 1.0f, [](const TestSynth& t) { return t.getPitchKeytrack(); }, 3.0001f, "the top"},
        {Q7Synth::GlideTime, 0.0f, [](const TestSynth& t) { return t.getGlideCoefficient(); }, 1.0f, "no glide"},
        {Q7Synth::Level, 1.0f, [](const TestSynth& t) { return t.getLevelTarget(); }, 1.0f, "x squared"},
        {Q7Synth::Octave, 0.75f, [](const TestSynth& t) { return t.getPitchOffset(); }, 24 * Q7Synth::semitone,
         "+2 octaves"},
    };
    for (const Case& c : cases)
    {
        set(c.c, c.x);
        EXPECT_NEAR(c.read(s), c.expected, 1e-5f) << c.why;
    }
}

TEST_F(Q7SynthTest, AConstantRouteToPitchRaisesTheRatioByTheExponentOfItsDepth)
{
    const std::int32_t slot = 1;
    step(Q7Synth::matrixEntry(slot, Q7Synth::ModSourceColumn), ModMatrix::Constant);
    step(Q7Synth::matrixEntry(slot, Q7Synth::ModDestColumn), ModMatrix::Pitch);
    set(Q7Synth::matrixEntry(slot, Q7Synth::ModDepthColumn), 0.8f);
    // The depth setting is not used as it stands: it passes through the S-shaped curve, and the
    // voice's pitch ratio becomes e to the power of that result. A depth that comes out as 0 would
    // leave the ratio at 1.
    const float d = ModMatrix::curveSShape(0.8f);
    raw(0x90, 60, 100);
    Q7SynthVoice* v = voiceOn(60);
    ASSERT_NE(v, nullptr);
    // Modulation is computed here, so pitch is read only after one tick.
    synth().tickVoiceModulation(v);
    EXPECT_NEAR(v->pitch, std::exp(d), 1e-5f);
    // One slot was set, yet the voice has three routes, so two others are in use besides it.
    EXPECT_EQ(v->routeCount, 3);
}

TEST_F(Q7SynthTest, PanAtTheLeftEdgeSendsTheCentreLawGainLeftAndNothingRight)
{
    set(Q7Synth::Pan, 0.0f);
    bench.prepare(); // the smoothed pan jumps to its target
    raw(0x90, 60, 127);
    Q7SynthVoice* v = voiceOn(60);
    ASSERT_NE(v, nullptr);
    synth().tickVoiceModulation(v);
    // Velocity 127 maps to 1, but the amplitude still depends on zone gain, level and envelope.
    // Multiplying these out leaves only the pan law to be tested.
    const float amp = v->noteGain * v->baseLevel * v->ampEnvOut;
    // A tick sets a start gain and a step per sample, and the target is reached after 32 steps.
    // The hard left gain is 0.707107, the square root of one half, rather than 1.
    EXPECT_NEAR(v->gainLeft + 32.0f * v->gainLeftStep, 0.707107f * amp, 1e-5f);
    EXPECT_NEAR(v->gainRight + 32.0f * v->gainRightStep, 0.0f, 1e-6f);
}

TEST_F(Q7SynthTest, GlideStartsFromThePreviousNoteOnlyWhenAsked)
{
    TestSynth& s = synth();
    // Key 48 comes first so that 60 has a previous note it could glide from; it must start on its
    // own target all the same.
    raw(0x90, 48, 100);
    raw(0x90, 60, 100);
    EXPECT_EQ(voiceOn(60)->glide, voiceOn(60)->pitchTarget) << "glide off";
    step(Q7Synth::GlideMode, 2);
    set(Q7Synth::GlideTime, 0.25f);
    raw(0x90, 72, 100);
    Q7SynthVoice* v = voiceOn(72);
    // Key 60 is still held, so its voice is there to compare with.
    EXPECT_FLOAT_EQ(v->glide, voiceOn(60)->pitchTarget) << "from the previous note's target";
    // Brings the voice up to date before its glide value is read as the starting point for the
    // tick.
    s.updateVoice(v);
    const float before = v->glide;
    s.tickVoiceModulation(v);
    // Each tick covers a fixed fraction of the distance that is left: with a coefficient of 0.1, a
    // gap of 1 shrinks to 0.9 and then to 0.81. A glide time of 0 gives the coefficient 1, which
    // arrives in a single tick.
    EXPECT_NEAR(v->glide, before + (v->pitchTarget - before) * s.getGlideCoefficient(), 1e-6f);
    EXPECT_GT(s.getGlideCoefficient(), 0.0f);
    EXPECT_LT(s.getGlideCoefficient(), 1.0f);
}

TEST_F(Q7SynthTest, DelayCountsInSamplesOrInBeatsWhenSynced)
{
    raw(0x90, 60, 100);
    EXPECT_EQ(voiceOn(60)->delayCountdown, 0) << "Delay 0";
    synth().releaseAllVoices();
    step(Q7Synth::DelaySync, 1);
    set(Q7Synth::Delay, 0.5f); // one second on the time curve
    // At 22050 samples per beat, the setting that means one second without sync counts as two
    // beats, or 44100 samples. The check guards the tempo this number depends on.
    ASSERT_DOUBLE_EQ(bench.stream().samplesPerBeat, 22050.0);
    raw(0x90, 60, 100);
    EXPECT_EQ(voiceOn(60)->delayCountdown, 2 * 22050);
    // The delay keeps its unit in seconds even when synced, unlike the envelope times, whose type
    // changes with their sync switch.
    EXPECT_EQ(synth().getParameterInfo(TestSynth::ownMain + Q7Synth::Delay)->type->getUnit(), std::string("s"));
}

TEST_F(Q7SynthTest, QuantizeAtHalfAmountUsesFifteenSteps)
{
    ModRoute route;
    float source = 0.3f;
    float destination = 0.0f;
    // The route is set up directly, without a voice, so its stored numbers can be read. The depth
    // is spread over the steps, 0.8 / 8 = 0.1, and a stays just under 8.5.
    synth().setupRoute(route, &source, nullptr, &destination, ModMatrix::Quantize, 0.5f, 0.8f);
    EXPECT_NEAR(route.a, 8.499999f, 1e-6f);
    EXPECT_EQ(route.state1, 0.5f);
    EXPECT_FLOAT_EQ(route.b, 0.8f / 8.0f);
    EXPECT_EQ(route.kind, ModRoute::additive(ModMatrix::Quantize));
}

TEST_F(Q7SynthTest, SyncSwitchesChangeTheTypeTheTimesAreShownIn)
{
    TestSynth& s = synth();
    // Such an entry has to be looked up through the instrument each time, because its descriptor
    // changes with AmpSync. The static table is shared by all instruments and must keep its
    // seconds whatever one of them is set to.
    const std::int64_t attack = TestSynth::ownMain + Q7Synth::AmpAttack;
    EXPECT_TRUE(s.hasDynamicDescriptor(attack));
    EXPECT_FALSE(s.hasDynamicDescriptor(TestSynth::ownMain + Q7Synth::Level));
    EXPECT_STREQ(s.getParameterInfo(attack)->type->getUnit(), "s");
    step(Q7Synth::AmpSync, 1);
    char unit[kxParameterTextSize];
    s.getParameterInfo(attack)->type->getUnitText(0.5f, unit, sizeof unit);
    EXPECT_STREQ(unit, "/16th");
    EXPECT_STREQ(Q7Synth::getCommonDescriptor(Q7Synth::AmpAttack)->type->getUnit(), "s") << "the static table stays";
}

TEST_F(Q7SynthTest, NamesAndLfoShapesTravelAsKeyedData)
{
    TestSynth& s = synth();
    // The key of a text or shape is the index of its parameter, so the names follow the layout of
    // the common block.
    const std::uint32_t nameKey = TestSynth::ownMain + Q7Synth::FiltEnvName;
    // The size includes the terminator: five letters and a zero make 6, and getData reports the
    // same number.
    EXPECT_TRUE(s.setData(nameKey, "Pluck", 6));
    std::size_t size = 0;
    const auto* text = static_cast<const char*>(s.getData(nameKey, &size));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Pluck");
    EXPECT_EQ(size, 6u);
    EXPECT_TRUE(s.setData(nameKey, "", 1));
    EXPECT_EQ(s.getData(nameKey, &size), nullptr) << "an empty text is no text";
    const std::uint32_t shapeKey = TestSynth::ownMain + Q7Synth::Mod3Data;
    // A shape is available before any has been set.
    ASSERT_NE(s.getData(shapeKey, &size), nullptr);
    EXPECT_GE(size, 24u);
    // An unknown key is refused.
    EXPECT_FALSE(s.setData(kxFourCC("none"), nullptr, 0));
}

TEST_F(Q7SynthTest, PlayingThroughThePatchAllocatesNothing)
{
    // The function runs ahead of each of the two blocks of 256 frames. The first gets a note, a
    // pitch bend and a controller, the second the note-off, so starting, modulating and releasing
    // all happen under the allocation count.
    bench.run(2, 256, [this](std::int32_t b) {
        if (b == 0)
        {
            bench.sendMidi({0x90, 60, 100});
            bench.sendMidi({0xE0, 0, 96});
            bench.sendMidi({0xB0, 1, 90});
        }
        else
        {
            bench.sendMidi({0x80, 60, 0});
        }
    });
    EXPECT_EQ(bench.audioAllocations(), 0u);
    EXPECT_GT(synth().getChangeCounter(), 0);
}
