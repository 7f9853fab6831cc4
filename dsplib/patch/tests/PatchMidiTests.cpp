// The patch's MIDI routing: raw messages become library records for its parts.
#include <gtest/gtest.h>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/tests/PatchTestDsps.h"

using namespace Fenn::Q7M;
using PatchTest::TestSequencer;
using PatchTest::TestSource;
using TestSupport::Q7PatchBench;

namespace {

struct PatchMidiTest : ::testing::Test
{
    PatchMidiTest()
    {
        PatchTest::registerTestDsps();
        bench.insertPart(0, PatchTest::sourceType);
        bench.run(1);
    }

    TestSource& source(int index = 0) { return bench.part<TestSource>(index); }

    Q7PatchBench bench;
};

} // namespace

TEST_F(PatchMidiTest, PitchBendSpansMinusOneToOneWithTheTopHeldAtOne)
{
    struct Case
    {
        std::uint8_t lsb;
        std::uint8_t msb;
        float bend;
    };
    // 16256 = 127 × 128, 16383 = 127 × 128 + 127, 8192 = 64 × 128; above the centre the step is 1 / 8064.
    const Case cases[] = {{0, 127, 1.0f}, {127, 127, 1.0f}, {0, 64, 0.0f},
                          {0, 0, -1.0f},  {0, 32, -0.5f},   {0, 96, 4096.0f / 8064.0f}};
    for (const Case& c : cases)
    {
        bench.sendMidi({0xE0, c.lsb, c.msb});
        const Q7MidiRecord& r = source().midi.last();
        ASSERT_EQ(r.type, Q7MidiRecord::PitchBend);
        EXPECT_NEAR(r.payload.pitchBend.bend, c.bend, 1e-3f) << c.msb * 128 + c.lsb;
        EXPECT_EQ(r.data1, 2) << "the patch's bend range up (default 2)";
    }
}

TEST_F(PatchMidiTest, ANoteCarriesTheTransposeAndZoneGainAndATimeStampWhenPrefixed)
{
    bench.patch().setParameter(Q7Patch::Transpose, 14.0f / 24.0f); // +2
    bench.sendMidi({'p', 0x90, 60, 100, 1, 2});
    const Q7MidiRecord& r = source().midi.last();
    EXPECT_EQ(r.type, Q7MidiRecord::NoteOn);
    EXPECT_EQ(r.data1, 60);
    EXPECT_EQ(r.data2, 100);
    EXPECT_EQ(r.time, 130) << "time bytes 1 and 2 are 1 × 128 + 2";
    EXPECT_EQ(r.payload.noteOn.transposition, 2);
    EXPECT_EQ(r.payload.noteOn.zoneGain, 1.0f);
    bench.sendMidi({0x90, 60, 0});
    EXPECT_EQ(source().midi.last().type, Q7MidiRecord::NoteOff) << "velocity 0 is a note-off";
    EXPECT_EQ(source().midi.last().time, 0);
}

TEST_F(PatchMidiTest, KeyZonesFadeNotesAndDropThoseOutside)
{
    Q7Patch& patch = bench.patch();
    patch.setParameter(Q7Patch::KeyHigh, 72.0f / 127.0f);
    patch.setParameter(Q7Patch::KeyLow, 48.0f / 127.0f);
    patch.setParameter(Q7Patch::KeyLowFade, 3.0f / 127.0f);
    const int before = source().midi.count;
    bench.sendMidi({0x90, 80, 100});
    EXPECT_EQ(source().midi.count, before) << "a note above the zone is not delivered";
    bench.sendMidi({0x90, 49, 100});
    ASSERT_EQ(source().midi.count, before + 1);
    EXPECT_FLOAT_EQ(source().midi.last().payload.noteOn.zoneGain, 0.5f) << "2 / (3 + 1) into the fade";
}

TEST_F(PatchMidiTest, AChannelSettingRefusesOtherChannelsButNotSystemMessages)
{
    bench.patch().setParameter(Q7Patch::MidiChannel, 2.0f / 16.0f); // channel 2, status nibble 1
    EXPECT_FALSE(bench.sendMidi({0x90, 60, 100})) << "channel 1";
    EXPECT_TRUE(bench.sendMidi({0x91, 60, 100}));
    EXPECT_TRUE(bench.sendMidi({0xF8, 0, 0})) << "a system message always passes";
    EXPECT_TRUE(bench.sendMidi({0xC1, 5, 0})) << "a program change is taken and goes nowhere";
    EXPECT_EQ(source().midi.count, 1);
    EXPECT_FALSE(bench.patch().midiEventOnBus(std::array<std::uint8_t, 3>{0x91, 61, 1}.data(), 3)) << "another bus";
}

