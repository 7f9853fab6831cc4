/*
 * Plays one reverb on a second thread, block by block, while the test's own thread changes its
 * room, then checks what the voice ends up with. The threads share the reverb and a few atomics:
 * done ends the audio loop, and blocks counts finished blocks, which tells the test thread when
 * its changes have been played over. The first test sets values from both sides and asks for
 * restarts; the second prepares rooms outside the audio thread and looks for a mixed one after
 * every block.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "modules/reverbs/ReverbCreators.h"
#include "modules/reverbs/ZntOrbitVerb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using Znt::ZntOrbitVerb;

namespace {

class MatrixReverbConcurrencyTest : public KindTests::KindsFixture
{
};

} // namespace

TEST_F(MatrixReverbConcurrencyTest, RoomValuesSetOnTheUiThreadReachTheRoomTheAudioThreadComputes)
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
    while (blocks.load() < 1)
        std::this_thread::yield();
    // As the editor and a state do on the UI thread: values stored, the room asked for at once.
    for (int i = 0; i < 200; ++i)
    {
        reverb->setParameter(ZntOrbitVerb::RoomLength, 0.5f + 0.002f * static_cast<float>(i));
        reverb->restartRoom();
    }
    const int after = blocks.load();
    // Two blocks past the count just read: the first may have begun before the last restart was
    // asked for, the second begins after it. The floor of 50 keeps the audio loop running for a
    // while even if the 200 changes went by quickly.
    while (blocks.load() < std::max(50, after + 2))
        std::this_thread::yield();
    done.store(true);
    audio.join();
    Znt::ZntPlugin::Reader manager(reverb.get());
    auto* voice = static_cast<ZntOrbitVerb::Voice*>(manager->getActiveVoice(0));
    EXPECT_GT(voice->getAppliedRoomVersion(), 1u);
    for (int k = 0; k < Znt::RoomModel::numLines; ++k)
        EXPECT_TRUE(std::isfinite(voice->getLine(k).getDelay()));
}

TEST_F(MatrixReverbConcurrencyTest, ARoomPreparedOnTheUiThreadWhileTheVoicePlaysReachesItWholeOrNotAtAll)
{
    // States applied while the voice plays: each room the UI thread prepares reaches the
    // voice whole, or the voice computes its own; never parts of two rooms.
    Znt::registerReverbCreators(*Znt::PluginFactory::getInstance());
    auto reverb = make<ZntOrbitVerb>("Reverb", 1);
    Znt::RoomModel::Geometry shorter = reverb->currentGeometry();
    shorter.length = 0.5f;
    Znt::RoomModel::Lines longRoom, shortRoom;
    Znt::RoomModel::compute(reverb->currentGeometry(), longRoom);
    Znt::RoomModel::compute(shorter, shortRoom);
    const float longLength = reverb->getParameter(ZntOrbitVerb::RoomLength);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0}, mixed{0};
    std::thread audio([&] {
        KindTests::Stereo io(32, 0.1f);
        while (!done.load())
        {
            reverb->controlBlockTick();
            reverb->renderReplacing(io.channels(), io.channels(), 0, 32);
            Znt::ZntPlugin::Reader manager(reverb.get());
            const auto& room = static_cast<ZntOrbitVerb::Voice*>(manager->getActiveVoice(0))->getRoom();
            // Compares the complete set of line lengths with each of the two possible rooms, so a
            // set holding some lengths of one and some of the other matches neither and is
            // counted. The loop only counts; the check itself waits until the thread is joined.
            if (room.length != longRoom.length && room.length != shortRoom.length)
                mixed.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 100; ++i)
    {
        reverb->setParameter(ZntOrbitVerb::RoomLength, i % 2 == 0 ? 0.5f : longLength);
        reverb->prepareRoom();
    }
    const int after = blocks.load();
    while (blocks.load() < after + 2)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    EXPECT_EQ(mixed.load(), 0);
}
