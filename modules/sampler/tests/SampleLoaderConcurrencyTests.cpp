/*
 * Drives the background sample loader with real threads and WAV files written to a temporary
 * folder. RecordingClient logs callbacks under its mutex and can park the loader inside one, which
 * lets a test fix what is running and what is queued before it asks for more. The fixture hands
 * out sample descriptions and takes the singletons down after a test, so a queue size set in one
 * does not carry into the next.
 */
#include "engine/project/filesystem/FileSystem.h"
#include "framework/singletons/Executionner.h"
#include "modules/sampler/data/InMemorySampleData.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "modules/sampler/loader/SampleLoaderThread.h"
#include "modules/sampler/loader/SampleServices.h"
#include "modules/sampler/tests/SampleFixtures.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Znt::InMemorySampleData;
using Znt::SampleLoaderThread;

// Records what it is told; can hold the loader inside its callback until released.
class RecordingClient : public Znt::SampleLoadClient
{
public:
    // Logs the call before waiting, and the wait gives up the mutex, so recorded() and release()
    // work while the loader is parked here. With holding false it returns without pausing.
    void sampleDataLoaded(const std::shared_ptr<InMemorySampleData>& data, int tag, bool success) override
    {
        std::unique_lock lock(mutex);
        calls.push_back({tag, success, data != nullptr && data->isLoaded(), std::this_thread::get_id()});
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !holding; });
    }

    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }

    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }

    // Marks the first callback: entered is not set back, so later waits return at once.
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }

    struct Call
    {
        int tag;
        bool success;
        bool loaded;
        // Compared with the test's own thread id to tell a load done by the asker from one done by
        // the worker.
        std::thread::id thread;
    };

    std::vector<Call> recorded()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

private:
    std::mutex mutex;
    // Serves two waits, the loader's on holding and the test's on entered, hence notify_all and a
    // predicate in both.
    std::condition_variable changed;
    std::vector<Call> calls;
    bool holding = false;
    bool entered = false;
};

class SampleLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < sampleCount; ++i)
            folder.write("s" + std::to_string(i) + ".wav",
                         SampleFixtures::makeWav(SampleFixtures::testSignal(2000 + i, 2, 16), {2, 16}));
        files = Znt::FileSystem::open(folder.path().string(), false);
    }

    // Runs before the fixture's members are destroyed, so files and folder still exist while the
    // singletons go.
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }

    std::shared_ptr<Znt::SampleMetaData> description(int i)
    {
        const std::string name = "s" + std::to_string(i) + ".wav";
        return Znt::SampleMetaDataRegistry::getInstance()->obtain(name, files.get(), name);
    }

    static constexpr int sampleCount = 6;
    TestSupport::TemporaryFolder folder;
    std::unique_ptr<Znt::FileSystem> files;
};

TEST_F(SampleLoaderTest, RequestsFromSeveralThreadsAreLoadedInTheBackgroundAndEachClientToldOnce)
{
    // As a project with "loadSamplesInBackground" does: registries first, then the loader.
    Znt::SampleServices::startBackgroundLoader(1024);
    std::vector<std::shared_ptr<Znt::SampleMetaData>> descriptions;
    for (int i = 0; i < sampleCount; ++i)
        descriptions.push_back(description(i));

    // Four threads ask for six samples, 24 requests against 1024 entries, so a full queue plays no
    // part here.
    constexpr int threads = 4;
    RecordingClient clients[threads];
    std::vector<std::shared_ptr<InMemorySampleData>> held[threads];
    std::vector<std::thread> askers;
    // Thread t fills held[t] and no other slot, so the vectors need no lock; the joins make them
    // readable afterwards.
    for (int t = 0; t < threads; ++t)
        askers.emplace_back([&, t] {
            for (int i = 0; i < sampleCount; ++i)
                held[t].push_back(
                    InMemorySampleData::get(descriptions[static_cast<std::size_t>(i)], files.get(), i, &clients[t]));
        });
    for (auto& asker : askers)
        asker.join();
    SampleLoaderThread::getInstance()->waitUntilIdle();

    for (int t = 0; t < threads; ++t)
    {
        const auto calls = clients[t].recorded();
        ASSERT_EQ(calls.size(), static_cast<std::size_t>(sampleCount));
        std::map<int, int> tags;
        for (const auto& call : calls)
        {
            ++tags[call.tag];
            EXPECT_TRUE(call.success);
            EXPECT_TRUE(call.loaded) << "a client hears of data only once every frame is in place";
        }
        // Six calls with six distinct tags mean one call per request; a repeated tag would leave
        // fewer entries.
        EXPECT_EQ(tags.size(), static_cast<std::size_t>(sampleCount));
        for (int i = 0; i < sampleCount; ++i)
            EXPECT_EQ(held[t][static_cast<std::size_t>(i)], held[0][static_cast<std::size_t>(i)])
                << "every thread shares one decoded copy";
    }
}

