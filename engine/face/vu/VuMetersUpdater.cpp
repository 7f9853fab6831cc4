/*
 * Drives all meters from one timer: clients add and remove themselves, and each tick walks the
 * list by calling their update. The ticking flag decides whether a removal erases an entry or only
 * empties it.
 */
#include "engine/face/vu/VuMetersUpdater.h"

#include <algorithm>

namespace Tamber {

VuMetersUpdater::Client::Client()
{
    VuMetersUpdater::getVuMetersUpdater(false)->addClient(this);
}

VuMetersUpdater::Client::~Client()
{
    // Asks for an existing updater only, so a meter that goes during teardown does not create a
    // new one.
    if (auto* updater = VuMetersUpdater::getVuMetersUpdater(true))
        updater->removeClient(this);
}

VuMetersUpdater::VuMetersUpdater() : timer(Platform::createTimerDriver())
{
    timer->start(static_cast<int>(fireTime), [this] { notify(); });
}

VuMetersUpdater::~VuMetersUpdater()
{
    timer->stop();
}

VuMetersUpdater* VuMetersUpdater::getVuMetersUpdater(bool onlyExisting)
{
    return onlyExisting ? getInstanceIfExists() : getInstance();
}

void VuMetersUpdater::setFireTime(unsigned milliseconds)
{
    // An interval of 0 becomes 1 ms.
    fireTime = std::max(1u, milliseconds);
    timer->stop();
    timer->start(static_cast<int>(fireTime), [this] { notify(); });
}

int VuMetersUpdater::notify()
{
    // A meter may go (or make another go) during the tick: removals then only empty
    // their entries, which are swept out once the tick is over.
    ticking = true;
    // Walks by index and reads the size again each time, because a meter added during the tick may
    // reallocate the list; it is updated in the same tick.
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (Client* client = clients[i])
            client->update();
    ticking = false;
    clients.erase(std::remove(clients.begin(), clients.end(), nullptr), clients.end());
    return 1;
}

void VuMetersUpdater::addClient(Client* client)
{
    clients.push_back(client);
}

void VuMetersUpdater::removeClient(Client* client)
{
    if (ticking)
        std::replace(clients.begin(), clients.end(), client, static_cast<Client*>(nullptr));
    else
        clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

std::size_t VuMetersUpdater::getNumClients() const noexcept
{
    return static_cast<std::size_t>(
        std::count_if(clients.begin(), clients.end(), [](Client* c) { return c != nullptr; }));
}

} // namespace Tamber
