// The Sh101 fed keys from one thread and rendered on another, while a third switches the
// arpeggiator and the sequencer and opens and closes parameter blocks: the key queue, the
// generated-note queue, the voice and the handshake under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/tests/RenderingThread.h"

using namespace Fenn::Q7M;
using SH101::Sh101;
using TestSupport::VoiceBudgetListener;

TEST(Sh101Concurrency, KeysSwitchesAndParameterBlocksFromOtherThreadsNeverMeetTheRenderedVoice)
{
    kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 256;
    Sh101 synth(nullptr, &stream);
    auto* budget = new VoiceBudgetListener;
    synth.setListener(budget);
    synth.setParameter(Sh101::LfoSpeed, 1.0f);

    InstrumentTests::RenderingThread renderer(synth, 256, 400);
    std::thread keys([&] {
        for (int i = 0; i < 600; ++i)
        {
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
        for (int i = 0; i < 40; ++i)
        {
            synth.setData(kxFourCC("opbs"), nullptr, 0);
            synth.setParameter(Sh101::ArpeggiatorUp, i % 3 == 0 ? 1.0f : 0.0f);
            synth.setParameter(Sh101::StepSequencerPlayback, i % 5 == 0 ? 1.0f : 0.0f);
            synth.setData(kxFourCC("opas"), nullptr, 0);
            std::this_thread::yield();
        }
    });
    keys.join();
    switches.join();
    renderer.stop();

    EXPECT_GE(renderer.blocksRendered(), 400);
    // Voices cut for a new key fade out on their own; only one is ever left playing.
    int playing = 0;
    for (std::int32_t i = 0; i < synth.getActiveVoiceCount(); ++i)
        playing += synth.getActiveVoice(i)->released ? 0 : 1;
    EXPECT_LE(playing, 1) << "one voice at a time";
}
