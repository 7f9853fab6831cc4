#include "modules/routing/tests/RoutingTestSupport.h"

#include "framework/modulation/ProcessingSuspendGate.h"
#include "modules/routing/BusSendEffect.h"

#include <atomic>
#include <thread>

using namespace RoutingTests;
using Znt::BusSendEffect;

namespace {

class BusSendConcurrencyTest : public RoutingFixture
{
};

} // namespace

TEST_F(BusSendConcurrencyTest, ABusRemovedWhileTheAudioThreadSendsIsNeverWrittenAfterItIsFreed)
{
    // The audio thread renders a send block after block. The UI thread connects the
    // send to a new bus with processing held off, as a state load does, then removes
    // the bus while the audio thread runs, as a script or the editor does: the
    // removal event must not return while a block still writes into the bus.
    auto* send = add<BusSendEffect>("@BusSend");
    ASSERT_NE(send, nullptr);
    send->setParameter(BusSendEffect::Amount, 0.01f);
    send->controlBlockTick();

    Tamber::ProcessingSuspendGate gate;
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        Stereo io(32, 0.5f);
        while (!done.load())
        {
            if (!gate.tryEnterBlock())
                continue;
            send->renderReplacing(io.channels(), io.channels(), 0, 32);
            gate.leaveBlock();
            blocks.fetch_add(1);
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        const std::string uid = "Bus" + std::to_string(round % 3 + 1);
        {
            Tamber::ProcessingSuspendGate::ScopedSuspend held(gate);
            ASSERT_NE(rack->addPlugin("@FxBus", uid), nullptr);
            picojson::value state{
                picojson::object{{"uid", picojson::value(send->getUID())}, {"bus", picojson::value(uid)}}};
            ASSERT_TRUE(send->setState(state));
            ASSERT_NE(send->getBus(), nullptr);
        }
        // Let the audio thread send into the new bus for a while.
        const long seen = blocks.load();
        while (blocks.load() < seen + 3)
            std::this_thread::yield();
        hub.removeModuleRequested.fire(uid);
        ASSERT_EQ(send->getBus(), nullptr);
    }
    done.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 600);
}