TEST_F(PatchMidiTest, MpeMemberChannelsTurnPressureTimbreAndBendIntoNoteExpression)
{
    bench.patch().setMpeZone(false, 3);
    bench.sendMidi({0xD2, 64, 0});
    EXPECT_EQ(source().midi.count, 0) << "pressure on a member channel without a note goes nowhere";
    bench.sendMidi({0x92, 67, 100});
    bench.sendMidi({0xD2, 127, 0});
    const Q7MidiRecord& pressure = source().midi.last();
    EXPECT_EQ(pressure.type, Q7MidiRecord::NoteExpression);
    EXPECT_EQ(pressure.data1, Q7MidiRecord::Pressure);
    EXPECT_EQ(pressure.data2, 67);
    EXPECT_FLOAT_EQ(pressure.payload.expression.value, 1.0f);

    bench.sendMidi({0xB2, 74, 0});
    EXPECT_EQ(source().midi.last().data1, Q7MidiRecord::Timbre);
    bench.sendMidi({0xE2, 0, 64});
    const Q7MidiRecord& bend = source().midi.last();
    EXPECT_EQ(bend.type, Q7MidiRecord::NotePitch);
    EXPECT_EQ(bend.data1, 67);
    EXPECT_EQ(bend.payload.notePitch.rangeUp, 48);

    bench.sendMidi({0xD0, 30, 0});
    EXPECT_EQ(source().midi.last().type, Q7MidiRecord::ChannelPressure) << "the manager channel keeps channel pressure";
    bench.sendMidi({0xE0, 0, 64});
    EXPECT_EQ(source().midi.last().type, Q7MidiRecord::PitchBend);
}

TEST_F(PatchMidiTest, WhileASoloIsActiveNoteOffsStillReachEveryUnmutedPart)
{
    ASSERT_TRUE(bench.insertPart(1, PatchTest::sourceType));
    bench.run(1);
    bench.sendMidi({0x90, 60, 100});
    bench.patch().setPartParameterAt(1, kxPartSoloCode, 1.0f);
    bench.run(1);
    bench.sendMidi({0x90, 62, 100});
    EXPECT_EQ(source(0).midi.countOf(Q7MidiRecord::NoteOn), 1) << "the note-on reaches the soloed part only";
    EXPECT_EQ(source(1).midi.countOf(Q7MidiRecord::NoteOn), 2);
    bench.sendMidi({0x80, 60, 0});
    EXPECT_EQ(source(0).midi.countOf(Q7MidiRecord::NoteOff), 1) << "no note hangs in the part solo silenced";
    EXPECT_EQ(bench.patch().getVoiceCount(), 1);
}

TEST_F(PatchMidiTest, AMutedMidiProcessorPassesNoteOffsAsWellAsNoteOnsToItsChildren)
{
    Q7Patch& patch = bench.patch();
    ASSERT_TRUE(bench.insertPart(0, PatchTest::sequencerType));
    bench.run(1);
    ASSERT_EQ(patch.getPartChildren(0), 1);
    patch.setPartParameterAt(0, kxPartMuteCode, 1.0f);
    bench.sendMidi({0x90, 60, 100});
    EXPECT_EQ(bench.part<TestSequencer>(0).midi.count, 0);
    EXPECT_EQ(source(1).midi.countOf(Q7MidiRecord::NoteOn), 1);
    bench.sendMidi({0x80, 60, 0});
    EXPECT_EQ(source(1).midi.countOf(Q7MidiRecord::NoteOff), 1) << "the note started through the processor ends";
    EXPECT_EQ(patch.getVoiceCount(), 0);
}

TEST_F(PatchMidiTest, ControllersAndPressureGoToUnmutedPartsAndBendToAll)
{
    bench.patch().setPartParameterAt(0, kxPartMuteCode, 1.0f);
    bench.sendMidi({0xB0, 1, 64});
    bench.sendMidi({0xA0, 60, 10});
    bench.sendMidi({0xD0, 10, 0});
    EXPECT_EQ(source().midi.count, 0) << "a muted part hears no controller or pressure";
    bench.sendMidi({0xE0, 0, 64});
    EXPECT_EQ(source().midi.count, 1) << "a bend reaches every part";
    bench.patch().setPartParameterAt(0, kxPartMuteCode, 0.0f);
    bench.sendMidi({0xB0, 7, 100});
    EXPECT_EQ(source().midi.last().type, Q7MidiRecord::Controller);
    EXPECT_EQ(source().midi.last().data1, 7);
    EXPECT_EQ(bench.audioAllocations(), 0u);
}
