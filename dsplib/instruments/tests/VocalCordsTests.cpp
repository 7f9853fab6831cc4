// The vocal-cord model: pitch from key and octave, the scoop into and out of a note,
// mono legato, pedal, cuts and the MIDI it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "dsplib/instruments/vocalcords/VocalCords.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

// Each call builds a new bench, so every test and every table row starts from default parameters
// with no voice left sounding. The voice's size goes in through sizeof, so a field added to Voice
// needs no change here.
Q7InstrumentBench makeVocalCordsBench()
{
    return Q7InstrumentBench("VocalCords", benchFor(sizeof(VocalCords::Voice)));
}

using TestSupport::rate;

/** Cycles per sample of a pitch p semitones from middle C. */
float incrementOf(float p)
{
    // 0.0577622 is ln 2 / 12, so 12 semitones double the result and p = 0 gives middle C's 261.63
    // Hz over the sample rate.
    return std::exp(0.0577622f * p) * 261.62558f / rate;
}

} // namespace

// Key 69 is 9 semitones above middle C, and the knob spans four octaves, so a quarter turn is one
// octave: 0.25 gives 9 - 12 = -3.
TEST(VocalCordsTest, TheOctaveMovesThePitchByTwelveSemitonesAStep)
{
    struct Case
    {
        float octave; // normalised
        float pitch;  // of key 69
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 9.0f - 24.0f, "-2 lowers by 24"},
        {0.25f, 9.0f - 12.0f, "-1"},
        {0.5f, 9.0f, "the default leaves the key"},
        {1.0f, 9.0f + 24.0f, "+2"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeVocalCordsBench();
        bench.as<VocalCords>().setParameter(VocalCords::Octave, c.octave);
        bench.noteOn(69, 100);
        const auto* voice = bench.as<VocalCords>().firstVocalVoice();
        ASSERT_NE(voice, nullptr);
        // Whole semitones are exact in a float, so the pitch is compared exactly; the increment
        // goes through exp and needs a tolerance.
        EXPECT_EQ(voice->pitch, c.pitch) << c.why;
        EXPECT_NEAR(voice->baseIncrement, incrementOf(c.pitch), 1e-7f) << c.why;
    }
}

// The factor is applied twice at the start and once at the end. With full scoop q² = exp(-0.06) is
// 1.04 semitones low, and q = exp(-0.03) is 0.52 semitones low.
TEST(VocalCordsTest, ANoteScoopsUpIntoItsPitchAndFallsAtItsEnd)
{
    struct Case
    {
        float scoop;
        float factor; // q
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 1.0f, "no scoop: the note starts on its pitch and keeps it"},
        {1.0f, std::exp(-0.03f), "full scoop: about a semitone low at the start, half of it at the end"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeVocalCordsBench();
        auto& cords = bench.as<VocalCords>();
        cords.setParameter(VocalCords::Scoop, c.scoop);
        bench.noteOn(60, 100);
        const auto* voice = cords.firstVocalVoice();
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->s2, c.factor * c.factor * incrementOf(0.0f), 1e-8f) << c.why;
        bench.render(512);
        bench.noteOff(60);
        // The voice is still in its release, so the pointer taken before the note off can be read.
        EXPECT_NEAR(voice->baseIncrement, c.factor * incrementOf(0.0f), 1e-8f) << c.why;
        EXPECT_EQ(voice->state, 1);
        EXPECT_EQ(voice->amplitudeTarget, 0.0f);
        // Were the fall applied again, the increment would drop to q² times the pitch, 0.942 in
        // place of 0.970.
        bench.noteOff(60);
        EXPECT_NEAR(voice->baseIncrement, c.factor * incrementOf(0.0f), 1e-8f)
            << c.why << ": a second note off changes nothing";
    }
}

