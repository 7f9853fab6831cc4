// The Sh101 on the bench's patch host with a granting listener: its parameter table and
// displays, the arpeggiator's buttons, the step sequence kept in its parameters, the
// sequencer lock, keys that transpose a playing pattern, the gate ramp and the lo-fi stage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsplib/core/kxParameterTypes.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using SH101::Sh101;

namespace {

// A fresh synth on its own bench for each test, with helpers that go through a parameter's type to
// convert between normalised values, list items and texts. The type is looked up on each call
// because it can change: LfoSync gives LfoSpeed another one.
struct Sh101Rig
{
    Sh101Rig() : bench("SH101", InstrumentTests::benchFor(256)), synth(bench.as<Sh101>()) {}

    std::string text(std::int64_t index)
    {
        char buffer[64] = {};
        synth.getParameterInfo(index)->type->valueToText(synth.getParameter(index), buffer, sizeof buffer);
        return buffer;
    }
    // Differs from text() in asking for the display form, which is where gates and lo-fi amounts
    // show "100 %" or "Legato".
    std::string display(std::int64_t index)
    {
        char buffer[64] = {};
        synth.getParameterInfo(index)->type->getDisplayText(synth.getParameter(index), buffer, sizeof buffer);
        return buffer;
    }
    std::int32_t item(std::int64_t index)
    {
        return synth.getParameterInfo(index)->type->normalisedToIndex(synth.getParameter(index));
    }
    // The inverse of item(): tests name a key or a step count and get the 0 to 1 value that
    // setParameter takes.
    float normalised(std::int64_t index, std::int32_t item)
    {
        return synth.getParameterInfo(index)->type->indexToNormalised(item);
    }
    void set(std::int64_t index, float value) { synth.setParameter(index, value); }
    std::int32_t voices() const { return synth.getActiveVoiceCount(); }
    /** The host's transport running at 120 bpm from the song's start, as a host tells it. */
    void startHost()
    {
        bench.host().stream().setTempo(120.0);
        // The derived stream values are refreshed after the tempo is set and before the synth is
        // told, so that tempoChanged finds a consistent stream.
        bench.host().stream().updateDerived();
        bench.host().stream().transportFlag = true;
        bench.host().stream().songPosition = 0.0;
        synth.tempoChanged(kxTempoChanged | kxTransportStarted);
    }

    // Must stay declared before synth, which refers to the instrument this bench holds and is
    // bound from it in the constructor.
    TestSupport::Q7InstrumentBench bench;
    Sh101& synth;
};

/** The output stage of a fresh instrument on one block of input (no voice sounding). */
std::vector<float> outputStage(const std::vector<std::pair<std::int32_t, float>>& settings,
                               const std::vector<float>& input)
{
    // A new rig for each call keeps held samples and earlier settings of one run out of the next,
    // so results can be compared exactly.
    Sh101Rig rig;
    for (const auto& [index, value] : settings)
        rig.set(index, value);
    // The signal goes in on the left channel while the right starts as zeros; finding both equal
    // afterwards shows that the stage wrote the right one too.
    std::vector<float> left = input;
    std::vector<float> right(input.size());
    float* outputs[2] = {left.data(), right.data()};
    std::uint64_t flags = 0;
    rig.synth.processOutput(outputs, static_cast<std::int64_t>(input.size()), &flags, 0);
    EXPECT_EQ(left, right) << "the same signal on both channels";
    return left;
}

std::vector<float> sineBlock(std::size_t n)
{
    std::vector<float> x(n);
    // The offset of 0.1 keeps sample 0 away from zero, and the peak stays near 0.9. One cycle
    // lasts about 126 samples, so neighbouring blocks of 32 differ.
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.8f * std::sin(0.05f * static_cast<float>(i)) + 0.1f;
    return x;
}

} // namespace

