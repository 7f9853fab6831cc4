// The OBSynth fed keys from one thread and rendered on another, while a third switches the
// arpeggiator, the sequencer, the unison size, the polyphony and the oversampling and opens
// and closes parameter blocks, or automates what the voices, the LFOs, the envelopes and
// the clocks hold: the key queue, the generated-note queue, the requests the parameter
// side leaves for the next block and the handshake under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/tests/OBSynthAutomationScript.h"
#include "dsplib/instruments/tests/RenderingThread.h"

using namespace Fenn::Q7M;
using TestSupport::VoiceBudgetListener;

namespace {

/** A host's stream without a patch: 44.1 kHz in blocks of `frames`. */
struct LoneStream
{
    explicit LoneStream(std::int32_t frames)
    {
        info.setSampleRate(44100.0f);
        info.blockSize = frames;
    }
    kxStreamInfo info;
};

/** An OBSynth without a patch, on a stream of its own, whose voices a granting budget pays for. */
struct LoneSynth
{
    explicit LoneSynth(std::int32_t frames) : stream(frames) { synth.setListener(new VoiceBudgetListener); }
    LoneStream stream;
    OBSynth synth{nullptr, &stream.info};
};

/** Clocks free of the host that step every few blocks, and a first step that plays. */
void runClocksFree(OBSynth& synth)
{
    synth.setParameter(OBSynth::ArpeggiatorStepSeqSyncToDaw, 0.0f);
    synth.setParameter(OBSynth::ArpeggiatorSync, 0.0f);
    synth.setParameter(OBSynth::ArpeggiatorSpeed, 0.8f);
    synth.setParameter(OBSynth::StepNote, 0.5f);
}

} // namespace

TEST(OBSynthConcurrency, KeysSwitchesAndParameterBlocksFromOtherThreadsNeverMeetTheRenderedStacks)
{
    LoneSynth lone(256);
    OBSynth& synth = lone.synth;
    runClocksFree(synth);

    InstrumentTests::RenderingThread renderer(synth, 256, 300);
    std::thread keys([&] { InstrumentTests::playKeys(synth, 600); });
    std::thread switches([&] {
        for (int i = 0; i < 40; ++i)
        {
            synth.setData(kxFourCC("opbs"), nullptr, 0);
            synth.setParameter(OBSynth::ArpeggiatorOn, i % 3 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::StepSequencerPlayback, i % 5 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::StepSequencerOn, i % 5 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::UnisonVoices, static_cast<float>(i % 8) / 7.0f);
            synth.setParameter(OBSynth::Polyphony, static_cast<float>(i % 9) / 8.0f);
            synth.setParameter(OBSynth::Oversampling, static_cast<float>(i % 3) * 0.5f);
            synth.setData(kxFourCC("opas"), nullptr, 0);
            std::this_thread::yield();
        }
    });
    keys.join();
    switches.join();
    renderer.stop();

    EXPECT_GE(renderer.blocksRendered(), 300);
    EXPECT_LE(synth.getActiveVoiceCount(), OBSynth::numVoices);
}

TEST(OBSynthConcurrency, AutomationFromAnotherThreadLeavesVoicesLfosEnvelopesAndClocksToTheRenderer)
{
    LoneSynth lone(256);
    OBSynth& synth = lone.synth;
    runClocksFree(synth);
    synth.setParameter(OBSynth::VoiceLfoOsc1PitchOnOff, 1.0f);

    InstrumentTests::RenderingThread renderer(synth, 256, 300);
    // The renderer has taken its first blocks: from here the automation is another thread's.
    while (renderer.blocksRendered() < 2)
        std::this_thread::yield();
    std::thread keys([&] { InstrumentTests::playKeys(synth, 800); });
    std::thread automation([&] {
        for (int i = 0; i < 400; ++i)
        {
            const auto step = static_cast<float>(i % 8) / 8.0f;
            synth.setParameter(OBSynth::ArpeggiatorHold, i % 2 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::ArpeggiatorOn, i % 7 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::ArpeggiatorGate, step);
            synth.setParameter(OBSynth::StepSequencerOn, i % 5 == 1 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::StepSequencerPlayback, i % 5 == 1 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::StepSequencerNumPlaybackSteps, step);
            synth.setParameter(OBSynth::StepNote + 32 + i % 32, step);
            synth.setParameter(OBSynth::StepGate + i % 32, step);
            synth.setParameter(OBSynth::VoiceLfoShape, static_cast<float>(i % 5) / 7.0f);
            synth.setParameter(OBSynth::VoiceLfoGlobalDepth, step);
            synth.setParameter(OBSynth::VoiceLfoStep1 + i % 16, step);
            synth.setParameter(OBSynth::VoiceLfoOneShot, i % 3 == 0 ? 1.0f : 0.0f);
            synth.setParameter(OBSynth::VoiceLfoSpeed, step);
            synth.setParameter(OBSynth::GlobalLfoShape, static_cast<float>(i % 5) / 7.0f);
            synth.setParameter(OBSynth::ModWheelParameter, step);
            synth.setParameter(OBSynth::Env1Release, step * 0.5f);
            synth.setParameter(OBSynth::FltAttack, step * 0.5f);
            if (i % 10 == 0)
                synth.setParameter(OBSynth::Oversampling, static_cast<float>(i % 3) * 0.5f);
            if (i % 9 == 0)
                synth.setParameter(OBSynth::StepSequencerTie, 1.0f);
            synth.idle();
            std::this_thread::yield();
        }
        // The last word of the automation, which the renderer takes at its next block.
        synth.setParameter(OBSynth::ArpeggiatorHold, 0.0f);
        synth.setParameter(OBSynth::ArpeggiatorOn, 0.0f);
        synth.setParameter(OBSynth::StepSequencerOn, 0.0f);
        synth.setParameter(OBSynth::VoiceLfoShape, 3.0f / 7.0f);
    });
    keys.join();
    automation.join();
    for (const int seen = renderer.blocksRendered(); renderer.blocksRendered() < seen + 4;)
        std::this_thread::yield();
    renderer.stop();

    EXPECT_GE(renderer.blocksRendered(), 300);
    EXPECT_FALSE(synth.getArp().enabled);
    EXPECT_FALSE(synth.getArp().hold);
    EXPECT_FALSE(synth.getSequencer().running);
    for (std::int32_t v = 0; v < OBSynth::numVoices; ++v)
        EXPECT_EQ(synth.getVoice(v).getLfo().shape, 3) << "voice " << v << " has the last shape (Ramp Down)";
}