TEST(VocalCordsTest, InMonoASecondKeyRetunesTheVoiceWithoutRestartingIt)
{
    Q7InstrumentBench bench = makeVocalCordsBench();
    auto& cords = bench.as<VocalCords>();
    cords.setParameter(VocalCords::Mono, 1.0f);
    ASSERT_TRUE(cords.isMono());
    bench.noteOn(60, 100);
    // Moves the pulse, the flow and the amplitude away from where a new note begins, so a restart
    // by the second key would show.
    bench.render(300);
    const auto* voice = cords.firstVocalVoice();
    ASSERT_NE(voice, nullptr);
    // Copied by value because the pointer keeps showing the live voice. Nothing is rendered
    // between these copies and the checks, so any difference comes from the note on itself.
    const float phase = voice->pulsePhase;
    const float flow = voice->flow;
    const float amplitude = voice->amplitude;

    bench.noteOn(64, 80);
    EXPECT_EQ(countVoices(cords), 1);
    EXPECT_EQ(cords.firstVocalVoice(), voice) << "the same voice";
    EXPECT_EQ(voice->key, 64);
    EXPECT_EQ(voice->pitch, 4.0f);
    EXPECT_EQ(voice->pulsePhase, phase) << "the pulse runs on";
    EXPECT_EQ(voice->flow, flow);
    EXPECT_EQ(voice->amplitude, amplitude) << "no new attack";

    bench.render(300);
    bench.noteOff(64);
    EXPECT_EQ(voice->key, 60) << "back to the key still held";
    // State 4 marks the return to a key still held. State 1, the release, may only come when the
    // last key goes up.
    EXPECT_EQ(voice->state, 4);
    bench.noteOff(60);
    EXPECT_EQ(voice->state, 1);
}

// The level is 0.305 × ((v² - 1) × V + 1), with v as velocity over 127. At 127 the bracket is 1
// and V drops out, so only the second note shows VelLevel at work.
TEST(VocalCordsTest, VelocityAndVelLevelSetTheLevelAndAJoiningNoteSwellsIn)
{
    Q7InstrumentBench bench = makeVocalCordsBench();
    auto& cords = bench.as<VocalCords>();
    bench.noteOn(60, 127);
    const auto* first = cords.firstVocalVoice();
    EXPECT_NEAR(first->amplitudeTarget, 0.305f, 1e-6f) << "VelLevel 0.25: V = 0.025";
    EXPECT_NEAR(first->amplitudeRate, 2000.0f / rate, 1e-7f) << "the only note speaks at once";
    bench.noteOn(64, 1);
    // The first voice is the newest one here, which is why the pointer must differ from the one
    // taken earlier.
    const auto* second = cords.firstVocalVoice();
    ASSERT_NE(second, first);
    // 100 against 2000 makes this attack twenty times slower than that of a note which sounds
    // alone.
    EXPECT_NEAR(second->amplitudeRate, 100.0f / rate, 1e-7f) << "a note joining a held one swells in";
    const float v2 = (1.0f / 127.0f) * (1.0f / 127.0f);
    // Velocity 1 gives v² of about 0.00006, so the bracket is 0.975 and the target about 0.2974.
    // Even the softest key loses only 2.5 percent at this VelLevel.
    EXPECT_NEAR(second->amplitudeTarget, 0.305f * ((v2 - 1.0f) * 0.025f + 1.0f), 1e-6f);
}

// States run from held by the pedal (2) to released (1). The voice is inspected before the long
// render, since by its end it has been freed.
TEST(VocalCordsTest, ThePedalHoldsReleasedNotesAndCutsThemWhenItRises)
{
    Q7InstrumentBench bench = makeVocalCordsBench();
    auto& cords = bench.as<VocalCords>();
    bench.noteOn(60, 100);
    EXPECT_TRUE(bench.controller(64, 127));
    bench.noteOff(60);
    const auto* voice = cords.firstVocalVoice();
    EXPECT_EQ(voice->state, 2) << "held by the pedal";
    EXPECT_GT(voice->amplitudeTarget, 0.0f);
    EXPECT_TRUE(bench.send(Q7InstrumentBench::record(0xB3, 64, 0))) << "raw MIDI of any channel";
    EXPECT_EQ(voice->state, 1);
    // The same fixed rate that the cut messages of the next test set, unlike the attack rates,
    // which are divided by the sample rate.
    EXPECT_EQ(voice->amplitudeRate, 0.01f) << "cut";
    EXPECT_EQ(voice->amplitudeTarget, 0.0f);
    bench.render(4096);
    EXPECT_EQ(countVoices(cords), 0);
}

