// The J106 on the bench's patch host with a granting listener: its parameter table, chord
// record, voice modes, the voice's start, filter range and gate, the output stage, the
// tempo guards, MIDI intake and the arpeggiator's notes and grants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::Q7InstrumentBench;

namespace {

// Drives one J106 through a bench of its own, so no state passes between tests. A test sets
// parameters on their 0 to 1 scale, sends notes and controllers through the bench, renders blocks
// and reads the result straight from the instrument or from the bench's listener. Some changes,
// such as polyphony and chord record, are requests that a block carries out, and some values reach
// their parameter only at idle. The order of set, render and idle in a test is therefore part of
// what it checks.
struct J106Rig
{
    // benchFor registers the library's instruments, and as an argument it runs before the bench
    // looks up "J106" by name. The 256 bytes size the pool's records and need not fit a J106
    // voice, because the instrument holds its own voices.
    J106Rig() : bench("J106", InstrumentTests::benchFor(256)), synth(bench.as<J106>()) {}

    // The text comes from the parameter's current type, so it can change while the stored value
    // does not; the sync tests rely on this. The zeroed buffer reads as an empty string if nothing
    // is written into it.
    std::string text(std::int64_t index)
    {
        char buffer[64] = {};
        synth.getParameterInfo(index)->type->valueToText(synth.getParameter(index), buffer, sizeof buffer);
        return buffer;
    }
    float plain(std::int64_t index)
    {
        return synth.getParameterInfo(index)->type->normalisedToValue(synth.getParameter(index));
    }
    std::int32_t stepIndex(std::int64_t index)
    {
        return synth.getParameterInfo(index)->type->normalisedToIndex(synth.getParameter(index));
    }
    void set(std::int64_t index, float value) { synth.setParameter(index, value); }
    /** Sets the bench stream's tempo and tells the instrument, as a host does. */
    void tempo(double bpm)
    {
        bench.host().stream().tempo = bpm;
        // The derived values must follow the new tempo before the instrument is notified, or it
        // would work out its rates from the old ones.
        bench.host().stream().updateDerived();
        synth.tempoChanged(kxTempoChanged);
    }
    std::int32_t voices() const { return synth.getActiveVoiceCount(); }

    // Must stay declared before synth: members are initialised in declaration order, and the
    // reference is taken from the finished bench.
    Q7InstrumentBench bench;
    J106& synth;
};

} // namespace

TEST(J106Parameters, DefaultsReadAsTheTableSays)
{
    J106Rig rig;
    EXPECT_EQ(rig.synth.getNumParameters(1), 65);
    EXPECT_EQ(rig.text(J106::Polyphony), "4");
    // The parameter's own range goes far above the 22000 Hz a voice may reach; the limit is
    // applied in the voice, not in the table.
    EXPECT_NEAR(rig.plain(J106::VcfCutoff), 90000.0f, 1.0f);
    EXPECT_NEAR(rig.plain(J106::EnvAttack), 0.054f, 0.0005f);
    EXPECT_EQ(rig.text(J106::ArpeggiatorSpeed), "8") << "synced by default";
    EXPECT_EQ(rig.text(J106::ArpeggiatorMode), "Up & Down Repeat");
    EXPECT_EQ(rig.text(J106::PulseWidthModulationSource), "Env1");
    EXPECT_STREQ(rig.synth.getParameterInfo(J106::NoiseModel)->name, "NoiseModel");
}

TEST(J106Parameters, OnlyTheParametersTheInstrumentWritesItselfAreSelfWritten)
{
    J106Rig rig;
    for (std::int64_t i = 0; i < J106::NumParameters; ++i)
    {
        const bool own = i == J106::ChordModeRecord || i == J106::ChordModeShift1 || i == J106::ChordModeShift2 ||
                         i == J106::ChordModeShift3 || i == J106::ModWheelParameter || i == J106::ArpeggiatorHold;
        EXPECT_EQ(rig.synth.isSelfWrittenParameter(i), own) << i;
    }
    // These pin the numeric indices, so a parameter inserted ahead of them in the enumeration
    // fails here.
    EXPECT_EQ(J106::ChordModeRecord, 15);
    EXPECT_EQ(J106::ModWheelParameter, 45);
    EXPECT_EQ(J106::ArpeggiatorHold, 59);
}

