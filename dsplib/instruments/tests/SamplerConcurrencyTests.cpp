// The sampler's map changes from the host's thread while its notes play on the audio
// thread: new notes take whichever map is current, replaced maps go back only once no
// voice reads them, and nothing locks or allocates on the audio side.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsplib/framework/maps/SampleMap.h"
#include "dsplib/framework/testing/MemoryFileSystem.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;

TEST(SamplerConcurrencyTest, MapsReplacedWhileNotesPlayGoBackOnlyAfterTheirVoices)
{
    Testing::MemoryFileSystem files;
    // Many maps, each holding the only reference to its own sample: a map given back
    // too early is freed (and its sample with it) long before the host sets it again,
    // while its voices still read the sample.
    constexpr int numMaps = 24;
    std::vector<std::string> paths;
    for (int m = 0; m < numMaps; ++m) {
        const std::string name = "/maps/m" + std::to_string(m);
        files.add(name + ".wav", InstrumentTests::sineWave(110.0 * (1 + m % 4), true));
        files.add(name + ".sfz", "<region> sample=m" + std::to_string(m) + ".wav pitch_keycenter=" +
                                     std::to_string(45 + 12 * (m % 4)) + "\n");
        paths.push_back(name + ".sfz");
    }

    Q7InstrumentBench bench("Sampler", benchFor(sizeof(Sampler::Voice), 8, 128));
    auto& sampler = bench.as<Sampler>();
    ASSERT_TRUE(sampler.setData(Sampler::Content, paths[0].c_str(), paths[0].size() + 1));

    std::atomic<bool> playing{true};
    std::thread audio([&] {
        for (int block = 0; block < 3000; ++block) {
            if (block % 5 == 0)
                bench.noteOn(48 + block % 36, 100);
            if (block % 7 == 0)
                bench.noteOff(48 + (block - 14) % 36);
            if (block % 97 == 0)
                bench.controller(120, 0);
            bench.render(128);
        }
        playing.store(false);
    });
    int accepted = 0;
    for (int i = 0; playing.load(); ++i) {
        const std::string& path = paths[static_cast<std::size_t>(i % numMaps)];
        if (sampler.setData(Sampler::Content, path.c_str(), path.size() + 1))
            ++accepted;
        // The content manager frees what was given back: a map freed under a voice would be read after it.
        bench.host().content().idle();
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(accepted, 3) << "maps changed while notes played";
    EXPECT_EQ(bench.allocations(), 0u) << "the audio thread allocated nothing";

    // Once every note has ended, a few blocks give back every replaced map.
    bench.controller(120, 0);
    bench.render(44100);
    bench.render(128 * (Sampler::retiredMapCapacity + 1));
    const SampleMap* current = sampler.getCurrentMap();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getRefCount(), 1) << "the current map holds one reference";
    for (const std::string& path : paths) {
        const Q7ContentItem* map = bench.host().content().findLoaded(path.c_str());
        if (map && map != current) {
            EXPECT_EQ(map->getRefCount(), 0) << path << " was given back";
        }
    }
}
