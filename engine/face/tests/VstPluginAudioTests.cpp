// The audio path of the VST face: silence rules, metering, in-place hosts, level
// scaling, oversampling, host tempo and transport, MIDI in and out, allocations.

#include "VstPluginTestHost.h"

#include "dspblocks/resampling/HalfBandDecimator.h"
#include "framework/plugin/VstHostTime.h"
#include "tests/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

namespace {

using namespace VstTest;

// Two channels of host buffers, separate inputs and outputs.
struct StereoBlock
{
    // The outputs start at 9.0, a value no test expects to find, so a sample that was never
    // written is told apart from both silence and played sound.
    explicit StereoBlock(int frames, float inputValue = 0.0f)
        : inLeft(static_cast<std::size_t>(frames), inputValue), inRight(static_cast<std::size_t>(frames), inputValue),
          outLeft(static_cast<std::size_t>(frames), 9.0f), outRight(static_cast<std::size_t>(frames), 9.0f)
    {
    }

    // The pointers are set again on each call and lead into this block's own vectors, so they hold
    // only as long as the block does. Handing inputs() to the effect for both directions imitates
    // a host that processes in place.
    float** inputs()
    {
        in[0] = inLeft.data();
        in[1] = inRight.data();
        return in;
    }
    float** outputs()
    {
        out[0] = outLeft.data();
        out[1] = outRight.data();
        return out;
    }

    std::vector<float> inLeft, inRight, outLeft, outRight;
    float* in[2] = {};
    float* out[2] = {};
};

// The vectors must hold at least the given number of frames. Fewer is allowed: the tests on
// refused rates play 32 frames out of a block of 128.
void process(AEffect* record, StereoBlock& block, int frames)
{
    record->processReplacing(record, block.inputs(), block.outputs(), frames);
}

// Whether a block whose input is 0.5 comes out as it went in (the test engine passes
// its input), not as the silence of a refused rate or size.
bool passesItsInput(AEffect* record, StereoBlock& block, int frames)
{
    // The output is wiped first, because a 0.5 left over from an earlier block would otherwise
    // count as a pass. The last frame is the one compared, so a block that was rendered only in
    // part fails too.
    std::fill(block.outLeft.begin(), block.outLeft.end(), 9.0f);
    process(record, block, frames);
    return block.outLeft[static_cast<std::size_t>(frames) - 1] == 0.5f;
}

// The host's MIDI for one block: note-ons at chosen frames.
struct HostMidi
{
    // Builds the variable-length event list in two passes. All records are stored first and their
    // addresses taken afterwards, since a push_back may move the vector's elements. A copy of this
    // object would still point into the source's buffers, so it should be used where it was made.
    explicit HostMidi(std::initializer_list<std::pair<int, int>> notesAtFrames)
    {
        for (const auto& [note, frame] : notesAtFrames)
        {
            VstMidiEvent event{};
            event.type = kVstMidiType;
            event.byteSize = sizeof event;
            event.deltaFrames = frame;
            // A note-on status byte, 0x90, with channel 1 in its low four bits. Channels count
            // from 0 here.
            event.midiData[0] = static_cast<char>(0x91);
            event.midiData[1] = static_cast<char>(note);
            event.midiData[2] = 100;
            records.push_back(event);
        }
        // Room for the struct itself and one pointer for each record, which is enough however many
        // slots the struct already declares.
        storage.resize(sizeof(VstEvents) + records.size() * sizeof(VstEvent*));
        list = reinterpret_cast<VstEvents*>(storage.data());
        list->numEvents = static_cast<int32_t>(records.size());
        // The pointers go in through a plain pointer, since the list can be longer than the array
        // that VstEvents declares.
        VstEvent** slots = list->events;
        for (std::size_t i = 0; i < records.size(); ++i)
            slots[i] = reinterpret_cast<VstEvent*>(&records[i]);
    }

    std::vector<VstMidiEvent> records;
    std::vector<unsigned char> storage;
    VstEvents* list = nullptr;
};

class VstAudio : public VstFixture
{
protected:
    // Leaves an effect ready for processReplacing: opened, told its largest block, then switched
    // on. Tests that run several configurations call closeEffect() at the end of each round before
    // they open the next. Bounds on the test engine are set after this call, so opening itself is
    // not refused.
    AEffect* openProcessing(EffectSetup setup = {}, int blockSize = 64)
    {
        AEffect* record = open(std::move(setup));
        dispatch(record, effSetBlockSize, 0, blockSize);
        dispatch(record, effMainsChanged, 0, 1);
        return record;
    }
};

TEST_F(VstAudio, BelowFortyFourKilohertzTheBlockIsSilentTheEngineIdleAndTheMetersStill)
{
    AEffect* record = openProcessing();
    face()->getInputVuMeter()->retain();
    face()->getOutputVuMeter()->retain();

    // The rate drops while the effect is already switched on, so the change has to take hold on a
    // running instance.
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 32000.0f);
    StereoBlock block(64, 0.5f);
    process(record, block, 64);
    EXPECT_EQ(engine()->processCalls, 0);
    // The output held 9.0 before, so 64 zeros mean that the face wrote the silence itself and did
    // not just skip the block.
    EXPECT_EQ(std::count(block.outLeft.begin(), block.outLeft.end(), 0.0f), 64);
    EXPECT_EQ(std::count(block.outRight.begin(), block.outRight.end(), 0.0f), 64);
    EXPECT_FLOAT_EQ(face()->getInputVuMeter()->getPeakLevel(0), 0.0f);
    EXPECT_FLOAT_EQ(face()->getOutputVuMeter()->getPeakLevel(0), 0.0f);

    // The limit is inclusive: exactly 44.1 kHz plays, and this is the first block that the engine
    // sees.
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    process(record, block, 64);
    EXPECT_EQ(engine()->processCalls, 1);
    EXPECT_FLOAT_EQ(block.outLeft[10], 0.5f);
    EXPECT_FLOAT_EQ(face()->getInputVuMeter()->getPeakLevel(1), 0.5f);
    EXPECT_FLOAT_EQ(face()->getOutputVuMeter()->getPeakLevel(0), 0.5f);
}

