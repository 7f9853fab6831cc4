#pragma once

#include "framework/singletons/Executionner.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Znt {

class FileSystem;
class InMemorySampleData;
class SampleLoadClient;

// The process-wide background loader: a worker thread that decodes sample data
// requested by samplers, so that loading a project with "loadSamplesInBackground"
// does not hold up the UI thread. Requests wait in a queue of a fixed number of
// entries and are carried out in order; each names the file system by its root path
// and the loader opens its own, so a request never reaches into an expansion that
// the UI thread may be deleting. The client of a request is told on the loader
// thread; a client that goes away first cancels its requests.
class SampleLoaderThread : public Tamber::Singleton<SampleLoaderThread>
{
public:
    /** One request: decode data from the file system at rootPath, then tell client. */
    struct Request
    {
        std::shared_ptr<InMemorySampleData> data;
        std::string rootPath;
        SampleLoadClient* client = nullptr;
        int tag = 0;
    };

    /** Most entries a queue may have, whatever the description asks for. */
    static constexpr std::uint32_t maxQueueSize = 65536;

    /** No queue and no thread yet. */
    SampleLoaderThread();

    /** Tells the worker to quit, joins it, and frees the queue with its pending requests. */
    ~SampleLoaderThread();

    SampleLoaderThread(const SampleLoaderThread&) = delete;
    SampleLoaderThread& operator=(const SampleLoaderThread&) = delete;

    /**
     * Makes the request queue with queueSize entries (at least 1, at most
     * maxQueueSize) when there is none, and starts the worker when none runs. A
     * second call keeps the first queue's size.
     */
    void start(std::uint32_t queueSize);

    /** True while the worker runs. */
    bool isRunning() const;

    /** Entries of the queue; 0 before start. */
    std::uint32_t getQueueSize() const;

    /** Queues a request; false when the loader has not started or its queue is full. */
    bool enqueue(Request request);

    /**
     * Drops the queued requests of client and, when the worker is carrying one of
     * them out, waits until it has told the client. The client is not called again
     * after this returns.
     */
    void cancelRequests(SampleLoadClient* client);

    /** Waits until the queue is empty and no request is being carried out. */
    void waitUntilIdle();

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable workDone;
    std::vector<Request> queue; // ring of fixed size once started
    std::size_t head = 0;
    std::size_t count = 0;
    bool quit = false;
    bool busy = false;
    SampleLoadClient* currentClient = nullptr;
    std::thread worker;
};

} // namespace Znt