TEST(J106Parameters, SyncSwitchesChangeTheRateDisplaysAndTellTheListener)
{
    J106Rig rig;
    rig.set(J106::LfoSync, 1.0f);
    EXPECT_EQ(rig.text(J106::LfoSpeed), "8/4") << "the stored value stays, its display is a division";
    EXPECT_EQ(rig.bench.listener().lastDescriptorIndex.load(), J106::LfoSpeed);
    rig.set(J106::ArpeggiatorSync, 0.0f);
    EXPECT_EQ(rig.text(J106::ArpeggiatorSpeed), "7.84");
    EXPECT_EQ(rig.bench.listener().lastDescriptorIndex.load(), J106::ArpeggiatorSpeed);
    // Built while the first rig is still alive with its displays switched, so a table shared
    // between instances would show "7.84" here.
    J106Rig other;
    EXPECT_EQ(other.text(J106::ArpeggiatorSpeed), "8") << "another instance keeps its own table";
}

TEST(J106, ChordRecordTakesTheHeldKeysAndSwitchesItselfOffAtTheNextIdle)
{
    J106Rig rig;
    // The lowest key is deliberately not pressed first. The shifts count from 60, giving 64 - 60 =
    // 4 and 67 - 60 = 7; counted from the first key pressed they would be -4 and 3.
    for (const std::int32_t key : {64, 60, 67})
        rig.bench.noteOn(key, 100);
    rig.bench.render(512);
    rig.set(J106::ChordModeRecord, 1.0f);
    // The block carries out the record request, and idle then writes the shifts and resets the
    // switch. Without either step the parameters would still hold their old values.
    rig.bench.render(512);
    rig.synth.idle();
    EXPECT_EQ(rig.stepIndex(J106::ChordModeShift1), 4);
    EXPECT_EQ(rig.stepIndex(J106::ChordModeShift2), 7);
    EXPECT_EQ(rig.stepIndex(J106::ChordModeShift3), 0);
    EXPECT_EQ(rig.synth.getParameter(J106::ChordModeRecord), 0.0f);
    // The top voice mode plays the recorded chord: lane 1 takes the first shift, a ratio of about
    // 1.26, and lane 2 the second, about 1.498.
    rig.set(J106::OscVoiceMode, 1.0f);
    EXPECT_FLOAT_EQ(rig.synth.getSettings().laneRatios[1], std::exp2(4.0f / 12.0f));
    EXPECT_FLOAT_EQ(rig.synth.getSettings().laneRatios[2], std::exp2(7.0f / 12.0f));
}

