/*
 * Runs an effect module on an audio thread while the test thread keeps loading new state into the
 * same module. In the three tests startAudio repeats a callback that ticks and renders 32-frame
 * blocks, and the main loop calls setStateFromString thirty times, letting two blocks run after
 * each load so that old and new state are both rendered. The module's voices are the shared state.
 * Results are read after stopAudio, when the callback no longer touches them.
 */
#include "EffectTestSupport.h"

#include "engine/project/crypt/Base64.h"
#include "modules/effects/time/ZntGranulator.h"
#include "modules/effects/time/ZntWaveguide.h"

#include <string>
#include <vector>

using namespace EffectTests;
using Znt::ZntGranulator;
using Znt::ZntWaveguide;

namespace {

class TimeEffectsConcurrencyTest : public GatedAudioFixture
{
};

} // namespace

TEST_F(TimeEffectsConcurrencyTest, GranulatorSettingsThatResizeTheRingsNeverFreeARingTheAudioThreadIsReading)
{
    gated.start();
    auto module = make<ZntGranulator>("Granulator", 1);
    module->setParameter(ZntGranulator::Simult, 1.0f);
    Stereo io(32, 0.25f);
    startAudio([&](int n) {
        module->setParameter(ZntGranulator::Trigger, n % 2 == 0 ? 1.0f : 0.0f);
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    });
    // Even steps ask for 340 to 900 ms and odd steps for 1980 down to 1420 ms, so the length
    // swings between short and long and the rings have to change size at each load.
    for (int step = 1; step <= 30; ++step)
    {
        // Each read asks for rings of another length, which every voice takes at once.
        ASSERT_TRUE(module->setStateFromString(R"({"pluginSettings":{"maxDelayTime":)" +
                                               std::to_string(step % 2 == 0 ? 300 + 20 * step : 2000 - 20 * step) +
                                               "}}"));
        letTwoBlocksRun();
    }
    stopAudio();
    Znt::ZntPlugin::Reader manager(module.get());
    const auto* voice = static_cast<ZntGranulator::Voice*>(manager->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getGrainRing().size(), 39690u) << "the last read: 900 ms at 44.1 kHz";
    EXPECT_FALSE(gated.gate.isSuspended());
}

TEST_F(TimeEffectsConcurrencyTest, VoicesStartingOnTheAudioThreadNeverReadFrozenAudioThatAStateReplaces)
{
    gated.start();
    auto module = make<ZntGranulator>("Granulator", 0);
    Stereo io(32, 0.25f);
    startAudio([&](int n) {
        // Every other block a note starts a voice, which copies the restored loop; then it is dropped.
        if (n % 2 == 0)
            module->noteOn(0, 60, 100);
        else
            module->stopAllVoices(true);
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    });
    for (int step = 0; step < 30; ++step)
    {
        // The loop grows by 500 samples a step, so a voice still copying by the former length
        // would not match the new buffer. The last step, 29, leaves 1000 + 14500 = 15500 samples.
        const std::vector<float> loop(static_cast<std::size_t>(1000 + 500 * step), 0.1f * static_cast<float>(step));
        const std::string samples = Znt::base64Encode(loop.data(), loop.size() * sizeof(float));
        ASSERT_TRUE(module->setStateFromString(R"({"leftFrozenBuffer":")" + samples + R"(","rightFrozenBuffer":")" +
                                               samples + R"(","frozenGlitchPoint":3})"));
        letTwoBlocksRun();
    }
    stopAudio();
    EXPECT_EQ(module->getRestoredFrozenAudio().size(), 15500u);
}

TEST_F(TimeEffectsConcurrencyTest, WaveguideSettingsResetTheLoopsWhileTheAudioThreadIsHeldOff)
{
    gated.start();
    auto module = make<ZntWaveguide>("Waveguide", 1);
    module->setParameter(ZntWaveguide::Coupling, 1.0f);
    Stereo io(32, 0.25f);
    startAudio([&](int) {
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    });
    for (int step = 0; step < 30; ++step)
    {
        // The limit runs from 0 to 0.29, a different value at each step.
        ASSERT_TRUE(
            module->setStateFromString(R"({"pluginSettings":{"maxFeedback":)" + std::to_string(0.01 * step) + "}}"));
        letTwoBlocksRun();
    }
    stopAudio();
    EXPECT_FALSE(gated.gate.isSuspended());
}
