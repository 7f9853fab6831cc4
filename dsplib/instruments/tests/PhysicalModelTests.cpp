// The plucked string: where its excitation plays, how the loop starts, a voice that
// waits for a delay line, and notes ended through every form of note off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

// Each test plays one instrument in a bench with its maps in memory: it sets a map by path, sends
// notes, renders blocks and then reads the voice's fields directly. files is declared before
// bench, so it exists before the instrument is built and is destroyed after it.
struct PhysicalModelTest : ::testing::Test
{
    PhysicalModelTest() : bench("PhysicalModel", benchFor(sizeof(PhysicalModel::Voice), 24))
    {
        files.add("/strings/burst.wav", InstrumentTests::noiseBurst());
        files.add("/strings/pluck.sfz", "<region> sample=burst.wav\n");
        // The region starts at key 100, so a note such as 69 has a map but no zone.
        files.add("/strings/high.sfz", "<region> sample=burst.wav lokey=100\n");
    }

    PhysicalModel& model() { return bench.as<PhysicalModel>(); }
    bool setMap(const std::string& path)
    {
        return model().setData(PhysicalModel::Content, path.c_str(), path.size() + 1);
    }
    // This reads only the head of the voice list, so a test that wants a certain note must let
    // earlier voices end first.
    const PhysicalModel::Voice* voice() { return static_cast<const PhysicalModel::Voice*>(model().getFirstVoice()); }

    Testing::MemoryFileSystem files;
    Q7InstrumentBench bench;
};

} // namespace

TEST_F(PhysicalModelTest, FormantMovesTheExcitationTwoOctavesEitherWay)
{
    ASSERT_TRUE(setMap("/strings/pluck.sfz"));
    struct Case
    {
        float formant;
        float semitones;
        const char* why;
    };
    const Case cases[] = {
        {0.5f, 0.0f, "the middle plays the excitation at its zone pitch"},
        {0.0f, -24.0f, "the smallest body two octaves down"},
        {1.0f, 24.0f, "the largest two octaves up"},
    };
    for (const Case& c : cases)
    {
        model().setParameter(PhysicalModel::Formant, c.formant);
        EXPECT_FLOAT_EQ(model().getTranspose(), c.semitones) << c.why;
        ASSERT_TRUE(bench.noteOn(60, 100));
        // Two octaves down is 2^(-24/12) = 0.25 and two up is 2^(24/12) = 4; the tolerance scales
        // with the value.
        const float expected = std::exp2(c.semitones / 12.0f); // the burst is recorded at the output rate
        EXPECT_NEAR(voice()->excitation.increment, expected, 1e-4f * expected) << c.why;
        bench.controller(123, 0);
        // Velocity byte 128 asks for the fast fade. The second of rendering lets the voice end, so
        // that voice() finds the next case's note.
        bench.send(Q7InstrumentBench::record(0x80, 60, 128));
        bench.render(44100);
    }
}

TEST_F(PhysicalModelTest, TheFirstLoopDelayOfANoteHasNoFeedback)
{
    ASSERT_TRUE(setMap("/strings/pluck.sfz"));
    model().setParameter(PhysicalModel::Damping, 1.0f); // g = 1: D = P
    ASSERT_TRUE(bench.noteOn(69, 100));
    // P = 44100 / 440 = 100.23 samples; L = trunc(P - 0.5) = 99.
    bench.render(98);
    EXPECT_EQ(voice()->feedback, 0.0f) << "the line holds nothing valid before its first wrap";
    // 98 + 2 = 100 samples pass the wrap at 99, so the feedback has gone from 0 to g = 1.
    bench.render(2);
    EXPECT_EQ(voice()->feedback, 1.0f);
}

