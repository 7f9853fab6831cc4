// The sample-map player: loading its map by path, the speed a key plays at, the
// voices a map keeps and the hand-back of replaced maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/synth/ModMatrix.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

// Each test loads small maps from memory into one sampler, plays keys and reads the voice or the
// map's reference count. The maps differ in one respect each: the root key, the key range or
// whether the sample loops. Setting a map and rendering are separate steps here, which lets a test
// look at a replaced map before and after a block.
struct SamplerTest : ::testing::Test
{
    SamplerTest() : bench("Sampler", benchFor(sizeof(Sampler::Voice)))
    {
        files.add("/maps/a.wav", InstrumentTests::sineWave(440.0, true));
        files.add("/maps/once.wav", InstrumentTests::sineWave(440.0, false));
        files.add("/maps/a.sfz", "<region> sample=a.wav pitch_keycenter=69\n");
        // The same sample with its root an octave lower, so each key plays it twice as fast as map
        // a does.
        files.add("/maps/b.sfz", "<region> sample=a.wav pitch_keycenter=57\n");
        files.add("/maps/flat.sfz", "<region> sample=a.wav pitch_keytrack=0\n");
        files.add("/maps/low.sfz", "<region> sample=a.wav hikey=40\n");
        files.add("/maps/once.sfz", "<region> sample=once.wav pitch_keycenter=69\n");
        files.add("/maps/notes.txt", "not a map");
    }

    Sampler& sampler() { return bench.as<Sampler>(); }

    bool setMap(const std::string& path) { return sampler().setData(Sampler::Content, path.c_str(), path.size() + 1); }

    // New voices go to the head of the list, so with several notes sounding this is the latest
    // one.
    const Sampler::Voice* voice() { return static_cast<const Sampler::Voice*>(sampler().getFirstVoice()); }

    Testing::MemoryFileSystem files;
    Q7InstrumentBench bench;
};

} // namespace

TEST_F(SamplerTest, TheSamePathTwiceLoadsOnceAndTheMapAnswersItsName)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    // The count is taken after the first load, which has to read files; only the second request
    // must leave it as it is.
    const int opens = files.opensForReading();
    EXPECT_TRUE(setMap("/maps/a.sfz"));
    EXPECT_EQ(files.opensForReading(), opens) << "nothing read again";
    std::size_t size = 0;
    const auto* name = static_cast<const char*>(sampler().getData(Sampler::Content, &size));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "/maps/a.sfz");
    EXPECT_EQ(size, std::strlen("/maps/a.sfz") + 1) << "the terminator is counted";
    const kxParameterInfo* content = sampler().getParameterInfo(Sampler::Content);
    ASSERT_NE(content, nullptr);
    EXPECT_STREQ(content->name, "Content");
    EXPECT_EQ(content->group, kxGroupText);
    EXPECT_EQ(sampler().getNumParameters(1), 196);
    EXPECT_EQ(sampler().getNumParameters(0), 189);
}

TEST_F(SamplerTest, ContentThatDoesNotLoadAsAMapIsRefusedAndTheMapStays)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    // The map is compared by address, so even loading the same path anew would show.
    const SampleMap* current = sampler().getCurrentMap();
    struct Case
    {
        std::uint32_t key;
        const char* text;
        std::size_t size;
        const char* why;
    };
    // The sizes include the terminator, as in 17 + 1 = 18 for the missing path. The last row has a
    // good path and size, so only its key can be the reason for the refusal.
    const Case cases[] = {
        {Sampler::Content, "/maps/missing.sfz", 18, "a path that does not exist"},
        {Sampler::Content, "/maps/notes.txt", 16, "a file that is no map"},
        {Sampler::Content, "", 1, "an empty text"},
        {Sampler::Content, nullptr, 0, "no text"},
        {Sampler::Content, "/maps/b.sfz", 0, "a size of 0 is an empty text"},
        {Sampler::Content + 1, "/maps/b.sfz", 12, "no such key"},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(sampler().setData(c.key, c.text, c.size)) << c.why;
        EXPECT_EQ(sampler().getCurrentMap(), current) << c.why;
    }
    std::size_t size = 0;
    EXPECT_STREQ(static_cast<const char*>(sampler().getData(Sampler::Content, &size)), "/maps/a.sfz");
}

TEST_F(SamplerTest, AFailedPathIsLoadedWhenItIsSetAgainLater)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    EXPECT_FALSE(setMap("/maps/later.sfz"));
    files.add("/maps/later.sfz", "<region> sample=a.wav\n");
    // A path equal to the current one is not loaded again, so a failed path must not be kept as
    // current or this second try would do nothing.
    EXPECT_TRUE(setMap("/maps/later.sfz")) << "the failed request is not taken for the current map";
    EXPECT_STREQ(sampler().getCurrentMap()->getPath(), "/maps/later.sfz");
}

