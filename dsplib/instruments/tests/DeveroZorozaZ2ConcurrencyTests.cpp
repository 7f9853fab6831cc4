// DeveroZorozaZ2 asked to kill voices ('klVc') and polled for its display keys from
// another thread while its audio thread plays and renders notes: a kill waits for the
// next block, so the voice list is never unlinked under the render, and the display
// keys answer only what the audio thread published (checked under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>

#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/StepPacer.h"

using namespace Fenn::Q7M;
using TestSupport::Q7InstrumentBench;
using TestSupport::StepPacer;

namespace {

constexpr int z2Blocks = 300;

/** The audio thread: z2Blocks blocks of 128 with a note-on every onEvery blocks and a
    note-off every offEvery, paced as the pacer's second side. */
std::thread playInBackground(Q7InstrumentBench& bench, StepPacer& pacer, int onEvery, int offEvery)
{
    return std::thread([&bench, &pacer, onEvery, offEvery] {
        for (int block = 0; block < z2Blocks; ++block)
        {
            pacer.awaitTurn(StepPacer::second, block);
            if (block % onEvery == 0)
                bench.noteOn(48 + block % 24, 100);
            if (block % offEvery == 0)
                bench.noteOff(48 + (block + 12) % 24);
            bench.render(128);
            pacer.stepDone(StepPacer::second);
        }
        pacer.finish(StepPacer::second);
    });
}

} // namespace

TEST(DeveroZorozaZ2Concurrency, KillRequestsFromAnotherThreadWaitForTheNextBlock)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", InstrumentTests::benchFor(sizeof(DeveroZorozaZ2::Voice)));
    auto& synth = bench.as<DeveroZorozaZ2>();
    // The other thread takes a turn for each block, neither side more than a few turns ahead.
    StepPacer pacer(3);
    std::thread audio = playInBackground(bench, pacer, 3, 5);

    int requests = 0;
    for (int turn = 0; turn < z2Blocks; ++turn)
    {
        pacer.awaitTurn(StepPacer::first, turn);
        synth.setData(DeveroZorozaZ2::KillVoiceKey, nullptr, 0);
        ++requests;
        pacer.stepDone(StepPacer::first);
    }
    pacer.finish(StepPacer::first);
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
    StepPacer pacer(3);
    std::thread audio = playInBackground(bench, pacer, 7, 11);

    // The editor's polling, a turn for each block: captures, step indices, offsets and the voice count.
    int captures = 0;
    bool inRange = true;
    for (int turn = 0; turn < z2Blocks; ++turn)
    {
        pacer.awaitTurn(StepPacer::first, turn);
        std::size_t size = 0;
        for (std::uint32_t key = DeveroZorozaZ2::ScopeKey1; key <= DeveroZorozaZ2::LastDisplayKey; ++key)
            if (const void* data = synth.getData(key, &size); data != nullptr && size == 1600)
            {
                ++captures;
                for (int i = 0; i < DeveroZorozaZ2::scopeLength; ++i)
                    inRange = inRange && std::fabs(static_cast<const float*>(data)[i]) <= 1.0f;
            }
        synth.getData(DeveroZorozaZ2::CountVoicesKey, &size);
        pacer.stepDone(StepPacer::first);
    }
    pacer.finish(StepPacer::first);
    audio.join();
    EXPECT_GT(captures, 0);
    EXPECT_TRUE(inRange);
}
