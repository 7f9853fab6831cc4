#include "framework/queues/GlobalEventsQueue.h"
#include "framework/queues/RunnableQueues.h"
#include "framework/timer/MainTimer.h"
#include "platform/TimerDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int writerCount = 4;

// What one writer thread posts and what the reader saw of it. The reader checks
// every message against its writer, so a message read half-written (a torn slot)
// or run twice is caught.
struct WriterLog
{
    std::uintptr_t id = 0;
    std::int64_t lastSeen = -1;
    std::int64_t received = 0;
    bool outOfOrder = false;
    bool torn = false;
};

std::atomic<std::int64_t> consumed{0};

void receive(WriterLog& log, std::uintptr_t argument, bool evenWriterFunction)
{
    const std::uintptr_t writer = argument & 0xFF;
    const auto sequence = static_cast<std::int64_t>(argument >> 8);
    if (writer != log.id || ((log.id % 2 == 0) != evenWriterFunction))
        log.torn = true;
    if (sequence <= log.lastSeen)
        log.outOfOrder = true;
    log.lastSeen = sequence;
    ++log.received;
    consumed.fetch_add(1, std::memory_order_relaxed);
}

void receiveFromEvenWriter(void* userData, void* argument)
{
    receive(*static_cast<WriterLog*>(userData), reinterpret_cast<std::uintptr_t>(argument), true);
}

void receiveFromOddWriter(void* userData, void* argument)
{
    receive(*static_cast<WriterLog*>(userData), reinterpret_cast<std::uintptr_t>(argument), false);
}

// Four writers post to one call ring while the reader drains it. When throttle is
// set, writers keep the ring from filling, so nothing may be lost.
std::vector<WriterLog> runCallQueueStress(std::uint32_t capacity, int messagesPerWriter, bool throttle,
                                          Tamber::AudioRunnableQueue*& queueOut)
{
    static std::optional<Tamber::AudioRunnableQueue> queue;
    queue.emplace(capacity);
    queueOut = &*queue;
    consumed = 0;

    std::vector<WriterLog> logs(writerCount);
    std::atomic<std::int64_t> posted{0};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < writerCount; ++w)
    {
        logs[w].id = static_cast<std::uintptr_t>(w);
        writers.emplace_back([&, w] {
            auto function = (w % 2 == 0) ? &receiveFromEvenWriter : &receiveFromOddWriter;
            for (int i = 0; i < messagesPerWriter; ++i)
            {
                while (throttle && posted.load() - consumed.load() >= static_cast<std::int64_t>(capacity / 2))
                    std::this_thread::yield();
                const auto argument = (static_cast<std::uintptr_t>(i) << 8) | static_cast<std::uintptr_t>(w);
                posted.fetch_add(1);
                queue->post(function, &logs[w], reinterpret_cast<void*>(argument));
            }
            writersDone.fetch_add(1);
        });
    }
    while (writersDone.load() < writerCount)
        queue->drain();
    for (auto& writer : writers)
        writer.join();
    queue->drain();
    return logs;
}

TEST(QueuesConcurrency, FourWritersAndOneReaderLoseNoCallWhileTheRingHasRoom)
{
    Tamber::AudioRunnableQueue* queue = nullptr;
    constexpr int perWriter = 20000;
    const auto logs = runCallQueueStress(256, perWriter, true, queue);
    for (const auto& log : logs)
    {
        EXPECT_FALSE(log.torn) << "writer " << log.id;
        EXPECT_FALSE(log.outOfOrder) << "writer " << log.id;
        EXPECT_EQ(log.received, perWriter) << "writer " << log.id;
        EXPECT_EQ(log.lastSeen, perWriter - 1) << "writer " << log.id;
    }
}

TEST(QueuesConcurrency, AnOverrunRingDropsOnlyOldCallsAndNeverRunsOneTwiceOrTorn)
{
    Tamber::AudioRunnableQueue* queue = nullptr;
    constexpr int perWriter = 20000;
    const auto logs = runCallQueueStress(16, perWriter, false, queue);
    std::int64_t total = 0;
    for (const auto& log : logs)
    {
        EXPECT_FALSE(log.torn) << "writer " << log.id;
        EXPECT_FALSE(log.outOfOrder) << "writer " << log.id;
        EXPECT_LE(log.received, perWriter);
        total += log.received;
    }
    EXPECT_GT(total, 0);

    // The newest call always survives, and the ring is usable afterwards.
    WriterLog late;
    late.id = 0;
    queue->post(&receiveFromEvenWriter, &late, reinterpret_cast<void*>(std::uintptr_t{0}));
    queue->drain();
    EXPECT_EQ(late.received, 1);
    EXPECT_TRUE(queue->empty());
}

// The global events ring makes writers wait instead of dropping: nothing is lost.
TEST(QueuesConcurrency, FourWritersOfRunnablesToASmallRingLoseNothing)
{
    struct Record : Tamber::Runnable
    {
        Record(WriterLog& l, int s) : log(l), sequence(s) {}
        void run() override { receive(log, (static_cast<std::uintptr_t>(sequence) << 8) | log.id, log.id % 2 == 0); }
        WriterLog& log;
        int sequence;
    };

    Tamber::GlobalRunnableQueue queue(16);
    constexpr int perWriter = 5000;
    consumed = 0;
    std::vector<WriterLog> logs(writerCount);
    std::vector<std::thread> writers;
    for (int w = 0; w < writerCount; ++w)
    {
        logs[w].id = static_cast<std::uintptr_t>(w);
        writers.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i)
                queue.post(new Record(logs[w], i));
        });
    }
    while (consumed.load() < writerCount * perWriter)
        queue.drain();
    for (auto& writer : writers)
        writer.join();

    for (const auto& log : logs)
    {
        EXPECT_FALSE(log.outOfOrder);
        EXPECT_EQ(log.received, perWriter);
    }
}

// Calls are scheduled and cancelled from another thread while the UI thread ticks.
TEST(QueuesConcurrency, ScheduleAndCancelFromAnotherThreadWhileTheTimerTicks)
{
    Tamber::MainTimer timer{0, std::make_unique<Platform::ManualTimerDriver>()};
    Tamber::GlobalEventsQueue events(&timer);
    picoevents::Event<int> progress;
    std::atomic<int> runs{0};
    int fired = 0;
    auto id = progress.subscribe([&](int&) { ++fired; });
    std::atomic<bool> stop{false};

    std::thread other([&] {
        for (int i = 0; i < 2000; ++i)
        {
            auto call = timer.scheduleCall([&](void*&) { return ++runs % 3 != 0; }, 0, "worker");
            events.postEvent(progress, i);
            if (i % 2 == 0)
                call.cancel();
            else
                call.release();
        }
        stop = true;
    });
    auto& driver = static_cast<Platform::ManualTimerDriver&>(timer.driver());
    while (!stop.load())
        driver.tick();
    other.join();
    driver.tick();
    timer.purgeCancelledCalls();

    EXPECT_EQ(fired, 2000);
    EXPECT_EQ(timer.callCount(), 1u); // the events drain
}

} // namespace