TEST_F(SamplerTest, TheKeySetsTheSpeedAgainstTheRegionsRoot)
{
    struct Case
    {
        const char* map;
        std::int32_t key;
        std::int32_t transposition;
        float speed;
        const char* why;
    };
    // The speed is 2^((key + transposition - root) / 12): 57 + 12 - 69 = 0 gives 1, and 69 - 57 =
    // 12 gives 2.
    const Case cases[] = {
        {"/maps/a.sfz", 69, 0, 1.0f, "the root plays the sample as recorded"},
        {"/maps/a.sfz", 81, 0, 2.0f, "an octave up, twice as fast"},
        {"/maps/a.sfz", 57, 12, 1.0f, "the record's transposition counts"},
        {"/maps/b.sfz", 69, 0, 2.0f, "a root of 57"},
        {"/maps/flat.sfz", 60, 0, 1.0f, "a root of 0 plays as 60"},
        {"/maps/flat.sfz", 72, 0, 2.0f, "a root of 0 plays as 60"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(setMap(c.map)) << c.why;
        bench.send(Q7InstrumentBench::noteOnRecord(c.key, 100, c.transposition));
        ASSERT_NE(voice(), nullptr) << c.why;
        EXPECT_NEAR(voice()->player.increment, c.speed, 1e-5f) << c.why;
        // Controller 120 ends the note. The list must be empty before the next case, or voice()
        // could answer with a note of the old map.
        bench.send(Q7InstrumentBench::record(Q7MidiRecord::Controller, 120, 0));
        bench.render(44100);
        ASSERT_EQ(countVoices(sampler()), 0) << c.why;
    }
}

TEST_F(SamplerTest, BendAndThePitchDestinationLeaveASoundingNotesSpeed)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    auto& s = sampler();
    // The base synth's parameters are numbered after the sampler's own, so their numbers are
    // shifted by NumOwnMain.
    const auto common = [&](std::int32_t c) { return Sampler::NumOwnMain + c; };
    s.setParameter(common(Q7Synth::matrixEntry(1, Q7Synth::ModSourceColumn)),
                   s.getParameterInfo(common(Q7Synth::matrixEntry(1, Q7Synth::ModSourceColumn)))
                       ->type->indexToNormalised(ModMatrix::Constant));
    s.setParameter(common(Q7Synth::matrixEntry(1, Q7Synth::ModDestColumn)),
                   s.getParameterInfo(common(Q7Synth::matrixEntry(1, Q7Synth::ModDestColumn)))
                       ->type->indexToNormalised(ModMatrix::Pitch));
    // With a constant source, full depth and pitch as its destination, the matrix entry pushes the
    // voice's pitch up for the whole note.
    s.setParameter(common(Q7Synth::matrixEntry(1, Q7Synth::ModDepthColumn)), 1.0f);
    bench.noteOn(69, 100);
    bench.pitchBend(1.0f, 12, 12);
    const auto run = bench.render(22050);
    // Key 69 lies 9 semitones above the base's key 60 and the bend of 12 doubles that. The matrix
    // adds still more, hence greater than.
    EXPECT_GT(voice()->pitch, 2.0f * std::exp(s.getPitchBase() + 9.0f * Q7Synth::semitone))
        << "the base's pitch of the voice did move";
    // The player's speed stays at what the key gave it: 69 on a root of 69 is 1.
    EXPECT_NEAR(voice()->player.increment, 1.0f, 1e-6f);
    // The slice leaves out the first tenth of a second and runs to the end: 4410 + 17640 = 22050.
    EXPECT_EQ(Q7InstrumentBench::strongestTone(TestSupport::Q7Signals::slice(run.left, 4410, 17640), 440.0, 44100.0),
              440.0);
}

TEST_F(SamplerTest, DetuneShapeAndSubChangeNothingAudible)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    bench.noteOn(69, 100);
    const auto plain = bench.render(4096);

    // A second instrument starts from the same fresh state as the first, so the two outputs can be
    // compared sample by sample with a difference of exactly 0.
    Q7InstrumentBench other("Sampler", benchFor(sizeof(Sampler::Voice)));
    auto& s = other.as<Sampler>();
    ASSERT_TRUE(s.setData(Sampler::Content, "/maps/a.sfz", 12));
    s.setParameter(Sampler::Detune, 1.0f);
    s.setParameter(Sampler::Shape, 1.0f);
    s.setParameter(Sampler::Sub, 1.0f);
    // The value is stored and can be read back even though the sound does not change.
    EXPECT_EQ(s.getDetuneValue(), 1.0f);
    other.noteOn(69, 100);
    const auto changed = other.render(4096);
    EXPECT_EQ(TestSupport::Q7Signals::maxAbsDifference(plain.left, changed.left), 0.0f);
}

