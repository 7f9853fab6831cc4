// The three-oscillator FM synth: its ratios, its modulators, its notes and its voices
// in a small pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/fmsynth/FMSynth.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using InstrumentTests::countVoices;
using TestSupport::Q7InstrumentBench;

namespace {

// Plays FMSynth through an instrument bench and reads its voices directly. Each test builds a
// fresh bench, whose voice pool is sized from FMSynth::Voice and a voice count, so no state passes
// from one test to the next. Notes take their voices as soon as they are sent, which lets several
// tests inspect a voice without rendering, while render is used where levels, phases or endings
// matter. A pool of two voices is enough to force a steal.
Q7InstrumentBench makeBench(std::int32_t voices = 16)
{
    return Q7InstrumentBench("FMSynth", benchFor(sizeof(FMSynth::Voice), voices));
}

std::vector<const FMSynth::Voice*> voicesOf(const FMSynth& synth)
{
    std::vector<const FMSynth::Voice*> list;
    // Follows the synth's own linked list, which has the newest voice first. The pointers are live
    // voices, so collect them again after a render that may have ended some.
    for (const Q7Voice* v = synth.getFirstVoice(); v; v = v->nextInUser)
        list.push_back(static_cast<const FMSynth::Voice*>(v));
    return list;
}

} // namespace

TEST(FMSynthTest, TheDefaultRatiosAreTwoAndSixteenAndFineAddsItsSquare)
{
    Q7InstrumentBench bench("FMSynth", benchFor(sizeof(FMSynth::Voice)));
    auto& synth = bench.as<FMSynth>();
    EXPECT_EQ(synth.getNumParameters(0), FMSynth::NumParameters);
    EXPECT_EQ(synth.getRatio1(), 2.0f);
    EXPECT_EQ(synth.getRatio2(), 16.0f);
    synth.setParameter(FMSynth::M1Fine, 0.5f);
    // The fine setting is squared before it is added: 2 + 0.5 * 0.5 = 2.25. Small settings
    // therefore detune more gently than large ones.
    EXPECT_FLOAT_EQ(synth.getRatio1(), 2.25f);
    synth.setParameter(FMSynth::M2Ratio, 1.0f);
    EXPECT_FLOAT_EQ(synth.getRatio2(), 32.0f) << "the coarse ratio's top";
    const std::int32_t before = synth.getChangeCounter();
    synth.setParameter(FMSynth::M1VelSens, 0.3f);
    EXPECT_EQ(synth.getChangeCounter(), before + 1) << "every parameter moves the change count";
}

TEST(FMSynthTest, RatioZeroStopsModulatorOneWhateverItsDepth)
{
    // Modulator 2 off, so that only modulator 1 could shape the carrier.
    auto render = [](float ratio, float depth) {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<FMSynth>();
        synth.setParameter(FMSynth::M2Depth, 0.0f);
        synth.setParameter(FMSynth::M1Ratio, ratio);
        synth.setParameter(FMSynth::M1Fine, 0.0f);
        synth.setParameter(FMSynth::M1Depth, depth);
        bench.noteOn(69, 127);
        const auto run = bench.render(4096);
        if (ratio == 0.0f)
        {
            // Exactly zero, not nearly: at ratio 0 the phase has no increment, so nothing
            // accumulates over the 4096 frames.
            EXPECT_EQ(static_cast<const FMSynth::Voice*>(synth.getFirstVoice())->phase1, 0.0f);
        }
        return run.left;
    };
    const auto still = render(0.0f, 0.0f);
    const auto stopped = render(0.0f, 1.0f);
    // The coarse ratio is 32 times the setting, so 1/32 selects ratio 1.
    const auto moving = render(1.0f / 32.0f, 1.0f);
    // Two separate instruments must agree to the last bit, although one has modulator 1 at full
    // depth.
    EXPECT_EQ(TestSupport::Q7Signals::maxAbsDifference(still, stopped), 0.0f)
        << "ratio 0 leaves modulator 1 at phase 0, where it adds nothing";
    EXPECT_GT(TestSupport::Q7Signals::maxAbsDifference(still, moving), 0.01f) << "ratio 1 modulates";
}

TEST(FMSynthTest, ARepeatedNoteTakesASecondVoiceAndItsNoteOffReleasesBoth)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<FMSynth>();
    EXPECT_TRUE(bench.noteOn(60, 100));
    EXPECT_TRUE(bench.noteOn(60, 90));
    EXPECT_TRUE(bench.noteOn(64, 90));
    bench.render(512);
    ASSERT_EQ(countVoices(synth), 3);
    EXPECT_TRUE(bench.noteOff(60));
    // A factor of 0.99 marks a voice on its way out and 1.0 a held one. Both voices of key 60 must
    // have it after a single note off, and key 64 must not.
    for (const FMSynth::Voice* v : voicesOf(synth))
        EXPECT_EQ(v->carrierFactor, v->key == 60 ? 0.99f : 1.0f) << "key " << v->key;
    bench.render(4096);
    // A level of 1 falls below 1e-6 after about 1375 multiplications by 0.99, so 4096 frames leave
    // ample room. The held key 64 is the one that remains.
    EXPECT_EQ(countVoices(synth), 1) << "released voices end when their carrier falls below 1e-6";
}