TEST_F(VstAudio, ARateOrBlockSizeTheEngineCannotHoldIsNotAppliedItsBlocksSilentAndItIsSaidOnce)
{
    AEffect* record = openProcessing();
    engine()->largestRate = 200000.0;
    // With four-byte floats this is 64 × 8 × 4 = 2048 bytes, just enough for the size the effect
    // was opened with.
    engine()->largestBlockBytes = 64.0 * 8 * sizeof(float); // blocks of 64 frames, eight channels
    // Opening has already given the engine a rate and a size. The counts taken here let the checks
    // at the end look only at what the steps added.
    const std::size_t ratesBefore = engine()->sampleRates.size();
    const std::size_t sizesBefore = engine()->blockSizes.size();
    StereoBlock block(128, 0.5f);
    const auto plays = [&](int frames) { return passesItsInput(record, block, frames); };

    struct Step
    {
        const char* what;
        float rate;       // 0: the block size below
        int32_t size;     // 0: the rate above
        bool refused;     // said at this step
        bool silent;      // a block of 64 frames
        float engineRate; // the rate the engine runs at after it
    };
    // The rows build on each other, so their order matters. The second is quiet only because the
    // first was refused for the same rate, and the fourth speaks again only because a rate that
    // fits came between.
    const Step steps[] = {
        {"a rate the modules would pass their bound at", 384000.0f, 0, true, true, 44100.0f},
        {"asked again: said once", 384000.0f, 0, false, true, 44100.0f},
        {"a rate that fits", 96000.0f, 0, false, false, 96000.0f},
        {"the refused rate again: said again", 384000.0f, 0, true, true, 96000.0f},
        {"back to the rate running", 96000.0f, 0, false, false, 96000.0f},
        {"blocks whose buffers would pass it", 0.0f, 1 << 20, true, false, 96000.0f},
        {"asked again", 0.0f, 1 << 20, false, false, 96000.0f},
        {"blocks that fit", 0.0f, 32, false, false, 96000.0f},
    };
    for (const Step& s : steps)
    {
        const std::size_t alertsBefore = alerts.count();
        if (s.rate != 0.0f)
            dispatch(record, effSetSampleRate, 0, 0, nullptr, s.rate);
        else
            dispatch(record, effSetBlockSize, 0, s.size);
        EXPECT_EQ(alerts.count(), alertsBefore + (s.refused ? 1u : 0u)) << s.what;
        EXPECT_EQ(engine()->getSampleRate(), s.engineRate) << s.what << ": the modules' rate";
        // 32 frames fit in each size the engine holds during the steps, first 64 and then 32.
        // Silence here can therefore come only from a refused rate, and a refused block size
        // leaves these short blocks playing.
        EXPECT_EQ(plays(32), !s.silent) << s.what;
    }
    // 96000 was asked for twice but is expected once: going back to the rate that is already
    // running does not set it again.
    const std::vector<float> rates(engine()->sampleRates.begin() + static_cast<std::ptrdiff_t>(ratesBefore),
                                   engine()->sampleRates.end());
    EXPECT_EQ(rates, std::vector<float>{96000.0f}) << "a refused rate never reaches the engine";
    const std::vector<int> sizes(engine()->blockSizes.begin() + static_cast<std::ptrdiff_t>(sizesBefore),
                                 engine()->blockSizes.end());
    EXPECT_EQ(sizes, std::vector<int>{32}) << "nor a refused size";
    ASSERT_EQ(alerts.count(), 3u) << "two refused rates and one refused size";
    // The message names the refused rate. The one for the size names both the refused 1 << 20 =
    // 1048576 and the 64 samples that the engine still holds at that point.
    EXPECT_EQ(alerts.alerts().front().message,
              "Too large at 384000 Hz. The plug-in is silent until the sample rate is lowered.");
    EXPECT_EQ(alerts.alerts().back().message,
              "Too large with blocks of 1048576 samples. Blocks of more than 64 samples are silent.");

    // A refused rate comes back once the engine's modules fit there (a smaller state).
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 384000.0f);
    ASSERT_TRUE(face()->isSampleRateRefused());
    // The retry asks for the refused 384000 Hz again without a new call from the host. It fails
    // while the bound is 200000 and succeeds once it is 400000.
    face()->retryHostSampleRate();
    EXPECT_TRUE(face()->isSampleRateRefused()) << "still too large";
    engine()->largestRate = 400000.0;
    face()->retryHostSampleRate();
    EXPECT_FALSE(face()->isSampleRateRefused());
    EXPECT_EQ(engine()->sampleRates.back(), 384000.0f);
    EXPECT_TRUE(plays(32));
}

TEST_F(VstAudio, TheEngineRunsWithDenormalsFlushedAndTheHostsModeComesBack)
{
    AEffect* record = openProcessing();
    // The later check that the mode came back means something only if the thread starts with
    // denormals not flushed, hence the assertion.
    ASSERT_FALSE(Platform::FloatingPointModeGuard::flushesDenormals()) << "the test thread starts without";
    StereoBlock block(64, 0.5f);
    process(record, block, 64);
    // The engine notes the mode it saw while processing, so this looks inside the block, whereas
    // the next line looks at the thread after it.
    EXPECT_TRUE(engine()->flushedDenormals);
    EXPECT_FALSE(Platform::FloatingPointModeGuard::flushesDenormals());
}

TEST_F(VstAudio, AfterCloseBlocksAreSilentButTheAudioQueueIsStillDrained)
{
    AEffect* record = openProcessing();
    int runs = 0;
    face()->onClose();
    // The callback is a lambda without captures, so the counter travels as a void pointer. It
    // lives on this stack frame, and the block below has to run the call before the test returns.
    face()->getEvents()->postToAudioThread([](void* count, void*) { ++*static_cast<int*>(count); }, &runs, nullptr);
    EXPECT_EQ(runs, 0) << "audio calls never run at once";

    StereoBlock block(64, 0.5f);
    process(record, block, 64);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(engine()->processCalls, 0);
    EXPECT_FLOAT_EQ(block.outLeft[0], 0.0f);
}