TEST_F(PhysicalModelTest, WithoutAFreeLineAVoiceWaitsSilentUntilIdleAddsLines)
{
    ASSERT_TRUE(setMap("/strings/pluck.sfz"));
    const std::int32_t lines = model().getBufferCache().getBufferCount();
    // The bound is inclusive, so with 8 lines keys 30 to 38 would start nine notes and leave one
    // without a line.
    for (std::int32_t k = 0; k <= lines; ++k)
        ASSERT_TRUE(bench.noteOn(30 + k, 100));
    bench.render(64);
    std::int32_t waiting = 0;
    const PhysicalModel::Voice* waiter = nullptr;
    for (const Q7Voice* v = model().getFirstVoice(); v; v = v->nextInUser)
        if (static_cast<const PhysicalModel::Voice*>(v)->buffer == nullptr)
        {
            ++waiting;
            waiter = static_cast<const PhysicalModel::Voice*>(v);
        }
    ASSERT_EQ(waiting, 1) << "one more note than lines";
    EXPECT_GT(model().getBufferCache().getWanted(), 8) << "the cache asks idle for more";
    // The envelope is compared exactly: if it ran on while the voice waited, the note would have
    // partly faded before it got its line.
    const float envelope = waiter->envelope;
    bench.render(64);
    EXPECT_EQ(waiter->envelope, envelope) << "a waiting voice does not advance";
    // New lines are made here, outside the audio calls; the next block only hands one over, which
    // is why the allocation count stays 0.
    model().idle();
    bench.render(64);
    EXPECT_NE(waiter->buffer, nullptr) << "the lines made in idle reach the waiting voice";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(PhysicalModelTest, NotesNeedAMapAndAZoneAndEndWithEveryNoteOff)
{
    ASSERT_TRUE(bench.noteOn(69, 100));
    EXPECT_EQ(countVoices(model()), 0) << "no map: the note is ignored";
    // Success here does not mean that the map loaded. The null path and size from getData tell
    // that.
    EXPECT_TRUE(setMap("/strings/missing.sfz")) << "key 3 is always taken";
    // A start value of 1 proves that getData writes the 0 itself.
    std::size_t size = 1;
    EXPECT_EQ(model().getData(PhysicalModel::Content, &size), nullptr);
    EXPECT_EQ(size, 0u);
    ASSERT_TRUE(setMap("/strings/high.sfz"));
    bench.noteOn(69, 100);
    EXPECT_EQ(countVoices(model()), 0) << "no zone holds the key";
    ASSERT_TRUE(setMap("/strings/pluck.sfz"));
    EXPECT_STREQ(static_cast<const char*>(model().getData(PhysicalModel::Content, &size)), "/strings/pluck.sfz");
    EXPECT_EQ(size, sizeof "/strings/pluck.sfz");

    struct Case
    {
        Q7MidiRecord off;
        float factor;
        const char* why;
    };
    // 128 lies above MIDI's highest velocity of 127, so an ordinary note off cannot ask for the
    // faster factor of 0.99 by chance.
    const Case cases[] = {
        {Q7InstrumentBench::record(0x80, 69, 64), 0.999f, "raw note off"},
        {Q7InstrumentBench::record(0x80, 69, 128), 0.99f, "velocity byte 128: fast"},
        {Q7InstrumentBench::record(0x90, 69, 0), 0.999f, "note on of velocity 0"},
        {Q7InstrumentBench::record(Q7MidiRecord::NoteOff, 69, 0), 0.999f, "the patch's note off"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(bench.noteOn(69, 100));
        bench.render(512);
        ASSERT_TRUE(bench.send(c.off)) << c.why;
        // The note number is cleared at the note off, while the voice is still fading; the voice
        // itself leaves the list later.
        EXPECT_EQ(voice()->note, 0) << c.why;
        EXPECT_FLOAT_EQ(voice()->envelopeFactor, c.factor) << c.why;
        bench.render(3 * 44100);
        EXPECT_EQ(countVoices(model()), 0) << c.why << ": the voice ends";
    }
    EXPECT_FALSE(bench.send(Q7InstrumentBench::record(0xB0, 1, 0))) << "controllers are not taken";
}

TEST_F(PhysicalModelTest, AMapReplacedWhileNotesRingIsReleasedInIdleOnceNoBlockReadsIt)
{
    ASSERT_TRUE(setMap("/strings/pluck.sfz"));
    ASSERT_TRUE(bench.noteOn(69, 100));
    ASSERT_TRUE(setMap("/strings/high.sfz"));
    EXPECT_EQ(model().getContent().retiredCount(), 1u);
    model().idle();
    EXPECT_EQ(model().getContent().retiredCount(), 1u) << "no block has read the new map yet";
    // One block is enough for the release although the note still rings: the wait is for readers
    // of the map's zones, not for voices.
    const auto run = bench.render(1024);
    model().idle();
    EXPECT_EQ(model().getContent().retiredCount(), 0u);
    EXPECT_GT(TestSupport::Q7Signals::rms(run.left), 1e-4f) << "the ringing note keeps its excitation";
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
}
