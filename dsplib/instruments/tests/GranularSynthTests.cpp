// The granular synthesizer: its parameter set, envelopes and LFOs, the grain engine, the
// voice's oscillator and filter, and the instrument's content handling and voice limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"
#include "dsplib/instruments/tests/GranularTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Granular;
using GranularTests::ContentFolder;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

namespace {

// Checks the granular synthesizer from its tables up to the whole instrument. The envelope,
// scheduler and coefficient tests work on those parts alone, while the fixture's tests go through
// a bench with a complete synth. Parameters are set directly and notes through the bench. Samples
// take a longer path: a content folder is handed over, a name or menu item asks for a file, and
// idle does the loading and lets go of replaced samples.
struct GranularSynthTest : ::testing::Test
{
    GranularSynthTest() : bench("GranularSynth", benchFor(256)), synth(bench.as<GranularSynth>()) {}

    /** Sets a parameter as the host does. */
    void set(std::int32_t index, float value) { synth.setParameter(index, value); }
    /** The first sounding voice. */
    GranularSynth::Voice& voice(std::int32_t i = 0)
    {
        // The index must be below getActiveVoiceCount, so a note has to be playing. The reference
        // is to the live voice and lasts no longer than it does.
        return static_cast<GranularSynth::Voice&>(*synth.getActiveVoice(i));
    }
    /** A menu value of item k of n items. */
    static float item(std::int32_t k, std::int32_t n) { return static_cast<float>(k) / static_cast<float>(n - 1); }

    // Must stay declared before synth, which is a reference obtained from the bench in the
    // constructor's initialiser list.
    Q7InstrumentBench bench;
    GranularSynth& synth;
};

/** A float sample of frames frames (mono) for the grain engine alone. */
Sample* floatSample(std::int32_t frames, float level = 0.5f)
{
    // The sample takes its data as bytes, so the floats are written into a byte buffer of four
    // times the frame count: 44100 frames take 176400 bytes.
    auto data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(frames) * sizeof(float));
    auto* f = reinterpret_cast<float*>(data.get());
    for (std::int32_t i = 0; i < frames; ++i)
        f[i] = level;
    // Ownership of the buffer moves into the sample. The caller gets the sample itself and ends
    // its use with release(), after taking it out of any scheduler.
    auto* s = new Sample("test.wav", std::move(data), frames * static_cast<std::int32_t>(sizeof(float)));
    s->bitDepth = 32;
    s->channels = 1;
    s->frames = frames;
    s->sampleRate = 44100.0f;
    s->rootKey = 60;
    return s;
}

std::int64_t stepsUntilStage(GranularEnvelope& e, std::int32_t stage)
{
    std::int64_t n = 0;
    // The cap of ten seconds' worth of steps ends the loop for an envelope that does not reach the
    // stage. The step that enters the stage is counted, and an envelope already there gives 0.
    while (e.getStage() != stage && n < 10 * 44100)
    {
        e.step();
        ++n;
    }
    return n;
}

} // namespace

// --- Parameters

TEST_F(GranularSynthTest, TheParameterSetHas194EntriesFoundByNameWithSharedLabels)
{
    EXPECT_EQ(synth.getNumParameters(0), 194);
    EXPECT_EQ(synth.getNumParameters(1), 194);
    EXPECT_EQ(synth.findParameter("GrainPosition", 0), GrainPosition);
    EXPECT_EQ(synth.findParameter("20", 0), envelopeBase(1) + EnvMode);
    // Labels are not unique: parameters 22 and 52 share one. A lookup therefore goes by name, as
    // in the findParameter calls above.
    EXPECT_STREQ(synth.getParameterInfo(22)->label, "Delay1");
    EXPECT_STREQ(synth.getParameterInfo(52)->label, "Delay1") << "the LFO delay repeats the envelope's label";
    EXPECT_STREQ(synth.getParameterInfo(110)->label, "Lfo1 Step16");
    EXPECT_STREQ(synth.getParameterInfo(136)->label, "Random4 Note-on Mode");
    // An empty help text and a null one are different answers, so code that shows help has to
    // allow for both.
    EXPECT_EQ(synth.getParameterInfo(Lfo1Shape)->help[0], '\0');
    EXPECT_EQ(synth.getParameterInfo(GrainPosition)->help, nullptr);
    EXPECT_EQ(synth.getParameterInfo(matrixBase(8) + MatrixType)->group, 23);
}