TEST_F(VstAudio, AnInPlaceHostsInputReachesTheEngineUnchanged)
{
    AEffect* record = openProcessing();
    // The ramps differ in each sample and between channels, left 1 to 64 and right 100 to 163. A
    // shifted or swapped channel would show, which a constant input would hide.
    std::vector<float> left(64), right(64);
    std::iota(left.begin(), left.end(), 1.0f);
    std::iota(right.begin(), right.end(), 100.0f);
    float* channels[2] = {left.data(), right.data()};

    record->processReplacing(record, channels, channels, 64);
    // The pass-through engine writes back what it read; zeroed outputs would have wiped it.
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[63], 64.0f);
    EXPECT_FLOAT_EQ(right[5], 105.0f);
}

TEST_F(VstAudio, InputLevelScalingReachesTheEngineButNeverTheHostsInput)
{
    struct Case
    {
        bool inPlace;
        const char* why;
    };
    for (const Case& c : {Case{false, "separate buffers"}, Case{true, "in place"}})
    {
        AEffect* record = openProcessing();
        // The two factors multiply to 1.5, not 1, so dropping both of them cannot go unnoticed.
        face()->setInputLevelScaling(0.5f);
        face()->setOutputLevelScaling(3.0f);
        StereoBlock block(64, 0.8f);
        if (c.inPlace)
            record->processReplacing(record, block.inputs(), block.inputs(), 64);
        else
            process(record, block, 64);

        // The engine must already see 0.8 × 0.5 = 0.4. Checking only the output would not show
        // whether the input gain was applied before or after it.
        EXPECT_FLOAT_EQ(engine()->firstInputs.back(), 0.4f) << c.why;
        const float expected = 0.8f * 0.5f * 3.0f;
        // The output is 0.4 × 3 = 1.2. In place it lands in the buffers that held the input, so
        // that is where it is read, and the check on an untouched input makes sense only with
        // separate buffers.
        EXPECT_FLOAT_EQ(c.inPlace ? block.inLeft[7] : block.outLeft[7], expected) << c.why;
        if (!c.inPlace)
        {
            EXPECT_FLOAT_EQ(block.inLeft[7], 0.8f) << "the host's input is read, never written";
        }
        closeEffect();
    }
}

TEST_F(VstAudio, OversampledConstantInputSettlesAtTheCascadesGainTimesPointEight)
{
    for (int level = 1; level <= 4; ++level)
    {
        EffectSetup setup;
        setup.description =
            R"({"name":"Test","numInputs":2,"numOutputs":2,"numDecimators":)" + std::to_string(level) + "}";
        AEffect* record = openProcessing(setup, 64);
        face()->setOutputLevelScaling(0.5f);

        StereoBlock block(64, 1.0f);
        // A constant input needs some blocks until the ramp from the initial 0 and the history of
        // the decimators have passed. Only the last block is compared.
        for (int i = 0; i < 8; ++i)
            process(record, block, 64);

        // Each level doubles the rate: at level 3 the engine gets 64 × 8 = 512 frames for a host
        // block of 64.
        const int factor = 1 << level;
        EXPECT_EQ(engine()->frameCounts.back(), 64 * factor) << "level " << level;
        // Each decimator in the cascade multiplies a constant by its DC gain once, hence the
        // power. The output scaling of 0.5 comes on top.
        const float settled =
            0.8f * std::pow(Tamber::Dsp::HalfBandDecimator::dcGain(), static_cast<float>(level)) * 0.5f;
        EXPECT_NEAR(block.outLeft[63], settled, 2e-6f) << "level " << level;
        // The first sample of the block is checked as well as the last, since a settled output
        // must not move at the block's edge.
        EXPECT_NEAR(block.outRight[0], settled, 2e-6f) << "level " << level;
        closeEffect();
    }
    // At level 1 the value is the one to expect from the kernel: 0.8 × 0.99995 × 0.5.
    EXPECT_NEAR(0.8f * Tamber::Dsp::HalfBandDecimator::dcGain() * 0.5f, 0.8f * 0.99995f * 0.5f, 1e-5f);
}

TEST_F(VstAudio, TheUpsamplerRampsFromTheLastSampleOfThePreviousBlock)
{
    EffectSetup setup;
    setup.description = R"({"name":"Test","numInputs":2,"numOutputs":2,"numDecimators":1})";
    AEffect* record = openProcessing(setup, 4);
    // The engine reads the first upsampled sample: halfway from the last input to the new one.
    StereoBlock ones(4, 1.0f);
    // The expected values are the mean of the last old input and the first new one: (0 + 1) / 2 =
    // 0.5, then (1 + 1) / 2 = 1, then (1 + 3) / 2 = 2. An upsampler that forgot its last sample
    // between blocks would give 0.5 and 1.5 for the latter two.
    process(record, ones, 4);
    EXPECT_FLOAT_EQ(engine()->firstInputs.back(), 0.5f) << "from the cleared 0";
    process(record, ones, 4);
    EXPECT_FLOAT_EQ(engine()->firstInputs.back(), 1.0f) << "the ramp carries across blocks";
    StereoBlock threes(4, 3.0f);
    process(record, threes, 4);
    EXPECT_FLOAT_EQ(engine()->firstInputs.back(), 2.0f);
}

