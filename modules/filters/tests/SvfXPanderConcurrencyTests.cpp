#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/XPanderFilterEffect.h"
#include "modules/filters/ZntSvf12.h"
#include "modules/filters/ZntSvf24.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using SvfXPanderConcurrencyTest = FilterTests::FilterRackFixture;

} // namespace

// A script or the editor tells the voices that the settings changed (UI thread) while
// the audio thread renders them: the voices only note it, and re-apply their weights,
// reset or take new glide times at the start of their next block, so no voice state is
// written from two threads.
TEST_F(SvfXPanderConcurrencyTest, SettingsNoticesWhileTheVoicesRenderTouchNoVoiceState)
{
    Znt::ZntPlugin* modules[] = {add<Znt::Filter::ZntSvf12>("@SVF"), add<Znt::Filter::ZntSvf24>("@SVF2"),
                                 add<Znt::XPanderFilterEffect>("@XPANDF")};
    for (Znt::ZntPlugin* module : modules)
    {
        ASSERT_NE(module, nullptr);
        std::atomic<bool> running{true};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            KindTests::Stereo io(32);
            while (running.load())
            {
                for (std::size_t i = 0; i < 32; ++i)
                    io.left[i] = io.right[i] = (i % 8 < 4) ? 0.5f : -0.5f;
                module->renderReplacing(io.channels(), io.channels(), 0, 32);
                blocks.fetch_add(1);
            }
        });
        for (int i = 0; i < 200 || blocks.load() < 50; ++i)
        {
            module->notifyVoicesSettingsChanged();
            std::this_thread::yield();
        }
        running = false;
        audio.join();
        KindTests::Stereo io(32);
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
        EXPECT_TRUE(std::isfinite(io.left[31]));
    }
}