TEST_F(GranularSynthTest, MenusListTheirItems)
{
    std::int32_t count = 0;
    const char* const* sources = types().source.getStringList(&count);
    ASSERT_EQ(count, 16);
    EXPECT_STREQ(sources[11], "Velocity1") << "the twelfth source";
    const char* const* targets = types().target.getStringList(&count);
    ASSERT_EQ(count, 72);
    EXPECT_STREQ(targets[0], "Glide Time");
    EXPECT_STREQ(targets[71], "Modulation Amount8");
    Q7InstrumentBench other("GranularSynth", benchFor(256));
    EXPECT_EQ(other.instrument().getParameterInfo(matrixBase(1) + MatrixTarget)->type,
              synth.getParameterInfo(matrixBase(1) + MatrixTarget)->type)
        << "one Target menu for every instance";
    synth.getSampleMenu().getStringList(&count);
    // The count still held 72 from the target menu, so a 0 here shows that an empty menu writes it
    // too.
    EXPECT_EQ(count, 0) << "no sample list before a content folder";
}

TEST_F(GranularSynthTest, ValueMappingsMatchTheirTables)
{
    struct Row
    {
        float got;
        float expected;
        float tolerance;
        const char* why;
    };
    const Types& t = types();
    // Rows that yield a menu index have tolerance 0, since an index is either right or wrong; the
    // looked-up curves are compared with rounding allowed.
    const Row rows[] = {
        {static_cast<float>(CloneParameterTypes::integer0to12().normalisedToIndex(
             synth.getParameterInfo(PitchBendUpRange)->defaultValue)),
         2.0f, 0.0f, "Pitch Bend Up's default is 2 semitones"},
        {t.envTime.lookup(0.5f), 0.9112f, 1e-3f, "EnvTime at 0.5"},
        {t.envTime.lookup(0.1f), 0.0538f, 1e-3f, "EnvTime at 0.1"},
        {t.envTime.lookup(0.25f), 0.2037f, 1e-3f, "EnvTime at 0.25"},
        {t.envTime.lookup(1.0f), 12.0f, 1e-3f, "EnvTime at 1"},
        {t.cutoff.lookup(0.5f), 894.4f, 0.1f, "Cutoff at 0.5"},
        {t.lfoRate.lookup(0.5f), 0.3843f, 1e-3f, "LfoRate at 0.5"},
        {static_cast<float>(t.polyphony.normalisedToIndex(0.5f)), 4.0f, 0.0f, "Polyphony at 0.5 is \"4\""},
        {static_cast<float>(t.semis36.normalisedToIndex(0.5f)), 0.0f, 0.0f, "Sample Transpose at 0.5 is 0"},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.got, r.expected, r.tolerance) << r.why;
}

TEST_F(GranularSynthTest, GrainSyncAndLfoSyncSwapTheSpeedDescriptors)
{
    EXPECT_EQ(synth.getParameterInfo(GrainInterval)->type, &types().interval);
    set(GrainIntervalSync, 1.0f);
    EXPECT_EQ(synth.getParameterInfo(GrainInterval)->type, &types().division);
    // The grain interval is not reported as dynamic although its type has just changed, unlike the
    // LFO speed below.
    EXPECT_FALSE(synth.isParameterDynamic(GrainInterval));
    set(Lfo2Sync, 1.0f);
    EXPECT_EQ(synth.getParameterInfo(lfoBase(2) + LfoSpeed)->type, &types().division);
    EXPECT_TRUE(synth.isParameterDynamic(lfoBase(2) + LfoSpeed));
    EXPECT_TRUE(synth.isParameterHidden(envelopeBase(1) + EnvDelay));
    EXPECT_FALSE(synth.isParameterHidden(envelopeBase(2) + EnvDelay));
}

// --- Envelopes and LFOs