TEST_F(VstAudio, AHostTempoFiresTheTempoEventOnceAndRaisesTheMarkForOneControlTick)
{
    AEffect* record = openProcessing({}, 256);
    // With control blocks of 64 frames a host block of 256 has four ticks, and the engine records
    // the tempo mark at each of them.
    engine()->controlBlock = 64;
    engine()->start();
    // Declared before the subscription, whose callback writes into it by reference, so it is
    // destroyed after it.
    std::vector<float> tempos;
    auto subscription = face()->getEvents()->tempoChanged.subscribe([&](float& bpm) { tempos.push_back(bpm); });

    StereoBlock block(256);
    process(record, block, 256);
    EXPECT_EQ(tempos, (std::vector<float>{120.0f})) << "the first block announces the host's tempo";
    // The first block has already recorded marks for the announced 120. They are dropped so that
    // the list below starts at the change.
    engine()->tempoMarks.clear();

    host.timeInfo.tempo = 140.0;
    process(record, block, 256);
    // A second block at the same tempo must add neither an event nor a mark. It supplies the last
    // four of the eight ticks compared below.
    process(record, block, 256);
    EXPECT_EQ(tempos, (std::vector<float>{120.0f, 140.0f}));
    EXPECT_FLOAT_EQ(engine()->getTempo(), 140.0f);
    EXPECT_FLOAT_EQ(engine()->getInverseTempo(), 1.0f / 140.0f);
    // Four ticks per block: only the first after the change sees the mark.
    EXPECT_EQ(engine()->tempoMarks, (std::vector<bool>{true, false, false, false, false, false, false, false}));

    engine()->tempoMarks.clear();
    // The host's time info still says 140 here. The check is on the mark that the direct call
    // raises, not on the tempo that remains after the block.
    face()->setHostTempo(150.0f);
    process(record, block, 256);
    EXPECT_EQ(engine()->tempoMarks, (std::vector<bool>{true, false, false, false})) << "a tempo set directly";
}

TEST_F(VstAudio, AHostWithoutTimeInfoLeavesTheTempoOneBelowUntilItIsSet)
{
    // Set before the effect is opened, so the instance never knows a host that offers its time.
    host.sendsTimeInfo = false;
    AEffect* record = openProcessing();
    StereoBlock block(64);
    process(record, block, 64);
    EXPECT_EQ(host.count(audioMasterGetTime), 0);
    // 119 is what the engine holds when no tempo came from anywhere, and the call below then moves
    // it to 120.
    EXPECT_FLOAT_EQ(engine()->getTempo(), 119.0f);
    face()->setHostTempo(120.0f);
    EXPECT_FLOAT_EQ(engine()->getTempo(), 120.0f);
}

TEST_F(VstAudio, ModulesReadTheHostsTimeThroughTheFaceOnlyWhenTheHostSendsIt)
{
    openProcessing();
    host.timeInfo.ppqPos = 3.5;
    host.timeInfo.flags = kVstPpqPosValid | kVstTransportPlaying;
    const VstTimeInfo* info = Tamber::readVstHostTime(face(), kVstPpqPosValid);
    // The addresses are compared, not just the contents: the module reads the host's own struct
    // and not a copy of it.
    ASSERT_EQ(info, &host.timeInfo);
    EXPECT_EQ(info->ppqPos, 3.5);
    host.answersTimeInfo = false;
    EXPECT_EQ(Tamber::readVstHostTime(face(), kVstPpqPosValid), nullptr) << "a block without time information";
    EXPECT_EQ(Tamber::readVstHostTime(nullptr, kVstPpqPosValid), nullptr) << "a module outside an instance";

    closeEffect();
    // The reverse of the case above: the host would answer but did not offer. The null result can
    // then come only from what was settled at opening, and the unchanged call count shows that no
    // question was sent.
    host.sendsTimeInfo = false;
    host.answersTimeInfo = true;
    openProcessing();
    const int asked = host.count(audioMasterGetTime);
    EXPECT_EQ(Tamber::readVstHostTime(face(), kVstPpqPosValid), nullptr) << "a host that never offered it";
    EXPECT_EQ(host.count(audioMasterGetTime), asked) << "is not asked";
}

TEST_F(VstAudio, TransportChangesStartOrStopTheEngineOncePerBlock)
{
    AEffect* record = openProcessing();
    StereoBlock block(64);
    // The changed flag decides whether anything happens, and the playing flag decides what.
    // Changed with playing starts the engine, playing alone does nothing, and changed without
    // playing stops it.
    host.timeInfo.flags = kVstTempoValid | kVstTransportChanged | kVstTransportPlaying;
    process(record, block, 64);
    EXPECT_EQ(engine()->transportStarts, 1);
    host.timeInfo.flags = kVstTempoValid | kVstTransportPlaying;
    process(record, block, 64);
    EXPECT_EQ(engine()->transportStarts, 1);
    host.timeInfo.flags = kVstTempoValid | kVstTransportChanged;
    process(record, block, 64);
    EXPECT_EQ(engine()->transportStops, 1);
}

TEST_F(VstAudio, ANoteSentToTheHostArrivesWithTheNextBlockAndTheEngineHearsItToo)
{
    AEffect* record = openProcessing();
    StereoBlock block(64);
    // The last argument decides whether the host gets the event too. With true it goes to both the
    // host and the engine, with false to the engine alone.
    face()->getEvents()->sendNoteOn.fire(60, 100, 255, true);
    EXPECT_TRUE(host.sentEvents.empty());

    process(record, block, 64);
    ASSERT_EQ(host.sentEvents.size(), 1u);
    EXPECT_EQ(host.sentEvents[0].bytes[0], 0x90) << "channel 255 is the plug-in's channel 0";
    EXPECT_EQ(host.sentEvents[0].bytes[1], 60);
    EXPECT_EQ(host.sentEvents[0].bytes[2], 100);
    ASSERT_EQ(engine()->notes.size(), 1u);
    EXPECT_EQ(engine()->notes[0].note, 60);

    process(record, block, 64);
    // The second block is empty, so a queue that was not emptied would show up here as a second
    // copy.
    EXPECT_EQ(host.sentEvents.size(), 1u) << "sent once";
    EXPECT_EQ(engine()->notes.size(), 1u);
}

TEST_F(VstAudio, AFullBlockOfEditorNotesReachesTheHostWithoutLossOrAllocation)
{
    AEffect* record = openProcessing();
    StereoBlock block(64);
    // One block runs before anything is counted, so work done only for the first block is not held
    // against the full one.
    process(record, block, 64);
    // The editor's notes wait for the audio thread, which schedules them at the next block.
    for (int i = 0; i < 256; ++i)
        face()->getEvents()->sendNoteOn.fire(static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(1 + i % 100), 255,
                                             true);
    EXPECT_TRUE(host.sentEvents.empty());

    // Counting starts after the notes were fired: queuing them on the editor's side may allocate,
    // the audio call may not.
    TestSupport::AllocationCounter counter;
    process(record, block, 64);
    EXPECT_EQ(counter.allocations(), 0u);
    // An assertion and not an expectation, because the loop below indexes all 256 entries.
    ASSERT_EQ(host.sentEvents.size(), 256u);
    for (int i = 0; i < 256; ++i)
    {
        EXPECT_EQ(host.sentEvents[i].bytes[1], i & 0x7F) << i;
        EXPECT_EQ(host.sentEvents[i].bytes[2], 1 + i % 100) << i;
    }
}

