#include "modules/filters/tests/AnalogFilterTestSupport.h"

#include "modules/filters/ZntKelFilter.h"
#include "modules/filters/ZntOtaFilter.h"
#include "modules/filters/ZntSh101Filter.h"

#include <atomic>
#include <thread>

namespace {

using AnalogFilterConcurrencyTest = FilterTests::FilterRackFixture;

} // namespace

// A script tells the voices that the settings changed (UI thread) while the audio
// thread renders them: the voices only note the request, and reset themselves at the
// start of their next block, so no voice state is written from two threads.
TEST_F(AnalogFilterConcurrencyTest, SettingsNoticesWhileTheVoicesRenderTouchNoVoiceState)
{
    Znt::ZntPlugin* modules[] = {add<Znt::Filter::ZntKelFilter>("@KELF"), add<Znt::Filter::ZntOtaFilter>("@OTAF"),
                                 add<Znt::Filter::ZntSh101Filter>("@SH101F")};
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
        const KindTests::Stereo io = FilterTests::renderConstant(*module, 0.0f, 0.0f, 1);
        EXPECT_TRUE(std::isfinite(io.left[31]));
    }
}