TEST(GranularEnvelopeTest, TheDefaultEnvelopeAttacksDecaysAndReleasesInItsTimes)
{
    const Types& t = types();
    EnvelopeSettings s;
    s.attack = t.envTime.lookup(0.1f);
    s.decay = t.envTime.lookup(0.5f);
    s.sustain = 1.0f;
    s.release = t.envTime.lookup(0.25f);
    GranularEnvelope e;
    e.start(s, 44100.0f);
    // Each step is one sample here, so 0.0538 s is about 2373 steps and the tolerance of 1 ms is
    // about 44.
    EXPECT_NEAR(static_cast<double>(stepsUntilStage(e, GranularEnvelope::Decay)) / 44100.0, 0.0538, 1e-3);
    float lowest = 1.0f;
    std::int64_t decay = 0;
    while (e.getStage() == GranularEnvelope::Decay)
    {
        lowest = std::min(lowest, e.step());
        ++decay;
    }
    EXPECT_NEAR(static_cast<double>(decay) / 44100.0, 0.9112, 1e-3);
    // The stage still lasts its full 0.9112 s, about 40184 steps, although the level has nowhere
    // to fall.
    EXPECT_FLOAT_EQ(lowest, 1.0f) << "sustain 1 holds the level through the decay";
    e.noteOff();
    std::int64_t release = 0;
    while (!e.isFinished() && release < 44100)
    {
        e.step();
        ++release;
    }
    EXPECT_NEAR(static_cast<double>(release) / 44100.0, 0.2037, 2e-3);
}

TEST(GranularEnvelopeTest, AZeroLengthReleaseEndsOnTheNextStep)
{
    EnvelopeSettings s;
    s.release = 0.0f;
    GranularEnvelope e;
    e.start(s, 44100.0f);
    for (int i = 0; i < 100; ++i)
        e.step();
    e.noteOff();
    // A length of zero must give neither a division by zero nor one more sample at the old level.
    EXPECT_EQ(e.step(), 0.0f);
    EXPECT_TRUE(e.isFinished());
}

TEST_F(GranularSynthTest, ASyncedLoopEnvelopeCyclesOncePerDivision)
{
    bench.host().stream().setTempo(120.0);
    const std::int32_t b = envelopeBase(2);
    set(b + EnvMode, item(GranularEnvelope::Loop, 3));
    set(b + EnvTempoSync, item(11, 18)); // "4": one beat
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(64);
    const EnvelopeSettings s = voice().envelopeSettings(2);
    // At 120 beats a minute a beat is 0.5 s. The four segments keep their proportions and
    // timeScale stretches their sum to fit the division.
    EXPECT_NEAR((s.delay + s.attack + s.decay + s.release) * s.timeScale, 0.5f, 1e-4f);
    // Ticks from the start of the attack to its next start.
    GranularEnvelope e;
    // Stepped once per 64 samples, about 689 times a second, so half a second is about 344.5
    // ticks. One extra step for each of the four segments explains the tolerance below.
    e.start(s, 44100.0f / 64.0f);
    const std::int64_t ticks =
        stepsUntilStage(e, GranularEnvelope::Decay) + stepsUntilStage(e, GranularEnvelope::Attack);
    // One step per segment joins it to the next.
    EXPECT_NEAR(static_cast<double>(ticks) * 64.0 / 44100.0, 0.5, 4.0 * 64.0 / 44100.0);
}

TEST_F(GranularSynthTest, ThePitchStepperMapsPlusAndMinus24ToOneAndZero)
{
    const std::int32_t b = lfoBase(1);
    set(b + LfoShape, item(PitchStepper, 8));
    set(b + LfoSpeed, 1.0f);
    set(b + LfoSteps, 2.0f / 14.0f); // 4 steps
    set(Lfo1Step1, 1.0f);
    set(Lfo1Step1 + 1, 0.0f);
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(16);
    // A copy, so the ticks below do not move the voice's own LFO. The render before it is what
    // gets the voice started.
    GranularLfo lfo = voice().lfos[0];
    const float first = lfo.tick();
    float second = -1.0f;
    for (int i = 0; i < 4; ++i)
        second = lfo.tick();
    EXPECT_FLOAT_EQ(first, 1.0f) << "step 1 at +24";
    EXPECT_FLOAT_EQ(second, 0.0f) << "step 2 at -24";
}

// --- Grains