TEST(J106, EachVoiceModeSetsItsLanesAndWhatARepeatedKeyDoes)
{
    struct Case
    {
        float value;
        float gains[4];
        std::int32_t repeated;
    };
    // One lane plays at full gain, while four lanes are turned down to 0.75 or 0.5 each. Only the
    // middle mode, unison, steals the sounding voice when its key repeats. The gains are exact in
    // binary, so they can be compared without a tolerance.
    const Case cases[] = {
        {0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, J106::Retrigger},
        {0.5f, {0.75f, 0.75f, 0.75f, 0.75f}, J106::Steal},
        {1.0f, {0.5f, 0.5f, 0.5f, 0.5f}, J106::Retrigger},
    };
    for (const Case& c : cases)
    {
        J106Rig rig;
        rig.set(J106::UnisonDetuneAmount, 1.0f);
        rig.set(J106::OscVoiceMode, c.value);
        for (std::int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(rig.synth.getSettings().laneGains[k], c.gains[k]) << c.value << ", lane " << k;
        EXPECT_EQ(rig.synth.getRepeatedNoteMode(), c.repeated) << c.value;
    }
    J106Rig unison;
    unison.set(J106::UnisonDetuneAmount, 1.0f);
    unison.set(J106::OscVoiceMode, 0.5f);
    // The detune is not symmetric: at full amount lane 1 is 2% sharp, about 34 cents, and lane 2
    // is 2.25% flat, about 39 cents.
    EXPECT_FLOAT_EQ(unison.synth.getSettings().laneRatios[1], 1.02f);
    EXPECT_FLOAT_EQ(unison.synth.getSettings().laneRatios[2], 1.0f - 0.0225f);
}

TEST(J106Voice, WithoutAnalogueNessANoteStartsAtPhaseZeroOnItsExactPitch)
{
    for (const std::int32_t key : {33, 69, 100})
    {
        J106Rig rig;
        auto on = Q7InstrumentBench::noteOnRecord(key, 100);
        // A block of 10 frames covers stamps 0 to 9, so a note stamped 10 has started but rendered
        // nothing when the block returns. With an earlier stamp the phases would already have
        // moved on from their start values.
        on.time = 10;
        ASSERT_TRUE(rig.bench.send(on));
        rig.bench.render(10); // the note starts at the block's end
        ASSERT_EQ(rig.voices(), 1);
        const auto& v = static_cast<const J106Voice&>(*rig.synth.getActiveVoice(0));
        for (std::int32_t lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(v.getSawPhase(lane), 0.0f);
            EXPECT_EQ(v.getPulsePhase(lane), 0.0f);
            EXPECT_EQ(v.getSubPhase(lane), 0.25f);
        }
        // Key 33 lies 36 semitones below 69, so it expects 440 / 8 = 55 Hz.
        EXPECT_FLOAT_EQ(v.getBaseFrequency(), 440.0f * std::exp2(static_cast<float>(key - 69) / 12.0f)) << key;
    }
}

TEST(J106Voice, TheCutoffStaysWithin40And22000HzUnderAnyModulation)
{
    struct Case
    {
        float cutoff, envelope, invert, lfo, keyboard, bendVcf;
        std::int32_t key;
    };
    // The first row pushes every source upwards on the highest key, the second pulls down from the
    // lowest cutoff, and the others mix the directions.
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 127},
        {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0},
        {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0},
        {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 60},
    };
    for (const Case& c : cases)
    {
        J106Rig rig;
        rig.set(J106::VcfCutoff, c.cutoff);
        rig.set(J106::VcfEnvAmount, c.envelope);
        rig.set(J106::VcfEnvInvert, c.invert);
        rig.set(J106::VcfLfoAmount, c.lfo);
        // The fastest rate with a square shape holds the modulation at its extremes. Unsynced that
        // is 30 Hz, a cycle of 1470 frames, so the 40 blocks of 37 frames (1480) cover both halves
        // of it.
        rig.set(J106::LfoSpeed, 1.0f);
        rig.set(J106::LfoShape, 0.57f); // square
        rig.set(J106::VcfKeyboardAmount, c.keyboard);
        rig.set(J106::PitchBendVcf, c.bendVcf);
        rig.bench.pitchBend(c.invert > 0.5f ? -1.0f : 1.0f, 12, 12);
        rig.bench.noteOn(c.key, 127);
        for (std::int32_t block = 0; block < 40; ++block)
        {
            const auto run = rig.bench.render(37);
            ASSERT_EQ(rig.voices(), 1);
            const float hz = static_cast<const J106Voice&>(*rig.synth.getActiveVoice(0)).getLastCutoffHz();
            EXPECT_GE(hz, 40.0f);
            EXPECT_LE(hz, 22000.0f);
            EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
        }
    }
}