TEST_F(SamplerTest, WithoutAMapOrARegionANoteSoundsNothing)
{
    bench.noteOn(69, 100);
    // Without a map the note is dropped before a voice is taken; with a map but no matching region
    // it takes one that lasts until the next block.
    EXPECT_EQ(countVoices(sampler()), 0) << "no map: no voice is taken";
    ASSERT_TRUE(setMap("/maps/low.sfz"));
    bench.noteOn(69, 100);
    EXPECT_EQ(countVoices(sampler()), 1) << "a note outside the regions takes a voice";
    const auto run = bench.render(512);
    EXPECT_EQ(countVoices(sampler()), 0) << "which ends at its first block";
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(run.left, 0.0f));
}

TEST_F(SamplerTest, ANoteEndsWithItsSampleWhenTheSampleDoesNotLoop)
{
    ASSERT_TRUE(setMap("/maps/once.sfz"));
    bench.noteOn(69, 100);
    // No note off is sent, so only the end of the sample can end the voice.
    bench.render(44100 + 4096);
    EXPECT_EQ(countVoices(sampler()), 0) << "the key is still down, the sample is over";
}

TEST_F(SamplerTest, AReplacedMapGoesBackAtTheFirstBlockAfterItsLastVoiceEnds)
{
    ASSERT_TRUE(setMap("/maps/a.sfz"));
    const SampleMap* first = sampler().getCurrentMap();
    bench.noteOn(69, 100);
    bench.render(512);
    ASSERT_TRUE(setMap("/maps/b.sfz"));
    EXPECT_NE(sampler().getCurrentMap(), first);
    // The voice has no reference of its own: the count is 1, not 2, and this one reference is kept
    // until no voice plays the map.
    EXPECT_EQ(first->getRefCount(), 1) << "held for the voice that still plays it";
    // This note must outlast the first one, to show that the old map waits for its own voices and
    // not for silence.
    bench.noteOn(72, 100);
    EXPECT_EQ(voice()->map, sampler().getCurrentMap()) << "new notes play the new map";
    bench.render(4096);
    EXPECT_EQ(first->getRefCount(), 1) << "the old note still sounds";

    bench.send(Q7InstrumentBench::record(0x80, 69, 128)); // fast release
    int blocks = 0;
    // Voices are matched by their map and not by key, since that is what decides when the map may
    // go back.
    auto playsFirst = [&] {
        for (const Q7Voice* v = sampler().getFirstVoice(); v; v = v->nextInUser)
            if (static_cast<const Sampler::Voice*>(v)->map == first)
                return true;
        return false;
    };
    // The limit of 1000 blocks turns a voice that never ends into a failed check instead of an
    // endless loop.
    while (playsFirst() && blocks < 1000)
    {
        bench.render(512);
        ++blocks;
    }
    ASSERT_FALSE(playsFirst());
    EXPECT_EQ(first->getRefCount(), 1) << "the block in which its last voice ended keeps it";
    bench.render(512);
    // The count can still be read at 0 because the test does not run the content manager's idle,
    // where maps that were given back are freed.
    EXPECT_EQ(first->getRefCount(), 0) << "the next block gives it back to the content manager";
    EXPECT_EQ(countVoices(sampler()), 1) << "the new map's note sounds on";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(SamplerTest, AFullQueueOfReplacedMapsRefusesAnotherMapUntilABlockRuns)
{
    // Two files more than the capacity: one map stays current, the capacity's worth is replaced,
    // and one is left to be refused.
    for (int i = 0; i <= static_cast<int>(Sampler::retiredMapCapacity) + 1; ++i)
        files.add("/maps/m" + std::to_string(i) + ".sfz", "<region> sample=a.wav\n");
    // The first map replaces nothing, so the queue fills with the last one. With a capacity of 4,
    // setting m0 to m4 would queue m0 to m3 and m5 would be refused.
    for (int i = 0; i <= static_cast<int>(Sampler::retiredMapCapacity); ++i)
        ASSERT_TRUE(setMap("/maps/m" + std::to_string(i) + ".sfz")) << i;
    const std::string last = "/maps/m" + std::to_string(Sampler::retiredMapCapacity + 1) + ".sfz";
    EXPECT_FALSE(setMap(last)) << "every replaced map still waits for the audio thread";
    // A refusal leaves the current map in place, here the last one that was accepted.
    EXPECT_STREQ(sampler().getCurrentMap()->getPath(),
                 ("/maps/m" + std::to_string(Sampler::retiredMapCapacity) + ".sfz").c_str());
    // No note plays, so a single block is enough to free a place in the queue.
    bench.render(64);
    EXPECT_TRUE(setMap(last)) << "a block gave one back";
}
