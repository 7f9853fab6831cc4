// The MIDI-driven harmonizer in the library's patch host: voices from the patch's pool
// sing the input at their notes' pitches; the analysis finds the input's period.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/instruments/harmonizer/Harmonizer.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::Q7PatchBench;

namespace {

using TestSupport::rate;
constexpr float pi = 3.14159265f;

/** The power of a signal at one frequency (Goertzel). */
float powerAt(const std::vector<float>& x, float hertz)
{
    // The frequency need not fall on a whole bin, since w is the phase step per sample for exactly
    // this pitch. The result is not scaled by length, so only powers taken over the same buffer
    // can be compared.
    const float w = 2.0f * pi * hertz / rate;
    const float c = 2.0f * std::cos(w);
    float s1 = 0.0f, s2 = 0.0f;
    for (float v : x)
    {
        const float s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// gtest builds a fresh fixture for each test, so phase and allocations start at zero, while the
// shared registry is filled again each time. EXPECT is used in the constructor because ASSERT
// returns from the function, which a constructor does not allow.
struct HarmonizerTest : ::testing::Test
{
    HarmonizerTest()
    {
        registerLibraryInstruments(Q7Registry::shared());
        EXPECT_TRUE(bench.insertPart(0, "Harmonizer"));
        bench.run(1);
    }

    Harmonizer& harmonizer() { return bench.part<Harmonizer>(0); }

    // Hands the record straight to the part, past the patch's own MIDI handling, so a test can
    // pick either a patch record type such as 0x10 or a raw status such as 0x90. Only midiEvent is
    // inside the allocation count.
    bool send(std::uint8_t type, std::uint8_t d1, std::uint8_t d2)
    {
        Q7MidiRecord r;
        r.type = type;
        r.data1 = d1;
        r.data2 = d2;
        // The level of 0.5 expected at velocity 127 is measured with this gain of 1.
        r.payload.noteOn.zoneGain = 1.0f;
        AllocationCounter counter;
        const bool taken = harmonizer().midiEvent(&r);
        allocations += counter.allocations();
        return taken;
    }

    /** Runs blocks of a sine at hertz through the harmonizer; answers the left output. */
    std::vector<float> sing(float hertz, int blocks, std::uint64_t inFlags = 0)
    {
        std::vector<float> inL(512), inR(512), outL(512), outR(512), all;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
            {
                inL[static_cast<std::size_t>(i)] = inR[static_cast<std::size_t>(i)] =
                    0.5f * std::sin(2.0f * pi * hertz * static_cast<float>(phase) / rate);
                // The phase runs on across blocks and calls, so a second sing at the same pitch
                // joins the first without a jump that would disturb the analysis.
                ++phase;
            }
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            flags = inFlags | kxProcessOutputSilent;
            AllocationCounter counter;
            harmonizer().process(in, out, 512, &flags, 0);
            // Read before the insert below, so the growth of the result is not charged to process.
            allocations += counter.allocations();
            all.insert(all.end(), outL.begin(), outL.end());
        }
        return all;
    }

    // Needs at least n samples in x. With 24 blocks, 12288 samples, a tail of 8192 drops the first
    // 4096, where the voice is still starting.
    std::vector<float> tail(const std::vector<float>& x, std::size_t n)
    {
        return {x.end() - static_cast<std::ptrdiff_t>(n), x.end()};
    }

    std::int32_t voices() { return harmonizer().getHeldVoices(); }

    Q7PatchBench bench;
    long phase = 0;
    std::uint64_t flags = 0;
    std::size_t allocations = 0;
};

} // namespace

TEST_F(HarmonizerTest, TheAnalysisIsSizedForTheRate)
{
    Harmonizer& h = harmonizer();
    // The 24.5 below is 44100 / 1800, so these figures belong to a rate of 44100. Decimated by 6
    // that leaves 7350 Hz, where a lag of 77 spans 462 input samples, a pitch of about 95 Hz.
    EXPECT_EQ(h.getDecimation(), 6);
    EXPECT_EQ(h.getMaxLag(), 77);
    EXPECT_EQ(h.getAnalysisRingSize(), 2 * 162);
    EXPECT_FLOAT_EQ(h.getPeriod(), 24.5f) << "fs / 1800 until a period is found";
}

TEST_F(HarmonizerTest, TheAnalysisFindsTheInputsPeriod)
{
    sing(220.0f, 20);
    // 44100 / 220 is about 200.5 samples, and one decimated sample is 6 input samples, hence the
    // tolerance.
    EXPECT_NEAR(harmonizer().getPeriod(), rate / 220.0f, 6.0f) << "within a decimated sample";
}

TEST_F(HarmonizerTest, ANoteSingsTheInputAtItsIntervalFromMiddleC)
{
    struct Case
    {
        std::uint8_t note;
        float sung;
        float other;
        const char* why;
    };
    const Case cases[] = {
        {60, 220.0f, 440.0f, "note 60 sings at the input pitch"},
        {72, 440.0f, 220.0f, "note 72 an octave above"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // Lets the analysis settle on the input's period before the note starts.
        sing(220.0f, 20);
        ASSERT_TRUE(send(0x10, c.note, 127));
        const std::vector<float> out = tail(sing(220.0f, 24), 8192);
        // Note 72 is 12 semitones above 60, a ratio of 2, so 220 Hz becomes 440. Thru is off by
        // default, so the dry 220 Hz does not leak into the output and spoil the second case.
        EXPECT_GT(powerAt(out, c.sung), 20.0f * powerAt(out, c.other));
        send(0x40, 120, 0);
        // A stopped voice still counts as held while it fades, so blocks must run before the count
        // can reach 0.
        sing(220.0f, 8);
        EXPECT_EQ(voices(), 0);
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(HarmonizerTest, ANoteOffStopsOnlyTheVoicesOfItsNote)
{
    struct Case
    {
        std::uint8_t type;
        std::uint8_t velocity;
        const char* why;
    };
    const Case cases[] = {{0x20, 0, "the patch's note-off record"},
                          {0x80, 64, "a raw note-off"},
                          {0x90, 0, "a raw note-on of velocity 0"},
                          {0x10, 0, "a note record of velocity 0"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        send(0x10, 60, 100);
        send(0x10, 67, 100);
        sing(220.0f, 2);
        ASSERT_EQ(voices(), 2);
        EXPECT_TRUE(send(c.type, 60, c.velocity));
        sing(220.0f, 4);
        EXPECT_EQ(voices(), 1) << "60 faded out and left";
        // The voice of 60 has left the list by now, so the first one must be the untouched 67.
        EXPECT_EQ(static_cast<Harmonizer::Voice*>(harmonizer().getFirstVoice())->note, 67);
        send(0x40, 123, 0);
        sing(220.0f, 4);
        EXPECT_EQ(voices(), 0) << "controller 123 stops the rest";
    }
}

TEST_F(HarmonizerTest, AStoppedVoiceFadesAtItsCoefficientBeforeItLeaves)
{
    send(0x10, 60, 127);
    sing(220.0f, 4);
    auto* v = static_cast<Harmonizer::Voice*>(harmonizer().getFirstVoice());
    ASSERT_NE(v, nullptr);
    // Copied, because v points at the live voice and its level changes in the next process call.
    const float held = v->level;
    EXPECT_NEAR(held, 0.5f, 0.01f) << "velocity 127 sings at 0.5";
    send(0xB0, 120, 0);
    // The event alone marks the voice as stopped; the level moves only when process runs.
    EXPECT_EQ(v->state, 1);
    std::vector<float> inL(1), inR(1), outL(1), outR(1);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    // A block of one sample applies exactly one fade step: 0.5 * (1 - 500 / 44100) is about
    // 0.4943.
    harmonizer().process(in, out, 1, nullptr, 0);
    EXPECT_NEAR(v->level, held * (1.0f - 500.0f / rate), 1e-6f);
}

TEST_F(HarmonizerTest, NotesComeFromThePatchsRecordsAndItsPitchRecordBends)
{
    bench.sendMidi({0x90, 64, 100});
    EXPECT_EQ(voices(), 1);
    bench.sendMidi({0xE0, 0, 127}); // bend +1 with the patch's range of 2
    // Data bytes 0 and 127 must give the full two semitones, about 1.12246. Reading them as 16256
    // of a 14-bit range would give a bend of 0.984 and about 1.1204, outside the tolerance.
    EXPECT_NEAR(harmonizer().getBendRatio(), std::pow(2.0f, 2.0f / 12.0f), 1e-5f);
    bench.sendMidi({0x80, 64, 0});
    EXPECT_EQ(harmonizer().getFirstVoice()->state, 1) << "the note-off record stops it";
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST_F(HarmonizerTest, TheTestToneReplacesASilentInput)
{
    harmonizer().setParameter(Harmonizer::Thru, 1.0f);
    // The tone's frequency is 4000 times the square of the parameter, so the root of 0.11 asks for
    // 440 Hz.
    harmonizer().setParameter(Harmonizer::Test, std::sqrt(440.0f / 4000.0f));
    bench.prepare(); // the dry level starts at its target
    std::vector<float> inL(512, 0.0f), inR(512, 0.0f), outL(512), outR(512);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Both flags start set, so finding them clear proves that process cleared them once the tone
    // took the input's place.
    std::uint64_t f = kxProcessInputSilent | kxProcessOutputSilent;
    harmonizer().process(in, out, 512, &f, 0);
    EXPECT_EQ(f & kxProcessInputSilent, 0u);
    EXPECT_EQ(f & kxProcessOutputSilent, 0u);
    float peak = 0.0f;
    for (float v : outL)
        peak = std::max(peak, std::fabs(v));
    // No voice is held and Thru is at full level, so this peak is the tone's own amplitude.
    EXPECT_NEAR(peak, 0.25f, 0.002f);
    EXPECT_GT(powerAt(outL, 440.0f), 20.0f * powerAt(outL, 220.0f));
}

TEST_F(HarmonizerTest, ThruFollowsItsLevelAndTheOtherTypesAreRefused)
{
    harmonizer().setParameter(Harmonizer::Thru, 0.5f);
    bench.prepare();
    // The level is the square of the parameter, 0.5 * 0.5, and prepare puts the current value on
    // it without a ramp.
    EXPECT_FLOAT_EQ(harmonizer().getThruCurrent(), 0.25f);
    EXPECT_FALSE(send(0xC0, 1, 0));
    EXPECT_FALSE(send(0x50, 10, 0));
    EXPECT_TRUE(send(0xB0, 7, 100)) << "other controllers are taken and change nothing";
}

TEST(HarmonizerOutsideAPatch, ANoteFindsNoVoiceAndIsRefused)
{
    kxStreamInfo stream;
    // With no patch there is no voice pool to draw from, yet process must still run.
    Harmonizer h(nullptr, &stream);
    h.setStreamInfo(&stream);
    Q7MidiRecord on;
    on.type = Q7MidiRecord::NoteOn;
    on.data1 = 60;
    on.data2 = 100;
    EXPECT_FALSE(h.midiEvent(&on));
    std::vector<float> inL(64, 0.1f), inR(64, 0.1f), outL(64), outR(64);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    h.process(in, out, 64, nullptr, 0);
    EXPECT_EQ(h.getHeldVoices(), 0);
    EXPECT_EQ(outL[10], 0.0f) << "Thru is off by default";
}
