#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/ZntOrbitVerb.h"

#include <atomic>
#include <thread>

using Znt::ZntOrbitVerb;

namespace {

class MatrixReverbConcurrencyTest : public KindTests::KindsFixture
{
};

} // namespace

TEST_F(MatrixReverbConcurrencyTest, TheAudioThreadTakesRoomsTheUiThreadComputesWithoutTearing)
{
    Znt::registerReverbCreators(*Znt::PluginFactory::getInstance());
    auto reverb = make<ZntOrbitVerb>("Reverb", 1);
    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        KindTests::Stereo io(32, 0.1f);
        while (!done.load())
        {
            reverb->setParameter(ZntOrbitVerb::RoomWidth, 0.2f + 0.001f * static_cast<float>(blocks.load() % 500));
            reverb->controlBlockTick();
            reverb->renderReplacing(io.channels(), io.channels(), 0, 32);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
        reverb->computeRoom();  // as the room updater does on the UI thread
    while (blocks.load() < 50)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    Znt::ZntPlugin::Reader manager(reverb.get());
    auto* voice = static_cast<ZntOrbitVerb::Voice*>(manager->getActiveVoice(0));
    EXPECT_GT(voice->getAppliedRoomVersion(), 0u);
}
