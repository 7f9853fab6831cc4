#pragma once

#include "framework/events/Event.h"
#include "framework/timer/MainTimer.h"

#include <memory>
#include <string>

namespace Tamber {

// A list that the user interface shows (sample browsers and the like): it answers
// its item count, and tells its observers when items changed. An observer connects
// to both events; the second one announces a new item count. The scheduled-refresh
// handle lets a source coalesce its refreshes on the main timer; the destructor
// cancels it and disconnects every observer.
class IAbstractDataSource
{
public:
    IAbstractDataSource() = default;
    IAbstractDataSource(const IAbstractDataSource&) = delete;
    IAbstractDataSource& operator=(const IAbstractDataSource&) = delete;
    virtual ~IAbstractDataSource();

    /** The number of items. */
    virtual int getNumItems() = 0;

    /** Fired with an item index when that item changed. */
    picoevents::Event<int> itemChanged;
    /** Fired with the new item count. */
    picoevents::Event<int> countChanged;

    /**
     * Fires countChanged with count on the UI thread: at once there, else through
     * hub's UI queue. The post carries a weak reference, so a source destroyed
     * before the call runs is simply not told. Nothing without a hub.
     */
    void postCountChanged(class LocalEvents* hub, int count);

protected:
    MainTimer::CallID refreshCall;

private:
    // Lives exactly as long as the source; posted notices test it before they fire.
    std::shared_ptr<IAbstractDataSource*> aliveToken = std::make_shared<IAbstractDataSource*>(this);
};

// A list source whose items are texts.
class IAbstractTextDataSource : public IAbstractDataSource
{
public:
    /** The text of the item at index; index must be below the count. */
    virtual std::string getItemText(int index) = 0;
};

} // namespace Tamber