namespace {

/** The script's blocks of one synth, recorded as they render. */
class ScriptedSynth : public LoneSynth
{
public:
    ScriptedSynth() : LoneSynth(OBSynthScript::blockFrames)
    {
        // Exact pitches, as in the script's single-thread test.
        synth.setParameter(OBSynth::VoicesPitchCalibration, 1.0f);
        synth.setParameter(OBSynth::PitchStability, 1.0f);
    }

    void set(std::int32_t row, float value) { synth.setParameter(row, value); }
    void send(const Q7MidiRecord& record) { synth.midiEvent(&record); }

    /** One block on the calling thread, added to the recording. */
    void render()
    {
        std::vector<float> left(OBSynthScript::blockFrames), right(OBSynthScript::blockFrames);
        float* outputs[2] = {left.data(), right.data()};
        std::uint64_t flags = kxProcessOutputSilent;
        synth.process(nullptr, outputs, OBSynthScript::blockFrames, &flags, 0);
        recorded.insert(recorded.end(), left.begin(), left.end());
        recorded.insert(recorded.end(), right.begin(), right.end());
    }

    std::vector<float> recorded;
};

} // namespace

TEST(OBSynthConcurrency, ChangesAnotherThreadMakesBetweenBlocksSoundAsIfTheRendererHadMadeThem)
{
    // The same script twice: once made by the rendering thread itself, once by this thread
    // while the renderer waits between blocks. The second leaves its changes as requests,
    // which the renderer carries out at the start of the next block: where the first
    // made them.
    ScriptedSynth itself;
    std::thread own([&] {
        seedThreadRandom(0x5EED);
        for (std::int32_t block = 0; block < OBSynthScript::blocks; ++block)
        {
            OBSynthScript::playBlock(
                block, [&](std::int32_t row, float value) { itself.set(row, value); },
                [&](const Q7MidiRecord& record) { itself.send(record); });
            itself.render();
            itself.synth.idle();
        }
    });
    own.join();

    ScriptedSynth other;
    std::atomic<std::int32_t> released{-1};
    std::atomic<std::int32_t> rendered{-1};
    std::thread renderer([&] {
        seedThreadRandom(0x5EED);
        for (std::int32_t block = 0; block < OBSynthScript::blocks; ++block)
        {
            while (released.load(std::memory_order_acquire) < block)
                std::this_thread::yield();
            other.render();
            rendered.store(block, std::memory_order_release);
        }
    });
    for (std::int32_t block = 0; block < OBSynthScript::blocks; ++block)
    {
        OBSynthScript::playBlock(
            block, [&](std::int32_t row, float value) { other.set(row, value); },
            [&](const Q7MidiRecord& record) { other.send(record); });
        released.store(block, std::memory_order_release);
        while (rendered.load(std::memory_order_acquire) < block)
            std::this_thread::yield();
        other.synth.idle();
    }
    renderer.join();

    ASSERT_GT(TestSupport::Q7Signals::rms(itself.recorded), 1e-3f) << "the script sounds";
    EXPECT_EQ(TestSupport::Q7Signals::firstBitDifference(itself.recorded, other.recorded), -1);
}
