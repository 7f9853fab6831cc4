// The demo instrument on the sample-stamped synth template, played in the library's
// patch host with a test voice budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/registry/LibraryInstruments.h"
#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::Q7PatchBench;
using TestSupport::VoiceBudgetListener;

namespace {

// The offset is added to the key, so key 60 with 9 semitones sounds as key 69. The voice tests
// also pass this note-on record to release().
Q7MidiRecord noteRecord(std::uint8_t key, std::int32_t semitones = 0)
{
    Q7MidiRecord r;
    r.type = Q7MidiRecord::NoteOn;
    r.data1 = key;
    r.data2 = 100;
    r.payload.noteOn = {semitones, 0.0f, 1.0f};
    return r;
}

/** The demo as a part of a patch, with the test budget as its listener. */
struct DemoInPatchTest : ::testing::Test
{
    DemoInPatchTest()
    {
        // Registration comes first because insertPart makes the part from its type name.
        registerLibraryInstruments(Q7Registry::shared());
        EXPECT_TRUE(bench.insertPart(0, "VyxSynthDemo"));
        bench.run(1);
        demo().setListener(budget);
    }

    Q7VyxSynthDemo& demo() { return bench.part<Q7VyxSynthDemo>(0); }
    /** The voices sounding now (active, not yet faded out). */
    std::vector<const Q7VyxSynthDemo::Voice*> sounding()
    {
        std::vector<const Q7VyxSynthDemo::Voice*> found;
        for (std::int32_t i = 0; i < demo().getActiveVoiceCount(); ++i)
        {
            auto* v = static_cast<const Q7VyxSynthDemo::Voice*>(demo().getActiveVoice(i));
            // A released voice stays in the active list until its fade is over, so the active
            // count alone would include notes that are already on their way out.
            if (!v->released && !v->done)
                found.push_back(v);
        }
        return found;
    }
    // Gives null when the key has no voice or only a fading one, since the search runs over
    // sounding().
    const Q7VyxSynthDemo::Voice* voiceOn(int key)
    {
        for (auto* v : sounding())
            if (v->event.data1 == key)
                return v;
        return nullptr;
    }
    void setStep(Q7VyxSynthDemo::Parameter p, std::int32_t step)
    {
        // Parameters take normalised values, so the step goes through the parameter's own type.
        // Polyphony steps count from 0: step 0 is "Mono" and step 4 is "5".
        demo().setParameter(p, demo().getParameterInfo(p)->type->indexToNormalised(step));
    }

    Q7PatchBench bench;
    VoiceBudgetListener* budget = new VoiceBudgetListener;
};

/** A demo synth on its own, for its voices. */
struct DemoVoiceTest : ::testing::Test
{
    DemoVoiceTest()
    {
        // The synth was built with this stream before its rate was set here, so the stream is
        // handed over again for the synth to take up 44100.
        stream.setSampleRate(44100.0f);
        synth.setStreamInfo(&stream);
    }

    /** The normalised Polyphony value of n voices (1 is "Mono"). */
    float polyphonyFor(std::int32_t n)
    {
        // Index 0 stands for one voice, so two voices are index 1.
        return synth.getParameterInfo(Q7VyxSynthDemo::Polyphony)->type->indexToNormalised(n - 1);
    }

    /** Renders until the voice ends; answers the samples it rendered (capped). */
    std::int64_t samplesUntilEnd(Q7VyxSynthDemo::Voice& v)
    {
        std::vector<float> l(512), r(512);
        std::int64_t total = 0;
        // The cap is about four and a half seconds at 44100, so a voice that never ended would
        // fail its test instead of hanging it.
        while (total < 200000)
        {
            const float before = v.amplitude;
            // One sample a call makes the count exact. The call that reports the end is not
            // counted.
            if (!v.render(l.data(), r.data(), 1))
                return total;
            ++total;
            // A release may only fall or hold; a rise would mean that the fade had started again.
            EXPECT_LE(v.amplitude, before);
        }
        return total;
    }