TEST(Sh101Parameters, AFreshInstanceShowsAnEmptySequenceOfAllSteps)
{
    Sh101Rig rig;
    EXPECT_EQ(rig.synth.getNumParameters(1), 452);
    EXPECT_EQ(rig.text(Sh101::StepNote), "None");
    EXPECT_EQ(rig.text(Sh101::StepNote + 127), "None");
    EXPECT_EQ(rig.display(Sh101::StepGate), "100 %");
    EXPECT_EQ(rig.text(Sh101::StepOn + 5), "On");
    EXPECT_EQ(rig.item(Sh101::StepSequencerNumPlaybackSteps), 128);
    EXPECT_EQ(rig.synth.getSequencer().numSteps, 128);
    EXPECT_EQ(rig.text(Sh101::VcaEnvTrig), "Gate");
    EXPECT_EQ(rig.text(Sh101::VcoRange), "2'");
    struct Row
    {
        std::int32_t index;
        const char* name;
        const char* label;
    };
    // The step rows lie end to end, 128 entries each: notes from 51, gates from 179, switches from
    // 307 to 434. Their names are just their indices, while the entries around them have real
    // names.
    const Row rows[] = {{51, "51", "Note 1"},
                        {179, "179", "Gate 1"},
                        {434, "434", "Step 128"},
                        {441, "441", "Reserved"},
                        {435, "StepSequencerLocked", "StepSeq Locked"},
                        {50, "StepSequencerSwing", "Arp/Seq Swing"}};
    for (const Row& r : rows)
    {
        const kxParameterInfo* info = rig.synth.getParameterInfo(r.index);
        ASSERT_NE(info, nullptr) << r.index;
        EXPECT_STREQ(info->name, r.name);
        EXPECT_STREQ(info->label, r.label);
        EXPECT_EQ(info->index, r.index);
    }
}

TEST(Sh101Parameters, SubModeLoFiAmountsAndGatesReadAndActAsTheirTypesSay)
{
    Sh101Rig rig;
    struct SubCase
    {
        float value;
        const char* text;
        float ratio;
        float width;
    };
    // The list runs backwards: the highest value is the sub one octave down (ratio 0.5), the other
    // two are two octaves down (0.25) and differ in pulse width alone.
    for (const SubCase& c :
         {SubCase{1.0f, "1", 0.5f, 0.5f}, SubCase{0.5f, "2", 0.25f, 0.5f}, SubCase{0.0f, "2 narrow", 0.25f, 0.75f}})
    {
        rig.set(Sh101::SubType, c.value);
        EXPECT_EQ(rig.text(Sh101::SubType), c.text);
        EXPECT_EQ(rig.synth.getControls().subRatio, c.ratio) << c.text;
        EXPECT_EQ(rig.synth.getControls().subPulseWidth, c.width) << c.text;
    }
    EXPECT_EQ(rig.text(Sh101::DecimatorAmount), "OFF");
    EXPECT_EQ(rig.text(Sh101::BitCrushAmount), "OFF");
    rig.set(Sh101::DecimatorAmount, 1.0f);
    rig.set(Sh101::BitCrushAmount, 1.0f);
    EXPECT_EQ(rig.synth.getControls().decimatorFactor, 32.0f);
    EXPECT_EQ(rig.synth.getControls().crushStep, 0.25f);
    EXPECT_EQ(rig.display(Sh101::DecimatorAmount), "100 %");
    EXPECT_EQ(rig.display(Sh101::BitCrushAmount), "100 %");

    // The top of the range is a case of its own: Legato reaches the sequencer as exactly 1.0,
    // outside the scaling checked below.
    rig.set(Sh101::StepGate + 3, 1.0f);
    EXPECT_EQ(rig.display(Sh101::StepGate + 3), "Legato");
    EXPECT_EQ(rig.synth.getSequencer().stepGates[3], 1.0f);
    rig.set(Sh101::StepGate + 3, Sh101::fullGate);
    EXPECT_EQ(rig.display(Sh101::StepGate + 3), "100 %");
    // Other gates are squeezed to 0.98 * x + 0.01. Even x = 1 would give 0.99 this way, so a
    // scaled gate cannot be mistaken for Legato.
    EXPECT_FLOAT_EQ(rig.synth.getSequencer().stepGates[3], Sh101::fullGate * 0.98f + 0.01f);
}