TEST(J106Voice, AReleasedGateVoiceHalvesEvery64SamplesAndEndsAfterAbout20Halvings)
{
    J106Rig rig;
    rig.set(J106::VcaMode, 1.0f);
    rig.bench.noteOn(60, 100);
    rig.bench.render(256);
    ASSERT_EQ(rig.voices(), 1);
    rig.bench.noteOff(60);
    // The first 64 samples after the key is up make the first halving, which is why the count
    // below starts at 1.
    rig.bench.render(64);
    const auto& v = static_cast<const J106Voice&>(*rig.synth.getActiveVoice(0));
    EXPECT_NEAR(v.getGateLevel(), 0.5f, 1e-4f);
    std::int32_t halvings = 1;
    // The voice may end inside this loop, so v is not read after it. The bound of 100 stops the
    // test from hanging if the voice never ends.
    while (rig.voices() > 0 && halvings < 100)
    {
        rig.bench.render(64);
        ++halvings;
    }
    // Twenty halvings leave about a millionth of the level, after 20 * 64 = 1280 samples or some
    // 29 ms.
    EXPECT_GE(halvings, 19);
    EXPECT_LE(halvings, 21);
}

TEST(J106Voice, AReleaseTimeChangedWhileAVoiceReleasesReachesItAtTheNextBlock)
{
    struct Case
    {
        std::int64_t release;
        float vcaMode; // the envelope that ends the voice
    };
    // VcaMode selects which envelope decides when the voice ends, so each release parameter is
    // paired with the mode in which it matters.
    for (const Case c : {Case{J106::EnvRelease, 0.0f}, Case{J106::Env2Release, 0.5f}})
    {
        SCOPED_TRACE(c.release);
        J106Rig rig;
        rig.set(J106::VcaMode, c.vcaMode);
        rig.set(c.release, 1.0f);
        rig.bench.noteOn(60, 100);
        rig.bench.render(256);
        rig.bench.noteOff(60);
        rig.bench.render(256);
        ASSERT_EQ(rig.voices(), 1) << "a long release keeps sounding";
        rig.set(c.release, 0.0f);
        ASSERT_EQ(rig.voices(), 1) << "the hook leaves the voices to the next block";
        // At most 1024 frames, about 23 ms, which the earlier long release would outlast.
        for (int i = 0; i < 4 && rig.voices() > 0; ++i)
            rig.bench.render(256);
        EXPECT_EQ(rig.voices(), 0);
    }
}

TEST(J106Output, TheLfoIncrementIsCappedAtOne)
{
    J106Rig rig;
    rig.set(J106::LfoSync, 1.0f);
    rig.set(J106::LfoSpeed, 1.0f); // "32": eight cycles a beat
    // 600000 beats a minute are 10000 a second, so eight cycles a beat make 80000 Hz. The
    // increment, twice the rate over the sample rate, would be about 3.6 without the cap.
    rig.tempo(600000.0);
    EXPECT_EQ(rig.synth.getLfoIncrement(), 1.0f);
    rig.set(J106::LfoSync, 0.0f);
    EXPECT_NEAR(rig.synth.getLfoIncrement(), 2.0f * 30.0f / 44100.0f, 1e-6f);
}

TEST(J106Output, ChorusModesSetRateDepthAndDelayRange)
{
    struct Case
    {
        float one, two;
        float rate, depth, low, high;
    };
    // Both switches together form a third mode, not a sum of the two: a much faster rate at a
    // quarter of the depth, over a shorter delay range. The delays are in seconds and the targets
    // in samples, so 0.00166 becomes about 73.2.
    const Case cases[] = {
        {1.0f, 0.0f, 0.513f, 1.0f, 0.00166f, 0.00535f},
        {0.0f, 1.0f, 0.863f, 1.0f, 0.00166f, 0.00535f},
        {1.0f, 1.0f, 9.75f, 0.25f, 0.5f * 0.00166f, 0.681f * 0.00535f},
    };
    for (const Case& c : cases)
    {
        J106Rig rig;
        rig.set(J106::ChorusMode1, c.one);
        rig.set(J106::ChorusMode2, c.two);
        const JunoChorusCore& chorus = rig.synth.getChorus();
        EXPECT_NEAR(chorus.increment, 2.0f * c.rate / 44100.0f, 1e-7f) << c.rate;
        EXPECT_EQ(chorus.amplitudeTarget, c.depth) << c.rate;
        EXPECT_NEAR(chorus.lowTarget, c.low * 44100.0f, 1e-3f) << c.rate;
        EXPECT_NEAR(chorus.highTarget, c.high * 44100.0f, 1e-3f) << c.rate;
        EXPECT_EQ(chorus.enable, 1.0f);
    }
}

