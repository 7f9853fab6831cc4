// The sampler's map changes from the host's thread while its notes play on the audio
// thread: new notes take whichever map is current, replaced maps go back only once no
// voice reads them, and nothing locks or allocates on the audio side.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/StepPacer.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using TestSupport::StepPacer;

TEST(SamplerConcurrencyTest, MapsReplacedWhileNotesPlayGoBackOnlyAfterTheirVoices)
{
    Testing::MemoryFileSystem files;
    // Many maps, each holding the only reference to its own sample: a map given back
    // too early is freed (and its sample with it) long before the host sets it again,
    // while its voices still read the sample.
    constexpr int numMaps = 24;
    std::vector<std::string> paths;
    for (int m = 0; m < numMaps; ++m)
    {
        const std::string name = "/maps/m" + std::to_string(m);
        files.add(name + ".wav", InstrumentTests::sineWave(110.0 * (1 + m % 4), true));
        files.add(name + ".sfz", "<region> sample=m" + std::to_string(m) +
                                     ".wav pitch_keycenter=" + std::to_string(45 + 12 * (m % 4)) + "\n");
        paths.push_back(name + ".sfz");
    }

    Q7InstrumentBench bench("Sampler", benchFor(sizeof(Sampler::Voice), 8, 128));
    auto& sampler = bench.as<Sampler>();
    ASSERT_TRUE(sampler.setData(Sampler::Content, paths[0].c_str(), paths[0].size() + 1));

    // The host takes a turn for each block the audio thread renders, neither side more
    // than a few turns ahead, so the two overlap for the whole run on any machine.
    constexpr int blocks = 3000;
    constexpr int changesPerTurn = 2; // more than one a block: the queue of replaced maps fills up
    StepPacer pacer(3);
    std::thread audio([&] {
        for (int block = 0; block < blocks; ++block)
        {
            pacer.awaitTurn(StepPacer::second, block);
            if (block % 5 == 0)
                bench.noteOn(48 + block % 36, 100);
            if (block % 7 == 0)
                bench.noteOff(48 + (block - 14) % 36);
            if (block % 97 == 0)
                bench.controller(120, 0);
            bench.render(128);
            pacer.stepDone(StepPacer::second);
        }
        pacer.finish(StepPacer::second);
    });
    int accepted = 0;
    int refused = 0;
    for (int turn = 0; turn < blocks; ++turn)
    {
        pacer.awaitTurn(StepPacer::first, turn);
        for (int c = 0; c < changesPerTurn; ++c)
        {
            const std::string& path = paths[static_cast<std::size_t>((turn * changesPerTurn + c) % numMaps)];
            if (sampler.setData(Sampler::Content, path.c_str(), path.size() + 1))
                ++accepted;
            else
                ++refused;
        }
        // The content manager frees what was given back: a map freed under a voice would be read after it.
        bench.host().content().idle();
        pacer.stepDone(StepPacer::first);
    }
    pacer.finish(StepPacer::first);
    audio.join();
    EXPECT_GT(accepted, 3) << "maps changed while notes played";
    EXPECT_GT(refused, 0) << "a full queue of replaced maps refused a change";
    EXPECT_EQ(bench.allocations(), 0u) << "the audio thread allocated nothing";

    // Once every note has ended, a few blocks give back every replaced map.
    bench.controller(120, 0);
    bench.render(44100);
    bench.render(128 * (Sampler::retiredMapCapacity + 1));
    const SampleMap* current = sampler.getCurrentMap();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getRefCount(), 1) << "the current map holds one reference";
    for (const std::string& path : paths)
    {
        const Q7ContentItem* map = bench.host().content().findLoaded(path.c_str());
        // Given back: no reference is left (0 just released, below 0 ageing in the manager's idle).
        if (map && map != current)
        {
            EXPECT_LE(map->getRefCount(), 0) << path << " was given back";
        }
    }
}
