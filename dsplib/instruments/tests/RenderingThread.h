#pragma once

// A host's audio thread for concurrency tests: renders an instrument in blocks until it is
// stopped and has rendered at least a given number of blocks; and a keyboard thread's keys.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace InstrumentTests {

class RenderingThread
{
public:
    RenderingThread(Fenn::Q7M::kxDSP& dsp_, std::int64_t blockSize_, int minimumBlocks_)
        : dsp(dsp_), blockSize(blockSize_), minimumBlocks(minimumBlocks_), thread([this] { run(); })
    {
    }
    ~RenderingThread() { stop(); }

    RenderingThread(const RenderingThread&) = delete;
    RenderingThread& operator=(const RenderingThread&) = delete;

    /** Lets the thread finish its minimum of blocks, then joins it. */
    void stop()
    {
        producing.store(false);
        if (thread.joinable())
            thread.join();
    }

    int blocksRendered() const { return blocks.load(); }

private:
    void run()
    {
        std::vector<float> left(static_cast<std::size_t>(blockSize)), right(static_cast<std::size_t>(blockSize));
        float* outputs[2] = {left.data(), right.data()};
        while (producing.load() || blocks.load() < minimumBlocks)
        {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            std::uint64_t flags = Fenn::Q7M::kxProcessOutputSilent;
            dsp.process(nullptr, outputs, blockSize, &flags, 0);
            blocks.fetch_add(1);
        }
    }

    Fenn::Q7M::kxDSP& dsp;
    const std::int64_t blockSize;
    const int minimumBlocks;
    std::atomic<bool> producing{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

/**
    What a keyboard thread sends: count records, note-ons and note-offs by turns over the
    octave from C3, stamped anywhere in a block, with a yield after each.
*/
inline void playKeys(Fenn::Q7M::kxDSP& dsp, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Fenn::Q7M::Q7MidiRecord r;
        r.type = i % 2 == 0 ? Fenn::Q7M::Q7MidiRecord::NoteOn : Fenn::Q7M::Q7MidiRecord::NoteOff;
        r.data1 = static_cast<std::uint8_t>(48 + (i / 2) % 12);
        r.data2 = 100;
        r.time = i % 200;
        dsp.midiEvent(&r);
        std::this_thread::yield();
    }
}

} // namespace InstrumentTests