TEST_F(VstAudio, EventsForTheEngineOnlyNeverReachTheHost)
{
    AEffect* record = openProcessing();
    StereoBlock block(64);
    face()->getEvents()->sendControlChange.fire(7, 90, 3, false);
    face()->getEvents()->sendNoteOn.fire(64, 80, 2, false);
    // The only one of the three meant for the host. A bend of 1.0 is the largest 14-bit value,
    // 16383, which is 0x7F in both data bytes, and channel 1 makes the status 0xE1.
    face()->getEvents()->sendPitchBend.fire(1.0f, 1, true);
    process(record, block, 64);

    ASSERT_EQ(host.sentEvents.size(), 1u);
    EXPECT_EQ(host.sentEvents[0].bytes[0], 0xE1);
    EXPECT_EQ(host.sentEvents[0].bytes[1], 0x7F);
    EXPECT_EQ(host.sentEvents[0].bytes[2], 0x7F);
    ASSERT_EQ(engine()->notes.size(), 1u);
    EXPECT_EQ(engine()->notes[0].channel, 2);
}

TEST_F(VstAudio, TheHostsEventsAreReadInTheNextBlockOnly)
{
    AEffect* record = openProcessing();
    StereoBlock block(64);
    // The notes have different frames and ascending numbers, so the third recorded note being 63
    // shows that their order was kept.
    HostMidi midi({{61, 0}, {62, 10}, {63, 20}});
    dispatch(record, effProcessEvents, 0, 0, midi.list);
    process(record, block, 64);
    ASSERT_EQ(engine()->notes.size(), 3u);
    EXPECT_EQ(engine()->notes[2].note, 63);
    EXPECT_EQ(engine()->notes[2].channel, 1);

    // No new events were sent, so the count stays at 3 unless the old list is read again.
    process(record, block, 64);
    EXPECT_EQ(engine()->notes.size(), 3u);
}

TEST_F(VstAudio, ABlockLongerThanTheAnnouncedSizeIsNotRendered)
{
    AEffect* record = openProcessing({}, 32);
    StereoBlock block(64, 0.5f);
    process(record, block, 64);
    EXPECT_EQ(engine()->processCalls, 0);
    // The whole block the host passed is silenced, up to frame 63, beyond the 32 frames that were
    // announced.
    EXPECT_FLOAT_EQ(block.outLeft[63], 0.0f);
}

TEST_F(VstAudio, TheEngineGetsTwoChannelsEachWayWhateverTheDescriptionAnnounces)
{
    // The host hands exactly the channels the record announces, each array of its
    // own size, so a read past them is caught; the engine passes two channels through.
    struct Case
    {
        int inputs;
        int outputs;
        int level;
        const char* reason;
    };
    const Case cases[] = {
        {1, 1, 0, "a mono description: the engine's second channel is a spare both ways"},
        {0, 2, 0, "no inputs, as a synth: the engine reads silence"},
        {2, 1, 0, "mono out: the engine's right channel goes nowhere"},
        {2, 0, 0, "no outputs at all"},
        {1, 1, 2, "mono and oversampled: the spares are as long as the engine's block"},
        {4, 4, 0, "more channels than the engine's: the host's own are passed as they are"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.reason);
        EffectSetup setup;
        setup.description = R"({"name":"Test","numInputs":)" + std::to_string(row.inputs) + R"(,"numOutputs":)" +
                            std::to_string(row.outputs) + R"(,"numDecimators":)" + std::to_string(row.level) + "}";
        AEffect* record = openProcessing(setup, 32);
        ASSERT_EQ(record->numInputs, row.inputs);
        ASSERT_EQ(record->numOutputs, row.outputs);
        // Each channel is its own allocation of exactly 32 samples. One shared buffer would let a
        // read past the end of a channel land in the next one unnoticed.
        std::vector<std::vector<float>> in(static_cast<std::size_t>(row.inputs), std::vector<float>(32, 0.5f));
        std::vector<std::vector<float>> out(static_cast<std::size_t>(row.outputs), std::vector<float>(32, 9.0f));
        std::vector<float*> inputs, outputs;
        for (auto& channel : in)
            inputs.push_back(channel.data());
        for (auto& channel : out)
            outputs.push_back(channel.data());
        // A host without channels in one direction has no array to give, so null is passed there,
        // and the face must not look into it.
        auto block = [&] {
            record->processReplacing(record, row.inputs > 0 ? inputs.data() : nullptr,
                                     row.outputs > 0 ? outputs.data() : nullptr, 32);
        };
        // The first block stays outside the count. It also matters to the oversampled row: the
        // first sample the engine reads is on a ramp from the previous input, and only the second
        // block ramps from 0.5 to 0.5.
        block();
        TestSupport::AllocationCounter counter;
        block();
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(engine()->processCalls, 2);
        EXPECT_FLOAT_EQ(engine()->firstInputs.back(), row.inputs > 0 ? 0.5f : 0.0f);
        // The oversampled row is left out, since its decimators have not settled after two blocks
        // and the engine's level would not come through exactly.
        if (row.outputs > 0 && row.level == 0)
        {
            EXPECT_FLOAT_EQ(out[0][31], row.inputs > 0 ? 0.5f : 0.0f) << "the first channel passes through";
        }
        closeEffect();
    }
}