    // stream must stay declared above synth, whose initialiser takes its address.
    kxStreamInfo stream;
    Q7VyxSynthDemo synth{nullptr, &stream};
};

} // namespace

TEST_F(DemoVoiceTest, AKeysIncrementIsItsFrequencyOverTheRate)
{
    struct Case
    {
        std::uint8_t key;
        std::int32_t offset;
        float hertz;
    };
    // The last two rows reach a pitch through the offset: 69 + 12 = 81 gives 880 Hz and 60 + 9 =
    // 69 gives 440 Hz.
    const Case cases[] = {{69, 0, 440.0f}, {81, 0, 880.0f}, {57, 0, 220.0f}, {69, 12, 880.0f}, {60, 9, 440.0f}};
    for (const Case& c : cases)
    {
        Q7VyxSynthDemo::Voice v(&synth);
        v.start(noteRecord(c.key, c.offset));
        // The increment is in cycles per sample: 440 / 44100 is about 0.00998.
        EXPECT_NEAR(v.increment, c.hertz / 44100.0f, 1e-7f) << int(c.key) << " + " << c.offset;
    }
}

TEST_F(DemoVoiceTest, AFreshVoiceAtHalfVolumePeaksAtAQuarterOnBothChannels)
{
    synth.setParameter(Q7VyxSynthDemo::OutputVolume, 0.5f);
    Q7VyxSynthDemo::Voice v(&synth);
    v.start(noteRecord(69));
    // A cycle of 440 Hz lasts about 100 samples, so 200 samples hold nearly two whole cycles and
    // with them both extremes.
    std::vector<float> l(200), r(200);
    ASSERT_TRUE(v.render(l.data(), r.data(), 200));
    const auto [low, high] = std::minmax_element(l.begin(), l.end());
    EXPECT_NEAR(*high, 0.25f, 2e-4f);
    EXPECT_NEAR(*low, -0.25f, 2e-4f);
    EXPECT_GT(l[10], 0.0f) << "positive in the first half of the cycle";
    EXPECT_EQ(l, r);
    // The voice remembers the last sample it wrote, here index 199 of 200.
    EXPECT_EQ(v.lastOutputLeft, l[199]);
}

TEST_F(DemoVoiceTest, AReleaseLastsASecondAndAFastReleaseTenMilliseconds)
{
    Q7VyxSynthDemo::Voice slow(&synth);
    slow.start(noteRecord(60));
    slow.release(noteRecord(60));
    // The fade adds -1/44100 in single precision: the second comes out within a few hundredths of a percent.
    EXPECT_NEAR(static_cast<double>(samplesUntilEnd(slow)), 44100.0, 44.0);
    // A second voice is needed because the first has already faded to its end.
    Q7VyxSynthDemo::Voice fast(&synth);
    fast.start(noteRecord(60));
    fast.fastRelease();
    // 10 ms at 44100 is 441 samples. So few steps gather little rounding error, hence the
    // tolerance of 1 instead of 44.
    EXPECT_NEAR(static_cast<double>(samplesUntilEnd(fast)), 441.0, 1.0);
}

TEST_F(DemoVoiceTest, ABendOfOneWholeStepMovesEveryVoiceAndANewStreamResetsIt)
{
    struct Case
    {
        float bend;
        float factor;
    };
    // A full bend is two semitones: 2^(2/12) = 1.12246 up and 2^(-2/12) = 0.89090 down.
    for (const Case c : {Case{1.0f, 1.12246f}, Case{-1.0f, 0.89090f}, Case{0.0f, 1.0f}})
    {
        Q7MidiRecord r;
        r.type = Q7MidiRecord::PitchBend;
        r.payload.pitchBend = {c.bend, 0.0f};
        synth.pitchBend(r);
        EXPECT_NEAR(synth.getBendFactor(), c.factor, 1e-5f) << c.bend;
    }
    Q7MidiRecord up;
    up.payload.pitchBend = {1.0f, 0.0f};
    synth.pitchBend(up);
    // Setting the stream resets the bend even when it is the same object as before.
    synth.setStreamInfo(&stream);
    EXPECT_EQ(synth.getBendFactor(), 1.0f);
}

