#pragma once

#include "framework/singletons/Executionner.h"
#include "platform/TimerDriver.h"

#include <memory>
#include <vector>

namespace Tamber {

// Every VU meter of the editor repaints from one process-wide clock: the updater
// owns a UI-thread timer and, on each tick, asks every registered meter to update.
// Meters register when they are made and leave when they go. Registration, removal
// and the ticks all happen on the UI thread, so the list has no lock. Created on
// first use, deleted by the teardown registry; meters that outlive it are not told.
class VuMetersUpdater : public Singleton<VuMetersUpdater>
{
public:
    // A meter: registers with the process-wide updater on construction (creating it
    // when none exists) and removes every occurrence of itself on destruction.
    class Client
    {
    public:
        Client();
        virtual ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;

        /** Reads the level and repaints; called at every tick. */
        virtual void update() = 0;
    };

    /** The interval of a new updater, about 30 frames a second. */
    static constexpr unsigned defaultFireTimeMs = 33;

    /** A new updater with its timer started at the default interval. */
    VuMetersUpdater();
    ~VuMetersUpdater();

    VuMetersUpdater(const VuMetersUpdater&) = delete;
    VuMetersUpdater& operator=(const VuMetersUpdater&) = delete;

    /** The process-wide updater; with onlyExisting never created, so possibly null. */
    static VuMetersUpdater* getVuMetersUpdater(bool onlyExisting);

    /** Restarts the timer with a new interval in milliseconds (at least 1). */
    void setFireTime(unsigned milliseconds);
    unsigned getFireTime() const noexcept { return fireTime; }

    /** The timer's tick: every client's update in registration order. Answers 1 (handled). */
    int notify();

    /** Appends a client; the same client may be added more than once. */
    void addClient(Client* client);
    /** Removes every occurrence of a client, keeping the others' order. */
    void removeClient(Client* client);
    std::size_t getNumClients() const noexcept;

private:
    std::unique_ptr<Platform::TimerDriver> timer;
    std::vector<Client*> clients;
    unsigned fireTime = defaultFireTimeMs;
    bool ticking = false;
};

} // namespace Tamber