TEST(GrainSchedulerTest, GrainLengthAndSyncGiveTheirSampleCounts)
{
    Sample* sample = floatSample(44100);
    GrainScheduler scheduler;
    scheduler.setSample(sample);
    GrainScheduler::Settings s;
    s.length = 0.0f; // 10 ms
    GrainScheduler::Grain g;
    scheduler.startGrain(g, s);
    EXPECT_EQ(g.remaining, 441);
    // The window has 1024 entries and is crossed once per grain, whatever its length: 1024 / 441
    // is about 2.32 entries per sample.
    EXPECT_FLOAT_EQ(g.windowStep, 1024.0f / 441.0f);
    s.sync = true;
    // 22050 samples per beat is 120 beats a minute at 44.1 kHz.
    s.samplesPerBeat = 22050.0;
    s.interval = 10.0f / 17.0f; // Division "4"
    // startGrain returns the distance to the next grain in samples. In sync mode that follows from
    // the beat: one beat is 22050 and half a beat 11025.
    EXPECT_EQ(scheduler.startGrain(g, s), 22050) << "one beat";
    s.interval = 13.0f / 17.0f; // "8"
    EXPECT_EQ(scheduler.startGrain(g, s), 11025) << "half a beat";
    // The scheduler has to let go of the sample before the test gives up its own hold on it.
    scheduler.setSample(nullptr);
    sample->release();
}

TEST(GrainSchedulerTest, FullReverseProbabilityPlaysEveryGrainBackwardsToTheStart)
{
    Sample* sample = floatSample(44100);
    GrainScheduler scheduler;
    scheduler.setSample(sample);
    GrainScheduler::Settings s;
    s.reverse = 1.0f;
    s.position = 0.0f;
    s.spread = 0.0f;
    // With equal start and end there is no range to choose from: grains begin 1 % into 44100
    // frames, at frame 441, and run down from there.
    s.start = s.end = 0.01f;
    s.length = 1.0f;
    s.semitones = 60.0f;
    scheduler.start(s, false);
    // A window of ones takes the fade out of the picture, so a grain's end comes from its position
    // or its length.
    std::vector<float> window(1024, 1.0f), left(4096), right(4096);
    for (int i = 0; i < 4; ++i)
    {
        for (std::int32_t k = 0; k < scheduler.count; ++k)
            EXPECT_LT(scheduler.grains[k].increment, 0.0f);
        scheduler.render(left.data(), right.data(), 4096, s, window.data());
    }
    // 441 frames in, every grain has reached frame 0 and ended long before its length.
    EXPECT_EQ(scheduler.count, 0);
    scheduler.setSample(nullptr);
    sample->release();
}

TEST(GrainSchedulerTest, AFullPoolPostponesTheNextGrainBySlotZerosRemainingLength)
{
    Sample* sample = floatSample(4 * 44100);
    GrainScheduler scheduler;
    scheduler.setSample(sample);
    GrainScheduler::Settings s;
    s.length = 1.0f;
    s.interval = 0.0f;
    scheduler.start(s, false);
    std::vector<float> window(1024, 1.0f), left(44100), right(44100);
    // 5 ms apart, 1.5 s long: the pool fills after 127 grains.
    scheduler.render(left.data(), right.data(), 127 * 220, s, window.data());
    ASSERT_EQ(scheduler.count, 127);
    // Goes sample by sample up to the moment when the next grain is due; a larger step would run
    // past it.
    while (scheduler.samplesToNextGrain != 0)
        scheduler.render(left.data(), right.data(), 1, s, window.data());
    // Must be read before the next render, which takes one off it.
    const std::int32_t remaining = scheduler.grains[0].remaining;
    scheduler.render(left.data(), right.data(), 1, s, window.data());
    EXPECT_EQ(scheduler.count, 127);
    // With no slot free, the scheduler waits until slot 0 has ended plus 64 samples. The one
    // sample just rendered has already been taken off that wait.
    EXPECT_EQ(scheduler.samplesToNextGrain, remaining + 64 - 1);
    scheduler.setSample(nullptr);
    sample->release();
}

// --- Voice

