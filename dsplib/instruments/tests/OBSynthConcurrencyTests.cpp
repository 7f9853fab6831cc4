// The OBSynth fed keys from one thread and rendered on another, while a third switches the
// arpeggiator, the sequencer, the unison size, the polyphony and the oversampling and opens
// and closes parameter blocks: the key queue, the generated-note queue, the requests the
// parameter side leaves for the next block and the handshake under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "dsplib/framework/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/tests/RenderingThread.h"

using namespace Fenn::Q7M;
using TestSupport::VoiceBudgetListener;

TEST(OBSynthConcurrency, KeysSwitchesAndParameterBlocksFromOtherThreadsNeverMeetTheRenderedStacks)
{
    kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 256;
    OBSynth synth(nullptr, &stream);
    auto* budget = new VoiceBudgetListener;
    synth.setListener(budget);
    synth.setParameter(OBSynth::ArpeggiatorStepSeqSyncToDaw, 0.0f);
    synth.setParameter(OBSynth::ArpeggiatorSync, 0.0f);
    synth.setParameter(OBSynth::ArpeggiatorSpeed, 0.8f);
    synth.setParameter(OBSynth::StepNote, 0.5f);

    InstrumentTests::RenderingThread renderer(synth, 256, 300);
    std::thread keys([&] {
        for (int i = 0; i < 600; ++i) {
            Q7MidiRecord r;
            r.type = i % 2 == 0 ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
            r.data1 = static_cast<std::uint8_t>(48 + (i / 2) % 12);
            r.data2 = 100;
            r.time = i % 200;
            synth.midiEvent(&r);
            std::this_thread::yield();
        }
    });
    std::thread switches([&] {
        for (int i = 0; i < 40; ++i) {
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
