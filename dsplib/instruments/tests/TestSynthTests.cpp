// The test instrument: its release, its ways to end a note, its level and the render
// count a host watches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "dsplib/core/kxObserver.h"
#include "dsplib/instruments/testsynth/TestSynth.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

// The cast is unchecked, so the bench must hold a TestSynth. The result can be null when nothing
// sounds, and it points at a live voice: read it before a render long enough to return that voice
// to the pool.
TestSynth::Voice* firstVoice(Q7InstrumentBench& bench)
{
    return static_cast<TestSynth::Voice*>(bench.as<TestSynth>().getFirstVoice());
}

/** Counts the data-changed events of one key. */
struct DataEvents : kxObserver
{
    // The index of a data-changed event is the key of the data, so changes to other data and other
    // kinds of event are left out of the count.
    void dspEvent(kxDSP*, std::int32_t kind, std::int64_t index, void*, std::size_t, float) override
    {
        if (kind == kxEventDataChanged && index == TestSynth::renderCountKey)
            ++count;
    }
    int count = 0;
};

} // namespace

TEST(TestSynthTest, EveryNoteOffReleasesAndTheAmplitudeThenHalvesEvery69Samples)
{
    struct Case
    {
        Fenn::Q7M::Q7MidiRecord record;
        std::int32_t state;
        const char* why;
    };
    // The expected state tells a release (1) from a cut (0). A release value of 128 lies above the
    // seven-bit MIDI range and turns a raw note off into a cut. Kinds from the patch and raw
    // status bytes such as 0x80 and 0xB0 are both covered, since the instrument must accept either
    // form.
    const Case cases[] = {
        {Q7InstrumentBench::record(Q7MidiRecord::NoteOff, 60), 1, "the patch's note off"},
        {Q7InstrumentBench::record(0x80, 60, 64), 1, "a raw note off"},
        {Q7InstrumentBench::record(0x80, 60, 128), 0, "a raw note off asking for a cut"},
        {Q7InstrumentBench::record(0x90, 60, 64), 1, "a raw note on ends this instrument's notes"},
        {Q7InstrumentBench::noteOnRecord(60, 0), 1, "a note on of velocity 0"},
        {Q7InstrumentBench::record(Q7MidiRecord::Controller, 123, 0), 0, "all notes off"},
        {Q7InstrumentBench::record(0xB0, 120, 0), 0, "all sound off, raw"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench("TestSynth", benchFor(sizeof(TestSynth::Voice)));
        ASSERT_TRUE(bench.noteOn(60, 100));
        bench.render(256);
        TestSynth::Voice* voice = firstVoice(bench);
        ASSERT_NE(voice, nullptr);
        const float held = voice->amplitude;
        EXPECT_FLOAT_EQ(held, 100.0f * 100.0f * 1e-4f) << "a held note keeps its level";
        EXPECT_TRUE(bench.send(c.record)) << c.why;
        EXPECT_EQ(voice->state, c.state) << c.why;
        bench.render(69);
        // Released and cut voices fade at the same rate. With a factor of 0.99 a sample, 0.99^69
        // is about 0.4998, well inside the tolerance of 0.002.
        EXPECT_NEAR(voice->amplitude, 0.5f * held, 0.002f * held) << c.why;
        bench.render(44100);
        EXPECT_EQ(countVoices(bench.as<TestSynth>()), 0) << c.why << ": a silent voice goes back to the pool";
    }
}

TEST(TestSynthTest, TheVoiceSoundsTheKeyAtTheLevelOfItsParameter)
{
    Q7InstrumentBench bench("TestSynth", benchFor(sizeof(TestSynth::Voice)));
    auto& synth = bench.as<TestSynth>();
    EXPECT_FLOAT_EQ(synth.getGain(), 1.0f) << "0 dB at the default";
    ASSERT_TRUE(bench.send(Q7InstrumentBench::noteOnRecord(57, 100, 12, 0.0f, 0.5f)));
    const TestSynth::Voice* voice = firstVoice(bench);
    ASSERT_NE(voice, nullptr);
    // Key 57 plus 12 is 69, which is 440 Hz. The increment is twice 440 / 44100 because the phase
    // runs over two units in a cycle, as a cubic x - x^3 between -1 and 1 needs.
    EXPECT_NEAR(voice->increment, 880.0f / 44100.0f, 1e-6f) << "key 57 transposed by an octave sounds A4";
    // Velocity 100 gives 100 x 100 x 1e-4 = 1, and the record's gain of 0.5 halves it.
    EXPECT_FLOAT_EQ(voice->amplitude, 0.5f) << "velocity^2 x 1e-4 x the record's gain";

    const auto full = bench.render(2048);
    // The note is still held, so only the gain differs between the two renders. The peak is taken
    // over the whole second render, so the new level has to apply from its start: a slow ramp down
    // from 1 would leave a peak above a quarter.
    synth.setParameter(TestSynth::Level, 0.25f);
    EXPECT_FLOAT_EQ(synth.getGain(), 0.25f);
    const auto quarter = bench.render(2048);
    float peakFull = 0.0f;
    float peakQuarter = 0.0f;
    for (float v : full.left)
        peakFull = std::max(peakFull, std::fabs(v));
    for (float v : quarter.left)
        peakQuarter = std::max(peakQuarter, std::fabs(v));
    EXPECT_NEAR(peakQuarter, 0.25f * peakFull, 0.01f * peakFull);
    EXPECT_NEAR(peakFull, 0.5f * 0.3849f, 0.005f) << "the cubic's peak, 2 / (3 sqrt 3), at the note's amplitude";
}

TEST(TestSynthTest, AVoiceTakenBackFadesOutInsteadOfStopping)
{
    Q7InstrumentBench bench("TestSynth", benchFor(sizeof(TestSynth::Voice)));
    auto& synth = bench.as<TestSynth>();
    // The limit does not count a voice that is already fading, so for a while two voices exist
    // under a limit of one. The pointer taken before the second note keeps naming the stolen
    // voice, whatever the order of the list is afterwards.
    synth.setVoiceLimit(1);
    bench.noteOn(60, 100);
    bench.render(64);
    const auto* first = firstVoice(bench);
    bench.noteOn(64, 100);
    EXPECT_EQ(countVoices(synth), 2) << "the stolen voice stays until it is silent";
    EXPECT_EQ(first->state, 0);
    EXPECT_EQ(first->decay, 0.99f);
}

TEST(TestSynthTest, TheRenderCountIsTheNumberOfProcessCalls)
{
    kxStreamInfo stream;
    TestSynth synth(nullptr, &stream);
    synth.setStreamInfo(&stream);
    auto* events = new DataEvents;
    synth.setListener(events);
    std::size_t size = 0;
    // The pointer is fetched once and read again after the process calls, so getData() must hand
    // out the counter itself and not a snapshot of it.
    const auto* count = static_cast<const std::uint32_t*>(synth.getData(TestSynth::renderCountKey, &size));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*count, 0u);
    float left[16] = {};
    float right[16] = {};
    float* outputs[2] = {left, right};
    std::uint64_t flags = 0;
    for (int i = 0; i < 5; ++i)
        synth.process(outputs, outputs, i == 3 ? 0 : 16, &flags, 0);
    EXPECT_EQ(*count, 5u) << "an empty block is a call too";
    EXPECT_EQ(events->count, 5) << "the observer hears of every change";
    // An unknown key must also reset the size, which still holds the 4 of the call before.
    EXPECT_EQ(synth.getData(kxFourCC("nRem"), &size), nullptr);
    EXPECT_EQ(size, 0u);
}