TEST(J106Output, ASilentInstrumentWithChorusNoiseStillHisses)
{
    J106Rig rig;
    rig.set(J106::ChorusMode1, 1.0f);
    const auto quiet = rig.bench.render(2048);
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(quiet.left, 0.0f));
    EXPECT_NE(rig.bench.lastFlags() & kxProcessOutputSilent, 0u);
    rig.set(J106::ChorusNoiseOnOff, 1.0f);
    EXPECT_EQ(rig.synth.getChorusHiss(), J106::chorusHiss);
    const auto hiss = rig.bench.render(2048);
    EXPECT_GT(TestSupport::Q7Signals::rms(hiss.right), 1e-6f);
    EXPECT_EQ(rig.bench.lastFlags() & kxProcessOutputSilent, 0u) << "the hiss is output";
}

TEST(J106Tempo, ATempoOfZeroOrNotANumberKeepsTheRates)
{
    J106Rig rig;
    rig.set(J106::LfoSync, 1.0f);
    rig.tempo(120.0);
    // At 120 beats a minute a beat lasts 22050 samples, and half of that is 11025.
    EXPECT_EQ(rig.synth.getArpStepLength(), 11025) << "\"8\": two steps a beat";
    const float lfo = rig.synth.getLfoIncrement();
    EXPECT_GT(lfo, 0.0f);
    for (const double bpm : {0.0, -120.0, std::numeric_limits<double>::quiet_NaN()})
    {
        rig.bench.host().stream().tempo = bpm;
        // Written directly instead of through rig.tempo, so the instrument meets the zero,
        // negative or NaN value itself.
        rig.bench.host().stream().beatsPerSample = bpm / (60.0 * 44100.0);
        rig.synth.tempoChanged(kxTempoChanged);
        EXPECT_EQ(rig.synth.getArpStepLength(), 11025) << bpm;
        EXPECT_EQ(rig.synth.getLfoIncrement(), lfo) << bpm;
    }
    rig.set(J106::ArpeggiatorOnOff, 1.0f);
    rig.bench.noteOn(60, 100);
    // 4096 frames are less than one step of 11025, so the first arpeggio note must not wait for a
    // full step.
    rig.bench.render(4096); // the clock runs and the block ends
    EXPECT_GT(rig.bench.listener().started.load(), 0);
}

TEST(J106Midi, NoteMessagesInRawFormEndAndStartNotesWhileTheArpeggiatorIsOff)
{
    J106Rig rig;
    ASSERT_TRUE(rig.bench.send(Q7InstrumentBench::record(0x90, 69, 100)));
    rig.bench.render(1024);
    ASSERT_EQ(rig.voices(), 1);
    // 0x83 is a note-off on channel 4, while the note began on channel 1: the note ends whatever
    // the channel.
    ASSERT_TRUE(rig.bench.send(Q7InstrumentBench::record(0x83, 69, 0)));
    rig.bench.render(44100);
    EXPECT_EQ(rig.voices(), 0) << "the note does not hang";
    EXPECT_EQ(rig.bench.listener().inUse.load(), 0);
}