TEST(Sh101Parameters, TypingTwoHertzFindsTheLfoSpeedOfTwoHertz)
{
    Sh101Rig rig;
    const kxParameterType* type = rig.synth.getParameterInfo(Sh101::LfoSpeed)->type;
    const float x = type->textToNormalised("2", 0.5f);
    EXPECT_NEAR(type->normalisedToValue(x), 2.0f, 1e-3f);
    EXPECT_NEAR(type->normalisedToValue(0.0f), 0.0889f, 1e-3f);
    EXPECT_NEAR(type->normalisedToValue(1.0f), 40.0f, 0.05f);
    rig.set(Sh101::LfoSync, 1.0f);
    // The descriptor is fetched again because switching the sync on replaces the type; the pointer
    // taken above stands for the free-running speed in hertz.
    EXPECT_EQ(rig.synth.getParameterInfo(Sh101::LfoSpeed)->type->getNumSteps(), 17) << "synced: the divisions";
}

TEST(Sh101Parameters, IndicesOutsideTheTableAreIgnored)
{
    Sh101Rig rig;
    EXPECT_EQ(rig.synth.getParameterInfo(-1), nullptr);
    EXPECT_EQ(rig.synth.getParameterInfo(452), nullptr);
    // Called directly, so the synth's own range check is tested and not just the one setParameter
    // may pass through. 452 is one past the last index.
    rig.synth.parameterChanged(452, 1.0f);
    rig.synth.parameterChanged(-3, 1.0f);
    rig.set(1000, 1.0f);
    EXPECT_EQ(rig.text(Sh101::StepNote), "None");
}

TEST(Sh101Parameters, AnArpeggiatorDirectionLeavesTheOthersAndTheSequencerOff)
{
    Sh101Rig rig;
    // Recording is switched on first so that there is something for the arpeggiator button to
    // switch off; the last step below tests the opposite direction with playback.
    rig.set(Sh101::StepSequencerRecord, 1.0f);
    rig.set(Sh101::ArpeggiatorUp, 1.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepSequencerRecord), 0.0f);
    EXPECT_TRUE(rig.synth.getArp().enabled);
    EXPECT_EQ(rig.synth.getArp().mode, Midi::ArpUp);
    rig.set(Sh101::ArpeggiatorDown, 1.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::ArpeggiatorUp), 0.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::ArpeggiatorDown), 1.0f);
    EXPECT_EQ(rig.synth.getArp().mode, Midi::ArpDown);
    rig.set(Sh101::StepSequencerPlayback, 1.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::ArpeggiatorDown), 0.0f);
    EXPECT_FALSE(rig.synth.getArp().enabled);
    EXPECT_TRUE(rig.synth.getSequencer().running);
}

TEST(Sh101Parameters, RecordingThreeNotesAfterAResetSetsThreePlaybackSteps)
{
    Sh101Rig rig;
    rig.set(Sh101::StepSequencerClear, 1.0f);
    // A cleared sequence has two playback steps, not the 128 of a fresh instance.
    EXPECT_EQ(rig.item(Sh101::StepSequencerNumPlaybackSteps), 2);
    rig.synth.idle();
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepSequencerClear), 0.0f) << "idle lets the button go";
    rig.set(Sh101::StepSequencerRecord, 1.0f);
    for (std::int32_t key : {60, 63, 67})
        rig.bench.noteOn(key, 100);
    // Steps count from zero: three keys filled 0, 1 and 2, and 3 is the next to be written.
    EXPECT_EQ(rig.synth.getSequencer().currentStep, 3);
    // Key 63 reads D#5, so the texts call key 60 C5.
    EXPECT_EQ(rig.text(Sh101::StepNote + 1), "D#5");
    rig.set(Sh101::StepSequencerRecord, 0.0f);
    // Leaving record mode turns the number of recorded steps into the playback length and rewinds
    // to step 0.
    EXPECT_EQ(rig.item(Sh101::StepSequencerNumPlaybackSteps), 3);
    EXPECT_EQ(rig.synth.getSequencer().numSteps, 3);
    EXPECT_EQ(rig.synth.getSequencer().currentStep, 0);
}

