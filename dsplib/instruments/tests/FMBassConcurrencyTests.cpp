// The FM bass fed from one thread, rendered on another, while a third opens and closes
// parameter blocks that change its unison stacks: the stacks, the voices and the
// handshake under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/fmbass/FMBass.h"

using namespace Fenn::Q7M;
using TestSupport::VoiceBudgetListener;

// Drives one FMBass from three threads at once. The test thread queues 3000 note events, the
// renderer keeps calling process, and the editor changes unison and polyphony between an "opbs"
// and an "opas" call. The shutdown is ordered: the editor is joined, the queue drains while the
// renderer still runs, every key gets a last note off, and the renderer then plays 400 more blocks
// before the voice count must be zero.
TEST(FMBassConcurrency, NotesFromAnotherThreadAndParameterBlocksNeverMeetTheRenderedStacks)
{
    kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 256;
    FMBass synth(nullptr, &stream);
    synth.setStreamInfo(&stream);
    auto* budget = new VoiceBudgetListener;
    synth.setListener(budget);
    synth.setParameter(FMBass::Unison, 1.0f);

    std::atomic<bool> producing{true};
    std::atomic<int> blocks{0};

    std::thread renderer([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        while (producing.load() || blocks.load() < 400)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::uint64_t flags = kxProcessOutputSilent;
            synth.process(nullptr, outputs, 256, &flags, 0);
            synth.processVoiceEvents();
            if (blocks.fetch_add(1) % 7 == 0)
                synth.stealQuietestVoice(0, false);
        }
    });

    std::thread editor([&] {
        for (int i = 0; i < 40; ++i)
        {
            synth.setData(kxFourCC("opbs"), nullptr, 0);
            synth.setParameter(FMBass::UnisonVoices, (i % 3) / 2.0f);
            synth.setParameter(FMBass::Polyphony, (i % 7) / 6.0f);
            synth.setParameter(FMBass::Unison, i % 4 == 0 ? 0.0f : 1.0f);
            synth.setData(kxFourCC("opas"), nullptr, 0);
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        Q7MidiRecord r;
        r.type = i % 2 == 0 ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
        r.data1 = static_cast<std::uint8_t>(36 + (i / 2) % 24);
        r.data2 = 100;
        // Times run from 0 to 299, so some lie past a 256-frame block, and they do not ascend:
        // event 8 gets 296 and its note off, event 9, gets 33.
        r.time = (i * 37) % 300;
        synth.midiEvent(&r);
        if (i % 10 == 0)
            std::this_thread::yield();
    }
    editor.join();
    while (synth.getQueuedEvents(0) != 0)
        std::this_thread::yield();
    for (int key = 36; key < 60; ++key)
    {
        Q7MidiRecord off;
        off.type = Q7MidiRecord::NoteOff;
        off.data1 = static_cast<std::uint8_t>(key);
        synth.midiEvent(&off);
    }
    // The count must be reset before producing is cleared. In the other order the renderer could
    // see a count already past 400 and stop before the last notes have faded.
    blocks.store(0);
    producing.store(false);
    renderer.join();

    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    EXPECT_FALSE(synth.isMuted());
    EXPECT_GT(budget->started.load(), 0);
}