TEST(J106Midi, PressureIsIgnoredAndTheModWheelReachesItsParameterAtIdle)
{
    J106Rig rig;
    EXPECT_TRUE(rig.bench.send(Q7InstrumentBench::record(Q7MidiRecord::ChannelPressure, 90)));
    // Pressure is accepted, as the true result above shows, yet takes no place in the queue.
    EXPECT_EQ(rig.synth.getQueuedEvents(3), 0u);
    rig.bench.controller(1, 127);
    rig.bench.render(64);
    // The block updates the setting the voices use; the parameter follows only at idle.
    EXPECT_EQ(rig.synth.getSettings().modWheel, 1.0f);
    rig.synth.idle();
    EXPECT_EQ(rig.synth.getParameter(J106::ModWheelParameter), 1.0f);
}

TEST(J106, LoweringPolyphonyStealsOnlyReleasedVoicesQuietestFirst)
{
    J106Rig rig;
    rig.set(J106::Polyphony, 1.0f);
    rig.bench.render(64);
    for (std::int32_t k = 0; k < 8; ++k)
        rig.bench.noteOn(48 + k, 100);
    rig.bench.render(512);
    for (std::int32_t k = 0; k < 4; ++k)
        rig.bench.noteOff(48 + k);
    rig.bench.render(512);
    // The four voices let go are still fading, so all eight count against the new limit.
    ASSERT_EQ(rig.voices(), 8);
    rig.set(J106::Polyphony, 0.5f);
    EXPECT_EQ(rig.synth.getPolyphony(), 32) << "a request: the next block carries it out";
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getPolyphony(), 4);
    std::int32_t stolen = 0;
    for (std::int32_t i = 0; i < rig.voices(); ++i)
    {
        const Q7VyxSynthVoiceBase* v = rig.synth.getActiveVoice(i);
        // A key going up clears gate, whereas released marks a voice told to stop. Eight voices
        // under a limit of 4 leave four to stop, exactly the four whose keys are up.
        if (v->gate)
            EXPECT_FALSE(v->released) << "a held key keeps sounding";
        else
            stolen += v->released ? 1 : 0;
    }
    EXPECT_EQ(stolen, 4);
}

TEST(J106Arp, SwitchingTheArpeggiatorOnStopsTheVoicesAndPlaysTheHeldKeys)
{
    J106Rig rig;
    rig.set(J106::ArpeggiatorSync, 0.0f);
    rig.set(J106::ArpeggiatorMode, 1.0f / 7.0f); // Up
    rig.bench.noteOn(60, 100);
    rig.bench.noteOn(64, 100);
    rig.bench.render(512);
    ASSERT_EQ(rig.voices(), 2);
    rig.set(J106::ArpeggiatorOnOff, 1.0f);
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getArp().getHeldCount(), 2) << "the keys were tracked while it was off";
    const auto run = rig.bench.render(44100);
    // The two voices played before the switch count too, and one second at 7.84 steps holds at
    // least seven whole steps.
    EXPECT_GE(rig.bench.listener().started.load(), 2 + 7) << "7.84 steps a second";
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-3f);
    // The pedal latches the arpeggio instead of holding voices.
    rig.bench.controller(64, 127);
    rig.bench.render(64);
    rig.bench.noteOff(60);
    rig.bench.noteOff(64);
    rig.bench.render(512);
    // With the arpeggiator on, the pedal must not also set the sustain, or the arpeggio's own
    // notes would hang on it.
    EXPECT_FALSE(rig.synth.getSustain());
    EXPECT_EQ(rig.synth.getArp().getHeldCount(), 2);
    rig.bench.controller(64, 0);
    rig.bench.render(44100);
    // Both keys went up while the pedal was down, so lifting it drops them from the arpeggio at
    // once.
    EXPECT_EQ(rig.synth.getArp().getHeldCount(), 0);
    EXPECT_EQ(rig.voices(), 0);
    EXPECT_EQ(rig.bench.listener().inUse.load(), 0);
}

