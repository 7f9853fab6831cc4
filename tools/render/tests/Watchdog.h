#pragma once

// A bound on a step that may hang: a reader caught in a loop must fail the test
// program within seconds, not hold the test run until its time-out.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace RenderTestSupport {

class Watchdog
{
public:
    explicit Watchdog(std::string what, std::chrono::seconds limit = std::chrono::seconds(20))
        : watcher([this, what = std::move(what), limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!ended.wait_for(lock, limit, [this] { return done; }))
              {
                  std::fprintf(stderr, "watchdog: %s did not end within %lld s: it hangs\n", what.c_str(),
                               static_cast<long long>(limit.count()));
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        ended.notify_one();
        watcher.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watcher; ///< last: it starts once the rest is built
};

} // namespace RenderTestSupport
