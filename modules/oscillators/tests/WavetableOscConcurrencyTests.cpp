#include "modules/oscillators/WavetableOsc.h"
#include "modules/oscillators/WavetableOscVoice.h"
#include "modules/oscillators/tests/OscillatorTestRack.h"

#include <atomic>
#include <thread>

using namespace OscillatorTests;
using Znt::Osc::WavetableOsc;

namespace {

class WavetableHandoverTest : public OscillatorFixture
{
};

} // namespace

// The audio thread renders three notes (and moves "Index" into crossfades) while
// the UI thread installs sets in a loop; each switch drops the only holder of the
// previous set, which must not be freed while a voice still renders from it.
TEST_F(WavetableHandoverTest, SetsInstalledInALoopWhileVoicesRenderAreNeverReadAfterTheyGo)
{
    SampleFixtures::WavOptions mono;
    mono.channels = 1;
    loadProject(
        {},
        {{"a.wav", sineWavetable(16, 512)},
         {"b.wav",
          SampleFixtures::makeWav(
              wavetableRows(16, 512, [](int r, double phase) { return phase < 0.5 ? 0.5 + r / 40.0 : -0.5; }), mono)}});
    auto* osc = add<WavetableOsc>("@WTOSC");
    applySettings(*osc, R"({"numWavetablesIdx":0,"wavetableLengthIdx":0,"tablesPerOctave":0,"oversampleAmount":1})");
    osc->selectWavetable("a.wav");
    for (int note : {48, 60, 67})
        osc->noteOn(0, note, 100);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        Block out(32);
        int block = 0;
        while (!stop.load(std::memory_order_acquire))
        {
            if (block % 8 == 0)
                osc->setParameter(WavetableOsc::Index, static_cast<float>(block % 16) / 15.0f);
            out.clear();
            osc->controlBlockTick();
            osc->renderReplacing(out.channels(), out.channels(), 0, 32);
            for (float sample : out.left)
                if (!std::isfinite(sample))
                    finite.store(false);
            ++block;
            blocks.store(block, std::memory_order_release);
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        osc->selectWavetable(i % 2 == 0 ? "b.wav" : "a.wav");
        // Let the audio thread adopt each set before it goes again.
        const int seen = blocks.load(std::memory_order_acquire);
        while (blocks.load(std::memory_order_acquire) < seen + 2)
            std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(blocks.load(), 80);
    EXPECT_EQ(osc->getWavetablePath(), "a.wav");
}