TEST(Sh101Parameters, ShiftsRotateThePlayedStepsOnly)
{
    Sh101Rig rig;
    // Four steps are played but five are filled. The fifth, 64, lies outside the rotation and must
    // keep its place both times.
    rig.set(Sh101::StepSequencerNumPlaybackSteps, rig.normalised(Sh101::StepSequencerNumPlaybackSteps, 4));
    for (std::int32_t s = 0; s < 5; ++s)
        rig.set(Sh101::StepNote + s, rig.normalised(Sh101::StepNote, 60 + s));
    // The first step wraps to the end of the played range: 60 61 62 63 becomes 61 62 63 60.
    rig.set(Sh101::StepSequencerTimeShiftLeft, 1.0f);
    const std::int32_t left[5] = {61, 62, 63, 60, 64};
    for (std::int32_t s = 0; s < 5; ++s)
        EXPECT_EQ(rig.synth.getSequencer().lanes[0].steps[static_cast<std::size_t>(s)].note, left[s]) << s;
    // Idle releases the left button before the right one is pressed.
    rig.synth.idle();
    rig.set(Sh101::StepSequencerTimeShiftRight, 1.0f);
    for (std::int32_t s = 0; s < 5; ++s)
        EXPECT_EQ(rig.item(Sh101::StepNote + s), 60 + s) << s;
}

TEST(Sh101Parameters, ALockedSequenceKeepsItsRowsWhenAValueBlockIsApplied)
{
    Sh101Rig rig;
    // The lock has to be on before the block is opened: releasing it inside the block, as done
    // below, does not give up the rows.
    rig.set(Sh101::StepSequencerLocked, 1.0f);
    rig.set(Sh101::StepSequencerCurrentStep, rig.normalised(Sh101::StepSequencerCurrentStep, 5));
    rig.set(Sh101::StepNote + 7, rig.normalised(Sh101::StepNote, 40));
    ASSERT_TRUE(rig.synth.setData(kxFourCC("opbs"), nullptr, 0));
    const std::int32_t kept[] = {Sh101::StepSequencerCurrentStep, Sh101::StepSequencerNumPlaybackSteps,
                                 Sh101::StepSequencerTranspose, Sh101::StepNote + 7, Sh101::StepOn + 127};
    // Stands for the values a preset would bring; each of these rows should be discarded when the
    // block is closed.
    for (std::int32_t i : kept)
        rig.set(i, 0.25f);
    rig.set(Sh101::VcfCutoff, 0.25f);
    rig.set(Sh101::StepSequencerLocked, 0.0f);
    ASSERT_TRUE(rig.synth.setData(kxFourCC("opas"), nullptr, 0));
    EXPECT_EQ(rig.item(Sh101::StepNote + 7), 40);
    EXPECT_EQ(rig.item(Sh101::StepSequencerCurrentStep), 5);
    // Never set before the block, so this is the fresh instance's value, as is the playback length
    // below.
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepOn + 127), 1.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepSequencerNumPlaybackSteps), 1.0f);
    EXPECT_EQ(rig.synth.getParameter(Sh101::VcfCutoff), 0.25f) << "the sound comes from the block";
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepSequencerLocked), 0.0f) << "the lock itself too";
}

TEST(Sh101, AKeyWhileThePatternPlaysToTheHostTransposesItAndSoundsNothing)
{
    Sh101Rig rig;
    rig.startHost();
    rig.set(Sh101::StepSequencerPlayback, 1.0f);
    rig.bench.render(512);
    const Q7MidiRecord key = TestSupport::Q7InstrumentBench::noteOnRecord(64, 100);
    EXPECT_TRUE(rig.synth.midiEvent(&key));
    rig.bench.render(2048);
    // The transposition is the distance from key 60: 64 - 60 = 4.
    EXPECT_EQ(rig.synth.getSequencer().transpose, 4) << "from the next block on";
    EXPECT_EQ(rig.voices(), 0) << "the pattern is empty and the key plays nothing";
}

