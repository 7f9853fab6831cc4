#include "BridgeFixture.h"

#include <atomic>
#include <string>
#include <thread>

using namespace BridgeTests;

// The UI thread rewrites the clearing options (a script assigning "settings") while
// the audio thread renders and the host's transport starts and stops.
TEST_F(BridgeTest, SettingsWrittenWhileTheAudioThreadAsksForThemAreReadWhole)
{
    auto module = make<RecordingModule>();
    play(*module);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        float l[blockSize] = {};
        float r[blockSize] = {};
        float* io[2] = {l, r};
        while (!done.load())
        {
            module->controlBlockTick();
            module->transportStarted();
            module->transportStopped();
            module->renderReplacing(io, io, 0, blockSize);
        }
    });
    for (int i = 0; i < 2000; ++i)
        module->getSettings()->setState(
            std::string(i % 2 == 0 ? R"({"clearOnTransportStart":true})" : R"({"clearOnTransportStop":true})"));
    done.store(true);
    audio.join();
    EXPECT_TRUE(module->clearOnTransportStop());
    EXPECT_FALSE(module->clearOnTransportStart());
}
