// The J106 fed keys from one thread and rendered on another, while a third switches the
// arpeggiator, the polyphony and the chord record (requests the blocks carry out) and
// opens and closes parameter blocks: the key queue, the arpeggiator, the voices and the
// handshake under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "dsplib/instruments/j106/J106.h"

using namespace Fenn::Q7M;
using TestSupport::VoiceBudgetListener;

TEST(J106Concurrency, KeysRequestsAndParameterBlocksFromOtherThreadsNeverMeetTheRenderedVoices)
{
    kxStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.blockSize = 256;
    J106 synth(nullptr, &stream);
    auto* budget = new VoiceBudgetListener;
    synth.setListener(budget);
    synth.setParameter(J106::ArpeggiatorSync, 0.0f);
    synth.setParameter(J106::ArpeggiatorSpeed, 1.0f);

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
            blocks.fetch_add(1);
        }
    });

    std::thread editor([&] {
        for (int i = 0; i < 60; ++i)
        {
            synth.setParameter(J106::ArpeggiatorOnOff, i % 3 == 0 ? 1.0f : 0.0f);
            synth.setParameter(J106::Polyphony, static_cast<float>(i % 9) / 8.0f);
            synth.setParameter(J106::ChordModeRecord, i % 4 == 0 ? 1.0f : 0.0f);
            synth.setParameter(J106::ArpeggiatorHold, i % 5 == 0 ? 1.0f : 0.0f);
            if (i % 6 == 0)
            {
                synth.setData(kxFourCC("opbs"), nullptr, 0);
                synth.setParameter(J106::OscVoiceMode, static_cast<float>(i % 3) / 2.0f);
                synth.setParameter(J106::EnvRelease, static_cast<float>(i % 7) / 14.0f); // releases within a second
                synth.setData(kxFourCC("opas"), nullptr, 0);
            }
            synth.idle();
            std::this_thread::yield();
        }
    });

    for (int i = 0; i < 3000; ++i)
    {
        Q7MidiRecord r;
        r.type = i % 2 == 0 ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
        r.data1 = static_cast<std::uint8_t>(48 + (i / 2) % 24);
        r.data2 = 100;
        r.time = (i * 37) % 300;
        synth.midiEvent(&r);
        if (i % 10 == 0)
            std::this_thread::yield();
    }
    editor.join();
    // Arpeggiator off, every key up, all notes off: the releases then play out. The
    // last notes' stamps reach past a block, and the switches act at a block start:
    // a few blocks go by first, so no note-on lands after the note-offs that end it.
    synth.setParameter(J106::ArpeggiatorHold, 0.0f);
    synth.setParameter(J106::ArpeggiatorOnOff, 0.0f);
    for (const int seen = blocks.load(); blocks.load() < seen + 4;)
        std::this_thread::yield();
    // However the threads met, one key now plays with the arpeggiator off: a voice starts.
    Q7MidiRecord played;
    played.type = Q7MidiRecord::NoteOn;
    played.data1 = 60;
    played.data2 = 100;
    synth.midiEvent(&played);
    for (const int seen = blocks.load(); blocks.load() < seen + 4;)
        std::this_thread::yield();
    for (int key = 48; key < 72; ++key)
    {
        Q7MidiRecord off;
        off.type = Q7MidiRecord::NoteOff;
        off.data1 = static_cast<std::uint8_t>(key);
        synth.midiEvent(&off);
    }
    Q7MidiRecord allOff;
    allOff.type = Q7MidiRecord::Controller;
    allOff.data1 = 123;
    synth.midiEvent(&allOff);
    blocks.store(0);
    producing.store(false);
    renderer.join();

    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    EXPECT_EQ(synth.getArp().getHeldCount(), 0);
    EXPECT_FALSE(synth.isMuted());
    EXPECT_GT(budget->started.load(), 0);
}