TEST(Sh101, APlayingPatternSoundsItsStepsOnTheHostsBeat)
{
    Sh101Rig rig;
    rig.set(Sh101::StepNote, rig.normalised(Sh101::StepNote, 57));
    // The lowest setting gives the shortest pattern, so the one filled step is soon due again.
    rig.set(Sh101::StepSequencerNumPlaybackSteps, 0.0f);
    rig.startHost();
    rig.set(Sh101::StepSequencerPlayback, 1.0f);
    rig.bench.render(512);
    ASSERT_EQ(rig.voices(), 1);
    EXPECT_EQ(static_cast<const Sh101::Voice*>(rig.synth.getActiveVoice(0))->getNote(), 57);
    EXPECT_EQ(rig.synth.getSequencer().notesOn, 1);
    rig.set(Sh101::StepSequencerPlayback, 0.0f);
    // The step's note-off is carried out while rendering, so a block has to pass before the voice
    // can be checked.
    rig.bench.render(512);
    EXPECT_EQ(rig.synth.getSequencer().notesOn, 0);
    // The voice is still fading and therefore still in the active list, which makes index 0 valid
    // here.
    EXPECT_FALSE(rig.synth.getActiveVoice(0)->gate) << "stopping releases the step's note";
}

TEST(Sh101, InGateModeAReleasedVoiceEndsWithItsGateRamp)
{
    Sh101Rig rig;
    rig.set(Sh101::VcaMode, 0.0f);
    // The longest release, so that a voice wrongly waiting for its envelope would outlive the test
    // by far.
    rig.set(Sh101::EnvRelease, 1.0f);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(2048);
    ASSERT_EQ(rig.voices(), 1);
    rig.bench.noteOff(60);
    // The ramp falls by 0.75 every 64 samples: below 1e-6 after about 3070 samples.
    rig.bench.render(2048);
    // After 2048 samples the ramp has taken 32 steps and stands near 1e-4, still above the limit.
    // By 4096 samples it has taken 64 and is near 1e-8, so the voice must be gone.
    EXPECT_EQ(rig.voices(), 1);
    rig.bench.render(2048);
    EXPECT_EQ(rig.voices(), 0) << "long before the 18 s release of the envelope";
}

TEST(Sh101, TheLoFiStageHoldsAndQuantisesAndPassesASignalWhenBothAmountsAreZero)
{
    const std::vector<float> input = sineBlock(256);
    const auto plain = outputStage({}, input);
    const auto zero = outputStage({{Sh101::LofiOnOff, 1.0f}}, input);
    EXPECT_EQ(plain, zero);

    // Fully wet, since a share of the dry signal would hide the held values. Full decimation has a
    // factor of 32.
    const auto held =
        outputStage({{Sh101::LofiOnOff, 1.0f}, {Sh101::DecimatorAmount, 1.0f}, {Sh101::LofiDryWet, 1.0f}}, input);
    // i - i % 32 is the first sample of the group: for 40 it is 32, so samples 32 to 63 must
    // repeat it.
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], held[i - i % 32]) << i;
    // Guards against a constant output, which would pass the loop above.
    EXPECT_NE(held[31], held[32]);

    const auto crushed = outputStage({{Sh101::LofiOnOff, 1.0f},
                                      {Sh101::BitCrushAmount, 1.0f},
                                      {Sh101::LofiDryWet, 1.0f},
                                      {Sh101::OutputVolume, 1.0f}},
                                     input);
    for (float v : crushed)
    {
        // The outputs must be whole multiples of 0.0625: 0.1875 gives 3 and passes, 0.1 gives
        // about 1.6 and fails. Dividing by a power of two adds no rounding error here, so the
        // exact comparison is sound.
        const float steps = v / (0.25f * 0.25f);
        EXPECT_EQ(steps, std::trunc(steps)) << v;
    }
}

TEST(Sh101, TheArpeggiatorAndSequencerPlayWithAutomationAndAllocateNothing)
{
    Sh101Rig rig;
    rig.set(Sh101::VcaEnvTrig, 0.0f);
    rig.set(Sh101::LofiOnOff, 1.0f);
    rig.set(Sh101::DecimatorAmount, 0.3f);
    rig.set(Sh101::LfoSpeed, 0.8f);
    rig.set(Sh101::ArpeggiatorUpDown, 1.0f);
    rig.bench.noteOn(60, 100);
    rig.bench.noteOn(64, 100);
    std::size_t automation = 0;
    for (std::int32_t block = 0; block < 40; ++block)
    {
        {
            // Counts the parameter changes alone. Rendering stays outside this scope, because the
            // bench returns its output in containers and keeps its own count.
            TestSupport::AllocationCounter counter;
            rig.set(Sh101::VcfCutoff, static_cast<float>(block % 10) / 10.0f);
            rig.set(Sh101::EnvDecay, static_cast<float>(block % 7) / 7.0f);
            if (block == 20)
            {
                rig.set(Sh101::StepNote + 1, rig.normalised(Sh101::StepNote, 50));
                rig.startHost();
                // Halfway through, playback takes over from the arpeggiator, which it switches
                // off; the hand-over must not allocate either.
                rig.set(Sh101::StepSequencerPlayback, 1.0f);
            }
            automation += counter.allocations();
        }
        const auto run = rig.bench.render(512);
        EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left)) << block;
    }
    EXPECT_EQ(rig.bench.allocations(), 0u);
    EXPECT_EQ(automation, 0u);
}