TEST_F(VstAudio, AChannelCountBeyondAnyHostsIsReadAsTheMostTheFaceAnnounces)
{
    EffectSetup setup;
    // The first number is the largest 32-bit signed integer, so arithmetic on an unbounded count
    // could overflow. Both counts must come out as 64.
    setup.description = R"({"name":"Test","numInputs":2147483647,"numOutputs":100000})";
    AEffect* record = openProcessing(setup, 32);
    EXPECT_EQ(record->numInputs, 64);
    EXPECT_EQ(record->numOutputs, 64);
}

TEST_F(VstAudio, TheAudioPathAllocatesNothingAfterTheFirstBlock)
{
    struct Case
    {
        int frames;
        int level;
        bool inPlace;
        float scaling;
    };
    // The lengths run from a single frame to 4096 and are mixed with oversampling, in-place
    // buffers and scaling, because these choose different working buffers.
    const Case cases[] = {
        {1, 0, false, 1.0f}, {17, 0, true, 1.0f}, {512, 0, false, 0.5f}, {4096, 0, true, 1.0f},
        {1, 2, false, 1.0f}, {17, 1, true, 2.0f}, {512, 3, false, 1.0f}, {4096, 2, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        EffectSetup setup;
        setup.description =
            R"({"name":"Test","numInputs":2,"numOutputs":2,"numDecimators":)" + std::to_string(c.level) + "}";
        AEffect* record = openProcessing(setup, c.frames);
        engine()->controlBlock = 16;
        engine()->start();
        face()->setInputLevelScaling(c.scaling);
        face()->getInputVuMeter()->retain();
        face()->getOutputVuMeter()->retain();
        StereoBlock block(c.frames, 0.25f);
        // Notes sit on the first and the last frame. With a block of one frame both fall on frame
        // 0.
        HostMidi midi({{60, 0}, {61, c.frames - 1}});
        auto run = [&] {
            if (c.inPlace)
                record->processReplacing(record, block.inputs(), block.inputs(), c.frames);
            else
                process(record, block, c.frames);
        };
        run();

        for (int i = 0; i < 3; ++i)
        {
            // The events are queued before the counter exists, so only the cost of the audio call
            // itself is measured.
            dispatch(record, effProcessEvents, 0, 0, midi.list);
            face()->getEvents()->sendNoteOn.fire(70, 90, 255, true);
            face()->getEvents()->sendControlChange.fire(1, 64, 0, false);
            // The middle block also takes the path for a transport change. The flags stay set for
            // the third block and are put back after the loop.
            if (i == 1)
                host.timeInfo.flags = kVstTempoValid | kVstTransportChanged | kVstTransportPlaying;
            TestSupport::AllocationCounter counter;
            run();
            EXPECT_EQ(counter.allocations(), 0u) << c.frames << " frames, level " << c.level << ", block " << i;
        }
        // The host belongs to the fixture and outlives each case. Without this the next one would
        // open with a transport change pending.
        host.timeInfo.flags = kVstTempoValid;
        // One uncounted block and three counted ones.
        EXPECT_EQ(engine()->processCalls, 4);
        // The host's two notes in three blocks give at least 6. The bound is a lower one because
        // the editor's note 70 reaches the engine as well.
        EXPECT_GE(engine()->notes.size(), 6u);
        closeEffect();
    }
}

// Samples a host may hand over once: each must stay out of the modules.
struct BadSample
{
    const char* name;
    float value;
};

// The infinities are listed beside NaN because a check that compares a value with itself finds
// only NaN.
const BadSample unplayableSamples[] = {
    {"a NaN", std::numeric_limits<float>::quiet_NaN()},
    {"+inf", std::numeric_limits<float>::infinity()},
    {"-inf", -std::numeric_limits<float>::infinity()},
};

TEST_F(VstAudio, ASampleThatIsNoNumberNeverReachesTheEngineAndTheHostsInputStaysAsItCame)
{
    struct Case
    {
        int level;
        bool inPlace;
        float scaling;
        const char* why;
    };
    // The first three rows differ in which buffer the engine reads. The last adds interpolation,
    // where one bad host sample would spread to its neighbours and could survive in the sample
    // carried to the next block.
    const Case cases[] = {
        {0, false, 1.0f, "the host's own inputs would go to the engine as they are"},
        {0, true, 1.0f, "in place: the copy the engine reads"},
        {0, false, 0.5f, "scaled: the copy the engine reads"},
        {2, false, 1.0f, "oversampled: the ramps to and from the sample, and the next block's"},
    };
    for (const BadSample& bad : unplayableSamples)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(bad.name) + ", " + c.why);
            EffectSetup setup;
            setup.description =
                R"({"name":"Test","numInputs":2,"numOutputs":2,"numDecimators":)" + std::to_string(c.level) + "}";
            AEffect* record = openProcessing(setup, 64);
            face()->setInputLevelScaling(c.scaling);
            StereoBlock block(64, 0.5f);
            const auto run = [&] {
                if (c.inPlace)
                    record->processReplacing(record, block.inputs(), block.inputs(), 64);
                else
                    process(record, block, 64);
            };
            run();
            const int clearsBefore = engine()->clearCalls;
            // Only the right channel gets the bad sample, in the middle of the block, so the left
            // one must keep playing as if nothing had happened.
            block.inRight[17] = bad.value;
            {
                TestSupport::AllocationCounter counter;
                run();
                EXPECT_EQ(counter.allocations(), 0u);
            }
            EXPECT_EQ(engine()->nonFiniteInputs, 0) << "nothing but numbers reached the engine";
            if (!c.inPlace)
            {
                // NaN is not equal to itself, so that case is compared through isnan and the
                // infinities directly.
                EXPECT_TRUE(std::isnan(block.inRight[17]) ? std::isnan(bad.value) : block.inRight[17] == bad.value)
                    << "the host's input is read, never written";
            }
            const std::vector<float>& out = c.inPlace ? block.inLeft : block.outLeft;
            // Requiring nonzero samples tells replacing a bad input apart from silencing the
            // entire block.
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x != 0.0f && std::isfinite(x); }))
                << "the block plays";
            // The engine's sound is cleared when its output goes out of bounds. An input that was
            // caught in time must not lead there.
            EXPECT_EQ(engine()->clearCalls, clearsBefore) << "nothing went out of bounds";
            // In place, the channel now holds output, so it is filled again. With good input
            // throughout, a bad value in the next block could come only from state that was kept.
            std::fill(block.inRight.begin(), block.inRight.end(), 0.5f);
            run();
            EXPECT_EQ(engine()->nonFiniteInputs, 0) << "nor in the block after";
            closeEffect();
        }

    // A finite sample that the input's gain takes past the largest float.
    EffectSetup setup;
    setup.description = R"({"name":"Test","numInputs":2,"numOutputs":2})";
    AEffect* record = openProcessing(setup, 64);
    face()->setInputLevelScaling(4.0f);
    StereoBlock block(64, 0.5f);
    // The sample is finite, but 3.0e38 × 4 = 1.2e39 is past the largest float, about 3.4e38, and
    // becomes infinity. A check on the host's input before scaling would let it through.
    block.inLeft[3] = 3.0e38f;
    process(record, block, 64);
    EXPECT_EQ(engine()->nonFiniteInputs, 0) << "a scaled sample that is no number any more goes in as silence";
    closeEffect();
}