TEST(GranularVoiceTest, OscillatorAndFilterCoefficients)
{
    EXPECT_FLOAT_EQ(GranularSynth::Voice::feedbackCoefficient(44100.0f), 0.75f);
    // The coefficient applies per sample, so twice the rate needs its square for the same effect
    // over time: 0.75 * 0.75 = 0.5625.
    EXPECT_FLOAT_EQ(GranularSynth::Voice::feedbackCoefficient(88200.0f), 0.5625f);
    EXPECT_FLOAT_EQ(GranularSynth::Voice::damping(0.0f), 1.4f);
    EXPECT_NEAR(GranularSynth::Voice::damping(1.0f), 0.01f, 1e-6f);
    struct Row
    {
        float mode;
        std::array<float, 3> mix;
        const char* why;
    };
    const Row rows[] = {
        {0.0f, {1.0f, 0.0f, 0.0f}, "pure low-pass"},
        {0.5f, {0.0f, 1.0f, 0.0f}, "pure band-pass"},
        {1.0f, {0.0f, 0.0f, 1.0f}, "pure high-pass"},
    };
    // The array holds the shares of low-pass, band-pass and high-pass in that order. At both ends
    // and in the middle exactly one of them is 1.
    for (const Row& r : rows)
        EXPECT_EQ(GranularSynth::Voice::filterMix(r.mode), r.mix) << r.why;
}

TEST_F(GranularSynthTest, PitchBendMovesTheGrainsButNotTheOscillator)
{
    set(VaShape, 0.5f);
    // Full bend with a range of 12 semitones is one octave, 2^(12/12) = 2.
    bench.pitchBend(1.0f, 12, 12);
    ASSERT_TRUE(bench.noteOn(69, 100));
    const auto run = bench.render(22050);
    EXPECT_FLOAT_EQ(voice().scheduler.rate, 2.0f) << "the grains play an octave up";
    // The first 4410 samples, a tenth of a second, are skipped to leave out the note's start. A
    // bent oscillator would be at 880 Hz.
    EXPECT_EQ(Q7InstrumentBench::strongestTone(TestSupport::Q7Signals::slice(run.left, 4410, 17640), 440.0, 44100.0),
              440.0)
        << "the oscillator stays at A4";
}

// --- Instrument

TEST_F(GranularSynthTest, SamplesComeFromTheContentFolderAndSound)
{
    ContentFolder folder;
    GranularTests::writeTwoSamples(folder);
    GranularTests::giveFolder(synth, folder);
    std::int32_t count = 0;
    const char* const* items = synth.getSampleMenu().getStringList(&count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[1], "Full");
    // The Sample menu's item, then a name.
    set(SampleFile, 1.0f);
    // Setting the menu item only asks for the sample; it is there after idle has run.
    synth.idle();
    ASSERT_NE(synth.getCurrentSample(), nullptr);
    EXPECT_NE(std::strstr(synth.getCurrentSample()->getPath(), "Full.wav"), nullptr);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Half.wav"));
    const Sample* half = synth.getCurrentSample();
    ASSERT_NE(half, nullptr);
    std::size_t size = 0;
    const auto* path = static_cast<const char*>(synth.getData(GranularSynth::SampleKey, &size));
    // The size that comes back leaves out the terminating zero, although setData is given names
    // with it counted in.
    EXPECT_EQ(std::string(path, size), "Half.wav");
    // Set again: not loaded again.
    ASSERT_TRUE(GranularTests::loadSample(synth, "Half.wav"));
    // The same address shows that the sample was not read again. Full.wav was replaced with no
    // voice playing, so it is not waiting in the retired list either.
    EXPECT_EQ(synth.getCurrentSample(), half);
    EXPECT_EQ(synth.getRetiredSampleCount(), 0) << "the same name loads once";

    set(VaLevel, 0.0f);
    ASSERT_TRUE(bench.noteOn(60, 100));
    const auto run = bench.render(8192);
    EXPECT_GT(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(run.left, 4096, 4096)), 1e-3f)
        << "grains sound";
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST_F(GranularSynthTest, NormalizeRaisesTheSamplesPeakToFullScale)
{
    ContentFolder folder;
    GranularTests::writeTwoSamples(folder);
    GranularTests::giveFolder(synth, folder);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Half.wav"));
    // The file's peak is half of full scale, and 1 / 0.5 = 2. The gain is kept beside the sample,
    // and switching Normalize changes it without another idle call.
    EXPECT_NEAR(synth.getSampleGain(), 2.0f, 1e-3f) << "Normalize is on by default";
    set(SampleNormalize, 0.0f);
    EXPECT_FLOAT_EQ(synth.getSampleGain(), 1.0f);
    set(SampleNormalize, 1.0f);
    EXPECT_NEAR(synth.getSampleGain(), 2.0f, 1e-3f);
}