TEST(Sh101, SwitchingTheArpeggiatorOffEndsItsNoteEvenOnKeyZero)
{
    Sh101Rig rig;
    rig.set(Sh101::ArpeggiatorUp, 1.0f);
    ASSERT_TRUE(rig.bench.noteOn(0, 100));
    rig.bench.render(512);
    ASSERT_EQ(rig.voices(), 1);
    ASSERT_TRUE(rig.synth.getActiveVoice(0)->gate);
    rig.set(Sh101::ArpeggiatorUp, 0.0f);
    rig.bench.render(512);
    // -1 means that no note sounds. Zero cannot serve for that, as it is a valid key, and treating
    // it as "none" would leave this note hanging.
    EXPECT_EQ(rig.synth.getArp().getSounding(), -1);
    EXPECT_FALSE(rig.synth.getActiveVoice(0)->gate) << "key 0 gets its note-off";
}

TEST(Sh101, ARawNoteOffEndsTheNote)
{
    Sh101Rig rig;
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(512);
    ASSERT_EQ(rig.voices(), 1);
    // 0x83 is the MIDI status for a note-off on the fourth channel, followed by key 60 and a
    // release velocity of 64. It tests the status byte with channel bits set.
    EXPECT_TRUE(rig.bench.send(TestSupport::Q7InstrumentBench::record(0x83, 60, 64)));
    rig.bench.render(512);
    EXPECT_FALSE(rig.synth.getActiveVoice(0)->gate);
}

TEST(Sh101, ATempoOfZeroKeepsTheRatesAndTheLfoGateStillRenders)
{
    Sh101Rig rig;
    // With the LFO as trigger the voice depends on the LFO's rate, so a broken increment would
    // reach the rendered output.
    rig.set(Sh101::VcaEnvTrig, 0.0f);
    rig.set(Sh101::StepSequencerClockSource, 1.0f);
    const float increment = rig.synth.getLfoIncrement();
    const std::int32_t step = rig.synth.getSequencer().stepLength;
    ASSERT_GT(increment, 0.0f);
    rig.bench.host().stream().tempo = 0.0;
    rig.bench.host().stream().updateDerived();
    rig.synth.tempoChanged(kxTempoChanged);
    // Synced, the LFO takes its rate from the tempo. Switching this on at tempo zero has to keep
    // the increment found before rather than compute an endless or zero cycle.
    rig.set(Sh101::LfoSync, 1.0f);
    EXPECT_EQ(rig.synth.getLfoIncrement(), increment);
    EXPECT_EQ(rig.synth.getSequencer().stepLength, step);
    EXPECT_GE(step, 1);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    const auto run = rig.bench.render(2048);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    EXPECT_EQ(rig.voices(), 1);
}

TEST(Sh101, TheSustainPedalIsTheArpeggiatorsHoldSwitch)
{
    Sh101Rig rig;
    rig.bench.controller(64, 127);
    // The controller is taken up during rendering, so a short block has to run before the
    // parameter is read.
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getParameter(Sh101::ArpeggiatorHold), 1.0f);
    EXPECT_TRUE(rig.synth.getArp().hold);
    rig.bench.controller(64, 0);
    rig.bench.render(64);
    EXPECT_EQ(rig.synth.getParameter(Sh101::ArpeggiatorHold), 0.0f);
    EXPECT_FALSE(rig.synth.getArp().hold);
}