TEST_F(VstAudio, ABlockOutOfBoundsGoesAsSilenceClearsTheEnginesSoundAndTheNextBlockPlays)
{
    struct Case
    {
        float poison;
        bool silenced;
        int level;
        const char* why;
    };
    // The bound of +100 dBFS is a magnitude of 10^(100/20) = 100000. So -2.0e5 is over it, which
    // also shows that the sign does not matter, and 9.0e4 is still under it.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), true, 0, "a NaN from the modules"},
        {std::numeric_limits<float>::infinity(), true, 0, "an infinity"},
        {-std::numeric_limits<float>::infinity(), true, 0, "a negative infinity"},
        {1.0e30f, true, 0, "finite, far beyond any sound"},
        {-2.0e5f, true, 0, "just beyond +100 dBFS, where the renderer stops"},
        {9.0e4f, false, 0, "loud, but within +100 dBFS: it goes as it is"},
        {std::numeric_limits<float>::quiet_NaN(), true, 1, "a NaN through the decimators, which keep it"},
        {1.0e30f, true, 2, "beyond the bound through the decimators"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        EffectSetup setup;
        setup.description =
            R"({"name":"Test","numInputs":2,"numOutputs":2,"numDecimators":)" + std::to_string(c.level) + "}";
        AEffect* record = openProcessing(setup, 64);
        face()->getOutputVuMeter()->retain();
        StereoBlock block(64, 0.5f);
        // A good block comes first, so the poisoned one meets an instance that is already playing,
        // and the count of clears is taken from there.
        process(record, block, 64);
        const int clearsBefore = engine()->clearCalls;
        engine()->poisonsOutput = true;
        engine()->poison = c.poison;
        {
            TestSupport::AllocationCounter counter;
            process(record, block, 64);
            EXPECT_EQ(counter.allocations(), 0u);
        }
        if (c.silenced)
        {
            EXPECT_EQ(std::count(block.outLeft.begin(), block.outLeft.end(), 0.0f), 64);
            EXPECT_EQ(std::count(block.outRight.begin(), block.outRight.end(), 0.0f), 64) << "the whole block";
            // The clear happens within the same audio call, exactly once, and without allocating.
            EXPECT_EQ(engine()->clearCalls, clearsBefore + 1) << "the engine's sound cleared at once";
        }
        else
        {
            // The row that is let through has no oversampling, so the poison arrives bit for bit
            // and can be compared exactly.
            EXPECT_EQ(block.outLeft[0], c.poison);
            EXPECT_EQ(engine()->clearCalls, clearsBefore);
        }
        engine()->poisonsOutput = false;
        // Several blocks, since the decimators need some input after the clear before they reach
        // their level again. The threshold of 0.1 is well under the roughly 0.5 × 0.8 = 0.4 that
        // oversampled rows settle at, and only the last block is checked.
        for (int i = 0; i < 4; ++i)
            process(record, block, 64);
        EXPECT_TRUE(std::all_of(block.outLeft.begin(), block.outLeft.end(), [](float x) {
            return std::isfinite(x) && std::abs(x) > 0.1f;
        })) << "the blocks after it play";
        // No tick() ran in this test, so a line here could only have been added during the audio
        // call.
        EXPECT_TRUE(face()->getNotices().lines().empty()) << "said by the UI thread, not the audio thread";
        closeEffect();
    }
}

TEST_F(VstAudio, ASilencedBlockStandsInTheBandUntilAStateLoadsAndEachInstanceSaysItOnceOnStandardError)
{
    // Makes exactly one bad block and turns the poison off again, so each call is a separate
    // incident and not one long one.
    const auto silenceOne = [this](AEffect* record) {
        StereoBlock block(64, 0.5f);
        engine()->poisonsOutput = true;
        engine()->poison = std::numeric_limits<float>::infinity();
        process(record, block, 64);
        engine()->poisonsOutput = false;
    };
    testing::internal::CaptureStderr();
    std::vector<std::string> shown;
    for (int instance = 0; instance < 2; ++instance)
    {
        AEffect* record = openProcessing();
        for (int i = 0; i < 3; ++i)
        {
            silenceOne(record);
            // The audio call only leaves word of the incident. The tick stands for the UI thread,
            // which puts the line in the band.
            tick();
        }
        // Read before the state is loaded, because loading empties the band. The second instance
        // overwrites the first one's lines, so the comparison below is on the last.
        shown = face()->getNotices().lines();
        const std::string state = R"({"value":"another"})";
        dispatch(record, effSetChunk, 0, static_cast<intptr_t>(state.size()), const_cast<char*>(state.data()));
        EXPECT_TRUE(face()->getNotices().lines().empty()) << "a state loaded";
        closeEffect();
    }
    const std::string told = testing::internal::GetCapturedStderr();
    const std::string line = std::string("[Error] ") + Tamber::VstPlugin::silencedBlockMessage + "\n";
    EXPECT_EQ(shown, std::vector<std::string>{std::string("Error: ") + Tamber::VstPlugin::silencedBlockMessage});
    // Three incidents in each instance give one line, and two instances give two. A flag shared by
    // the whole process would give only one.
    EXPECT_EQ(told, line + line) << "once by each instance";
    EXPECT_EQ(alerts.count(), 0u) << "no window for it";
}