TEST_F(DemoVoiceTest, BeforeItsParametersAreSetTheDemoPlaysMonoLegato)
{
    auto* budget = new VoiceBudgetListener;
    synth.setListener(budget);
    char text[kxParameterTextSize];
    synth.getParameterInfo(Q7VyxSynthDemo::Polyphony)
        ->type->valueToText(synth.getParameter(Q7VyxSynthDemo::Polyphony), text, sizeof text);
    // The parameter already reads "5" while the synth still plays one voice: the shown default
    // takes effect only once the parameter is set.
    EXPECT_STREQ(text, "5");
    for (std::uint8_t key : {60, 64})
    {
        const Q7MidiRecord on = noteRecord(key);
        EXPECT_TRUE(synth.midiEvent(&on));
    }
    std::vector<float> l(64), r(64);
    float* outputs[2] = {l.data(), r.data()};
    synth.process(nullptr, outputs, 64, nullptr, 0);
    EXPECT_EQ(synth.getActiveVoiceCount(), 1) << "one voice, moved legato";
    EXPECT_EQ(synth.getActiveVoice(0)->event.data1, 64);
    // Both notes asked for a grant, but the second moved the first one's voice, so the cost of one
    // voice remains in use.
    EXPECT_EQ(budget->inUse.load(), Q7VyxSynthDemo::voiceCost) << "the legato grant went back";
}

TEST_F(DemoInPatchTest, MonoPolyphonyFadesOnlyVoicesWhoseKeyIsUp)
{
    // Five voices for four notes: none is stolen before the limit changes.
    setStep(Q7VyxSynthDemo::Polyphony, 4); // "5"
    // The pedal goes down before the keys come up, otherwise 60 and 62 would be released at once.
    bench.sendMidi({0xB0, 64, 127});
    for (std::uint8_t key : {60, 62, 64, 65})
        bench.sendMidi({0x90, key, 100});
    bench.run(1);
    bench.sendMidi({0x80, 60, 0});
    bench.sendMidi({0x80, 62, 0});
    bench.run(1);
    ASSERT_EQ(sounding().size(), 4u) << "the pedal keeps 60 and 62";
    setStep(Q7VyxSynthDemo::Polyphony, 0); // "Mono"
    EXPECT_EQ(demo().getPolyphony(), 1);
    // Two voices remain above the new limit of 1, because keys 64 and 65 are still down. No block
    // has run since the change: the other two are marked released at once.
    EXPECT_EQ(sounding().size(), 2u);
    EXPECT_NE(voiceOn(64), nullptr);
    EXPECT_NE(voiceOn(65), nullptr);
}

TEST_F(DemoInPatchTest, RepeatedNotesFollowTheirParameter)
{
    // Step 7 allows eight voices, so only the repeated-note mode decides how many of the two notes
    // sound.
    setStep(Q7VyxSynthDemo::Polyphony, 7);
    const struct
    {
        std::int32_t step;
        std::size_t sounding;
    } cases[] = {{0, 2}, {1, 1}, {2, 1}}; // PileUp, Steal, Retrigger
    for (const auto& c : cases)
    {
        // A note left over from the case before would add to this case's count.
        bench.prepare();
        setStep(Q7VyxSynthDemo::RepeatedNotes, c.step);
        // Steal and Retrigger both leave one voice sounding, so the count cannot tell them apart;
        // the mode is checked on its own.
        EXPECT_EQ(demo().getRepeatedNoteMode(), c.step);
        bench.sendMidi({0x90, 60, 100});
        bench.run(1);
        bench.sendMidi({0x90, 60, 100});
        bench.run(1);
        EXPECT_EQ(sounding().size(), c.sounding) << "mode " << c.step;
    }
}

