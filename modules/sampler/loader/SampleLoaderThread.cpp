/*
 * Decodes sample data on one worker thread that takes its requests from a ring buffer. enqueue
 * writes behind the last entry, run takes from head, and one mutex guards the ring, quit, busy and
 * currentClient. The worker gives the mutex up while it opens files, loads and calls the client,
 * so callers can queue more meanwhile. workAvailable wakes the worker; workDone wakes those
 * blocked in cancelRequests and waitUntilIdle. start has to come before enqueue, which otherwise
 * refuses the request.
 */
#include "modules/sampler/loader/SampleLoaderThread.h"

#include "engine/project/filesystem/FileSystem.h"
#include "modules/sampler/data/InMemorySampleData.h"

#include <algorithm>
#include <utility>

namespace Znt {

SampleLoaderThread::SampleLoaderThread() = default;

SampleLoaderThread::~SampleLoaderThread()
{
    {
        // Setting quit under the mutex keeps the worker from missing it between testing its
        // condition and falling asleep. A request in progress is finished first; those still
        // queued are dropped without a call to their clients.
        std::lock_guard lock(mutex);
        quit = true;
    }
    workAvailable.notify_all();
    if (worker.joinable())
        worker.join();
    queue.clear();
}

void SampleLoaderThread::start(std::uint32_t queueSize)
{
    std::lock_guard lock(mutex);
    if (queue.empty())
        queue.resize(std::clamp<std::uint32_t>(queueSize, 1, maxQueueSize));
    if (!worker.joinable())
    {
        quit = false;
        worker = std::thread([this] { run(); });
    }
}

bool SampleLoaderThread::isRunning() const
{
    std::lock_guard lock(mutex);
    return worker.joinable() && !quit;
}

std::uint32_t SampleLoaderThread::getQueueSize() const
{
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(queue.size());
}

bool SampleLoaderThread::enqueue(Request request)
{
    {
        std::lock_guard lock(mutex);
        if (!worker.joinable() || quit || queue.empty() || count == queue.size())
            return false;
        // The slot after the last entry, wrapped around: with 4 slots, head 3 and count 2, the
        // entry goes to slot 1.
        queue[(head + count) % queue.size()] = std::move(request);
        ++count;
    }
    workAvailable.notify_one();
    return true;
}

void SampleLoaderThread::cancelRequests(SampleLoadClient* client)
{
    std::unique_lock lock(mutex);
    // Keep the others in order: compact the ring from its head.
    std::size_t kept = 0;
    // With A, B, A, C queued from slot 0 and A cancelled, B moves to slot 0 and C to slot 1, and
    // kept ends at 2. Vacated slots are overwritten with empty requests, which releases their
    // data.
    for (std::size_t i = 0; i < count; ++i)
    {
        Request& request = queue[(head + i) % queue.size()];
        if (request.client == client)
        {
            request = Request{};
            continue;
        }
        if (kept != i)
            queue[(head + kept) % queue.size()] = std::exchange(request, Request{});
        ++kept;
    }
    count = kept;
    // The client's own callback may cancel: the worker must not wait for itself.
    if (std::this_thread::get_id() == worker.get_id())
        return;
    workDone.wait(lock, [this, client] { return currentClient != client || !busy; });
}

void SampleLoaderThread::waitUntilIdle()
{
    std::unique_lock lock(mutex);
    workDone.wait(lock, [this] { return count == 0 && !busy; });
}

void SampleLoaderThread::run()
{
    // The file system of the last request, kept while requests for the same root follow.
    std::string cachedRoot;
    std::unique_ptr<FileSystem> cachedFiles;
    std::unique_lock lock(mutex);
    for (;;)
    {
        workAvailable.wait(lock, [this] { return quit || count > 0; });
        if (quit)
            break;
        Request request = std::exchange(queue[head], Request{});
        head = (head + 1) % queue.size();
        --count;
        // Set under the same lock that took the request out, so cancelRequests finds a request
        // either in the ring or as the current one.
        busy = true;
        currentClient = request.client;
        lock.unlock();

        if (cachedFiles == nullptr || cachedRoot != request.rootPath)
        {
            cachedFiles = FileSystem::open(request.rootPath, false);
            cachedRoot = request.rootPath;
        }
        const bool success = cachedFiles != nullptr && request.data != nullptr && request.data->load(*cachedFiles);
        if (request.client != nullptr)
        {
            // A client's fault must not end the loader, which every instance of the process shares.
            try
            {
                request.client->sampleDataLoaded(request.data, request.tag, success);
            }
            catch (...)
            {
            }
        }
        // Released before workDone is signalled, so a woken waiter finds that the loader no longer
        // shares the data.
        request.data.reset();

        lock.lock();
        busy = false;
        currentClient = nullptr;
        if (count == 0)
        {
            // An archive may be rewritten between loads: the next burst opens it afresh.
            cachedFiles.reset();
            cachedRoot.clear();
        }
        workDone.notify_all();
    }
}

} // namespace Znt
