// The plucked string's excitation map changes from the host's thread while notes look
// up their zones on the audio thread: a replaced map is released in idle only once no
// note-on or block can still be reading it, and the strings keep their excitation.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"
#include "tests/support/StepPacer.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using TestSupport::StepPacer;

TEST(PhysicalModelConcurrencyTest, MapsReplacedWhileNotesStartAreReleasedOnlyAfterTheirReaders)
{
    Testing::MemoryFileSystem files;
    // Each map holds the only reference to its own excitation: a map released too early
    // is freed by the content manager while a note-on still walks its zones.
    constexpr int numMaps = 16;
    std::vector<std::string> paths;
    for (int m = 0; m < numMaps; ++m)
    {
        const std::string name = "/strings/m" + std::to_string(m);
        files.add(name + ".wav", InstrumentTests::noiseBurst());
        files.add(name + ".sfz", "<region> sample=m" + std::to_string(m) + ".wav\n<region> sample=m" +
                                     std::to_string(m) + ".wav lokey=100\n");
        paths.push_back(name + ".sfz");
    }
    Q7InstrumentBench bench("PhysicalModel", benchFor(sizeof(PhysicalModel::Voice), 12, 128));
    auto& model = bench.as<PhysicalModel>();
    ASSERT_TRUE(model.setData(PhysicalModel::Content, paths[0].c_str(), paths[0].size() + 1));

    // The host takes a turn for each block the audio thread renders, neither side more
    // than a few turns ahead, so the two overlap for the whole run on any machine.
    constexpr int blocks = 2000;
    StepPacer pacer(3);
    std::thread audio([&] {
        for (int block = 0; block < blocks; ++block)
        {
            pacer.awaitTurn(StepPacer::second, block);
            bench.noteOn(40 + block % 40, 100);
            if (block % 3 == 0)
                bench.noteOff(40 + (block - 6) % 40);
            bench.render(128);
            pacer.stepDone(StepPacer::second);
        }
        pacer.finish(StepPacer::second);
    });
    for (int turn = 0; turn < blocks; ++turn)
    {
        pacer.awaitTurn(StepPacer::first, turn);
        const std::string& path = paths[static_cast<std::size_t>(turn % numMaps)];
        model.setData(PhysicalModel::Content, path.c_str(), path.size() + 1);
        model.idle();
        bench.host().content().idle();
        pacer.stepDone(StepPacer::first);
    }
    pacer.finish(StepPacer::first);
    audio.join();
    EXPECT_EQ(bench.allocations(), 0u) << "the audio thread allocated nothing";

    bench.render(128);
    model.idle();
    EXPECT_EQ(model.getContent().retiredCount(), 0u) << "every replaced map went back";
}