TEST_F(GranularSynthTest, NamesLeavingTheContentFolderAreRefused)
{
    ContentFolder folder;
    GranularTests::writeTwoSamples(folder);
    // Items are separated by bars. The three sit at 0, 0.5 and 1 on the menu parameter, and the
    // first two point outside the folder itself.
    folder.write("list.txt", "../Full|sub/Full|Full");
    GranularTests::giveFolder(synth, folder);
    // The forms refused are a parent folder, an absolute path, a subfolder with either kind of
    // slash, a drive prefix and the bare parent name.
    const char* names[] = {"../Full.wav", "/etc/passwd", "sub/Full.wav", "sub\\Full.wav", "C:Full.wav", ".."};
    for (const char* name : names)
    {
        EXPECT_FALSE(synth.setData(GranularSynth::SampleKey, name, std::strlen(name) + 1)) << name;
        // Idle is run even after a refusal, to show that no request was left behind for it to
        // load.
        synth.idle();
        EXPECT_EQ(synth.getCurrentSample(), nullptr) << name;
    }
    for (float v : {0.0f, 0.5f})
    {
        set(SampleFile, v);
        synth.idle();
        EXPECT_EQ(synth.getCurrentSample(), nullptr) << "list item " << v << " leaves the folder";
    }
    set(SampleFile, 1.0f);
    synth.idle();
    EXPECT_NE(synth.getCurrentSample(), nullptr) << "a plain item loads";
}

TEST_F(GranularSynthTest, EachInstanceHasItsOwnSampleList)
{
    ContentFolder a, b;
    a.write("list.txt", "One|Two");
    b.write("list.txt", "Three");
    Q7InstrumentBench other("GranularSynth", benchFor(256));
    GranularTests::giveFolder(synth, a);
    GranularTests::giveFolder(other.instrument(), b);
    std::int32_t count = 0;
    synth.getSampleMenu().getStringList(&count);
    // Asked after the other instance got its list, so a menu shared between instances would show
    // up here as 1.
    EXPECT_EQ(count, 2);
    const char* const* items = other.as<GranularSynth>().getSampleMenu().getStringList(&count);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(items[0], "Three");
}

TEST_F(GranularSynthTest, AReplacedSampleStaysWithItsVoicesUntilTheyEnd)
{
    ContentFolder folder;
    GranularTests::writeTwoSamples(folder);
    GranularTests::giveFolder(synth, folder);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Half.wav"));
    const Sample* half = synth.getCurrentSample();
    ASSERT_TRUE(bench.noteOn(60, 100));
    bench.render(1024);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Full.wav"));
    EXPECT_NE(synth.getCurrentSample(), half);
    // The voice keeps the sample it began with and the synth keeps that sample in its retired
    // list, so the replacement does not pull data from under a running grain.
    EXPECT_EQ(voice().scheduler.getSample(), half) << "the voice plays on what it started with";
    EXPECT_EQ(synth.getRetiredSampleCount(), 1);
    bench.render(4096);
    bench.noteOff(60);
    bench.render(44100);
    // The voice has ended during the render, but the retired list is cleared in idle, outside the
    // audio path.
    synth.idle();
    EXPECT_EQ(synth.getRetiredSampleCount(), 0) << "let go of once its voice ended";
}

TEST_F(GranularSynthTest, PolyphonyItemsSetTheVoiceLimit)
{
    struct Row
    {
        std::int32_t item;
        std::int32_t voices;
        const char* why;
    };
    const Row rows[] = {
        {0, 1, "Legato"}, {1, 1, "Retrigger"}, {2, 2, "\"2\""}, {7, 7, "\"7\""}, {8, 32, "Poly: 32, not 64"}};
    for (const Row& r : rows)
    {
        set(Polyphony, item(r.item, 9));
        EXPECT_EQ(synth.getPolyphony(), r.voices) << r.why;
    }
}