TEST_F(DemoInPatchTest, WithoutAGrantOrAListenerNoNoteStarts)
{
    budget->grant = false;
    bench.sendMidi({0x90, 60, 100});
    bench.run(1);
    EXPECT_EQ(demo().getActiveVoiceCount(), 0);
    // The listener is taken off before it is deleted, so the synth never points at a dead one.
    demo().setListener(nullptr);
    delete budget;
    Q7MidiRecord on = noteRecord(60);
    // The note goes straight to the instrument to see its answer: no listener counts as no grant.
    EXPECT_FALSE(demo().midiEvent(&on));
    // A new budget puts the fixture back in a usable state, with the member and the synth pointing
    // at the same live object.
    budget = new VoiceBudgetListener;
    demo().setListener(budget);
}

TEST_F(DemoInPatchTest, ANoteSoundsThroughThePatchAndEndsAfterItsRelease)
{
    setStep(Q7VyxSynthDemo::Polyphony, 7);
    // The note is sent from within the run, so the output that this run returns already holds its
    // start.
    auto first = bench.run(1, 0, [this](std::int32_t) { bench.sendMidi({0x90, 69, 100}); });
    const float peak = *std::max_element(first.outputs[0].begin(), first.outputs[0].end());
    EXPECT_GT(peak, 0.05f);
    bench.sendMidi({0x80, 69, 0});
    // 90 blocks are 46080 samples, just over the 44100 of the release.
    bench.run(90); // a second at 512 frames a block
    EXPECT_EQ(demo().getActiveVoiceCount(), 0);
    EXPECT_EQ(budget->inUse.load(), 0) << "its cost came back";
    EXPECT_EQ(bench.audioAllocations(), 0u);
}

TEST(LibraryInstrumentsRegistry, TheBuiltInstrumentsAreMadeByTheirTypeNames)
{
    Q7Registry registry;
    registerLibraryInstruments(registry);
    kxStreamInfo stream;
    struct Case
    {
        const char* name;
        std::int32_t kind;
        std::int64_t parameters;
    };
    for (const Case c :
         {Case{"VyxSynthDemo", Q7Registry::Instrument, 3}, Case{"Harmonizer", Q7Registry::MidiEffect, 6}})
    {
        struct
        {
            // The start values differ from what the checks expect, so a field that createDSP left
            // alone would fail them.
            const char* typeName = nullptr;
            kxDSP* dsp = nullptr;
            std::int32_t kind = -1;
            bool wantsMidi = false;
            bool producesMidi = false;
        } part;
        ASSERT_TRUE(registry.createDSP(&part, c.name, nullptr, &stream)) << c.name;
        // The made instrument belongs to the caller; the pointer frees it at the end of each turn.
        std::unique_ptr<kxDSP> dsp(part.dsp);
        EXPECT_EQ(part.kind, c.kind);
        EXPECT_TRUE(part.wantsMidi) << c.name << " is played by MIDI";
        EXPECT_EQ(dsp->getNumParameters(1), c.parameters);
    }
}

TEST_F(DemoVoiceTest, AParameterBlockAppliesItsValuesWhenItCloses)
{
    ASSERT_TRUE(synth.setData(kxFourCC("opbs"), nullptr, 0));
    synth.setParameter(Q7VyxSynthDemo::Polyphony, polyphonyFor(2));
    // 1.0 is the last of the three modes, step 2, which is Retrigger.
    synth.setParameter(Q7VyxSynthDemo::RepeatedNotes, 1.0f);
    EXPECT_EQ(synth.getPolyphony(), 1) << "nothing changes while the block is open";
    ASSERT_TRUE(synth.setData(kxFourCC("opas"), nullptr, 0));
    EXPECT_EQ(synth.getPolyphony(), 2);
    EXPECT_EQ(synth.getRepeatedNoteMode(), Q7VyxSynthDemo::Retrigger);
}