TEST(Sh101, InLfoTriggerModeAHeldVoiceNeverEndsAndAReleasedOneDoes)
{
    Sh101Rig rig;
    rig.set(Sh101::VcaEnvTrig, 0.0f);
    rig.set(Sh101::VcaMode, 0.0f);
    rig.set(Sh101::LfoSpeed, 0.7f);
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    // Both extremes start at the opposite end, so the checks after the loop pass only if the ramp
    // really travelled.
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        rig.bench.render(441);
        // Gate mode ends a released voice once its ramp is down. Here the LFO brings the ramp down
        // as well, and a held key must survive that.
        ASSERT_EQ(rig.voices(), 1) << "held through the LFO's closed halves, block " << block;
        const float ramp = static_cast<const Sh101::Voice*>(rig.synth.getActiveVoice(0))->rampValue();
        lowest = std::min(lowest, ramp);
        highest = std::max(highest, ramp);
    }
    EXPECT_LT(lowest, 0.1f) << "the second half of a cycle closes the gate";
    EXPECT_GT(highest, 0.9f) << "the first half opens it";
    rig.bench.noteOff(60);
    rig.bench.render(44100);
    EXPECT_EQ(rig.voices(), 0);
}

TEST(Sh101, OnlyALegatoKeyGlidesInLegatoPortamento)
{
    Sh101Rig rig;
    rig.set(Sh101::PortamentoMode, 0.5f);
    rig.set(Sh101::PortamentoTime, 0.5f);
    ASSERT_TRUE(rig.bench.noteOn(48, 100));
    rig.bench.render(256);
    // Kept as a reference across the next key on purpose: the legato key has to take over this
    // same voice, not start another.
    const auto& voice = *static_cast<const Sh101::Voice*>(rig.synth.getActiveVoice(0));
    EXPECT_EQ(voice.getGlideRatio(), 1.0f) << "the first note has nothing to glide from";
    ASSERT_TRUE(rig.bench.noteOn(60, 100));
    rig.bench.render(256);
    ASSERT_EQ(rig.voices(), 1);
    EXPECT_EQ(voice.getNote(), 60);
    // Twelve semitones up start at a ratio of 0.5 and rise towards 1; after 256 samples the glide
    // is still close to its start.
    EXPECT_LT(voice.getGlideRatio(), 0.6f) << "a legato key starts from the octave below";
    rig.bench.noteOff(60);
    rig.bench.noteOff(48);
    // Both keys are up and the voice has had time to end, so key 72 is not legato.
    rig.bench.render(44100);
    ASSERT_TRUE(rig.bench.noteOn(72, 100));
    rig.bench.render(256);
    EXPECT_EQ(static_cast<const Sh101::Voice*>(rig.synth.getActiveVoice(0))->getGlideRatio(), 1.0f)
        << "a key pressed alone starts at its pitch";
}

TEST(Sh101, TiesAndRestsWhileRecordingFillTheStepAndMoveOn)
{
    Sh101Rig rig;
    rig.set(Sh101::StepSequencerRecord, 1.0f);
    rig.bench.noteOn(62, 90);
    rig.set(Sh101::StepSequencerTie, 1.0f);
    // Idle lets the tie button go before the rest is entered, so each press counts as one step.
    rig.synth.idle();
    rig.set(Sh101::StepSequencerRest, 1.0f);
    rig.synth.idle();
    EXPECT_EQ(rig.synth.getSequencer().currentStep, 3);
    EXPECT_EQ(rig.text(Sh101::StepNote), "D5");
    EXPECT_EQ(rig.text(Sh101::StepNote + 1), "Tie");
    EXPECT_EQ(rig.text(Sh101::StepNote + 2), "None");
    // A tie is stored with velocity 127 and does not take over the 90 of the note before it.
    EXPECT_EQ(rig.synth.getSequencer().lanes[0].steps[1].velocity, 127);
    // The parameter counts steps from one and the sequencer from zero, so 4 and 3 mean the same
    // step.
    EXPECT_EQ(rig.item(Sh101::StepSequencerCurrentStep), 4);
    EXPECT_EQ(rig.synth.getParameter(Sh101::StepSequencerTie), 0.0f);
}