TEST_F(GranularSynthTest, LoweringPolyphonyFastReleasesTheVoicesWhoseKeysAreUp)
{
    set(Polyphony, 1.0f);
    for (std::int32_t k = 0; k < 10; ++k)
        ASSERT_TRUE(bench.noteOn(50 + k, 100));
    bench.render(512);
    for (std::int32_t k = 0; k < 6; ++k)
        bench.noteOff(50 + k);
    bench.render(512);
    // Six keys are up, yet all ten voices are still active because their releases have not run
    // out.
    ASSERT_EQ(synth.getActiveVoiceCount(), 10);
    set(Polyphony, item(4, 9));
    std::int32_t stolen = 0;
    for (std::int32_t i = 0; i < synth.getActiveVoiceCount(); ++i)
    {
        const Q7VyxSynthVoiceBase* v = synth.getActiveVoice(i);
        // gate says that the key is down, released that the voice was told to end quickly. Going
        // from ten voices to four needs six to go, which is exactly the number whose keys are up.
        EXPECT_EQ(v->released, !v->gate) << "key " << int{v->event.data1};
        stolen += v->released ? 1 : 0;
    }
    EXPECT_EQ(stolen, 6);
}

TEST_F(GranularSynthTest, BlocksLongerThanTheStreamsAreRenderedInPieces)
{
    set(VaShape, 0.5f);
    ASSERT_TRUE(bench.noteOn(69, 100));
    bench.render(64);
    // Four whole stream blocks and 17 frames, so the last piece is a partial one.
    const std::int64_t frames = 4 * bench.host().stream().blockSize + 17;
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t flags = kxProcessOutputSilent;
    synth.process(outputs, outputs, frames, &flags, 0);
    // Measures the end of the buffer, which stays at zero if rendering stops after the first
    // piece.
    EXPECT_GT(TestSupport::Q7Signals::rms(TestSupport::Q7Signals::slice(left, frames - 1024, 1024)), 1e-3f);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(left));
}

TEST_F(GranularSynthTest, ControllersReachTheWheelTheBendAndThePatchsBendRanges)
{
    bench.controller(1, 127);
    bench.pitchBend(0.5f, 12, 12);
    bench.render(16);
    EXPECT_FLOAT_EQ(synth.getParameter(ModWheelParameter), 1.0f) << "the wheel is a parameter";
    EXPECT_FLOAT_EQ(synth.getModWheel(), 1.0f);
    // Half of a 12-semitone range is 6 semitones, and 2^(6/12) is about 1.414.
    EXPECT_FLOAT_EQ(synth.getBendRatio(), std::exp2(0.5f));
    bench.controller(121, 0);
    bench.render(16);
    EXPECT_FLOAT_EQ(synth.getModWheel(), 0.0f) << "Reset All Controllers zeroes the wheel";
    EXPECT_FLOAT_EQ(synth.getBendRatio(), 1.0f);
    set(PitchBendUpRange, 7.0f / 12.0f);
    // The synth's menu spans 12 semitones and the patch's range 24, so 7 semitones is 7/12 on one
    // side and 7/24 on the other.
    EXPECT_FLOAT_EQ(bench.host().patch().getParameter(Q7Patch::BendRangeUp), 7.0f / 24.0f);
    EXPECT_TRUE(synth.setData(GranularSynth::SampleKey, nullptr, 0)) << "empty data is taken and ignored";
    EXPECT_TRUE(synth.setData(GranularSynth::ContentFolderKey, "", 1));
}

TEST_F(GranularSynthTest, AutomatingEveryParameterWhileGrainsPlayAllocatesNothing)
{
    ContentFolder folder;
    GranularTests::writeTwoSamples(folder);
    GranularTests::giveFolder(synth, folder);
    ASSERT_TRUE(GranularTests::loadSample(synth, "Full.wav"));
    std::size_t automation = 0;
    for (std::int32_t block = 0; block < 12; ++block)
    {
        bench.noteOn(48 + block, 100);
        {
            // Its scope covers the parameter changes alone. Notes and rendering stay outside,
            // because the bench keeps its own count for them and render returns vectors that
            // allocate.
            TestSupport::AllocationCounter counter;
            for (std::int32_t p = 0; p < NumParameters; ++p)
                synth.setParameter(p, static_cast<float>((p * 7 + block * 3) % 11) / 10.0f);
            automation += counter.allocations();
        }
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(bench.render(300).left)) << "block " << block;
        // Blocks 2, 5, 8 and 11 release the key of the block before, so held and fading voices are
        // mixed while the parameters move.
        if (block % 3 == 2)
            bench.noteOff(48 + block - 1);
    }
    EXPECT_EQ(automation, 0u) << "parameter changes allocate nothing";
    EXPECT_EQ(bench.allocations(), 0u) << "midiEvent and process allocate nothing";
}
