#pragma once

#include "framework/events/Event.h"

#include <map>
#include <mutex>
#include <string>

namespace Tamber {
class LocalEvents;
}

namespace Znt {

// Collects the loading reports that modules raise on the instance's hub (a sample
// set starts loading, its progress, it is loaded and its data follows) into one
// overall progress, and hands it to three hooks that an engine class may override
// to show it. The reports arrive on the thread that raises them (the sample loader's
// as well as the UI thread); update may run on another, so the entries are guarded
// by a mutex and the hooks are called outside it.
class HostProgressNotifier
{
public:
    /** Subscribes to the hub's three loading events; idle, no entries. */
    explicit HostProgressNotifier(Tamber::LocalEvents* hub);
    virtual ~HostProgressNotifier();

    HostProgressNotifier(const HostProgressNotifier&) = delete;
    HostProgressNotifier& operator=(const HostProgressNotifier&) = delete;

    /**
     * Computes the overall progress and calls the hooks: start when work appears,
     * progress (the average of all entries) while it goes on, end once every entry
     * is complete (the entries are then forgotten). Nothing without entries.
     */
    void update();

    /** True while no reported operation is under way. */
    bool isIdle() const;

    /** The number of operations being followed. */
    std::size_t getNumEntries() const;

protected:
    /** Work began; message names it. */
    virtual void onProgressStart(const std::string& message) { (void)message; }
    /** Work goes on: overall progress from 0 to 1. */
    virtual void onProgress(const std::string& message, float progress)
    {
        (void)message;
        (void)progress;
    }
    /** Every operation is complete. */
    virtual void onProgressEnd() {}

private:
    struct Entry
    {
        std::string message;
        float progress = 0.0f;
    };

    mutable std::mutex mutex;
    std::map<std::string, Entry> entries;
    picoevents::Event<const std::string&, const std::string&>::ScopedCallbackID loadedSubscription;
    picoevents::Event<const std::string&, float>::ScopedCallbackID progressSubscription;
    picoevents::Event<const std::string&>::ScopedCallbackID startedSubscription;
    bool idle = true;
};

} // namespace Znt
