// DeveroZorozaZ2 asked to kill voices ('klVc') and polled for its display keys from
// another thread while its audio thread plays and renders notes: a kill waits for the
// next block, so the voice list is never unlinked under the render, and the display
// keys answer only what the audio thread published (checked under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using TestSupport::Q7InstrumentBench;

namespace {

/** The audio thread: 300 blocks of 128 with a note-on every onEvery blocks and a note-off
    every offEvery; rendering turns false after them. */
std::thread playInBackground(Q7InstrumentBench& bench, std::atomic<bool>& rendering, int onEvery, int offEvery)
{
    return std::thread([&bench, &rendering, onEvery, offEvery] {
        for (int block = 0; block < 300; ++block) {
            if (block % onEvery == 0)
                bench.noteOn(48 + block % 24, 100);
            if (block % offEvery == 0)
                bench.noteOff(48 + (block + 12) % 24);
            bench.render(128);
        }
        rendering.store(false);
    });
}

} // namespace

TEST(DeveroZorozaZ2Concurrency, KillRequestsFromAnotherThreadWaitForTheNextBlock)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", InstrumentTests::benchFor(sizeof(DeveroZorozaZ2::Voice)));
    auto& synth = bench.as<DeveroZorozaZ2>();
    std::atomic<bool> rendering{true};
    std::thread audio = playInBackground(bench, rendering, 3, 5);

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

TEST(DeveroZorozaZ2Concurrency, DisplayKeysReadFromAnotherThreadAnswerWhatTheAudioThreadPublished)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", InstrumentTests::benchFor(sizeof(DeveroZorozaZ2::Voice)));
    auto& synth = bench.as<DeveroZorozaZ2>();
    std::atomic<bool> rendering{true};
    std::thread audio = playInBackground(bench, rendering, 7, 11);

    // The editor's polling: captures, step indices, offsets and the voice count.
    int captures = 0;
    bool inRange = true;
    while (rendering.load()) {
        std::size_t size = 0;
        for (std::uint32_t key = DeveroZorozaZ2::ScopeKey1; key <= DeveroZorozaZ2::LastDisplayKey; ++key)
            if (const void* data = synth.getData(key, &size); data != nullptr && size == 1600) {
                ++captures;
                for (int i = 0; i < DeveroZorozaZ2::scopeLength; ++i)
                    inRange = inRange && std::fabs(static_cast<const float*>(data)[i]) <= 1.0f;
            }
        synth.getData(DeveroZorozaZ2::CountVoicesKey, &size);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(captures, 0);
    EXPECT_TRUE(inRange);
}