TEST_F(SampleLoaderTest, AFullQueueLoadsOnTheAskingThreadInsteadOfLosingTheRequest)
{
    auto blocker = description(0);
    auto second = description(1);
    auto third = description(2);
    auto* loader = SampleLoaderThread::getInstance();
    loader->start(1);
    EXPECT_EQ(loader->getQueueSize(), 1u);

    RecordingClient held;
    held.hold();
    auto a = InMemorySampleData::get(blocker, files.get(), 0, &held);
    held.waitUntilEntered(); // the worker is inside the callback now; the queue is empty

    RecordingClient client;
    auto b = InMemorySampleData::get(second, files.get(), 1, &client); // fills the one entry
    auto c = InMemorySampleData::get(third, files.get(), 2, &client);  // finds the queue full
    const auto early = client.recorded();
    // The one call so far has tag 2: third was loaded inside get, while second still waits behind
    // the parked worker.
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].tag, 2);
    EXPECT_EQ(early[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(c->isLoaded());

    held.release();
    loader->waitUntilIdle();
    EXPECT_EQ(client.recorded().size(), 2u);
    EXPECT_TRUE(b->isLoaded());
}

TEST_F(SampleLoaderTest, ACancelledClientIsNeverCalledAgain)
{
    auto first = description(0);
    auto* loader = SampleLoaderThread::getInstance();
    loader->start(16);

    RecordingClient held;
    held.hold();
    auto a = InMemorySampleData::get(first, files.get(), 0, &held);
    held.waitUntilEntered();

    auto gone = std::make_unique<RecordingClient>();
    RecordingClient stays;
    std::vector<std::shared_ptr<InMemorySampleData>> data;
    // Five samples for two clients make ten entries, within the queue of 16. Both ask for the same
    // samples, so cancelling one must leave the other's requests in place.
    for (int i = 1; i < sampleCount; ++i)
    {
        data.push_back(InMemorySampleData::get(description(i), files.get(), i, gone.get()));
        data.push_back(InMemorySampleData::get(description(i), files.get(), i, &stays));
    }
    // Has to return while the worker is parked in another client's callback: release() comes later
    // on this same thread, so waiting for that request would hang the test.
    loader->cancelRequests(gone.get());
    gone.reset(); // would be a use after free if the loader still called it

    held.release();
    loader->waitUntilIdle();
    EXPECT_EQ(stays.recorded().size(), static_cast<std::size_t>(sampleCount - 1));
}

TEST_F(SampleLoaderTest, CancellingWaitsForTheRequestBeingCarriedOut)
{
    auto first = description(0);
    auto* loader = SampleLoaderThread::getInstance();
    loader->start(4);
    RecordingClient client;
    client.hold();
    auto a = InMemorySampleData::get(first, files.get(), 0, &client);
    client.waitUntilEntered();

    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        loader->cancelRequests(&client);
        cancelled = true;
    });
    // Gives the canceller time to reach cancelRequests. If it starts later than that, the flag is
    // still false, so a slow machine does not fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(cancelled.load()) << "the client is still inside its callback";
    client.release();
    canceller.join();
    EXPECT_TRUE(cancelled.load());
}

TEST_F(SampleLoaderTest, TeardownJoinsTheWorkerAndDropsPendingRequests)
{
    auto first = description(0);
    auto* loader = SampleLoaderThread::getInstance();
    loader->start(8);
    loader->start(2); // a second start keeps the first queue
    EXPECT_EQ(loader->getQueueSize(), 8u);
    EXPECT_TRUE(loader->isRunning());

    RecordingClient held;
    held.hold();
    auto a = InMemorySampleData::get(first, files.get(), 0, &held);
    held.waitUntilEntered();
    RecordingClient pending;
    for (int i = 1; i < 4; ++i)
        InMemorySampleData::get(description(i), files.get(), i, &pending);

    // Teardown joins the worker, which is parked in held. This thread will be blocked in
    // executeAll, so another one has to release it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held.release();
    });
    Tamber::IExecutionner::executeAll(SampleLoaderThread::getInstanceIfExists());
    releaser.join();
    EXPECT_EQ(SampleLoaderThread::getInstanceIfExists(), nullptr);
    // How many of the three pending requests run before the worker stops depends on timing, so the
    // check is an upper bound.
    EXPECT_LE(pending.recorded().size(), 3u);
}

TEST_F(SampleLoaderTest, QueueSizesAreKeptWithinBounds)
{
    // Local instances leave the shared loader alone. A size of 0 is raised to 1, and 0xFFFFFFFF is
    // cut to maxQueueSize.
    SampleLoaderThread zero;
    zero.start(0);
    EXPECT_EQ(zero.getQueueSize(), 1u);
    SampleLoaderThread huge;
    huge.start(0xFFFFFFFFu);
    EXPECT_EQ(huge.getQueueSize(), SampleLoaderThread::maxQueueSize);
    SampleLoaderThread idle;
    EXPECT_FALSE(idle.isRunning());
    // The false result tells the caller that a loader not yet started did not take the request.
    EXPECT_FALSE(idle.enqueue({}));
}

} // namespace