TEST(FMSynthTest, OnlyNotesOfChannelOneAreTaken)
{
    Q7InstrumentBench bench = makeBench();
    struct Case
    {
        Q7MidiRecord record;
        bool taken;
        const char* why;
    };
    // The order matters for the last row: the note off of channel 1 is taken because the row
    // before it started that note. In a raw status byte the low four bits are the channel counted
    // from 0, so 0x91 is channel 2.
    const Case cases[] = {
        {Q7InstrumentBench::record(0x91, 60, 100), false, "raw MIDI of channel 2"},
        {Q7InstrumentBench::record(0x81, 60, 0), false, "a note off of channel 2"},
        {Q7InstrumentBench::record(Q7MidiRecord::Controller, 64, 127), false, "no pedal"},
        {Q7InstrumentBench::record(Q7MidiRecord::PitchBend, 2, 2), false, "no bend"},
        {Q7InstrumentBench::record(0x90, 60, 100), true, "raw MIDI of channel 1"},
        {Q7InstrumentBench::record(0x80, 60, 0), true, "its note off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bench.send(c.record), c.taken) << c.why;
}

TEST(FMSynthTest, VelocityScalesTheModulatorsByTheirSensitivity)
{
    struct Case
    {
        std::int32_t velocity;
        float sensitivity;
        float scale; // at key 60, where the key factor is 1
        const char* why;
    };
    // The expected values fit 0.5 * (1 - s) + s * (v * v - 1) / 127^2 for velocity v and
    // sensitivity s. For v = 64 and s = 0.5 that is 0.25 + 0.5 * 4095 / 16129 = 0.376945. At v = 1
    // the second part is zero, and at v = 127 it is 16128 / 16129, slightly under 1.
    const Case cases[] = {
        {1, 1.0f, 0.0f, "softest note, full sensitivity: no modulation"},
        {127, 1.0f, 0.99994f, "hardest note, full sensitivity: full modulation"},
        {64, 0.5f, 0.376945f, "half way"},
        {1, 0.0f, 0.5f, "without sensitivity every velocity gives half"},
        {127, 0.0f, 0.5f, "without sensitivity every velocity gives half"},
    };
    for (const Case& c : cases)
    {
        Q7InstrumentBench bench = makeBench();
        auto& synth = bench.as<FMSynth>();
        synth.setParameter(FMSynth::M1VelSens, c.sensitivity);
        synth.setParameter(FMSynth::M2VelSens, c.sensitivity);
        bench.noteOn(60, c.velocity);
        const auto* voice = static_cast<const FMSynth::Voice*>(synth.getFirstVoice());
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->velocityScale1, c.scale, 1e-5f) << c.why;
        EXPECT_NEAR(voice->velocityScale2, c.scale, 1e-5f) << c.why;
    }
    // An octave up the modulators scale with the key (twice at key 72).
    Q7InstrumentBench bench = makeBench();
    bench.as<FMSynth>().setParameter(FMSynth::M1VelSens, 0.0f);
    bench.noteOn(72, 100);
    // Sensitivity 0 gives 0.5 at any velocity, and the octave above key 60 doubles it to 1.0.
    EXPECT_NEAR(static_cast<const FMSynth::Voice*>(bench.as<FMSynth>().getFirstVoice())->velocityScale1, 1.0f, 1e-4f);
}

TEST(FMSynthTest, WithoutVoicesTheOutputsAndTheFlagsAreLeftAlone)
{
    Q7InstrumentBench bench = makeBench();
    auto& synth = bench.as<FMSynth>();
    // Different non-zero values on each side show up any write, including a clear or a copy from
    // one channel to the other.
    std::vector<float> left(64, 0.25f);
    std::vector<float> right(64, -0.25f);
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t flags = kxProcessOutputSilent | kxProcessClearOutput;
    synth.process(outputs, outputs, 64, &flags, 0);
    EXPECT_EQ(flags, kxProcessOutputSilent | kxProcessClearOutput);
    EXPECT_EQ(left, std::vector<float>(64, 0.25f));
    EXPECT_EQ(right, std::vector<float>(64, -0.25f));

    bench.noteOn(60, 100);
    // The flags go in as the first call left them, so both bits are still set and the one that
    // disappears was cleared by this call.
    synth.process(outputs, outputs, 64, &flags, 0);
    EXPECT_EQ(flags, kxProcessClearOutput) << "a sounding voice clears only the silence bit";
    EXPECT_NE(left[10], 0.25f) << "the voice adds into the buffers";
}

TEST(FMSynthTest, AFullPoolGivesANewNoteTheQuieterVoice)
{
    Q7InstrumentBench bench = makeBench(2);
    auto& synth = bench.as<FMSynth>();
    bench.noteOn(60, 120);
    bench.noteOn(64, 30);
    bench.render(512);
    bench.noteOn(67, 100);
    std::vector<std::int32_t> keys;
    for (const FMSynth::Voice* v : voicesOf(synth))
        keys.push_back(v->key);
    // Read straight after the note on, without a render: the steal happens while the note is
    // taken. The newest voice comes first in the list.
    EXPECT_EQ(keys, (std::vector<std::int32_t>{67, 60})) << "the soft note 64 made way";
    EXPECT_EQ(bench.allocations(), 0u);
}
