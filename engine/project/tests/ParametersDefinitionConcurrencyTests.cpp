/*
 * Runs three threads against one definition: a host thread that writes and reads the four
 * parameters, an audio thread that drains triggers and link actions, and the test's own thread,
 * registered as the UI thread, which swaps the modules. Each round clears the caches before the
 * old modules go and binds once the new ones stand, so the host thread meets the definition both
 * bound and unbound. One atomic flag ends both helper loops, and both threads are joined before
 * the objects they use leave scope.
 */
#include "engine/project/parameters/ParametersDefinition.h"
#include "engine/project/tests/ParameterTestModules.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Definition = Znt::ZntProject::ParametersDefinition;
using namespace ParameterTestModules;

class CountingLinkActions : public Znt::ParameterLinkActions
{
public:
    void reportToHost(int) override { ++reports; }
    void requestHostDisplayRefresh() override {}
    void sendEditGesture(int) override {}
    int reports = 0;
};

// The host writes parameters on its own thread while the UI thread keeps replacing
// the modules those parameters drive, as a preset load does; the audio thread runs
// the trigger and link bookkeeping meanwhile. Under the sanitizers a write that
// reached a deleted module, or a look-up by name off the UI thread, is reported.
TEST(ParametersDefinitionConcurrency, HostWritesNeverReachAModuleTheUiThreadIsReplacing)
{
    Platform::UiThread::setCurrent();
    TestSupport::RecordingAlertSink alerts;
    FakeInstrument instrument;
    instrument.add<FakeModule>("Filter");
    instrument.add<FakeModulator>("LFO", 2);
    Definition definition;
    definition.init(R"({"p":[{"id":"Cut","m":{"t":"Filter","p":3}},{"id":"Depth","m":{"t":"LFO","p":3,"ml":1}},
        {"id":"Hit","fl":1,"tr":true,"m":{"t":"Filter","p":4}},{"id":"Both","M":["Cut","Depth"]}],
        "pr":[{"src":"Cut","dst":"Depth","mode":1,"delay":1}]})");
    // Only the host thread uses these values once it runs, so they need no lock; the four entries
    // match the four parameters above.
    Definition::Values values(4, 0.0f);
    definition.bindToInstrument(&instrument);

    std::atomic<bool> done{false};
    std::atomic<int> hostWrites{0};
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i)
        {
            ++hostWrites;
            // As 100 is a multiple of 4, each index gets its own 25 values. The trigger at index 2
            // sees 0.02, 0.06 and so on up to 0.98, so it is set both low and high.
            const float value = static_cast<float>(i % 100) * 0.01f;
            definition.setParameterValue(&instrument, values, i % 4, value);
            (void)definition.computeValue(&instrument, values, i % 4);
            (void)definition.formatValue(&instrument, values, i % 2, value);
        }
    });
    std::thread audio([&] {
        CountingLinkActions actions;
        while (!done.load())
        {
            definition.flushPendingTriggers();
            definition.processPendingLinkActions(actions);
        }
    });

    // Without this wait all the rounds could be over before the host thread's first write, and
    // nothing would have overlapped.
    while (hostWrites.load() < 100)
        std::this_thread::yield();
    for (int round = 0; round < 1000; ++round)
    {
        definition.clearCaches();
        definition.clearPendingLinkActions();
        instrument.remove("Filter");
        instrument.remove("LFO");
        instrument.add<FakeModule>("Filter");
        instrument.add<FakeModulator>("LFO", 2);
        definition.bindToInstrument(&instrument);
        if (round % 3 == 0)
        {
            // The pointer is taken and forgotten while the module still exists, since the removal
            // deletes it. No bind follows in this round.
            auto* going = instrument.modules["Filter"].get();
            definition.forgetModule(going);
            instrument.remove("Filter");
            instrument.add<FakeModule>("Filter");
        }
        std::vector<std::int32_t> fired;
        definition.takeFiredTriggers([&](std::int32_t index) { fired.push_back(index); });
        definition.takeChangedParameters([](std::int32_t) {});
    }
    const int writesDuringRounds = hostWrites.load();
    done = true;
    host.join();
    EXPECT_GT(writesDuringRounds, 100);
    audio.join();
    Platform::UiThread::reset();
    EXPECT_EQ(alerts.count(), 0u);
}

} // namespace