TEST(VocalCordsTest, CutsAndResetsEndEveryNoteQuickly)
{
    struct Case
    {
        Q7MidiRecord record;
        const char* why;
    };
    // A MIDI data byte stops at 127, so a note off with 128 cannot be an ordinary release velocity
    // and can carry the request for a cut. Controllers 120 and 123 are given once as a Controller
    // record and once as raw status 0xB0; both forms must work.
    const Case cases[] = {
        {Q7InstrumentBench::record(0x80, 60, 128), "a note off asking for a cut"},
        {Q7InstrumentBench::record(Q7MidiRecord::Controller, 120, 0), "all sound off"},
        {Q7InstrumentBench::record(0xB0, 123, 0), "all notes off"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeVocalCordsBench();
        auto& cords = bench.as<VocalCords>();
        bench.noteOn(60, 100);
        EXPECT_TRUE(bench.send(c.record)) << c.why;
        const auto* voice = cords.firstVocalVoice();
        EXPECT_EQ(voice->state, 1) << c.why;
        EXPECT_EQ(voice->amplitudeRate, 0.01f) << c.why;
        bench.render(4096);
        EXPECT_EQ(countVoices(cords), 0) << c.why;
    }
}

TEST(VocalCordsTest, BendPressureAndResetControllersReachTheVoices)
{
    Q7InstrumentBench bench = makeVocalCordsBench();
    auto& cords = bench.as<VocalCords>();
    // The arguments after the bend are the ranges up and down in semitones. 0.5 × 2 is 1 semitone
    // up, a factor of 1.059; -0.5 × 12 is 6 down, a factor of 0.707.
    EXPECT_TRUE(bench.pitchBend(0.5f, 2, 12));
    EXPECT_NEAR(cords.getBendFactor(), std::exp(1.0f * 0.0577622652f), 1e-6f) << "half of 2 semitones up";
    EXPECT_TRUE(bench.pitchBend(-0.5f, 2, 12));
    EXPECT_NEAR(cords.getBendFactor(), std::exp(-6.0f * 0.0577622652f), 1e-6f) << "half of 12 down";
    // Sent before any note, so the instrument has to keep the pressure for voices that start
    // later.
    EXPECT_TRUE(bench.send(Q7InstrumentBench::record(Q7MidiRecord::ChannelPressure, 127)));
    EXPECT_EQ(cords.getPressure(), 1.0f);
    bench.noteOn(60, 100);
    bench.render(64);
    const auto* voice = cords.firstVocalVoice();
    // The depth knob is squared: 0.06 × 0.4² = 0.0096 under full pressure, against 0.06 × 0.2² =
    // 0.0024 without it.
    EXPECT_NEAR(voice->depth, 0.06f * 0.4f * 0.4f, 1e-7f) << "full pressure: the AT>Vib depth";
    // Puts the pedal down so that controller 121 has something to lift.
    bench.controller(64, 127);
    EXPECT_TRUE(bench.controller(121, 0));
    EXPECT_EQ(cords.getPressure(), 0.0f);
    EXPECT_FALSE(cords.isSustainOn()) << "reset controllers lifts the pedal";
    bench.render(64);
    EXPECT_NEAR(voice->depth, 0.06f * 0.2f * 0.2f, 1e-7f) << "back to Vib Depth";

    // Key pressure and program change (0xC0) are not taken, and the false result tells the sender
    // so.
    EXPECT_FALSE(bench.send(Q7InstrumentBench::record(Q7MidiRecord::KeyPressure, 60, 64)));
    EXPECT_FALSE(bench.send(Q7InstrumentBench::record(0xC0, 3)));
}

TEST(VocalCordsTest, BreathAndBuzzAtZeroLeaveAFaintNoise)
{
    Q7InstrumentBench bench = makeVocalCordsBench();
    auto& cords = bench.as<VocalCords>();
    cords.setParameter(VocalCords::Breath, 0.0f);
    cords.setParameter(VocalCords::Buzz, 0.0f);
    bench.noteOn(60, 100);
    // The scales are read after a block, the point at which the voice has taken up the parameters.
    bench.render(64);
    EXPECT_FLOAT_EQ(cords.firstVocalVoice()->breathScale, 1e-6f);
    EXPECT_FLOAT_EQ(cords.firstVocalVoice()->buzzScale, 1e-6f);
    cords.setParameter(VocalCords::Breath, 1.0f);
    bench.render(64);
    // The 1e-6 is added to the scaled knob and is not a lower limit, so it also shows at full
    // Breath.
    EXPECT_FLOAT_EQ(cords.firstVocalVoice()->breathScale, 0.06f + 1e-6f) << "a sounding voice takes the change";
}