TEST(J106Arp, ArpeggiatorNotesTheQueueRefusesGiveTheirGrantBack)
{
    J106Rig rig;
    rig.set(J106::ArpeggiatorSpeed, 1.0f); // "32"
    rig.tempo(60000.0);                    // a step of a few samples: more notes than the queue holds
    rig.set(J106::ArpeggiatorOnOff, 1.0f);
    rig.set(J106::ArpeggiatorGate, 0.0f);
    // 60000 beats a minute make a beat of 44.1 samples, and eight steps a beat make each about 5.5
    // samples long.
    ASSERT_LE(rig.synth.getArpStepLength(), 8);
    rig.bench.noteOn(60, 100);
    rig.bench.noteOn(67, 100);
    // 2048 frames hold roughly 370 steps, well above the 200 starts expected below.
    rig.bench.render(4 * 512);
    rig.set(J106::ArpeggiatorOnOff, 0.0f);
    rig.bench.controller(123, 0);
    rig.bench.render(44100);
    auto& budget = rig.bench.listener();
    EXPECT_GT(budget.started.load(), 200);
    // A refused note must also report its end; a grant left open would use up the listener's
    // budget for good.
    EXPECT_EQ(budget.started.load(), budget.ended.load());
    EXPECT_EQ(budget.inUse.load(), 0) << "every grant came back";
}

TEST(J106Arp, DenseKeysControllersAndAutomationWhileItPlaysAllocateNothing)
{
    J106Rig rig;
    rig.set(J106::ArpeggiatorSync, 0.0f);
    rig.set(J106::ArpeggiatorSpeed, 1.0f);
    rig.set(J106::ArpeggiatorOnOff, 1.0f);
    rig.set(J106::ChorusMode1, 1.0f);
    rig.set(J106::ChorusMode2, 1.0f);
    rig.set(J106::ChorusNoiseOnOff, 1.0f);
    std::size_t automation = 0;
    for (std::int32_t block = 0; block < 80; ++block)
    {
        for (std::int32_t k = 0; k < 6; ++k)
        {
            auto on = Q7InstrumentBench::noteOnRecord(40 + (block * 7 + k * 5) % 48, 100);
            on.time = k * 50;
            rig.bench.send(on);
        }
        // Odd blocks release the keys struck one block earlier. Keys struck in odd blocks get no
        // such note-off, so held keys pile up and overlap.
        if (block % 2 == 1)
            for (std::int32_t k = 0; k < 6; ++k)
                rig.bench.noteOff(40 + ((block - 1) * 7 + k * 5) % 48);
        rig.bench.pitchBend(0.1f * static_cast<float>(block % 5) - 0.2f, 2, 2);
        rig.bench.controller(1, (block * 13) % 128);
        rig.bench.controller(64, block % 4 < 2 ? 127 : 0);
        {
            // Counts only the parameter sweep and idle; the bench keeps its own count for
            // midiEvent and process.
            TestSupport::AllocationCounter counter;
            // Skips the three parameters that keep the arpeggiator running at its full rate. The
            // others step through 0 to 1 in tenths: parameter 2 in block 1 gets (10 + 3) % 11 = 2,
            // so 0.2.
            for (std::int64_t p = 0; p < J106::NumParameters; ++p)
                if (p != J106::ArpeggiatorOnOff && p != J106::ArpeggiatorSpeed && p != J106::ArpeggiatorSync)
                    rig.set(p, static_cast<float>((p * 5 + block * 3) % 11) / 10.0f);
            rig.synth.idle();
            automation += counter.allocations();
        }
        const auto run = rig.bench.render(300);
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << "block " << block;
    }
    // 80 blocks of 300 frames last about 0.54 s, or some 16 steps at 30 a second.
    EXPECT_GT(rig.bench.listener().started.load(), 12) << "the arpeggiator played, 30 steps a second";
    EXPECT_EQ(rig.bench.allocations(), 0u) << "midiEvent and process allocate nothing";
    EXPECT_EQ(automation, 0u) << "parameter changes and idle allocate nothing";
}
