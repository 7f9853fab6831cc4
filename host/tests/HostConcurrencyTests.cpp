#include "host/tests/HostTestSupport.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace juce {
// JUCE's own message pump step on Linux: the test's message thread serves posted calls with it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace HostTest {
namespace {

using HostConcurrencyTest = HostAdapterTest;

TEST_F(HostConcurrencyTest, ParameterValuesNeverWaitForADispatcherCallInProgress)
{
    auto instance = create();
    auto* parameter = instance->getParameters()[1];

    // Another thread sits inside a dispatcher call, holding the instance lock, until the
    // parameter has been read and written. If reading or writing took that lock, the
    // call would give up waiting after its grace period and say so.
    std::promise<void> entered;
    std::promise<void> parameterDone;
    std::atomic<bool> gaveUpWaiting{false};
    engine.onDispatch = [&](int32_t opcode)
    {
        if (opcode != effGetProgram)
            return;
        entered.set_value();
        if (parameterDone.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            gaveUpWaiting = true;
    };
    std::thread editorWork([&] { instance->getCurrentProgram(); });
    entered.get_future().wait();

    parameter->setValue(0.75f);
    const float read = parameter->getValue();
    parameterDone.set_value();
    editorWork.join();
    engine.onDispatch = nullptr;

    EXPECT_FALSE(gaveUpWaiting);
    EXPECT_EQ(read, 0.75f);
}

TEST_F(HostConcurrencyTest, DestroyingOnAWorkerThreadClosesTheEngineOnTheMessageThread)
{
    auto instance = create();
    std::atomic<bool> destroyed{false};
    std::thread worker(
        [&]
        {
            instance.reset();
            destroyed = true;
        });

    while (!destroyed)
        juce::dispatchNextMessageOnSystemQueue(true);
    worker.join();

    EXPECT_TRUE(engine.closed);
    EXPECT_EQ(engine.closingThread, std::this_thread::get_id());
}

TEST_F(HostConcurrencyTest, ChunkBytesAreCopiedBeforeAnotherThreadCanAskForThemAgain)
{
    engine.effect.flags |= effFlagsProgramChunks;
    // Each chunk request refills the engine's one buffer with a new byte: a copy taken
    // while another request runs would mix two bytes.
    engine.recording = false;
    engine.chunk.assign(4096, 0);
    std::atomic<int> requests{0};
    auto instance = create();
    engine.onDispatch = [&](int32_t opcode)
    {
        if (opcode == effGetChunk)
            std::fill(engine.chunk.begin(), engine.chunk.end(), static_cast<char>(++requests));
    };

    std::atomic<bool> mixed{false};
    const auto save = [&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            juce::MemoryBlock state;
            instance->getChunkData(state, false, 1);
            const auto* bytes = static_cast<const char*>(state.getData());
            for (size_t b = 1; b < state.getSize(); ++b)
                if (bytes[b] != bytes[0])
                    mixed = true;
        }
    };
    std::thread other(save);
    save();
    other.join();
    engine.onDispatch = nullptr;

    EXPECT_FALSE(mixed);
    EXPECT_EQ(requests, 2000);
}

} // namespace
} // namespace HostTest
