/*
 * Lets one thread render a delay while another keeps lengthening its lines, then checks that the
 * last length is in force. The audio thread renders only between a successful tryEnterBlock and
 * leaveBlock, and counts its blocks. The main thread changes the settings and waits on that count,
 * so changes and blocks keep interleaving.
 */
#include "EffectTestSupport.h"

#include "modules/effects/delay/ZntDelay.h"

#include <atomic>
#include <thread>

using namespace EffectTests;

namespace {

class ZntDelayConcurrencyTest : public EffectsFixture
{
};

} // namespace

TEST_F(ZntDelayConcurrencyTest, SettingsThatGrowTheLinesNeverFreeALineTheAudioThreadIsRendering)
{
    GatedInstrument gated(&hub, &project);
    gated.start();
    Znt::Testing::Owned<Znt::ZntDelay> module(new Znt::ZntDelay(&gated, "Delay"));
    module->setInstrument(&gated);
    module->start();
    module->setProcessingLevel(1);
    module->rebuildVoices(false, true);
    // At 1.0 the left delay asks for the maximum time, so its reads reach towards the far end of
    // the line being grown.
    module->setParameter(Znt::ZntDelay::LeftDelay, 1.0f);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        Stereo io(32, 0.25f);
        while (!done.load())
        {
            if (!gated.gate.tryEnterBlock())
                continue;
            module->controlBlockTick();
            module->renderReplacing(io.channels(), io.channels(), 0, 32);
            gated.gate.leaveBlock();
            blocks.fetch_add(1);
        }
    });

    for (int step = 1; step <= 40; ++step)
    {
        // Each read asks for longer lines, which every voice grows at once.
        ASSERT_TRUE(module->setStateFromString(R"({"pluginSettings":{"maxDelayTime":)" +
                                               std::to_string(500 + 25 * step) + "}}"));
        // Two blocks, because the first may have begun before the new settings were in; the second
        // surely began after them.
        const int seen = blocks.load();
        while (blocks.load() < seen + 2)
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();

    Znt::ZntPlugin::Reader manager(module.get());
    auto* voice = static_cast<Znt::ZntDelay::Voice*>(manager->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getLineLength(), 66150u) << "1.5 s at 44.1 kHz";
    EXPECT_FALSE(gated.gate.isSuspended());
}
