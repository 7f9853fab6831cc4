// DeveroZorozaZ2 asked to kill voices ('klVc') from another thread while its audio
// thread plays and renders notes: the request waits for the next block, so the voice
// list is never unlinked under the render (checked under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using TestSupport::Q7InstrumentBench;

TEST(DeveroZorozaZ2Concurrency, KillRequestsFromAnotherThreadWaitForTheNextBlock)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", InstrumentTests::benchFor(sizeof(DeveroZorozaZ2::Voice)));
    auto& synth = bench.as<DeveroZorozaZ2>();
    std::atomic<bool> rendering{true};

    std::thread audio([&] {
        for (int block = 0; block < 300; ++block) {
            if (block % 3 == 0)
                bench.noteOn(48 + block % 24, 100);
            if (block % 5 == 0)
                bench.noteOff(48 + (block + 12) % 24);
            bench.render(128);
        }
        rendering.store(false);
    });

    int requests = 0;
    while (rendering.load()) {
        synth.setData(DeveroZorozaZ2::KillVoiceKey, nullptr, 0);
        ++requests;
        std::this_thread::yield();
    }
    audio.join();

    // Every request is carried out by a later block, each taking at most one voice.
    bench.controller(123, 0);
    bench.render(20 * 4410);
    EXPECT_GT(requests, 0);
    EXPECT_EQ(synth.getHeldVoices(), 0);
}
