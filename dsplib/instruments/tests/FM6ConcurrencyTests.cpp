// FM6's slot effects and attack sample replaced on the idle thread while its voices
// render on the audio thread: no block uses a freed effect or sample.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "tests/support/Q7Signals.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/fm6/FM6.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using P = Fenn::Q7M::FM6::FM6Parameters;
using Synth = Fenn::Q7M::FM6::FM6;

// The test's own thread stands for the audio thread: it plays and renders until the idle thread
// has done its 40 rounds and clears `playing`. How many blocks fall between two swaps is left to
// the scheduler.
TEST(FM6ConcurrencyTest, SlotEffectsAndSamplesAreSwappedWhileVoicesRender)
{
    Testing::MemoryFileSystem files;
    files.add("/fm6/Attacks/list.txt", "None|low|high");
    files.add("/fm6/Attacks/low.wav", InstrumentTests::sineWave(220.0, true, 57));
    files.add("/fm6/Attacks/high.wav", InstrumentTests::sineWave(880.0, true, 81));
    Q7InstrumentBench bench("FM6", benchFor(sizeof(Fenn::Q7M::FM6::FM6Voice), 16, 256));
    auto& synth = bench.as<Synth>();
    const char path[] = "/fm6";
    synth.setData(Synth::ContentPathKey, path, sizeof path);
    // Both samples loop, so a load never has to switch "Sample Looped" under the voices.
    synth.setParameter(P::SampleLayerLooped, 1.0f);
    synth.setParameter(P::EffectType1, 1.0f / 27.0f);

    // Type 0 empties the slot, so the rounds also cover an effect being removed and not just
    // replaced. Dividing by 27 gives the parameter value, as in 3 / 27 for type 3.
    const std::int32_t types[] = {1, 3, 4, 5, 8, 0, 11, 18, 21};
    std::atomic<bool> playing{true};
    std::thread idle([&] {
        for (int round = 0; round < 40; ++round)
        {
            const std::int32_t slot = round % P::numEffectSlots;
            const std::int32_t type = types[round % 9];
            synth.setParameter(P::EffectType1 + slot, static_cast<float>(type) / 27.0f);
            // The values run 0, 0.5, 1 and pick "None", "low" and "high" in turn, so every third
            // round drops the sample.
            synth.setParameter(P::SampleLayerSample, static_cast<float>(round % 3) / 2.0f);
            synth.idle();
            bench.host().content().idle();
        }
        playing.store(false);
    });
    std::int32_t key = 0;
    bool finite = true;
    while (playing.load())
    {
        // Each key is let go four notes later, so held and releasing voices overlap while the
        // swaps happen.
        bench.noteOn(48 + key % 24, 100);
        if (key >= 4)
            bench.noteOff(48 + (key - 4) % 24);
        ++key;
        // The render stands left of `&&`, so a block is still rendered after `finite` has turned
        // false.
        finite = TestSupport::Q7Signals::allFinite(bench.render(256).left) && finite;
    }
    idle.join();
    EXPECT_TRUE(finite);
    bench.controller(123, 0);
    bench.render(4096);
    EXPECT_EQ(bench.allocations(), 0u);
}