TEST_F(VstAudio, ARateBelowFortyFourKilohertzStandsInTheBandAndIsSaidOnceByEachInstance)
{
    const std::string message =
        "The plug-in is silent below 44.1 kHz: the host runs at 32000 Hz. Set the session's "
        "sample rate to 44.1 kHz or more to hear it.";
    // Capturing starts before the effect is opened, so the comparison at the end also fails if
    // opening or closing writes anything.
    testing::internal::CaptureStderr();
    for (int instance = 0; instance < 2; ++instance)
    {
        AEffect* record = openProcessing();
        EXPECT_TRUE(face()->getNotices().lines().empty()) << "at 44.1 kHz";
        dispatch(record, effSetSampleRate, 0, 0, nullptr, 32000.0f);
        EXPECT_EQ(face()->getNotices().lines(), std::vector<std::string>{"Error: " + message});
        dispatch(record, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        EXPECT_TRUE(face()->getNotices().lines().empty()) << "a rate it plays at";
        // The band follows the current rate and shows the message a second time, whereas standard
        // error, checked after the loop, has it only once for the instance.
        dispatch(record, effSetSampleRate, 0, 0, nullptr, 32000.0f);
        EXPECT_FALSE(face()->getNotices().lines().empty()) << "below again";
        dispatch(record, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        EXPECT_TRUE(face()->getNotices().lines().empty());
        closeEffect();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Error] " + message + "\n[Error] " + message + "\n")
        << "once by each instance";
    EXPECT_EQ(alerts.count(), 0u) << "no window for it";
}

TEST_F(VstAudio, ARefusedRateOrBlockSizeStandsInTheBandUntilItFits)
{
    AEffect* record = openProcessing();
    engine()->largestRate = 200000.0;
    engine()->largestBlockBytes = 64.0 * 8 * sizeof(float);
    testing::internal::CaptureStderr();
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 384000.0f);
    dispatch(record, effSetBlockSize, 0, 1 << 20);
    // Both refusals stand side by side, the rate first. The lines are copied at each stage and
    // compared after the capture has ended, so a failure report does not end up in the captured
    // text.
    const std::vector<std::string> both = face()->getNotices().lines();
    dispatch(record, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // The two notices are independent: a rate that fits removes its own line and leaves the one
    // about the size.
    const std::vector<std::string> size = face()->getNotices().lines();
    dispatch(record, effSetBlockSize, 0, 32);
    EXPECT_TRUE(face()->getNotices().lines().empty()) << "both fit";
    const std::string told = testing::internal::GetCapturedStderr();

    const std::string rateMessage = "Too large at 384000 Hz. The plug-in is silent until the sample rate is lowered.";
    const std::string sizeMessage =
        "Too large with blocks of 1048576 samples. Blocks of more than 64 samples are silent.";
    EXPECT_EQ(both, (std::vector<std::string>{"Error: " + rateMessage, "Error: " + sizeMessage}));
    EXPECT_EQ(size, std::vector<std::string>{"Error: " + sizeMessage}) << "the rate fits";
    EXPECT_EQ(told, "[Error] " + rateMessage + "\n[Error] " + sizeMessage + "\n");
    // Unlike a rate below 44.1 kHz, which opens no window, each of these refusals also raises an
    // alert.
    EXPECT_EQ(alerts.count(), 2u) << "and the alerts a host may show, as before";
}

TEST_F(VstAudio, ARefusedBlockSizeIsAppliedOnceItFitsWhenAskedAgainOrAfterTheEngineShrank)
{
    AEffect* record = openProcessing();
    engine()->largestBlockBytes = 64.0 * 8 * sizeof(float);
    // As long as the largest size asked for below, so the same block serves all steps.
    StereoBlock block(512, 0.5f);
    const auto plays = [&](int frames) { return passesItsInput(record, block, frames); };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        int asked;
        bool refused;
    };
    // With four-byte floats, 256 frames in eight channels need 8192 bytes against a bound of 2048.
    // Later the bound is 8192, which just holds the 256 running, and 512 frames need 16384. The
    // two refusals are lifted in different ways: the host repeats its request, or the engine's
    // side retries without one.
    const Step steps[] = {
        {"blocks of 256 would pass the bound", [&] { dispatch(record, effSetBlockSize, 0, 256); }, 256, true},
        {"the engine shrank: asked again",
         [&] {
             engine()->largestBlockBytes = 1e18;
             dispatch(record, effSetBlockSize, 0, 256);
         },
         256, false},
        {"blocks of 512 would pass it",
         [&] {
             engine()->largestBlockBytes = 256.0 * 8 * sizeof(float);
             dispatch(record, effSetBlockSize, 0, 512);
         },
         512, true},
        {"a smaller state: the engine retries",
         [&] {
             engine()->largestBlockBytes = 1e18;
             face()->retryRefusedPrepare();
         },
         512, false},
    };
    const std::size_t alertsBefore = alerts.count();
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(face()->isBlockSizeRefused(), s.refused);
        EXPECT_EQ(face()->getNotices().lines().empty(), !s.refused);
        // 64 frames fit both the first buffers and the later ones for 256, so a refusal must never
        // silence them.
        EXPECT_TRUE(plays(64)) << "the blocks the buffers hold play";
        // A block of the size asked for plays only when that size was really applied, so this
        // checks the buffers and not just the flag.
        EXPECT_EQ(plays(s.asked), !s.refused);
    }
    // The retry must apply the size that was refused last, 512, and not the 256 accepted before
    // it.
    EXPECT_EQ(engine()->blockSizes.back(), 512);
    EXPECT_TRUE(plays(512));
    // Only the first and the third step are refusals. Neither a repeated request that fits nor a
    // successful retry adds an alert.
    EXPECT_EQ(alerts.count(), alertsBefore + 2) << "each refusal said once";
}

} // namespace
