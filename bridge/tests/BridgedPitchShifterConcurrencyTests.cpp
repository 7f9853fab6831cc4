#include "BridgeFixture.h"

#include "bridge/BridgedEffects.h"

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

using namespace BridgeTests;
using Fenn::Q7M::PitchShifter;
using Shifter = Znt::ZntQ7Effect<PitchShifter>;

namespace {

constexpr int modeIndex = static_cast<int>(Znt::ZntEffect::NumEffectParameters) + PitchShifter::Mode;

} // namespace

// "@Q7PitchShifter" is idled by the host's idle timer on the UI thread, and its idle
// work (a mode change: buffers reconfigured, perhaps reallocated) is the library
// object's own. Meanwhile the audio thread renders the same object, changes its mode
// and, at every transport start and stop, has it prepare its stream again.
TEST_F(BridgeTest, ThePitchShiftersIdleWorkNeverRunsWhileTheAudioThreadUsesItsBuffers)
{
    auto* shifter = dynamic_cast<Shifter*>(rack->addPlugin("@Q7PitchShifter", "Shifter"));
    ASSERT_NE(shifter, nullptr);
    play(*shifter);
    ASSERT_TRUE(
        shifter->getSettings()->setState(std::string(R"({"clearOnTransportStart":true,"clearOnTransportStop":true})")));

    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        float l[blockSize] = {};
        float r[blockSize] = {};
        float* io[2] = {l, r};
        for (long block = 0; !done.load(); ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                l[i] = r[i] = 0.3f * std::sin(0.05f * static_cast<float>(block * blockSize + i));
            if (block % 40 == 0)
                shifter->setParameter(modeIndex, static_cast<float>((block / 40) % 5) / 4.0f);
            if (block % 23 == 0)
                shifter->transportStopped();
            if (block % 31 == 0)
                shifter->transportStarted();
            shifter->controlBlockTick();
            shifter->renderReplacing(io, io, 0, blockSize);
            if (!std::isfinite(l[0]) || !std::isfinite(r[blockSize - 1]))
                finite.store(false);
            blocks.store(block);
        }
    });
    for (int i = 0; i < 20000 || blocks.load() < 12000; ++i)
        hub.idle.fire();
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite.load());

    // Left alone, the last change completes through idle calls as ever.
    const PitchShifter& library = shifter->getLibraryObject();
    auto settled = [&] {
        return library.stage() == PitchShifter::Running && library.appliedMode() == library.requestedMode();
    };
    for (int i = 0; i < 200 && !settled(); ++i)
    {
        renderBlock(*shifter);
        hub.idle.fire();
    }
    EXPECT_EQ(library.stage(), PitchShifter::Running);
    EXPECT_EQ(library.appliedMode(), library.requestedMode());
}
